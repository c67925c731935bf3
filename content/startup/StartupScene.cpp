#include "content/startup/StartupScene.hpp"

#include "frontend/StartupScreen.hpp"
#include "platform/core/Scene.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"

namespace kelbrook {

void buildStartupScene(kb::Scene& scene, const std::string& nextScene)
{
    auto& ads = scene.create("AdManagers");
    ads.addComponent<GoogleMobileAdsManager>();
    ads.addComponent<VidoraAdsManager>();
    scene.create("BannerHolder").addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;
    scene.create("SecondInterstitialHolder").addComponent<kb::SecondInterstitialHolder>().placementId =
        kAdSecondPlacement;
    scene.create("Startup").addComponent<StartupScreen>().nextScene = nextScene;
}

} // namespace kelbrook
