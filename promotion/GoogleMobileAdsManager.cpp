#include "promotion/GoogleMobileAdsManager.hpp"

#include "platform/Engine.hpp"
#include "platform/Reachability.hpp"
#include "promotion/VidoraAdsManager.hpp"

kb::Ref<GoogleMobileAdsManager> GoogleMobileAdsManager::Instance;

void GoogleMobileAdsManager::awake()
{
    if (Instance && Instance.get() != this) {
        engine().destroy(&gameObject());
        return;
    }
    Instance = this;
    engine().dontDestroyOnLoad(gameObject());
}

void GoogleMobileAdsManager::start()
{
    if (!isInstance()) return; // a second copy, destroyed at the end of this frame
    fbads = engine().findObjectOfType<kb::SecondInterstitialHolder>();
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

void GoogleMobileAdsManager::RequestBanner()
{
    if (!internet()) return;
    if (!bannerView) {
        bannerView = kb::AdNetworks::of(engine()).banners().createBanner(bannerID, kb::AdSize::SmartBanner, kb::AdPosition::Top);
        kb::AdRequest request;
        kb::Ref<GoogleMobileAdsManager> self(this);
        bannerView->onLoaded.attach([self] {
            if (auto* m = self.get()) m->HandleOnAdLoaded();
        });
        bannerView->onFailedToLoad.attach([self](const std::string& message) {
            if (auto* m = self.get()) m->HandleOnAdFailedToLoad(message);
        });
        bannerView->onOpened.attach([self] {
            if (auto* m = self.get()) m->HandleOnAdOpened();
        });
        bannerView->onClosed.attach([self] {
            if (auto* m = self.get()) m->HandleOnAdClosed();
        });
        bannerView->onLeavingApplication.attach([self] {
            if (auto* m = self.get()) m->HandleOnAdLeavingApplication();
        });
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
    interstitialHandlers_ = {
        interstitial->onLoaded.attach([self] {
            if (auto* m = self.get()) m->HandleOnInterstitialLoaded();
        }),
        interstitial->onFailedToLoad.attach([self](const std::string& message) {
            if (auto* m = self.get()) m->HandleOnInterstitialFailedToLoad(message);
        }),
        interstitial->onOpened.attach([self] {
            if (auto* m = self.get()) m->HandleOnInterstitialOpened();
        }),
        interstitial->onClosed.attach([self] {
            if (auto* m = self.get()) m->HandleOnInterstitialClosed();
        }),
        interstitial->onLeavingApplication.attach([self] {
            if (auto* m = self.get()) m->HandleOnInterstitialLeavingApplication();
        }),
    };
    interstitial->loadAd(request);
}

void GoogleMobileAdsManager::HandleOnInterstitialLoaded() {}
void GoogleMobileAdsManager::HandleOnInterstitialFailedToLoad(const std::string&) {}
void GoogleMobileAdsManager::HandleOnInterstitialOpened() {}

void GoogleMobileAdsManager::HandleOnInterstitialClosed()
{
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
    if (!internet()) return;
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    if (auto* video = VidoraAdsManager::Instance.get(); video && video->IsVideoReady()) video->ShowVidoraVideoAd();
}

void GoogleMobileAdsManager::ShowInterstitialorfb()
{
    if (!internet()) return;
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    if (fbads)
        fbads->show();
    else
        engine().log().warning("GoogleMobileAdsManager: there is no second-network interstitial holder; no interstitial is shown");
}
