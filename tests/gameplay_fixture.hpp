#pragma once
// The real gameplay scene in the headless engine, at 60 frames per second,
// for the mission controller's tests.
//
// The run starts the way the game reaches a level: a first scene carries the
// two long-lived ad managers (as the main menu does), then the gameplay scene
// is booted with "Quest", "Toturial" and the vehicle index set. The scenes
// that a level's end leaves for ("Loading", "MainMenu", "CrazyLevelScene")
// are registered as empty stand-ins when the game doesn't have them yet.

#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"
#include "story/CutSceenManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace gmtest {

constexpr float kFrame = 1.0f / 60.0f;

struct Gameplay : ::testing::Test {
    std::vector<std::string> traceLines;
    kb::Engine engine{kb::EngineConfig{.trace = true, .logToStderr = false}};
    GameManager* gm = nullptr;

    Gameplay()
    {
        engine.setTrace([this](const std::string& line) { traceLines.push_back(line); });
        kelbrook::registerScenes(engine);
        for (const char* name : {"Loading", "MainMenu", "CrazyLevelScene"})
            if (engine.sceneName(name).empty()) engine.registerScene(name, [](kb::Scene&) {});
        // Full-screen adverts suspend the game while they are up; here they
        // close at once (in the next frame) unless a test asks otherwise.
        kb::AdNetworks::of(engine).settings().ending = {kb::AdEnding::Mode::Finish, 0.0f};
        engine.registerScene("TestBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
        engine.bootScene("TestBoot");
        frames(2);
    }

    // Boots the gameplay scene in a level and runs its first frame (the start-up).
    void play(int level, int vehicle = 1, int tutorialFlag = 0)
    {
        engine.prefs().setInt("Quest", level);
        engine.prefs().setInt("Toturial", tutorialFlag);
        gameplay::count = vehicle;
        boot();
    }
    // Boots the gameplay scene with whatever the store holds.
    void boot()
    {
        traceLines.clear();
        engine.setTimeScale(1); // as the screens before a level leave it
        ASSERT_TRUE(engine.bootScene(kelbrook::kGameplayScene));
        gm = engine.findObjectOfType<GameManager>();
        ASSERT_NE(gm, nullptr);
        frames(1);
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Runs whole frames for about this many seconds of the clock.
    void run(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }
    // Steps until the condition holds; false after maxSeconds of the clock.
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 60.0)
    {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60.0); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    bool shown(const kb::Ref<kb::GameObject>& go) const { return go && go->activeSelf(); }
    kb::GameObject& child(kb::GameObject& go, int i) const { return go.transform().child(i).gameObject(); }
    kb::GameObject& root() const { return *gm->levels[gm->Level]; }

    // The cut scene has handed over: the instruction pop-up is up.
    bool waitForInstruction()
    {
        return runUntil([this] { return shown(gm->instructionPopUp); });
    }
    // The level is being played: the instruction is confirmed.
    bool startPlaying()
    {
        if (!waitForInstruction()) return false;
        return engine.pressButton("StartOk");
    }

    // The countdown has been started (as confirming the instruction starts
    // it) and halted again, so it can fail the level once; then it shows
    // `left` seconds.
    void startedCountdown(float left)
    {
        gm->stopTimer = true;
        frames(1);
        gm->stopTimer = false;
        gm->set_time = left;
    }

    bool traced(const std::string& fragment) const
    {
        return std::any_of(traceLines.begin(), traceLines.end(),
            [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    }
    int tracedCount(const std::string& fragment) const
    {
        return static_cast<int>(std::count_if(traceLines.begin(), traceLines.end(),
            [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    // Lines of the log that say an operation stopped at a missing object.
    std::vector<std::string> stops()
    {
        std::vector<std::string> out;
        for (auto& l : engine.log().recent())
            if (l.find(" stopped: ") != std::string::npos) out.push_back(l);
        return out;
    }
    bool sent(const std::string& event) { return engine.analytics().sent(event); }
    int shownAds(kb::AdKind kind) { return kb::AdNetworks::of(engine).count(kind, kb::AdState::Shown); }
    std::string scene() const { return engine.activeScene() ? engine.activeScene()->name() : ""; }
};

} // namespace gmtest
