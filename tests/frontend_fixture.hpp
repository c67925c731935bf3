#pragma once
// The front-end screens as the game builds them, in the headless engine at
// 60 frames per second: a first scene starts the two ad managers (their
// adverts fill at once), then a test opens the screen it looks at.

#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fetest {

constexpr float kFrame = 1.0f / 60.0f;

struct Frontend : ::testing::Test {
    std::vector<std::string> traceLines;
    kb::Engine engine{kb::EngineConfig{"", true, false}};

    Frontend()
    {
        engine.setTrace([this](const std::string& line) { traceLines.push_back(line); });
        kelbrook::registerScenes(engine);
        engine.registerScene("TestBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
        engine.bootScene("TestBoot");
        frames(2);
    }

    // Boots a screen and runs its first frame (its start).
    void open(const std::string& scene)
    {
        traceLines.clear();
        ASSERT_TRUE(engine.bootScene(scene));
        frames(1);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    void run(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 10.0)
    {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60.0); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    // Presses a button as the player would; the frame goes on after it.
    void press(const std::string& op)
    {
        ASSERT_TRUE(engine.pressButton(op)) << op;
        frames(1);
    }
    // Holds a key for some frames.
    void hold(kb::Key key, int n)
    {
        engine.input().keyDown(key);
        frames(n);
        engine.input().keyUp(key);
        frames(1);
    }

    std::string scene() const { return engine.activeScene() ? engine.activeScene()->name() : ""; }
    // An object of the loaded scenes by path ("MenuCanvas/RateUsPanel").
    kb::GameObject& object(const std::string& path) const
    {
        for (auto& s : engine.scenes())
            if (auto* go = s->find(path)) return *go;
        throw std::runtime_error("no object " + path);
    }
    template <class T> T& script() const
    {
        auto* t = engine.findObjectOfType<T>();
        if (!t) throw std::runtime_error("no script of that kind on screen");
        return *t;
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
    bool logged(const std::string& fragment)
    {
        for (auto& l : engine.log().recent())
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        for (auto& e : engine.analytics().events()) out.push_back(e.name);
        return out;
    }
    kb::AdNetworks& ads() { return kb::AdNetworks::of(engine); }
    int count(kb::AdKind kind, kb::AdState state) { return ads().count(kind, state); }
    int prefs(const char* key) { return engine.prefs().getInt(key); }
    void setPrefs(const char* key, int value) { engine.prefs().setInt(key, value); }
};

} // namespace fetest
