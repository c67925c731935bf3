// The game thread's cost of what moves, per moving vehicle and person: a
// street of cars (rolling, steered wheels, brake lamps switched on and off)
// and people walking beside them (thirteen pose joints each), gathered for
// drawing every frame as the window does, with no display; a beacon flashes
// (a light switched every frame), as a patrol car's do. Prints the time a
// frame of the gathering (the poses, the world matrices) and of the whole
// frame on the game thread, for 0, 40 and 160 pairs, and per pair.
//
//   build/release/bench/poses_bench

#include "actors/BrakeLights.hpp"
#include "actors/Poses.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/World.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace kb;
namespace prefabs = kelbrook::prefabs;

// A siren's beacon, switched every frame: the scene's activity changes
// every frame, as it does in a level where a patrol car's lights flash.
struct Beacon : Component {
    Light* lamp = nullptr;
    void update() override { lamp->setEnabled(!lamp->enabled()); }
};

// Drives its object along z and brakes now and then; walks a person beside it.
struct Mover : Component {
    float speed = 8.0f, phase = 0.0f;
    std::vector<Light*> lamps;
    void update() override
    {
        phase += engine().time().deltaTime;
        glm::vec3 p = transform().position();
        p.z = std::fmod(p.z + speed * engine().time().deltaTime, 400.0f);
        transform().setPosition(p);
        const bool braking = std::fmod(phase, 3.0f) < 0.6f;
        for (Light* l : lamps) l->setEnabled(braking);
    }
};

struct Street {
    Engine engine{EngineConfig{.logToStderr = false}};
    window::WorldGatherer gatherer;
    window::WorldFrame frame;
    explicit Street(int pairs)
    {
        engine.registerScene("Street", [pairs](Scene& s) {
            auto& camObj = s.create("Camera");
            camObj.addComponent<Camera>();
            s.create("Sun").addComponent<Light>().type = Light::Type::Directional;
            auto& beacon = s.create("Beacon");
            beacon.addComponent<Beacon>().lamp = &beacon.addComponent<Light>();
            for (int i = 0; i < pairs; ++i) {
                const float x = static_cast<float>(i % 20) * 4.0f, z = static_cast<float>(i / 20) * 12.0f;
                auto& car = s.create("Car");
                car.transform().setPosition({x, 0.35f, z});
                auto parts = prefabs::buildVehicle(s, car, prefabs::VehicleModel::Sedan);
                auto& drive = car.addComponent<Mover>();
                drive.phase = 0.1f * static_cast<float>(i);
                for (int k = 0; k < parts.brakeLamps.length(); ++k) drive.lamps.push_back(parts.brakeLamps[k].get());
                auto& person = s.create("Walker");
                person.transform().setPosition({x + 2.0f, 0.9f, z});
                prefabs::buildPerson(s, person, prefabs::Outfit::Pedestrian, i % 4);
                person.component<Animator>().setBool(kelbrook::poses::kWalk, true);
                person.addComponent<Mover>().speed = 1.4f;
            }
        });
        engine.bootScene("Street");
        for (int i = 0; i < 5; ++i) frameOnce();
    }
    void frameOnce()
    {
        engine.step(1.0f / 60.0f);
        gatherer.gather(engine, frame);
    }
};

// The time per pair, in microseconds, above the empty street's.
void perPair(benchmark::State& state, int pairs)
{
    if (pairs > 0)
        state.counters["us_per_pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * pairs * 1e-6,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Gather(benchmark::State& state)
{
    const int pairs = static_cast<int>(state.range(0));
    Street street(pairs);
    for (auto _ : state) {
        state.PauseTiming();
        street.engine.step(1.0f / 60.0f);
        state.ResumeTiming();
        street.gatherer.gather(street.engine, street.frame);
        benchmark::DoNotOptimize(street.frame.shapes.data());
    }
    state.counters["shapes"] = static_cast<double>(street.frame.shapes.size());
    perPair(state, pairs);
}

// The whole frame on the game thread: scripts, then the gathering.
void BM_StepAndGather(benchmark::State& state)
{
    const int pairs = static_cast<int>(state.range(0));
    Street street(pairs);
    for (auto _ : state) street.frameOnce();
    perPair(state, pairs);
}

} // namespace

BENCHMARK(BM_Gather)->Arg(0)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepAndGather)->Arg(0)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
