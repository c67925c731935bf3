#pragma once
// The front-end screens as the game builds them, in the headless engine at
// 60 frames per second: a first scene starts the two ad managers (their
// adverts fill at once), then a test opens the screen it looks at.

#include "content/Scenes.hpp"
#include "GameTestKit.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace fetest {

using kbtest::kFrame;

struct Frontend : kbtest::HeadlessGame {
    Frontend()
        : HeadlessGame(10.0)
    {
        kelbrook::registerScenes(engine);
        startAdManagers();
    }

    // Boots a screen and runs its first frame (its start).
    void open(const std::string& scene)
    {
        traceLines.clear();
        ASSERT_TRUE(engine.bootScene(scene));
        frames(1);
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
