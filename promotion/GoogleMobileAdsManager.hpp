#pragma once
// GoogleMobileAdsManager: the one manager of the banner-and-interstitial
// network for the whole run. The first scene that carries one keeps it
// across scene loads; a copy that a later scene brings destroys itself.
//
// At start it has the scene's second-network holder load an interstitial,
// then (with the internet reachable) initialises the network, requests the
// top banner once and preloads an interstitial, which is requested again
// after every close. Failed loads are not retried.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"
#include "promotion/SingleInstance.hpp"

#include <memory>
#include <string>
#include <vector>

class GoogleMobileAdsManager : public SingleInstance<GoogleMobileAdsManager> {
public:
    kb::Ref<kb::SecondInterstitialHolder> fbads; // found at start
    std::string appID = kelbrook::kAdAppId;
    std::string bannerID = kelbrook::kAdBannerUnit;
    std::string interstitialID = kelbrook::kAdInterstitialUnit;
    bool isBannerLoaded = false;                      // on once the first banner loaded
    std::shared_ptr<kb::BannerView> bannerView;       // created on the first banner request
    std::shared_ptr<kb::InterstitialAd> interstitial; // created on the first interstitial request

    void start() override;

    void ShowBanner();
    void HideBanner();
    void RequestBanner();
    void RequestingBanner();
    // An interstitial, else a ready video, else nothing.
    void ShowInterstitial();
    // An interstitial, else the second network's.
    void ShowInterstitialorfb();

    // Banner events.
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    // Interstitial events.
    void HandleOnInterstitialLoaded();
    void HandleOnInterstitialFailedToLoad(const std::string& message);
    void HandleOnInterstitialOpened();
    void HandleOnInterstitialClosed();
    void HandleOnInterstitialLeavingApplication();

private:
    void RequestInterstitial();
    bool internet();
    std::vector<int> interstitialHandlers_; // attach ids on `interstitial`, in event order
};
