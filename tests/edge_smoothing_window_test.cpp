// The edge smoothing (FXAA) in the picture: a pale slab turned across a dark
// ground has stair-stepped edges without it (every pixel one or the other)
// and blended ones with it, while the flat inside of either stays as it was.
//
// The test needs a display (the test command runs it on Xvfb); without one
// it skips with a message.

#include "platform/core/Engine.hpp"
#include "platform/render/Display.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

using namespace kb;
using kb::window::GameWindow;

namespace {

constexpr int kW = 320, kH = 240;

struct EdgeSmoothingTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;

    void SetUp() override
    {
        engine.registerScene("Edge", [](Scene& s) {
            auto& cam = s.create("Camera");
            cam.transform().setPosition({0.0f, 10.0f, 0.0f});
            cam.transform().setEulerAngles({90.0f, 0.0f, 0.0f});
            cam.addComponent<Camera>();
            auto& ground = s.create("Ground");
            ground.transform().setPosition({0.0f, -1.0f, 0.0f});
            auto& dark = ground.addComponent<Shape>();
            dark.size = {40.0f, 0.1f, 40.0f};
            dark.color = {0.02f, 0.02f, 0.02f, 1.0f};
            auto& slab = s.create("Slab");
            slab.transform().setEulerAngles({0.0f, 17.0f, 0.0f});
            auto& shape = slab.addComponent<Shape>();
            shape.size = {3.0f, 0.1f, 3.0f};
            shape.color = {1.0f, 1.0f, 1.0f, 1.0f};
            shape.selfLit = 1.0f; // white whatever the light
        });
        std::string error;
        window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("Edge"));
    }
    // Pixels neither dark nor pale, and pixels pale, in the picture.
    std::pair<int, int> tones(DisplaySettings::Smoothing smoothing)
    {
        auto& d = DisplaySettings::of(engine);
        d.smoothing = smoothing;
        d.changed();
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        int between = 0, pale = 0;
        const auto& px = window->lastFrame();
        for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
            const int g = px[i + 1];
            between += g > 50 && g < 200;
            pale += g >= 200;
        }
        return {between, pale};
    }
};

TEST_F(EdgeSmoothingTest, TheSlabsEdgesAreBlendedAndItsInsideKept)
{
    const auto [plainBetween, plainPale] = tones(DisplaySettings::Smoothing::Off);
    const auto [smoothBetween, smoothPale] = tones(DisplaySettings::Smoothing::On);
    EXPECT_LT(plainBetween, 40) << "without smoothing the edges are hard";
    EXPECT_GT(smoothBetween, plainBetween + 150) << "smoothed, the edges blend";
    EXPECT_GT(smoothPale, plainPale * 9 / 10) << "the slab's inside stays pale";
}

} // namespace
