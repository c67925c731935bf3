// The cost of the game's sound on OpenAL Soft, measured on its loopback
// device (which mixes on the calling thread, so the time is one core's):
//   - BM_Mix32Positional: one second of sound with 32 positional sources
//     playing (engines, sirens, ambience) moving about the listener, the
//     game's per-frame update of them included; CPU time per iteration is the
//     CPU time per second of sound. Argument 1: with HRTF on.
//   - BM_StartUp: opening the device and loading every clip the build made
//     (build/<preset>/assets/audio), with the bytes of decoded clips kept.
// Run from the build folder: bench/audio_bench.

#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/openal/OpenAlAudio.hpp"
#include "platform/render/Render.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kb;
namespace fs = std::filesystem;

// The clips the build made, next to this program's folder.
fs::path clipFolder()
{
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("assets/audio") : exe.parent_path().parent_path() / "assets" / "audio";
}

std::vector<std::string> clipNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".wav") continue;
        auto rel = fs::relative(it->path(), folder).replace_extension("");
        names.push_back(rel.generic_string());
    }
    return names;
}

void BM_Mix32Positional(benchmark::State& state)
{
    const fs::path folder = clipFolder();
    Engine engine{EngineConfig{.logToStderr = false}};
    AudioClips::install(engine, folder.string());
    if (state.range(0) != 0) AudioSettings::of(engine).setHrtf(true); // in memory: nothing stored on disk
    auto owned = std::make_unique<openal::OpenAlAudio>(engine, openal::OpenAlOptions{.loopback = true});
    openal::OpenAlAudio& al = *owned;
    engine.addSystem(std::move(owned));
    if (!al.hasDevice()) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<GameObject*> movers;
    engine.registerScene("Street", [&](Scene& s) {
        s.create("Camera").addComponent<Camera>();
        const char* clips[] = {"engine_car", "engine_bike", "engine_van", "siren", "siren2", "ambience_avenue"};
        const AudioKind kinds[] = {AudioKind::Engine, AudioKind::Engine, AudioKind::Engine, AudioKind::Siren,
            AudioKind::Siren, AudioKind::Ambience};
        for (int i = 0; i < 32; ++i) {
            auto& go = s.create("Source" + std::to_string(i));
            const float a = static_cast<float>(i) * 0.7f;
            go.transform().setPosition({20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a)});
            auto& src = go.addComponent<AudioSource>();
            src.playOnAwake = false;
            src.kind = kinds[i % 6];
            src.loop = true;
            src.pitch = 0.8f + 0.02f * static_cast<float>(i);
            src.setClip(AudioClips::of(s.engine()).load(clips[i % 6]));
            movers.push_back(&go);
        }
    });
    engine.bootScene("Street");
    for (auto* m : movers) m->component<AudioSource>().play();
    const float dt = 1.0f / 60.0f;
    const int perFrame = al.rate() / 60;
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(perFrame));
    float t = 0.0f;
    for (auto _ : state) {
        for (int f = 0; f < 60; ++f) {
            t += dt;
            for (std::size_t i = 0; i < movers.size(); ++i) {
                const float a = static_cast<float>(i) * 0.7f + t * 0.5f;
                movers[i]->transform().setPosition({20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a)});
            }
            engine.step(dt);
            al.render(out.data(), perFrame);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = al.voicesSounding();
    state.counters["hrtf"] = al.hrtfOn() ? 1 : 0;
    state.counters["rate"] = al.rate();
}
BENCHMARK(BM_Mix32Positional)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StartUp(benchmark::State& state)
{
    const fs::path folder = clipFolder();
    const auto names = clipNames(folder);
    if (names.empty()) {
        state.SkipWithError(("no clips in " + folder.string()).c_str());
        return;
    }
    std::size_t bytes = 0, kept = 0;
    for (auto _ : state) {
        Engine engine{EngineConfig{.logToStderr = false}};
        AudioClips::install(engine, folder.string());
        auto owned = std::make_unique<openal::OpenAlAudio>(
            engine, openal::OpenAlOptions{.loopback = true, .clipBudget = std::size_t(1) << 30}); // keep them all
        openal::OpenAlAudio& al = *owned;
        engine.addSystem(std::move(owned));
        engine.registerScene(
            "S", [](Scene& s) { s.create("Speaker").addComponent<AudioSource>().playOnAwake = false; });
        engine.bootScene("S");
        auto& src = engine.findObjectOfType<AudioSource>()->gameObject().component<AudioSource>();
        src.mute = true;
        for (const auto& n : names) src.playOneShot(AudioClips::of(engine).load(n), 0.0f);
        src.stop();
        bytes = al.clipBytes();
        kept = al.clipsKept();
    }
    state.counters["clips"] = static_cast<double>(kept);
    state.counters["clip_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["default_budget_MB"] = static_cast<double>(openal::OpenAlOptions::kClipBudget) / 1e6;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
