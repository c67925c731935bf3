// The front-end screens in a (hidden) window: the pictures the build draws
// reach the level buttons, a click with the mouse chooses a level, and a drag
// across the showroom's turntable browses the vehicles.

#include "content/Scenes.hpp"
#include "frontend/gameplay.hpp"
#include "frontend/SavedKeys.hpp"
#include "platform/core/Engine.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kDt = 1.0f / 60.0f;

struct FrontendWindow : ::testing::Test {
    kb::Engine engine{kb::EngineConfig{.logToStderr = false}};
    std::unique_ptr<kb::window::GameWindow> window;

    void SetUp() override
    {
        kelbrook::registerScenes(engine);
        kb::window::WindowOptions o = kbtest::testWindowOptions(kW, kH);
        o.spriteFolders = {std::string(KB_TEST_HELPER_DIR) + "/../assets/sprites"};
        std::string error;
        window = kb::window::GameWindow::open(engine, o, error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        for (const char* key : {kelbrook::kOnBoardInAp, kelbrook::kOnBoardCr}) engine.prefs().setInt(key, 1);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) window->frame(kDt);
    }
    // The last frame's colour at (x, y), in window pixels from the bottom left.
    std::uint32_t at(int x, int y) const
    {
        const auto& px = window->lastFrame();
        const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 3;
        return (std::uint32_t{px[i]} << 16) | (std::uint32_t{px[i + 1]} << 8) | px[i + 2];
    }
    void mouse(Uint32 type, int x, int y) { kbtest::pushMouse(*window, type, x, y); }
    // A press at `from`, a drag to `to` over a few frames, and the release there.
    void drag(int fromX, int toX, int y)
    {
        mouse(SDL_MOUSEBUTTONDOWN, fromX, y);
        frames(2);
        for (int i = 1; i <= 6; ++i) {
            mouse(SDL_MOUSEMOTION, fromX + (toX - fromX) * i / 6, y);
            frames(1);
        }
        mouse(SDL_MOUSEBUTTONUP, toX, y);
        frames(6);
    }
    std::string scene() const { return engine.activeScene() ? engine.activeScene()->name() : ""; }
};

TEST_F(FrontendWindow, ALevelsPictureShowsAndAMouseClickOnItStartsTheLevel)
{
    ASSERT_TRUE(engine.bootScene("CrazyLevelScene"));
    frames(3);
    // Level 1's button (top left): its picture's sky, blue at the top; level
    // 2's, locked: the lock's dark stripes, nothing blue.
    const std::uint32_t sky = at(150, 540), lock = at(290, 540);
    const int skyR = static_cast<int>(sky >> 16), skyB = static_cast<int>(sky & 0xff);
    const int lockR = static_cast<int>(lock >> 16), lockB = static_cast<int>(lock & 0xff);
    EXPECT_GT(skyB, skyR + 60) << std::hex << sky;
    EXPECT_LT(lockB, 90) << std::hex << lock;
    EXPECT_LT(lockR, 90) << std::hex << lock;

    // A click on the locked one does nothing, on the open one plays it.
    mouse(SDL_MOUSEBUTTONDOWN, 346, 480);
    frames(1);
    mouse(SDL_MOUSEBUTTONUP, 346, 480);
    frames(2);
    EXPECT_EQ(scene(), "CrazyLevelScene");
    mouse(SDL_MOUSEBUTTONDOWN, 150, 480);
    frames(1);
    mouse(SDL_MOUSEBUTTONUP, 150, 480);
    frames(2);
    EXPECT_EQ(scene(), "Loading");
}

TEST_F(FrontendWindow, ADragAcrossTheTurntableBrowsesTheVehicles)
{
    ASSERT_TRUE(engine.bootScene("Inappurchase"));
    frames(3);
    drag(900, 500, 360);
    EXPECT_EQ(gameplay::count, 1) << "to the left: the next vehicle";
    drag(500, 900, 360);
    EXPECT_EQ(gameplay::count, 0) << "to the right: back";
    // A click without a drag is no swipe.
    drag(700, 705, 360);
    EXPECT_EQ(gameplay::count, 0);
}

} // namespace
