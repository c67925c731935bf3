#include "frontend/watchvideo.hpp"

#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/Reachability.hpp"

void watchvideo::start()
{
    AdsObj = engine().findObjectOfType<kb::BannerHolder>();
    if (!AdsObj) engine().log().warning("watchvideo: the scene has no banner holder; its banner is not hidden");
}

void watchvideo::watchVideo()
{
    if (AdsObj) AdsObj->hideBanner();
    // A finished video goes on to the next level; a skipped or failed one,
    // or none to show, plays this level again.
    auto& video = kb::AdNetworks::of(engine()).video();
    const bool ready =
        kb::Reachability::of(engine()).reachable() && video.isReady(kb::VideoNetwork::kRewardedPlacement);
    if (!ready) {
        engine().log().info("No video to show: the level starts again");
        ifVideoNotWatched();
        return;
    }
    kb::Ref<watchvideo> self(this);
    video.show(kb::VideoNetwork::kRewardedPlacement, [self](kb::ShowResult result) {
        auto* me = self.get();
        if (!me) return; // the scene went while the video played
        me->engine().guard(me, "watchvideo", [&] {
            if (result == kb::ShowResult::Finished)
                me->ifVideoWatched();
            else
                me->ifVideoNotWatched();
        });
    });
}

// Needs a GameManager on the same object, since it is looked up there at each call.
void watchvideo::ifVideoWatched() { gameObject().component<GameManager>().nextLevel(); }

void watchvideo::ifVideoNotWatched() { engine().loadScene("Loading"); }
