#pragma once
// The benches' way into a level: the game as the runner starts it, in a
// window without sound or vsync, stepped at a fixed 1/60 s of game time a
// frame (so every run sees the same streets whatever the frame rate).

#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/Models.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/World.hpp"

#include <glm/geometric.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace bench {

constexpr float kStep = 1.0f / 60.0f;

// The engine's services and world as the game installs them, and the window;
// nullptr (and a line on stderr) when there is no display. Adverts fill as
// in the game by default; KELBROOK_BENCH_AD_FILL takes the --ad-fill values
// (`banner=none` measures the view with no banner over it).
inline std::unique_ptr<kb::window::GameWindow> openGame(kb::Engine& engine, const char* bench)
{
    kb::Reachability::of(engine).setReachable(true);
    kb::AdSettings ads;
    if (const char* fill = std::getenv("KELBROOK_BENCH_AD_FILL")) {
        const std::string error = kb::parseAdFill(fill, ads);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: KELBROOK_BENCH_AD_FILL: %s\n", bench, error.c_str());
            return nullptr;
        }
    }
    kb::AdNetworks::install(engine, ads);
    kb::installWorld(engine);
    kb::installComponentModels(engine, "");
    kb::window::WindowOptions o;
    o.vsync = false;
    o.sound = false;
    o.renderScale = 100; // the full picture, comparable with earlier figures
    o.shadows = kb::window::WindowOptions::Shadows::Off;
    std::string error;
    auto window = kb::window::GameWindow::open(engine, o, error);
    if (!window) std::fprintf(stderr, "%s: %s\n", bench, error.c_str());
    return window;
}

// Boots the gameplay scene at a level in a vehicle (its traffic the
// default, normal, unless KELBROOK_BENCH_TRAFFIC says); its GameManager, or
// nullptr (and a line on stderr) when it did not load.
inline GameManager* bootLevel(
    kb::Engine& engine, kb::window::GameWindow& window, int level, int vehicle, const char* bench)
{
    kelbrook::registerScenes(engine);
    kelbrook::chooseLevel(engine, level, vehicle);
    // KELBROOK_BENCH_TRAFFIC (0 none to 3 heavy) as --traffic chooses the city's traffic.
    if (const char* traffic = std::getenv("KELBROOK_BENCH_TRAFFIC")) kelbrook::setTrafficDensity(std::atoi(traffic));
    engine.bootScene(kelbrook::kLevelRunScene);
    GameManager* gm = nullptr;
    for (int i = 0; i < 2000 && !gm; ++i) {
        window.frame(kStep);
        gm = engine.findObjectOfType<GameManager>();
    }
    if (!gm) std::fprintf(stderr, "%s: the gameplay scene did not load\n", bench);
    return gm;
}

// Through the cut scene to the instruction, OK, in behind the wheel (as the
// "Get in" button does) and past the interstitial the OK brings.
inline void throughTheInstructionIntoTheVehicle(kb::Engine& engine, kb::window::GameWindow& window, GameManager& gm)
{
    for (int i = 0; i < 1200 && !gm.instructionPopUp->activeInHierarchy(); ++i) window.frame(kStep);
    if (!gm.instructionPopUp->activeInHierarchy()) std::printf("the instruction did not show\n");
    engine.pressButton("StartOk");
    for (int i = 0; i < 60; ++i) window.frame(kStep);
    gm.sitOnCar();
    for (int i = 0; i < 120; ++i) window.frame(kStep);
    auto* ads = engine.system<kb::AdNetworks>();
    for (int i = 0; i < 3000 && ads && ads->fullscreen(); ++i) window.frame(kStep);
    if (ads && ads->fullscreen()) std::printf("the interstitial is still up\n");
}

// Down Kelbrook Avenue from its west end, the busiest street. At full
// throttle the car reaches the east end after some 13 s and would stand
// against the city's edge from then on: keepOnTheAvenue, after each frame,
// starts it again at the west end (standing, as a placement leaves it), so
// every frame of a long run is a frame of driving down the avenue.
class AvenueDrive {
public:
    explicit AvenueDrive(kb::GameObject& car)
        : car_(car)
        , route_(kelbrook::city::chaseRoute())
        , along_(route_.back().position - route_[1].position)
        , end_(glm::dot(route_[route_.size() - 2].position - route_[1].position, along_))
    {
    }
    // At the west end, heading east.
    void start()
    {
        car_.transform().setPosition(route_[1].position + glm::vec3(0.0f, 0.9f, 0.0f));
        car_.transform().setEulerAngles({0.0f, route_[1].heading, 0.0f});
    }
    // True when the car had reached the east end and starts again.
    bool keepOnTheAvenue()
    {
        if (glm::dot(car_.transform().position() - route_[1].position, along_) <= end_) return false;
        start();
        ++startsAgain_;
        return true;
    }
    int startsAgain() const { return startsAgain_; }
    void resetCount() { startsAgain_ = 0; }

private:
    kb::GameObject& car_;
    std::span<const kelbrook::city::Anchor> route_;
    glm::vec3 along_;
    float end_;
    int startsAgain_ = 0;
};

} // namespace bench
