#pragma once
// watchvideo: the watch-video script on the gameplay controller's object.
// The failure panel's WatchVideo button takes the banner down and shows the
// rewarded video through it; a finished video goes on to the next level, a
// skipped or failed one (or none ready) replays this level.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"

class watchvideo : public kb::Component {
public:
    kb::Ref<kb::BannerHolder> AdsObj; // the scene's banner holder, found at start

    void start() override;

    // Hides the banner of AdsObj and shows the rewarded video.
    void watchVideo();
    // nextLevel of the GameManager on this object.
    void ifVideoWatched();
    // Loads "Loading", which builds the gameplay scene again.
    void ifVideoNotWatched();
};
