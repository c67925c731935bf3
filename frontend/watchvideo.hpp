#pragma once
// watchvideo: the watch-video script on the gameplay controller's object.
// The controller's WatchVideo button takes the banner down through it; its
// two outcomes (bound to buttons) go on to the next level or replay.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"

class watchvideo : public kb::Component {
public:
    kb::Ref<kb::BannerHolder> AdsObj; // the scene's banner holder, found at start

    void start() override;

    // Hides the banner of AdsObj.
    void watchVideo();
    // nextLevel of the GameManager on this object.
    void ifVideoWatched();
    // Loads "Loading", which builds the gameplay scene again.
    void ifVideoNotWatched();
};
