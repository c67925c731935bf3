/*
 * Initialises the video network and plays its default or rewarded video on request. start runs
 * through a chain of checks, each ending the method when it fails, so initialize is reached only
 * online, with a game identifier, on a supported platform and when it has not been done already.
 * The show methods test the connection and the placement again at the moment of the call and
 * simply return when no video is ready.
 */
#include "promotion/VidoraAdsManager.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/Reachability.hpp"

void VidoraAdsManager::start()
{
    if (!isInstance()) return; // a second copy, destroyed at the end of this frame
    // Being offline ends start here without a log line, before the identifier is looked at.
    if (!internet()) return;
    if (androidGameID.empty()) {
        engine().log().error("Failed to initialize Vidora Ads. Game ID is null or empty.");
        return;
    }
    if (!network().isSupported()) {
        engine().log().warning("Unable to initialize Vidora Ads. Platform not supported.");
        return;
    }
    if (network().isInitialized()) {
        engine().log().info("Vidora Ads is already initialized.");
        return;
    }
    engine().log().info("Initialize Vidora Ads using Game ID " + androidGameID + " with Test Mode " +
        (enableTestMode ? "enabled" : "disabled") + ".");
    network().initialize(androidGameID, enableTestMode);
}

bool VidoraAdsManager::internet() { return kb::Reachability::of(engine()).reachable(); }

kb::VideoNetwork& VidoraAdsManager::network() { return kb::AdNetworks::of(engine()).video(); }

bool VidoraAdsManager::IsVideoReady() { return internet() && network().isReady(kb::VideoNetwork::kDefaultPlacement); }

void VidoraAdsManager::ShowVidoraVideoAd()
{
    if (IsVideoReady()) network().show(kb::VideoNetwork::kDefaultPlacement);
}

void VidoraAdsManager::ShowVidoraRewardedVideoAd()
{
    if (!internet() || !network().isReady(kb::VideoNetwork::kRewardedPlacement)) return;
    // The result may arrive after this manager is gone, so the callback holds a Ref and tests it
    // instead of using this directly.
    kb::Ref<VidoraAdsManager> self(this);
    network().show(kb::VideoNetwork::kRewardedPlacement, [self](kb::ShowResult result) {
        if (auto* m = self.get()) m->HandleShowResult(result);
    });
}

void VidoraAdsManager::HandleShowResult(kb::ShowResult result)
{
    switch (result) {
    case kb::ShowResult::Failed: engine().log().error("Video failed to show."); break;
    case kb::ShowResult::Skipped: engine().log().warning("Video was skipped."); break;
    case kb::ShowResult::Finished: engine().log().info("Video completed."); break;
    }
}
