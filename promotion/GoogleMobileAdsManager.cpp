/*
 * Runs the banner and interstitial of one ad network and falls back on two others when no
 * interstitial is ready. start initialises the network before it requests anything; each request
 * attaches its handlers and then loads, and the events come back through relay. HandleOnAdLoaded
 * sets the flag that showing and hiding the banner depend on, while HandleOnInterstitialClosed
 * starts the next interstitial request, so the two form a loop.
 */
#include "promotion/GoogleMobileAdsManager.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/Reachability.hpp"
#include "promotion/VidoraAdsManager.hpp"

void GoogleMobileAdsManager::start()
{
    if (!isInstance()) return; // a second copy, destroyed at the end of this frame
    fbads = engine().findObjectOfType<kb::SecondInterstitialHolder>();
    // This comes before the internet check, so the second network's holder is told to load even
    // when the device is offline.
    if (fbads)
        fbads->load();
    else
        engine().log().warning(
            "GoogleMobileAdsManager: the scene has no second-network interstitial holder; its interstitials are off");
    if (!internet()) return;
    kb::AdNetworks::of(engine()).banners().initialize(appID);
    if (!isBannerLoaded) RequestBanner();
    RequestInterstitial();
}

bool GoogleMobileAdsManager::internet() { return kb::Reachability::of(engine()).reachable(); }

void GoogleMobileAdsManager::ShowBanner()
{
    // The flag turns on only in HandleOnAdLoaded, so showing or hiding before the first banner has
    // loaded does nothing.
    if (isBannerLoaded && bannerView) bannerView->show();
}

void GoogleMobileAdsManager::HideBanner()
{
    if (isBannerLoaded && bannerView) bannerView->hide();
}

void GoogleMobileAdsManager::RequestingBanner()
{
    if (!isBannerLoaded) RequestBanner();
}

namespace {
// An event handler that reaches the manager only while it is there.
template <class... Args>
auto relay(kb::Ref<GoogleMobileAdsManager> self, void (GoogleMobileAdsManager::*handler)(Args...))
{
    // Args follows the handler's own parameters: empty for most events, the message for the
    // failed-to-load ones. One template therefore serves both kinds.
    return [self, handler](Args... args) {
        if (auto* m = self.get()) (m->*handler)(args...);
    };
}
} // namespace

void GoogleMobileAdsManager::RequestBanner()
{
    if (!internet()) return;
    // The view is built, wired and loaded once; a later call finds it and only writes the log
    // line, so handlers are never attached twice. They go on before loadAd so that no event of the
    // load is missed.
    if (!bannerView) {
        bannerView =
            kb::AdNetworks::of(engine()).banners().createBanner(bannerID, kb::AdSize::SmartBanner, kb::AdPosition::Top);
        kb::AdRequest request;
        kb::Ref<GoogleMobileAdsManager> self(this);
        bannerView->onLoaded.attach(relay(self, &GoogleMobileAdsManager::HandleOnAdLoaded));
        bannerView->onFailedToLoad.attach(relay(self, &GoogleMobileAdsManager::HandleOnAdFailedToLoad));
        bannerView->onOpened.attach(relay(self, &GoogleMobileAdsManager::HandleOnAdOpened));
        bannerView->onClosed.attach(relay(self, &GoogleMobileAdsManager::HandleOnAdClosed));
        bannerView->onLeavingApplication.attach(relay(self, &GoogleMobileAdsManager::HandleOnAdLeavingApplication));
        bannerView->loadAd(request);
    }
    engine().log().info("DEBUG_Request Banner");
}

void GoogleMobileAdsManager::HandleOnAdLoaded()
{
    engine().log().info("DEBUG_Banner Loaded");
    isBannerLoaded = true;
}

void GoogleMobileAdsManager::HandleOnAdFailedToLoad(const std::string&) {}
void GoogleMobileAdsManager::HandleOnAdOpened() {}
void GoogleMobileAdsManager::HandleOnAdClosed() {}
void GoogleMobileAdsManager::HandleOnAdLeavingApplication() {}

void GoogleMobileAdsManager::RequestInterstitial()
{
    if (!internet()) return;
    if (!interstitial) interstitial = kb::AdNetworks::of(engine()).banners().createInterstitial(interstitialID);
    kb::AdRequest request;
    kb::Ref<GoogleMobileAdsManager> self(this);
    // The ids are kept in this order because HandleOnInterstitialClosed detaches them by position:
    // 0 is onLoaded, 3 is onClosed.
    interstitialHandlers_ = {
        interstitial->onLoaded.attach(relay(self, &GoogleMobileAdsManager::HandleOnInterstitialLoaded)),
        interstitial->onFailedToLoad.attach(relay(self, &GoogleMobileAdsManager::HandleOnInterstitialFailedToLoad)),
        interstitial->onOpened.attach(relay(self, &GoogleMobileAdsManager::HandleOnInterstitialOpened)),
        interstitial->onClosed.attach(relay(self, &GoogleMobileAdsManager::HandleOnInterstitialClosed)),
        interstitial->onLeavingApplication.attach(
            relay(self, &GoogleMobileAdsManager::HandleOnInterstitialLeavingApplication)),
    };
    interstitial->loadAd(request);
}

void GoogleMobileAdsManager::HandleOnInterstitialLoaded() {}
void GoogleMobileAdsManager::HandleOnInterstitialFailedToLoad(const std::string&) {}
void GoogleMobileAdsManager::HandleOnInterstitialOpened() {}

void GoogleMobileAdsManager::HandleOnInterstitialClosed()
{
    // The interstitial object is reused, and RequestInterstitial attaches a new set of handlers to
    // it. Without detaching the old set, the second close would run this handler twice and request
    // two ads. The size check keeps indexes 0 to 4 valid.
    if (interstitial && interstitialHandlers_.size() == 5) {
        interstitial->onLoaded.detach(interstitialHandlers_[0]);
        interstitial->onFailedToLoad.detach(interstitialHandlers_[1]);
        interstitial->onOpened.detach(interstitialHandlers_[2]);
        interstitial->onClosed.detach(interstitialHandlers_[3]);
        interstitial->onLeavingApplication.detach(interstitialHandlers_[4]);
    }
    interstitialHandlers_.clear();
    RequestInterstitial();
}

void GoogleMobileAdsManager::HandleOnInterstitialLeavingApplication() {}

void GoogleMobileAdsManager::ShowInterstitial()
{
    // Offline, nothing is shown, not even an interstitial that has already loaded.
    if (!internet()) return;
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    // Reached only when no interstitial is loaded. The manager pointer is tested before
    // IsVideoReady, since a scene may have no video manager.
    if (auto* video = VidoraAdsManager::Instance.get(); video && video->IsVideoReady()) video->ShowVidoraVideoAd();
}

void GoogleMobileAdsManager::ShowInterstitialorfb()
{
    if (!internet()) return;
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    // Unlike the video fallback above, the holder isn't asked whether it has an ad ready; it is
    // simply told to show. fbads is the one found in start.
    if (fbads)
        fbads->show();
    else
        engine().log().warning(
            "GoogleMobileAdsManager: there is no second-network interstitial holder; no interstitial is shown");
}
