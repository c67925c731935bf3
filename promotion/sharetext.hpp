#pragma once
// sharetext: shares a recommendation of the game (its name and its store
// page) through the phone's share mechanism, reached by the activity bridge.

#include "platform/core/GameObject.hpp"
#include "promotion/Constids.hpp"

#include <string>

class sharetext : public kb::Component {
public:
    std::string subject = Constids::GAME_FULLNAME;
    std::string body = "PLAY THIS AWESOME GAME. GET IT ON THE PLAYSTORE AT LINK " +
        std::string(Constids::kStoreDetailsWeb) + Constids::PACKAGE_NAME;

    void shareText();
};
