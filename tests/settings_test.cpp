// The player's settings: what the settings screen's presses change is in
// effect at once and after a restart, the command line wins for one run, a
// stored value out of range or of the wrong type reads as the default with
// one log line, and the progress reset leaves the settings alone.

#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/ScaledText.hpp"
#include "frontend/Settings.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Display.hpp"
#include "platform/ui/Ui.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelbrook::Setting;
using kelbrook::Settings;

constexpr float kFrame = 1.0f / 60.0f;

// Each preset sets how many lamps light a pixel and the edge smoothing; the
// player's own choice, like medium, leaves both to the renderer.
TEST(SettingsPresets, EachPresetSetsTheLampsAndTheEdgeSmoothing)
{
    kb::Engine engine{kb::EngineConfig{.logToStderr = false}};
    auto& s = Settings::of(engine);
    const auto& display = kb::DisplaySettings::of(engine);
    using Smoothing = kb::DisplaySettings::Smoothing;
    struct Case {
        int quality, lamps;
        Smoothing smoothing;
    };
    for (const Case c : {Case{0, 2, Smoothing::Off}, Case{2, 8, Smoothing::On}, Case{1, 0, Smoothing::Auto}}) {
        s.set(Setting::Quality, c.quality);
        EXPECT_EQ(display.lamps, c.lamps) << "quality " << c.quality;
        EXPECT_EQ(display.smoothing, c.smoothing) << "quality " << c.quality;
    }
    s.set(Setting::Quality, 2);
    s.set(Setting::Shadows, 0); // high, but without shadows: the player's own choice
    EXPECT_EQ(s.get(Setting::Quality), 3);
    EXPECT_EQ(display.lamps, 0);
    EXPECT_EQ(display.smoothing, Smoothing::Auto);
    // For one run: the preset holds, the stored one stays.
    s.overrideForRun(Setting::Quality, 0);
    EXPECT_EQ(display.lamps, 2);
    EXPECT_EQ(engine.prefs().getInt("Settings.Quality"), 3);
}

// A game on a data folder of its own, which a second game (a restart) opens again.
struct SettingsRun : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kb_settings_" + std::to_string(::getpid()));
    std::unique_ptr<kb::Engine> engine;
    std::vector<std::string> trace;

    SettingsRun()
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SettingsRun() override
    {
        engine.reset();
        fs::remove_all(dir);
    }
    // Starts the game as the program does: the settings read and applied,
    // then the first scene (the ad managers), then the main menu.
    void start()
    {
        engine.reset();
        trace.clear();
        engine = std::make_unique<kb::Engine>(
            kb::EngineConfig{.dataDir = dir.string(), .trace = true, .logToStderr = false});
        engine->setTrace([this](const std::string& line) { trace.push_back(line); });
        Settings::of(*engine).applyAll();
        kelbrook::registerScenes(*engine);
        engine->registerScene("TestBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
        engine->bootScene("TestBoot");
        frames(2);
        ASSERT_TRUE(engine->bootScene("MainMenu"));
        frames(2);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine->step(kFrame);
    }
    void press(const std::string& op)
    {
        ASSERT_TRUE(engine->pressButton(op)) << op;
        frames(1);
    }
    int traced(const std::string& fragment) const
    {
        return static_cast<int>(std::count_if(
            trace.begin(), trace.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    int logged(const std::string& fragment)
    {
        int n = 0;
        for (const auto& l : engine->log().recent())
            if (l.find(fragment) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(SettingsRun, PressesOnTheScreenTakeEffectAtOnceAndAfterARestart)
{
    start();
    press("Settings");
    EXPECT_EQ(traced("activate SettingsCanvas/Settings"), 1);
    press("Play");
    press("TrafficMore");        // normal -> heavy
    press("SteeringMore");       // 100% -> 110%
    press("InvertSteeringMore"); // off -> on
    press("ControlModeMore");    // touch -> tilt
    press("Display");
    press("RenderScaleLess"); // automatic -> 100%: the preset becomes the player's own
    press("RenderScaleLess"); // -> 90%
    press("VsyncLess");       // on -> off
    press("Sound");
    press("MusicVolumeLess"); // 100 -> 90

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto& s = Settings::of(*engine);
        EXPECT_EQ(s.get(Setting::Traffic), 3);
        EXPECT_EQ(engine->prefs().getInt("Settings.Traffic"), 3); // where the city reads it
        const auto& vehicles = kb::VehicleSettings::of(*engine);
        EXPECT_FLOAT_EQ(vehicles.steeringSensitivity, 1.1f);
        EXPECT_TRUE(vehicles.invertSteering);
        EXPECT_FLOAT_EQ(vehicles.steerOf(0.5f), -0.55f);
        EXPECT_EQ(vehicles.mobileControl, kb::MobileControl::Tilt);
        const auto& display = kb::DisplaySettings::of(*engine);
        EXPECT_EQ(engine->prefs().getInt("Settings.RenderScale"), 90); // where the window reads it
        EXPECT_FALSE(display.vsync);
        EXPECT_EQ(s.get(Setting::Quality), 3);
        EXPECT_EQ(kb::AudioSettings::of(*engine).volume(kb::AudioBus::Music), 90);
    };
    check("at once");

    // Escape leaves the screen, and only the screen: the menu's exit dialog stays shut.
    engine->input().keyDown(kb::Key::Escape);
    frames(3);
    engine->input().keyUp(kb::Key::Escape);
    frames(1);
    EXPECT_EQ(traced("deactivate SettingsCanvas/Settings"), 1);
    EXPECT_FALSE(engine->sceneTree().activeScene()->find("ExitCanvas")->component<kb::Canvas>().enabled());

    start();
    check("after a restart");
}

TEST_F(SettingsRun, TheCommandLineWinsForThatRunOnly)
{
    start();
    Settings::of(*engine).set(Setting::Vsync, 1);
    Settings::of(*engine).set(Setting::WindowWidth, 1600);

    start();
    // As --no-vsync --width 800 do.
    Settings::of(*engine).overrideForRun(Setting::Vsync, 0);
    Settings::of(*engine).overrideForRun(Setting::WindowWidth, 800);
    EXPECT_FALSE(kb::DisplaySettings::of(*engine).vsync);
    EXPECT_EQ(kb::DisplaySettings::of(*engine).width, 800);
    EXPECT_EQ(engine->prefs().getInt("Settings.Vsync"), 1);
    EXPECT_EQ(engine->prefs().getInt("Settings.WindowWidth"), 1600);

    start();
    EXPECT_TRUE(kb::DisplaySettings::of(*engine).vsync);
    EXPECT_EQ(kb::DisplaySettings::of(*engine).width, 1600);
}

TEST_F(SettingsRun, AStoredValueOutOfRangeOrNotANumberReadsAsTheDefaultWithOneLine)
{
    {
        kb::Log log;
        kb::Prefs prefs((dir / "prefs.sqlite").string(), &log);
        prefs.setInt("Settings.Traffic", 7);
        prefs.setInt("Settings.RenderScale", 150);
        prefs.setInt("Settings.Steering", -5);
        prefs.setInt("Settings.TextSize", 2); // in range: kept
        prefs.setInt("Settings.Shadows", 0);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "prefs.sqlite").string().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(
                      db, "UPDATE prefs SET value = 'abc' WHERE key = 'Settings.Shadows'", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    start();
    auto& s = Settings::of(*engine);
    struct Case {
        Setting setting;
        const char* key;
        int expected;
        int lines; // about this key
    };
    const Case cases[] = {
        {Setting::Traffic, "Settings.Traffic", 2, 1}, {Setting::RenderScale, "Settings.RenderScale", 0, 1},
        {Setting::Steering, "Settings.Steering", 100, 1}, {Setting::TextSize, "Settings.TextSize", 2, 0},
        {Setting::Shadows, "Settings.Shadows", 2, 1}, // the store's own line for a value that is no integer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.get(c.setting), c.expected);
        EXPECT_EQ(logged(c.key), c.lines);
    }
}

TEST_F(SettingsRun, TheProgressResetLeavesTheSettingsAlone)
{
    start();
    press("Settings");
    press("Play");
    press("TrafficLess");
    press("TextSizeMore");
    press("Back");
    press("Resetscreen");
    press("mainmenu.Reset");
    EXPECT_EQ(engine->prefs().getInt("Settings.Traffic"), 1);
    EXPECT_EQ(engine->prefs().getInt("Settings.TextSize"), 2);
    EXPECT_EQ(Settings::of(*engine).get(Setting::Traffic), 1);
}

// Captions and the dialogue follow the text size at once, from the size
// the scene gave them.
TEST_F(SettingsRun, TheTextSizeScalesTheCaptionsAtOnce)
{
    start();
    auto& go = engine->activeScene()->create("Caption");
    auto& text = go.addComponent<kb::Text>();
    text.fontSize = 20;
    go.addComponent<ScaledText>().text = &text;
    frames(1);
    EXPECT_EQ(text.fontSize, 20);
    Settings::of(*engine).set(Setting::TextSize, 3);
    EXPECT_EQ(text.fontSize, 29);
    Settings::of(*engine).set(Setting::TextSize, 0);
    EXPECT_EQ(text.fontSize, 17);
}

} // namespace

namespace {

// The window's size steps through the sizes that fit on the display, and
// stays at either end.
TEST_F(SettingsRun, TheWindowSizeStepsThroughTheSizesThatFit)
{
    start();
    kb::DisplaySettings::of(*engine).modes = {{1920, 1080}, {1600, 900}};
    press("Settings");
    const auto size = [&] {
        const auto& d = kb::DisplaySettings::of(*engine);
        return std::to_string(d.width) + "x" + std::to_string(d.height);
    };
    const std::pair<const char*, const char*> steps[] = {
        {"WindowSizeLess", "1024x768"},
        {"WindowSizeLess", "800x600"},
        {"WindowSizeLess", "800x600"},
        {"WindowSizeMore", "1024x768"},
        {"WindowSizeMore", "1280x720"},
        {"WindowSizeMore", "1366x768"},
        {"WindowSizeMore", "1600x900"},
        {"WindowSizeMore", "1920x1080"},
        {"WindowSizeMore", "1920x1080"},
    };
    for (const auto& [op, expected] : steps) {
        press(op);
        EXPECT_EQ(size(), expected) << op;
    }
    EXPECT_EQ(engine->prefs().getInt("Settings.WindowWidth"), 1920);
}

} // namespace
