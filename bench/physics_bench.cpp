// One physics and navigation step of a busy city: 50 cars driving, 100
// navigation agents (traffic and pedestrians, 50 of them carrying a "stop"
// volume), 300 trigger volumes in all, on a grid of streets, kerbs and
// buildings; beside it the same step in an empty world.
//
//   build/release/bench/physics_bench
//
// City_Frame is a whole engine frame at 50 frames a second (one fixed step
// of physics with contacts and vehicles, the scripts' updates, the crowd's
// step and the poses written back); City_Physics and City_Crowd are the two
// halves on their own.

#include "platform/bullet/BulletPhysics.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/recast/RecastNavigation.hpp"
#include "platform/World.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlocks = 8;       // blocks along each side
constexpr float kBlock = 60.0f;  // a block's side, kerb to kerb
constexpr float kStreet = 14.0f; // street width
constexpr float kPitch = kBlock + kStreet;
constexpr int kCars = 50;
constexpr int kAgents = 100;
constexpr int kStaticTriggers = 250; // with the 50 "stop" volumes on agents: 300

float streetLine(int i) { return static_cast<float>(i) * kPitch - 0.5f * kStreet; } // centre of street i

kb::GameObject& box(
    kb::Scene& s, const std::string& name, glm::vec3 at, glm::vec3 size, kb::GameObject* parent = nullptr)
{
    auto& g = s.create(name, parent);
    g.transform().setPosition(at);
    g.addComponent<kb::BoxCollider>().size = size;
    return g;
}

// Sends its agent to another point of the streets whenever it arrives.
struct Wanderer : kb::Component {
    std::mt19937 rng;
    std::vector<glm::vec3>* spots = nullptr;
    void update() override
    {
        auto& agent = gameObject().component<kb::NavMeshAgent>();
        if (!agent.hasPath()) agent.setDestination((*spots)[rng() % spots->size()]);
    }
};

// Drives its car round and round with a wandering steer.
struct Driver : kb::Component {
    float phase = 0.0f;
    void fixedUpdate() override
    {
        auto& car = gameObject().component<kb::VehicleController>();
        phase += 0.02f;
        car.inputs.throttle = 0.6f;
        car.inputs.steer = 0.4f * std::sin(phase * 0.7f);
    }
};

std::vector<glm::vec3> gSpots;

void buildCity(kb::Scene& s)
{
    const float worldSize = kBlocks * kPitch + kStreet;
    box(s, "Ground", {0.5f * worldSize - kStreet, -0.5f, 0.5f * worldSize - kStreet}, {worldSize, 1.0f, worldSize});
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> height(8.0f, 40.0f);
    for (int bx = 0; bx < kBlocks; ++bx)
        for (int bz = 0; bz < kBlocks; ++bz) {
            const float x0 = static_cast<float>(bx) * kPitch, z0 = static_cast<float>(bz) * kPitch;
            const std::string id = std::to_string(bx) + "_" + std::to_string(bz);
            // The pavement: a kerb 15 cm high round the whole block.
            box(s, "Pavement" + id, {x0 + 0.5f * kBlock, 0.075f, z0 + 0.5f * kBlock}, {kBlock, 0.15f, kBlock});
            for (int k = 0; k < 4; ++k) {
                float h = height(rng);
                float cx = x0 + 4.0f + 13.0f + static_cast<float>(k % 2) * 26.0f,
                      cz = z0 + 4.0f + 13.0f + static_cast<float>(k / 2) * 26.0f;
                box(s, "Building" + id + "_" + std::to_string(k), {cx, 0.15f + 0.5f * h, cz}, {24.0f, h, 24.0f});
            }
            for (int k = 0; k < 8; ++k) { // lamp posts along the kerb
                float along = 5.0f + 7.0f * static_cast<float>(k);
                box(s, "Lamp" + id + "_" + std::to_string(k), {x0 + along, 2.15f, z0 + 1.0f}, {0.3f, 4.0f, 0.3f});
            }
        }
    // Points along the streets, for cars, agents and volumes.
    gSpots.clear();
    for (int i = 0; i <= kBlocks; ++i)
        for (int j = 0; j < kBlocks * 6; ++j) {
            float along = 5.0f + static_cast<float>(j) * (kBlocks * kPitch - 10.0f) / (kBlocks * 6);
            gSpots.emplace_back(streetLine(i), 0.0f, along);
            gSpots.emplace_back(along, 0.0f, streetLine(i));
        }
    std::shuffle(gSpots.begin(), gSpots.end(), rng);

    std::size_t next = 0;
    for (int i = 0; i < kStaticTriggers; ++i) {
        auto& v = box(s, "Volume" + std::to_string(i), gSpots[next++] + glm::vec3(0, 1.0f, 0), {4.0f, 2.0f, 4.0f});
        v.component<kb::BoxCollider>().isTrigger = true;
        v.setTag(i % 3 ? "wpark" : "piks");
    }
    for (int i = 0; i < kCars; ++i) {
        auto& car = box(s, "Car" + std::to_string(i), gSpots[next++] + glm::vec3(0, 0.3f, 0), {1.8f, 1.2f, 4.2f});
        car.component<kb::BoxCollider>().center = {0.0f, 0.6f, 0.0f};
        auto& rb = car.addComponent<kb::Rigidbody>();
        rb.mass = 1200.0f;
        auto& ctl = car.addComponent<kb::VehicleController>();
        ctl.canControl = false;
        ctl.playerVehicle = false;
        car.addComponent<Driver>().phase = static_cast<float>(i);
    }
    for (int i = 0; i < kAgents; ++i) {
        bool traffic = i < kAgents / 2;
        glm::vec3 size = traffic ? glm::vec3(1.8f, 1.4f, 4.2f) : glm::vec3(0.6f, 1.8f, 0.6f);
        auto& a = box(s, "Agent" + std::to_string(i), gSpots[next++], size);
        a.component<kb::BoxCollider>().center = {0.0f, 0.5f * size.y + 0.1f, 0.0f};
        auto& rb = a.addComponent<kb::Rigidbody>();
        rb.isKinematic = true;
        auto& nav = a.addComponent<kb::NavMeshAgent>();
        nav.speed = traffic ? 10.0f : 1.5f;
        auto& w = a.addComponent<Wanderer>();
        w.rng.seed(static_cast<unsigned>(i));
        w.spots = &gSpots;
        if (traffic) {
            auto& stop = box(s, "Stop", a.transform().position() + glm::vec3(0, 1.0f, -4.0f), {3.0f, 1.6f, 3.0f}, &a);
            stop.component<kb::BoxCollider>().isTrigger = true;
            stop.setTag("stop");
        }
    }
}

struct City {
    City()
    {
        engine = std::make_unique<kb::Engine>(kb::EngineConfig{.logToStderr = false});
        kb::installWorld(*engine);
        engine->registerScene("City", buildCity);
        engine->bootScene("City");
        for (int i = 0; i < 100; ++i) engine->step(0.02f); // everyone under way
    }
    std::unique_ptr<kb::Engine> engine;
};

City& city()
{
    static City c;
    return c;
}

void report(benchmark::State& state, kb::Engine& e)
{
    auto n = e.system<kb::BulletPhysics>()->counts();
    auto* nav = e.system<kb::RecastNavigation>();
    state.counters["colliders"] = n.colliders;
    state.counters["bodies"] = n.bodies;
    state.counters["vehicles"] = n.vehicles;
    state.counters["touching"] = n.touching;
    state.counters["agents"] = nav->agentCount();
    state.counters["navmesh_polys"] = nav->lastBuild().polygons;
    state.counters["navmesh_ms"] = nav->lastBuild().milliseconds;
}

void City_Frame(benchmark::State& state)
{
    auto& e = *city().engine;
    for (auto _ : state) e.step(0.02f);
    report(state, e);
}

void City_Physics(benchmark::State& state)
{
    auto& e = *city().engine;
    auto* physics = e.system<kb::BulletPhysics>();
    for (auto _ : state) physics->fixedStep(0.02f);
    report(state, e);
}

void City_Crowd(benchmark::State& state)
{
    auto& e = *city().engine;
    auto* nav = e.system<kb::RecastNavigation>();
    for (auto _ : state) nav->step(0.02f);
    report(state, e);
}

void Empty_Frame(benchmark::State& state)
{
    kb::Engine e(kb::EngineConfig{.logToStderr = false});
    kb::installWorld(e);
    e.registerScene("Empty", [](kb::Scene&) {});
    e.bootScene("Empty");
    for (auto _ : state) e.step(0.02f);
}

void City_NavMeshBuild(benchmark::State& state)
{
    auto& e = *city().engine;
    auto* nav = e.system<kb::RecastNavigation>();
    for (auto _ : state) {
        kb::RecastNavigation::forgetCachedMeshes();
        nav->rebuild();
    }
    report(state, e);
}

} // namespace

BENCHMARK(Empty_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(City_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(City_Physics)->Unit(benchmark::kMicrosecond);
BENCHMARK(City_Crowd)->Unit(benchmark::kMicrosecond);
BENCHMARK(City_NavMeshBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
