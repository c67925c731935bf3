/*
 * Finds the banner holder once at start and accepts a scene without one, logging a warning;
 * watchVideo then does nothing.
 */
#include "frontend/watchvideo.hpp"

#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"

void watchvideo::start()
{
    AdsObj = engine().findObjectOfType<kb::BannerHolder>();
    if (!AdsObj) engine().log().warning("watchvideo: the scene has no banner holder; its banner is not hidden");
}

void watchvideo::watchVideo()
{
    if (AdsObj) AdsObj->hideBanner();
}

// Needs a GameManager on the same object, since it is looked up there at each call.
void watchvideo::ifVideoWatched() { gameObject().component<GameManager>().nextLevel(); }

void watchvideo::ifVideoNotWatched() { engine().loadScene("Loading"); }
