// The frame step with many scripted objects and many waiting sequences,
// beside the floor: a plain loop of virtual calls over the same objects.

#include "platform/core/Engine.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Every allocation of the program is counted, so each benchmark can report
// how many a frame makes once it runs steadily.
static std::atomic<long> gAllocations{0};
// These replace the global new and delete with malloc and free, which GCC
// takes for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kObjects = 10000;

// Steps the engine for the benchmark loop and reports allocations per frame.
void runFrames(benchmark::State& state, kb::Engine& engine)
{
    for (int i = 0; i < 300; ++i) engine.step(1.0f / 60.0f); // warm up: lists and wheels reach their sizes
    long before = gAllocations.load();
    long frames = 0;
    for (auto _ : state) {
        engine.step(1.0f / 60.0f);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames) : 0.0;
}

class Ticker : public kb::Component {
public:
    float acc = 0;
    void update() override { acc += engine().time().deltaTime; }
};

// The floor: the same components' update() called through a plain loop of
// virtual calls, with no engine around it.
void BM_VirtualCallFloor(benchmark::State& state)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    engine.registerScene("Bench", [](kb::Scene& s) {
        for (int i = 0; i < kObjects; ++i) s.create("T").addComponent<Ticker>();
    });
    engine.bootScene("Bench");
    std::vector<kb::Component*> objects;
    for (auto* t : engine.findObjectsOfType<Ticker>()) objects.push_back(t);
    for (auto _ : state) {
        for (auto* o : objects) o->update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_object"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VirtualCallFloor);

void BM_FrameStepWithScripts(benchmark::State& state)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    engine.registerScene("Bench", [](kb::Scene& s) {
        for (int i = 0; i < kObjects; ++i) s.create("T").addComponent<Ticker>();
    });
    engine.bootScene("Bench");
    runFrames(state, engine);
    state.counters["ns_per_update"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameStepWithScripts);

class Waiter : public kb::Component {
public:
    int steps = 0;
    kb::Sequence EveryFrame()
    {
        for (;;) {
            co_await kb::nextFrame();
            ++steps;
        }
    }
    kb::Sequence EveryTick()
    {
        for (;;) {
            co_await kb::waitSeconds(1.0f / 120.0f);
            ++steps;
        }
    }
    kb::Sequence Sleeping() { co_await kb::waitSeconds(1e9f); }
};

// Every sequence resumes every frame: the cost per resume.
template <bool Timed> void BM_SequenceResume(benchmark::State& state)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    engine.registerScene("Bench", [](kb::Scene& s) {
        for (int i = 0; i < kObjects; ++i) s.create("W").addComponent<Waiter>();
    });
    engine.bootScene("Bench");
    for (auto* w : engine.findObjectsOfType<Waiter>())
        w->startSequence("Wait", Timed ? w->EveryTick() : w->EveryFrame());
    runFrames(state, engine);
    state.counters["ns_per_resume"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequenceResume<false>)->Name("BM_SequenceResumeNextFrame");
BENCHMARK(BM_SequenceResume<true>)->Name("BM_SequenceResumeTimedWait");

// 10,000 sequences asleep: what a frame costs while none is due.
void BM_FrameWithSleepingSequences(benchmark::State& state)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    engine.registerScene("Bench", [](kb::Scene& s) {
        for (int i = 0; i < kObjects; ++i) s.create("W").addComponent<Waiter>();
    });
    engine.bootScene("Bench");
    for (auto* w : engine.findObjectsOfType<Waiter>()) w->startSequence("Sleep", w->Sleeping());
    runFrames(state, engine);
}
BENCHMARK(BM_FrameWithSleepingSequences);

} // namespace

BENCHMARK_MAIN();
