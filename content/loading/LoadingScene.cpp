// The loading scene: LoadingCanvas/LoadingOverlay (loadobj) with the bar
// (NewLoading), switched off once the gameplay scene is in.

#include "content/loading/LoadingScene.hpp"

#include "content/FrontendUi.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "frontend/LoadingScreens.hpp"
#include "platform/core/Scene.hpp"

namespace kelbrook {

using namespace ui;

namespace {
const char* tipFor(int n)
{
    static const char* tips[] = {"Tip: follow the marker on the minimap to find your target.",
        "Tip: tap Run to move faster on foot.", "Tip: stop next to an offender to talk to him.",
        "Tip: the countdown only runs once you have read the mission."};
    return tips[n % 4];
}
} // namespace

void buildLoadingScene(kb::Scene& scene)
{
    auto& root = scene.create("Loader");
    auto& loader = root.addComponent<loadingscene>();
    loader.levelName = kGameplayScene;

    auto& top = canvas(scene, "LoadingCanvas", 50).gameObject();
    auto& overlay = cover(scene, "LoadingOverlay", top, palette::night).gameObject();
    overlay.traced = true;
    // The bar runs with the overlay: once the gameplay scene is in, it no
    // longer holds the time scale at 1 (the game's pauses are the game's).
    auto& quick = overlay.addComponent<NewLoading>();
    loader.loadobj = &overlay;
    textAt(
        scene, "LoadingTitle", overlay, {0.5f, 0.5f}, {0.0f, 120.0f}, {900.0f, 90.0f}, "KELBROOK", 72, palette::gold);
    textAt(scene, "LoadingText", overlay, {0.5f, 0.5f}, {0.0f, 30.0f}, {600.0f, 50.0f}, "Loading mission...", 30);
    box(scene, "BarBack", overlay, {0.5f, 0.5f}, {0.0f, -40.0f}, {640.0f, 28.0f}, {1.0f, 1.0f, 1.0f, 0.15f})
        .raycastTarget = false;
    auto& bar = box(scene, "Bar", overlay, {0.5f, 0.5f}, {0.0f, -40.0f}, {632.0f, 20.0f}, palette::gold);
    bar.type = kb::Image::Type::Filled;
    bar.raycastTarget = false;
    loader.Loading = &bar;
    quick.Loading = &bar;
    textAt(scene, "LoadingTip", overlay, {0.5f, 0.0f}, {0.0f, 80.0f}, {1000.0f, 40.0f},
        tipFor(static_cast<int>(scene.handle())), 22, palette::mist);
}

} // namespace kelbrook
