#pragma once
// VidoraAdsManager: the one manager of the video network for the whole run
// (kept across scene loads like GoogleMobileAdsManager). At start, with the
// internet reachable, it initialises the network with the game identifier.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"
#include "promotion/SingleInstance.hpp"

#include <string>

class VidoraAdsManager : public SingleInstance<VidoraAdsManager> {
public:
    std::string androidGameID = kelbrook::kAdVideoGameId;
    bool enableTestMode = false; // set in the scene

    void start() override;

    // The internet is reachable and the default placement has a video ready.
    bool IsVideoReady();
    // Shows the default placement's video when ready; no result is awaited.
    void ShowVidoraVideoAd();
    // Shows "rewardedVideo" when ready; HandleShowResult logs the result.
    void ShowVidoraRewardedVideoAd();
    void HandleShowResult(kb::ShowResult result);

private:
    bool internet();
    kb::VideoNetwork& network();
};
