#pragma once
// What the tests of the game's scenes share: a headless engine whose trace
// lines are kept, and the test clock that steps it in whole frames of 1/60 s
// as a headless run does. The gameplay and front-end fixtures build on it.

#include "content/startup/StartupScene.hpp"
#include "frontend/PatrolMode.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kbtest {

constexpr float kFrame = 1.0f / 60.0f;

struct HeadlessGame : ::testing::Test {
    std::vector<std::string> traceLines;
    kb::Engine engine;

    // `patience`: how many seconds of the clock runUntil waits by default;
    // `dataDir`: where the store lives ("" in memory).
    explicit HeadlessGame(double patience, std::string dataDir = {})
        : engine(kb::EngineConfig{.dataDir = std::move(dataDir), .trace = true, .logToStderr = false})
        , patience_(patience)
    {
        // Each test starts out of the free patrol, whatever the one before chose.
        kelbrook::choosePatrol(false);
        engine.setTrace([this](const std::string& line) { traceLines.push_back(line); });
        // The game's chance (the city's traffic and walkers draw from it) is
        // seeded as a headless run's is, so a test plays the same every time.
        kb::Random::of(engine).seed(1);
    }

    // The run's first scene, which starts the two long-lived ad managers as
    // the game's first screen does, and its first two frames.
    void startAdManagers()
    {
        engine.registerScene("TestBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
        engine.bootScene("TestBoot");
        frames(2);
    }

    // ---- the clock
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Runs whole frames for about this many seconds of the clock.
    void run(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }
    // Steps until the condition holds; false after maxSeconds of the clock.
    bool runUntil(const std::function<bool()>& done, double maxSeconds)
    {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60.0); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    bool runUntil(const std::function<bool()>& done) { return runUntil(done, patience_); }

    // ---- the trace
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

private:
    double patience_;
};

} // namespace kbtest
