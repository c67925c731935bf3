#pragma once
// A level of the real game played by the autoplay, in process, with a
// window that is never shown: the engine steps without drawing until the
// test has the moment it wants, then draws what it looks at. The window
// tests of the talks and the cameras share it.

#include "autoplay/Driver.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"
#include "platform/Models.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/World.hpp"
#include "WindowTestKit.hpp"

#include <functional>
#include <memory>
#include <string>

namespace kbtest {

struct PlayedLevel {
    static constexpr float kDt = 1.0f / 60.0f;
    std::unique_ptr<kb::Engine> engine;
    std::unique_ptr<kb::window::GameWindow> window;
    std::unique_ptr<autoplay::Driver> driver;
    std::vector<std::string> trace; // the run's trace lines
    GameManager* gm = nullptr;
    int savedVehicle = gameplay::count;

    ~PlayedLevel()
    {
        kelbrook::setTrafficDensity(-1);
        window.reset();
        engine.reset();
        gameplay::count = savedVehicle;
    }

    // Boots the level with the autoplay at the controls; false when no
    // window opens here (run under xvfb-run) or the level does not load.
    bool start(int level, int vehicle, int width = 1280, int height = 720)
    {
        engine = std::make_unique<kb::Engine>(kb::EngineConfig{.trace = true, .logToStderr = false});
        kb::Random::of(*engine).seed(1);
        kb::Reachability::of(*engine).setReachable(true);
        kb::AdNetworks::install(*engine, kb::AdSettings{});
        kb::installWorld(*engine);
        kb::installComponentModels(*engine, "");
        kelbrook::registerScenes(*engine);
        // The city's own traffic stays away: the level's people and
        // vehicles are what the camera is tested against, and the run is
        // quicker without it.
        kelbrook::setTrafficDensity(0);
        std::string error;
        window = kb::window::GameWindow::open(*engine, testWindowOptions(width, height), error);
        if (!window) return false;
        window->keepFrames(true);
        autoplay::DriverSettings settings;
        settings.level = level;
        settings.vehicle = vehicle;
        driver = std::make_unique<autoplay::Driver>(settings);
        engine->setTrace([this](const std::string& line) {
            trace.push_back(line);
            if (driver) driver->traceLine(line);
        });
        engine->setInputSource(driver.get());
        if (!kelbrook::chooseLevel(*engine, level, vehicle) || !engine->bootScene(kelbrook::kLevelRunScene))
            return false;
        for (int f = 0; f < 600 && !gm; ++f) {
            engine->step(kDt);
            gm = engine->findObjectOfType<GameManager>();
        }
        return gm != nullptr;
    }
    // Steps (without drawing) until done() or the game seconds run out;
    // each frame calls each(), when given. Whether done() came true.
    bool playUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& each = {})
    {
        for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
            if (done()) return true;
            engine->step(kDt);
            if (each) each();
        }
        return done();
    }
    bool traced(const std::string& part) const
    {
        for (const auto& l : trace)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // From here on the test presses the buttons.
    void takeTheControls() { engine->setInputSource(nullptr); }
};

} // namespace kbtest
