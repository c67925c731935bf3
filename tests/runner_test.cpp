// The headless runner: its timed input scripts and its trace.

#include "platform/core/Engine.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/ViewOverride.hpp"
#include "platform/ui/Button.hpp"

#include "run_game.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kb;

namespace {

// Each text has to make fromText throw a ScriptError that names the file, the line and the reason.
// Comments and empty lines count towards the line number: "# comment", an empty line and then
// "soon down C" is reported as input.txt:3.
TEST(ScriptInput, BadLinesAreNamedWithTheirReason)
{
    struct Case {
        const char* text;
        // Looked up inside the message with find, so a case may give only the start of it, as the
        // one for "view on" does.
        const char* error;
    };
    const Case cases[] = {
        {"1.0 down Q", "input.txt:1: unknown key 'Q'"},
        {"# comment\n\nsoon down C", "input.txt:3: 'soon' is not a time"},
        {"1.0 jump", "input.txt:1: unknown verb 'jump'"},
        {"1.0 axis Move_Turn_Joystick 0", "input.txt:1: expected: <time> axis <name> <x> <y>"},
        {"1.0 axis Move_Turn_Joystick zero 1", "input.txt:1: axis values must be numbers"},
        {"2.0 down C\n1.0 up C", "input.txt:2: steps must not go back in time"},
        {"1.0", "input.txt:1: a step needs a verb after its time"},
        {"-1 down C", "input.txt:1: '-1' is not a time"},
        {"1.0 view 0 1 2 3 4", "input.txt:1: expected: <time> view <x> <y> <z> <x> <y> <z> (or view off)"},
        {"1.0 view 0 1 2 3 4 nan", "input.txt:1: view points must be numbers"},
        {"1.0 view 0 1 2 3 4 1e9", "input.txt:1: view points must be numbers"},
        {"1.0 view on", "input.txt:1: expected: <time> view"},
    };
    for (const auto& c : cases) {
        try {
            // A text that parses gets to ADD_FAILURE, which records the failure and lets the loop
            // go on, so one run shows every accepted line.
            ScriptInput::fromText(c.text, "input.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(ScriptInput, StepsArriveAtTheirClockTimeEvenWhilePaused)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    int presses = 0;
    // The button is bound as "Menu.Open" while the script says "press Open": the part after the
    // dot has to be enough to find it.
    engine.registerScene(
        "S", [&](Scene& s) { s.create("B").addComponent<Button>().bind("Menu.Open", [&] { ++presses; }); });
    engine.bootScene("S");
    // Times come as seconds, with or without an s, or as a frame number. At 60 frames a second f40
    // is about 0.667 s, so it sits between 0.5 and 1.0 and the steps stay in order. C goes down
    // and up at the same time, and its press must still be seen.
    auto script =
        ScriptInput::fromText("0.5 down C\n0.5s up C\nf40 tap Escape\n1.0 press Open\n1.0 axis Stick 0.5 -1\n2 quit\n");
    // The engine is given the script's address, so the script has to outlive the steps below.
    engine.setInputSource(&script);
    engine.setTimeScale(0.0f); // the script runs on the unscaled clock
    bool sawC = false, sawEscDown = false, escHeldAfter = true;
    // 200 frames are about 3.3 s, well past the quit at 2 s. If the quit never arrives the loop
    // still ends, and the check on quitRequested fails.
    for (int f = 0; f < 200 && !engine.quitRequested(); ++f) {
        engine.step(1.0f / 60.0f);
        sawC = sawC || engine.input().getKeyDown(Key::C);
        // Key-down holds for the frame of the press, so one more step is taken right here to see
        // whether the key is still held in the next one.
        if (engine.input().getKeyDown(Key::Escape)) {
            sawEscDown = true;
            engine.step(1.0f / 60.0f);
            escHeldAfter = engine.input().getKey(Key::Escape);
        }
    }
    EXPECT_TRUE(sawC);
    EXPECT_TRUE(sawEscDown);
    EXPECT_FALSE(escHeldAfter); // a tap lasts one frame
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(engine.input().axis("Stick"), glm::vec2(0.5f, -1.0f));
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_NEAR(engine.time().unscaledTime, 2.0, 1.0 / 60.0);
}

TEST(ScriptInput, AViewStepHoldsTheCameraOverTheScenesUntilLetGo)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Camera* own = nullptr;
    auto build = [&](Scene& s) {
        auto& go = s.create("Cam");
        // Both scenes build through this lambda, so own follows the scene built last. After
        // loadScene("B") the comparisons below are with B's camera, not with A's.
        own = &go.addComponent<Camera>();
        own->depth = 5.0f;
    };
    engine.registerScene("A", build);
    engine.registerScene("B", build);
    engine.bootScene("A");
    // The first point is where the camera stands, the second what it looks at: from (10, 5, -20)
    // to (10, 5, 0) gives forward (0, 0, 1). The steps below run in threes, to 3, 6 and 9 frames,
    // so each group ends after one more of f2, f4 and f8.
    auto script = ScriptInput::fromText("f2 view 10 5 -20 10 5 0\nf4 view 0 10 0 30 0 40\nf8 view off\n");
    engine.setInputSource(&script);
    for (int f = 0; f < 3; ++f) engine.step(1.0f / 60.0f);
    Camera* held = Camera::active(engine);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held, own);
    EXPECT_NEAR(glm::distance(held->transform().position(), glm::vec3(10, 5, -20)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(held->transform().forward(), glm::vec3(0, 0, 1)), 0.0f, 1e-4f);
    // Turned down and to the north-east at its target; kept over a scene load.
    engine.loadScene("B");
    for (int f = 0; f < 3; ++f) engine.step(1.0f / 60.0f);
    held = Camera::active(engine);
    ASSERT_NE(held, own);
    EXPECT_NEAR(glm::distance(held->transform().position(), glm::vec3(0, 10, 0)), 0.0f, 1e-4f);
    // The target minus the position, (30, 0, 40) - (0, 10, 0), brought to length 1 to compare with
    // forward().
    const glm::vec3 towards = glm::normalize(glm::vec3(30, -10, 40));
    EXPECT_NEAR(glm::distance(held->transform().forward(), towards), 0.0f, 1e-4f);
    EXPECT_TRUE(ViewOverride::of(engine).held());
    // Let go: the scene's own camera is on screen again.
    for (int f = 0; f < 3; ++f) engine.step(1.0f / 60.0f);
    EXPECT_FALSE(ViewOverride::of(engine).held());
    EXPECT_EQ(Camera::active(engine), own);
}

// Runs the game binary and returns what it printed on stdout.
std::string run(const std::string& args, int* status)
{
    // Standard error is dropped by default here. The status is what pclose gave, not the bare exit
    // code, though 0 still means exit code 0.
    auto r = kbtest::runGameBinary(args);
    *status = r.status;
    return r.text;
}

// Without the game binary SetUp skips the test. TearDown runs even then, with dir still empty, and
// finds nothing to remove.
struct Runner : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override
    {
        if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
        // The process id keeps test processes that run at the same time apart. A folder left by an
        // earlier process with the same id is cleared before use.
        dir = std::filesystem::temp_directory_path() / ("kelbrook-runner-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Runner, TheDemoTraceShowsSequencesTimeScaleAndDestroy)
{
    int status = 0;
    // No frame limit is given, so the demo has to end the run itself. In the trace t is game time
    // and f counts frames of 1/60 s: frame 61 is t=1.017. From frame 121 to 181 t stays at 2.017,
    // as the time scale is 0.
    auto out = run("--headless --trace --scene Demo --data-dir " + (dir / "data").string(), &status);
    EXPECT_EQ(status, 0);
    // The director starts in frame 1; the pause holds game time while the
    // clock runs a second on.
    for (const char* line : {"t=0.000 f=0 scene Demo\n", "t=0.017 f=1 log info demo: started\n",
             "t=1.017 f=61 activate Crates/Crate0\n", "t=1.517 f=91 activate Crates/Crate1\n",
             "t=2.017 f=121 timescale 0\n", "t=2.017 f=121 log info demo: time scale 0, scaled waits hold\n",
             "t=2.017 f=181 timescale 1\n", "log info demo: crate destroyed, crates still counts 2\n",
             "log info demo: next frame, crates counts 1\n", "analytics Demo Done\n", " end frames "})
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << out;
    // The store, the log and the analytics land in the data directory.
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "prefs.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "kelbrook.log"));
    std::ifstream analytics(dir / "data" / "analytics.jsonl");
    std::string first;
    // Only the first line is read, so the event has to be the first one written. If the file is
    // missing, first stays empty and the check below fails.
    std::getline(analytics, first);
    EXPECT_NE(first.find("\"name\":\"Demo Done\""), std::string::npos) << first;
}

TEST_F(Runner, ABadScriptStopsTheRunNamingItsLine)
{
    auto script = dir / "bad.txt";
    std::ofstream(script) << "0.5 down C\n1.0 dance\n";
    // Both streams are kept, so the test holds whichever one the error is printed on.
    const auto r = kbtest::runGameBinary("--headless --script " + script.string(), kbtest::Printed::Both);
    const std::string& out = r.text;
    EXPECT_NE(r.status, 0);
    EXPECT_NE(out.find("bad.txt:2: unknown verb 'dance'"), std::string::npos) << out;
}

TEST_F(Runner, FramesAndSecondsBoundTheRun)
{
    int status = 0;
    auto out = run("--headless --trace --scene Demo --frames 30 --data-dir " + (dir / "d").string(), &status);
    EXPECT_NE(out.find("end frames 30"), std::string::npos) << out;
    // Half a second at 30 frames a second makes 15 frames.
    out = run("--headless --trace --scene Demo --fps 30 --seconds 0.5 --data-dir " + (dir / "d").string(), &status);
    EXPECT_NE(out.find("end frames 15"), std::string::npos) << out;
}

} // namespace
