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
#include "frontend/gameplay.hpp"
#include "GameTestKit.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/GoogleMobileAdsManager.hpp"
#include "promotion/VidoraAdsManager.hpp"
#include "story/CutSceenManager.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmtest {

using kbtest::kFrame;

struct Gameplay : kbtest::HeadlessGame {
    GameManager* gm = nullptr;

    explicit Gameplay(std::string dataDir = {})
        : HeadlessGame(60.0, std::move(dataDir))
    {
        kelbrook::registerScenes(engine);
        for (const char* name : {"Loading", "MainMenu", "CrazyLevelScene"})
            if (engine.sceneName(name).empty()) engine.registerScene(name, [](kb::Scene&) {});
        // Full-screen adverts suspend the game while they are up; here they
        // close at once (in the next frame) unless a test asks otherwise.
        kb::AdNetworks::of(engine).settings().ending = {kb::AdEnding::Mode::Finish, 0.0f};
        startAdManagers();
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
