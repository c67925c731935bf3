/*
 * Builds the first scene: the ad managers and their holders, the promotion object, and the way on
 * to the next scene. On a first run that way is a chain of objects on one canvas, each switching
 * on the next: the accepted prompt activates the bar, and the full bar activates the
 * StartupScreen. The later links are built inactive, so their components wait for their turn.
 */
#include "content/startup/StartupScene.hpp"

#include "content/FrontendUi.hpp"
#include "content/promotion/Promotion.hpp"
#include "frontend/FirstRunScreens.hpp"
#include "frontend/LoadingScreens.hpp"
#include "frontend/StartupScreen.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"

namespace kelbrook {

namespace {

using namespace ui;

constexpr const char* kPolicyText =
    "Kelbrook keeps your progress on this device only. The game shows adverts from our partners, who may use "
    "your device's advertising identifier to choose them. By playing you accept our privacy policy.";

// Builds the chain from its end towards its start, because each link needs a reference to the
// object that follows it.
void buildFirstRunScreens(kb::Scene& s, const std::string& nextScene)
{
    s.create("SplashCamera").addComponent<kb::Camera>().backgroundColor = palette::night;
    auto& top = canvas(s, "PrivacyCanvas", 0).gameObject();
    cover(s, "Backdrop", top, palette::night).raycastTarget = false;
    textAt(s, "SplashTitle", top, {0.5f, 0.5f}, {0.0f, 150.0f}, {900.0f, 110.0f}, "KELBROOK", 96, palette::gold);
    textAt(s, "SplashSubtitle", top, {0.5f, 0.5f}, {0.0f, 80.0f}, {900.0f, 40.0f}, "CITY TRAFFIC INSPECTOR", 28);

    // The bar, and what a full bar shows: the screen that goes on.
    auto& loading = s.create("SplashLoading", &top);
    loading.addComponent<kb::RectTransform>().stretch();
    loading.traced = true;
    box(s, "BarBack", loading, {0.5f, 0.5f}, {0.0f, -80.0f}, {640.0f, 28.0f}, {1.0f, 1.0f, 1.0f, 0.15f}).raycastTarget =
        false;
    // The bar is 8 units smaller than its backing each way, which leaves an even border of 4. It
    // must be of the Filled type, as its progress is drawn through the fill amount.
    auto& bar = box(s, "Bar", loading, {0.5f, 0.5f}, {0.0f, -80.0f}, {632.0f, 20.0f}, palette::gold);
    bar.type = kb::Image::Type::Filled;
    bar.raycastTarget = false;
    textAt(s, "SplashLoadingText", loading, {0.5f, 0.5f}, {0.0f, -130.0f}, {600.0f, 40.0f}, "Loading...", 24,
        palette::mist);
    auto& done = s.create("SplashDone", &top);
    done.addComponent<StartupScreen>().nextScene = nextScene;
    done.traced = true;
    // Left active, this StartupScreen would not wait for the prompt or the bar.
    done.setActive(false);
    auto& fill = loading.addComponent<LaodingTheImage>();
    fill.Loading = &bar;
    fill.MainCanvas = &done;
    loading.setActive(false);

    auto prompt = dialog(s, "PrivacyPrompt", top, {760.0f, 440.0f}, "Your privacy", kPolicyText);
    auto& policy = prompt.root.addComponent<PrivacyPolicy>();
    // Must be set before the prompt wakes: with the policy already accepted, awake uses this
    // reference at once.
    policy.LoadingCanvas = &loading;
    button(s, "PrivacyAccept", prompt.panel, {0.5f, 0.0f}, {130.0f, 60.0f}, {240.0f, 70.0f}, "Accept", palette::green)
        .bind(policy, "AcceptPolicy", &PrivacyPolicy::AcceptPolicy);
    button(s, "PrivacyExit", prompt.panel, {0.5f, 0.0f}, {-130.0f, 60.0f}, {240.0f, 70.0f}, "Exit", palette::red)
        .bind(policy, "Exit", &PrivacyPolicy::Exit);
    prompt.root.traced = true;
}

} // namespace

void buildStartupScene(kb::Scene& scene, const std::string& nextScene, bool firstRunScreens)
{
    auto& ads = scene.create("AdManagers");
    ads.addComponent<GoogleMobileAdsManager>();
    ads.addComponent<VidoraAdsManager>();
    scene.create("BannerHolder").addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;
    scene.create("SecondInterstitialHolder").addComponent<kb::SecondInterstitialHolder>().placementId =
        kAdSecondPlacement;
    buildPromotion(scene);
    // Either branch makes exactly one StartupScreen with nextScene; on a first run it sits in the
    // inactive SplashDone.
    if (firstRunScreens)
        buildFirstRunScreens(scene, nextScene);
    else
        scene.create("Startup").addComponent<StartupScreen>().nextScene = nextScene;
}

} // namespace kelbrook
