#pragma once
// DiscussionManagr: the dialogue controller of the gameplay scene. Here only
// the clip list the mission controller plays the inspector's lines from (on
// the audio source of this script's object); the talks themselves come with
// the dialogue work.

#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"

#include <vector>

class DiscussionManagr : public kb::Component {
public:
    std::vector<kb::Clip> othersound; // the inspector's spoken lines
};
