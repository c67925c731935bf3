// The ambient traffic's cost on the game thread: a level (9 by default: the
// inspector stands by the police station on the avenue) headless (physics
// and navigation as the game installs them, no window), the same frames
// with heavy traffic (60 vehicles, 150 people) and with none; the difference
// a frame is what the traffic, the walkers, their bodies and their crowd
// cost. Prints the median and the mean frame time of each run.
//
//   build/release/bench/traffic_bench [frames [level]]

#include "actors/AmbientTraffic.hpp"
#include "actors/AmbientWalkers.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"
#include "platform/Models.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/World.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
    double median = 0.0, mean = 0.0;
    int vehicles = 0, people = 0;
};

Figures run(int level, int density, int frames)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    kb::Random::of(engine).seed(1);
    kb::AdNetworks::install(engine, {});
    kb::installWorld(engine);
    kb::installComponentModels(engine, "");
    kelbrook::registerScenes(engine);
    for (const char* name : {"Loading", "MainMenu", "CrazyLevelScene"})
        if (engine.sceneName(name).empty()) engine.registerScene(name, [](kb::Scene&) {});
    engine.registerScene("BenchBoot", [](kb::Scene& s) { kelbrook::buildStartupScene(s, ""); });
    engine.bootScene("BenchBoot");
    for (int i = 0; i < 2; ++i) engine.step(1.0f / 60.0f);
    kelbrook::setTrafficDensity(density);
    engine.prefs().setInt("Quest", level);
    engine.prefs().setInt("Toturial", 0);
    gameplay::count = 0;
    engine.bootScene(kelbrook::kGameplayScene);
    std::vector<double> ms;
    // Warm up through the cut scene, then measure the play.
    for (int f = 0; f < 600 + frames; ++f) {
        engine.pressButton("StartOk");
        const auto t0 = std::chrono::steady_clock::now();
        engine.step(1.0f / 60.0f);
        const auto t1 = std::chrono::steady_clock::now();
        if (f >= 600) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    Figures out;
    if (!engine.findObjectOfType<GameManager>() || engine.timeScale() == 0.0f)
        std::fprintf(stderr, "traffic_bench: the level is not in play (time scale %.1f)\n",
            static_cast<double>(engine.timeScale()));
    std::sort(ms.begin(), ms.end());
    out.median = ms[ms.size() / 2];
    for (double m : ms) out.mean += m / static_cast<double>(ms.size());
    if (auto* t = engine.findObjectOfType<CityTraffic>()) out.vehicles = t->sim()->liveCount();
    if (auto* w = engine.findObjectOfType<CityWalkers>()) out.people = w->count();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1800;
    const int level = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 11) : 9;
    const Figures none = run(level, 0, frames);
    const Figures heavy = run(level, 3, frames);
    std::printf(
        "level %d headless, %d frames: no traffic median %.3f ms (mean %.3f)\n", level, frames, none.median, none.mean);
    std::printf("heavy traffic (%d vehicles, %d people): median %.3f ms (mean %.3f)\n", heavy.vehicles, heavy.people,
        heavy.median, heavy.mean);
    std::printf("the traffic's cost: %.3f ms a frame (median), %.3f ms (mean)\n", heavy.median - none.median,
        heavy.mean - none.mean);
    return 0;
}
