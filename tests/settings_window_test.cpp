// The settings screen in a (hidden) window at the sizes players use: it
// keeps clear of the advert banners and every one of its controls can be
// pressed on every page; a key rebound on it drives at once and the old one
// no longer does. With KB_SETTINGS_SHOTS set to a folder, each page at each
// size is left there as a screenshot (settings-<w>x<h>-<page>.png; the
// folder is the run's data folder then).

#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/Settings.hpp"
#include "frontend/SettingsScreen.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/KeyBindings.hpp"
#include "platform/render/Display.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct SettingsWindow : ::testing::TestWithParam<std::pair<int, int>> {
    const char* shots = std::getenv("KB_SETTINGS_SHOTS");
    kb::Engine engine{kb::EngineConfig{.dataDir = shots ? shots : "", .logToStderr = false}};
    std::unique_ptr<kb::window::GameWindow> window;

    void open(int w, int h)
    {
        kelbrook::registerScenes(engine);
        engine.registerScene("TestBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
        kb::window::WindowOptions o = kbtest::testWindowOptions(w, h);
        o.resizable = false;
        std::string error;
        window = kb::window::GameWindow::open(engine, o, error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        kelbrook::Settings::of(engine).loadBindings();
        engine.prefs().setInt(kelbrook::kOnBoardMm, 1);
        engine.bootScene("TestBoot");
        frames(2);
        ASSERT_TRUE(engine.bootScene("MainMenu"));
        frames(3);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) window->frame(kDt);
    }
    void key(SDL_Scancode sc, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window->sdlWindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
        frames(1);
    }
    // A click with the mouse in the middle of the button bound to op, as drawn.
    bool click(const std::string& op)
    {
        for (const auto& hit : window->hits())
            if (hit.kind == kb::window::Hit::Kind::Button && hit.button && hit.button->operation() == op) {
                const glm::vec2 c = (hit.rect.min + hit.rect.max) * 0.5f;
                kbtest::pushMouse(*window, SDL_MOUSEBUTTONDOWN, static_cast<int>(c.x), static_cast<int>(c.y));
                frames(1);
                kbtest::pushMouse(*window, SDL_MOUSEBUTTONUP, static_cast<int>(c.x), static_cast<int>(c.y));
                frames(2);
                return true;
            }
        return false;
    }
};

TEST_P(SettingsWindow, TheScreenKeepsClearOfTheBannersAndEveryControlIsReachable)
{
    const auto [w, h] = GetParam();
    open(w, h);
    if (!window) return;
    // A banner at the top and one at the bottom, as the ads may put them.
    auto& ads = kb::AdNetworks::of(engine);
    std::vector<std::shared_ptr<kb::BannerView>> banners;
    for (auto where : {kb::AdPosition::Top, kb::AdPosition::Bottom}) {
        banners.push_back(ads.banners().createBanner("test", kb::AdSize::SmartBanner, where));
        banners.back()->loadAd(kb::AdRequest{});
    }
    frames(3);
    for (auto& b : banners) b->show();
    frames(2);
    ASSERT_GE(ads.visibleBanners().size(), 2u);
    ASSERT_TRUE(click("SettingsScreen.Settings")) << "no Settings button on the main menu";
    // The strips the banners take: the screen's own formula.
    const float strip = std::max(40.0f, 90.0f * static_cast<float>(std::min(w, h)) / 720.0f);
    const float bottom = strip, top = strip;

    int controls = 0;
    for (int page = 0; page < 4; ++page) {
        const std::string name = kSettingsPages[page];
        SCOPED_TRACE(name);
        ASSERT_TRUE(click("SettingsScreen." + name));
        frames(2);
        std::set<std::string> wanted;
        for (const auto& row : settingsRows())
            if (row.page == page) {
                wanted.insert(std::string("SettingsScreen.") + row.name + "Less");
                wanted.insert(std::string("SettingsScreen.") + row.name + "More");
            }
        if (page == 3) {
            for (const auto& a : kelbrook::actions()) {
                for (const char* slot : {"Key1", "Pad"})
                    wanted.insert(std::string("SettingsScreen.Bind") + a.name + slot);
                if (a.second) wanted.insert(std::string("SettingsScreen.Bind") + a.name + "Key2");
            }
            wanted.insert("SettingsScreen.ResetControls");
        }
        wanted.insert("SettingsScreen.Back");
        for (const char* p : kSettingsPages) wanted.insert(std::string("SettingsScreen.") + p);
        // Every control drawn whole on the screen, between the banners, and
        // on top where it is (the hit list is in drawing order).
        for (const auto& hit : window->hits()) {
            if (hit.kind != kb::window::Hit::Kind::Button || !hit.button) continue;
            const std::string op = hit.button->operation();
            if (!wanted.count(op)) continue;
            EXPECT_GE(hit.rect.min.x, 0.0f) << op;
            EXPECT_LE(hit.rect.max.x, static_cast<float>(w)) << op;
            EXPECT_GE(hit.rect.min.y, bottom) << op;
            EXPECT_LE(hit.rect.max.y, static_cast<float>(h) - top) << op;
            const glm::vec2 c = (hit.rect.min + hit.rect.max) * 0.5f;
            const kb::window::Hit* over = nullptr;
            for (const auto& other : window->hits())
                if (other.rect.contains(c)) over = &other;
            EXPECT_TRUE(over && over->button.get() == hit.button.get()) << op << " is covered";
            wanted.erase(op);
            ++controls;
        }
        EXPECT_TRUE(wanted.empty()) << "not on screen: " << *wanted.begin();
        if (shots)
            kb::ScreenCapture::of(engine).capture(
                "settings-" + std::to_string(w) + "x" + std::to_string(h) + "-" + name + ".png");
        frames(1);
    }
    EXPECT_GT(controls, 60);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsWindow,
    ::testing::Values(std::pair{800, 600}, std::pair{1280, 720}, std::pair{1920, 1080}),
    [](const auto& p) { return std::to_string(p.param.first) + "x" + std::to_string(p.param.second); });

struct RebindWindow : SettingsWindow {};

TEST_F(RebindWindow, AReboundKeyDrivesAndTheOldOneNoLonger)
{
    open(1280, 720);
    if (!window) return;
    auto& in = engine.input();
    ASSERT_TRUE(click("SettingsScreen.Settings"));
    ASSERT_TRUE(click("SettingsScreen.Controls"));
    ASSERT_TRUE(click("SettingsScreen.BindForwardKey1"));
    EXPECT_TRUE(kb::KeyBindings::of(engine).capturing());
    key(SDL_SCANCODE_I, true);
    key(SDL_SCANCODE_I, false);
    EXPECT_FALSE(kb::KeyBindings::of(engine).capturing());
    EXPECT_EQ(kb::KeyBindings::of(engine).key(kb::Key::W), SDL_SCANCODE_I);
    frames(1);
    EXPECT_EQ(engine.prefs().getInt("Settings.Key.W"), SDL_SCANCODE_I); // stored at once

    key(SDL_SCANCODE_I, true);
    EXPECT_TRUE(in.getKey(kb::Key::W)) << "the new key drives";
    key(SDL_SCANCODE_I, false);
    EXPECT_FALSE(in.getKey(kb::Key::W));
    key(SDL_SCANCODE_W, true);
    EXPECT_FALSE(in.getKey(kb::Key::W)) << "the old key still drives";
    key(SDL_SCANCODE_W, false);
    EXPECT_TRUE(engine.sceneTree().activeScene()->find("ExitCanvas") != nullptr);

    // Escape while it waits keeps the old key; Reset keys brings the defaults back.
    ASSERT_TRUE(click("SettingsScreen.BindForwardKey1"));
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_ESCAPE, false);
    EXPECT_EQ(kb::KeyBindings::of(engine).key(kb::Key::W), SDL_SCANCODE_I);
    EXPECT_TRUE(window->hits().size() > 0);
    ASSERT_TRUE(click("SettingsScreen.ResetControls"));
    EXPECT_EQ(kb::KeyBindings::of(engine).key(kb::Key::W), SDL_SCANCODE_W);
    frames(1);
    EXPECT_FALSE(engine.prefs().hasKey("Settings.Key.W"));
}

// A controller's button rebinds the same way: the camera view from Y to A.
TEST_F(RebindWindow, AReboundControllerButtonPressesTheActionAndTheOldOneNoLonger)
{
    open(1280, 720);
    if (!window) return;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual game controller here: " << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    frames(3);
    auto button = [&](SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
        frames(2);
    };
    ASSERT_TRUE(click("SettingsScreen.Settings"));
    ASSERT_TRUE(click("SettingsScreen.Controls"));
    ASSERT_TRUE(click("SettingsScreen.BindCameraPad"));
    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(kb::KeyBindings::of(engine).pad(kb::Key::C), SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(engine.prefs().getInt("Settings.Pad.C"), SDL_CONTROLLER_BUTTON_A);
    button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(engine.input().getKey(kb::Key::C));
    button(SDL_CONTROLLER_BUTTON_A, false);
    button(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_FALSE(engine.input().getKey(kb::Key::C));
    button(SDL_CONTROLLER_BUTTON_Y, false);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
}

// The display's choices reach the window at once: its size, and the 3D
// view's render scale (the window's picture keeps its size).
TEST_F(RebindWindow, TheWindowTakesADisplayChangeAtOnce)
{
    open(1280, 720);
    if (!window) return;
    ASSERT_TRUE(click("SettingsScreen.Settings"));
    ASSERT_TRUE(click("SettingsScreen.WindowSizeLess"));
    frames(3);
    // The next size down that fits on this display (which one depends on it).
    const auto& display = kb::DisplaySettings::of(engine);
    const glm::ivec2 chosen(display.width, display.height);
    EXPECT_LT(chosen.x * chosen.y, 1280 * 720);
    EXPECT_EQ(window->drawableSize(), chosen);
    window->keepFrames(true);
    ASSERT_TRUE(click("SettingsScreen.RenderScaleLess"));
    frames(2);
    EXPECT_EQ(window->lastFrameSize(), chosen);
    EXPECT_EQ(engine.prefs().getInt("Settings.RenderScale"), 100); // from automatic
    EXPECT_FLOAT_EQ(window->renderScale().scale(), 1.0f);
    EXPECT_FALSE(window->renderScale().automatic());
    EXPECT_EQ(engine.prefs().getInt("Settings.WindowWidth"), chosen.x);
}

} // namespace
