// The gameplay HUD laid out in the window at several sizes and shapes, on
// the real scene, driving a car: the buttons over the driving controls keep
// clear of the pedals (the Horn sat on the GAS pedal's top).

#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/ui/Button.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares with strict signs on both axes, so rectangles that only share an edge do not overlap: x
// ranges 0 to 10 and 10 to 20 fail on 10 < 10.
bool overlap(const kb::Rect& a, const kb::Rect& b)
{
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST(HudLayout, TheHornKeepsClearOfTheGasPedalAtEverySize)
{
    // This global outlives the engines made in the loop, so its value is kept to be put back after
    // the last size.
    const int savedVehicle = gameplay::count;
    const struct {
        int w, h;
    } sizes[] = {{1280, 720}, {640, 360}, {1920, 1080}, {800, 600}, {1024, 1024}, {2560, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        // Each size gets its own engine, declared before the window so that the window, which is
        // opened on it, is destroyed first.
        kb::Engine engine{kb::EngineConfig{.logToStderr = false}};
        kelbrook::registerScenes(engine);
        std::string error;
        auto window = kb::window::GameWindow::open(engine, kbtest::testWindowOptions(size.w, size.h), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        ASSERT_TRUE(kelbrook::chooseLevel(engine, 3, 1));
        ASSERT_TRUE(engine.bootScene(kelbrook::kGameplayScene));
        GameManager* gm = engine.findObjectOfType<GameManager>();
        ASSERT_NE(gm, nullptr);
        // Waits at most 200 steps of 0.2, 40 seconds of game time, for the pop-up whose StartOk is
        // pressed next.
        for (int i = 0; i < 200 && !gm->instructionPopUp->activeSelf(); ++i) engine.step(0.2f);
        ASSERT_TRUE(engine.pressButton("StartOk"));
        gm->sitOnCar();
        for (int i = 0; i < 30; ++i) engine.step(0.1f);
        gm->hornon->setActive(true); // the horn of the car he drives
        window->frame(1.0f / 60.0f);
        window->frame(1.0f / 60.0f);
        // Both will point into the window's hit list, so no further frame is drawn before they are
        // read.
        const kb::window::Hit *gas = nullptr, *horn = nullptr;
        for (const kb::window::Hit& h : window->hits()) {
            if (h.kind == kb::window::Hit::Kind::Control && h.control == kb::window::Control::Gas) gas = &h;
            // The button is checked for null before its object is compared by address with the
            // horn's.
            if (h.kind == kb::window::Hit::Kind::Button && h.button && &h.button->gameObject() == gm->hornon.get())
                horn = &h;
        }
        ASSERT_NE(gas, nullptr) << "the pedals are drawn";
        ASSERT_NE(horn, nullptr) << "the horn is drawn";
        // An EXPECT, so an overlap at one size still lets the remaining sizes run.
        EXPECT_FALSE(overlap(gas->rect, horn->rect))
            << "horn " << horn->rect.min.x << "," << horn->rect.min.y << " to " << horn->rect.max.x << ","
            << horn->rect.max.y << "; gas " << gas->rect.min.x << "," << gas->rect.min.y << " to " << gas->rect.max.x
            << "," << gas->rect.max.y;
    }
    gameplay::count = savedVehicle;
}

} // namespace
