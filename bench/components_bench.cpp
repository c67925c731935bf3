// Frame cost of a busy level's component models: walkers on navigation
// agents, pedestrians on path movers, the joystick with a listener, the
// animator switches the listener writes, audio one-shots and the minimap's
// marker query. Each benchmark also counts heap allocations per frame once
// the scene has settled (the models are meant to allocate nothing).

#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocs{0};
}

// Counting replacements of the global allocation functions (this program only).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kb;

// The listener of the inspector's joystick: animator switches per move.
struct Walker : Component {
    Animator* anim = nullptr;
    JoystickEvents::Subscription sub;
    void onEnable() override
    {
        sub = JoystickEvents::of(engine()).subscribe(
            *this,
            [this](const JoystickMove& m) {
                if (m.joystickName != "Move_Turn_Joystick") return;
                bool run = std::abs(m.joystickAxis.y) >= 0.5f;
                anim->setBool("walk", !run);
                anim->setBool("run", run);
                anim->setBool("idle", false);
            },
            [this](const JoystickMove&) { anim->setBool("idle", true); });
    }
    void onDisable() override { sub.reset(); }
};

// Sends its agent after a moving target every frame, as the walkers do.
struct Chaser : Component {
    NavMeshAgent* agent = nullptr;
    Transform* target = nullptr;
    void update() override { agent->setDestination(target->position()); }
};

struct Clicker : Component {
    AudioSource* src = nullptr;
    Clip clip;
    void update() override { src->playOneShot(clip, 0.7f); }
};

void buildLevel(Scene& s, int n)
{
    auto& inspector = s.create("Inspector");
    auto& anim = inspector.addComponent<Animator>();
    auto& joy = s.create("Joystick").addComponent<VirtualJoystick>();
    joy.target = inspector.transform();
    inspector.addComponent<Walker>().anim = &anim;
    for (int i = 0; i < n; ++i) {
        auto& car = s.create("Car" + std::to_string(i));
        car.transform().setPosition({float(i), 0, 0});
        auto& chase = car.addComponent<Chaser>();
        chase.agent = &car.addComponent<NavMeshAgent>();
        chase.target = &inspector.transform();
        car.addComponent<MinimapMarker>();

        auto& ped = s.create("Pedestrian" + std::to_string(i));
        auto& mover = ped.addComponent<PathMover>();
        mover.points = {{0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {0, 0, 0}};
        mover.endMode = PathMover::EndMode::Loop;
        ped.addComponent<Animator>().setBool("walk", true);
    }
    for (int i = 0; i < 8; ++i) {
        auto& speaker = s.create("Speaker" + std::to_string(i));
        auto& c = speaker.addComponent<Clicker>();
        c.src = &speaker.addComponent<AudioSource>();
        c.clip = AudioClips::of(s.engine()).make("click", 0.1f);
    }
}

void BM_BusyLevelFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Engine engine{EngineConfig{.logToStderr = false}};
    AudioClips::of(engine);
    JoystickEvents::of(engine);
    engine.registerScene("Level", [n](Scene& s) { buildLevel(s, n); });
    engine.bootScene("Level");
    std::vector<const MinimapMarker*> markers;
    const std::string stick = "Move_Turn_Joystick";
    int frame = 0;
    auto one = [&] {
        // The stick is pushed for a second, then let go for a second.
        engine.input().setAxis(stick, (frame++ / 60) % 2 ? glm::vec2(0.0f) : glm::vec2(0.3f, 0.8f));
        engine.step(1.0f / 60.0f);
        Minimap::shownMarkers(engine, markers);
    };
    for (int i = 0; i < 240; ++i) one(); // settle: lists, records and paths at their size
    long allocs = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        long before = gAllocs.load(std::memory_order_relaxed);
        one();
        allocs += gAllocs.load(std::memory_order_relaxed) - before;
        ++frames;
        benchmark::DoNotOptimize(markers.data());
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocs) / double(frames ? frames : 1));
    state.counters["markers"] = double(markers.size());
}
BENCHMARK(BM_BusyLevelFrame)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
