// The HUD's figures while driving down Kelbrook Avenue in level 2 (the same
// drive as city_bench: a fixed game step, so every run sees the same HUD):
//   - the UI pass alone, the renderer waited for before and after it (its
//     whole cost), and its part on the game's thread;
//   - the pictures drawn after the frame on the UI's request (the minimap's
//     top-down view; with shadows off nothing else);
//   - the UI's draw calls, vertices and texts laid out anew a frame;
//   - the frame with the HUD and without it, in turns: the HUD's part of it.
// Run it on the release build, pinned to two cores on Mesa's software
// renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1
//     xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/hud_bench [frames]

#include "bench/BenchLevel.hpp"
#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/Models.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/SceneRenderer.hpp"
#include "platform/window/UiRenderer.hpp"
#include "platform/World.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 300;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kelbrook-hud-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);

    kb::Engine engine(kb::EngineConfig{.dataDir = dir, .logToStderr = false});
    auto window = bench::openGame(engine, "hud_bench");
    if (!window) return 1;
    GameManager* gm = bench::bootLevel(engine, *window, 2, 1, "hud_bench");
    if (!gm) return 1;
    const float dt = bench::kStep;
    // The figures are the HUD's: the instruction, the patrol saloon and the
    // interstitial first.
    bench::throughTheInstructionIntoTheVehicle(engine, *window, *gm);

    kb::ScriptInput pedal = kb::ScriptInput::fromText(std::string("f0 axis ") + kb::kDriveAxis + " 0 1\n");
    window->setScript(&pedal);
    bench::AvenueDrive drive(*gm->Vehical[1]);
    // Three drives: the frame with the HUD and without it in turns (so that
    // what else the machine does weighs on both alike), the passes timed
    // with the 3D view, and without it.
    for (int run = 0; run < 3; ++run) {
        window->setSceneShown(run < 2);
        window->timePasses(run > 0);
        drive.start();
        for (int i = 0; i < 30; ++i) window->frame(dt);
        std::vector<double> with, without, ui, uiCpu;
        double finishSum = 0.0, calls = 0, vertices = 0, texts = 0;
        for (int i = 0; i < frames; ++i) {
            const bool hud = run > 0 || i % 2 == 0;
            window->setUiShown(hud);
            // HUD_BENCH_SHOTS=<folder>: a picture now and then.
            const char* shots = std::getenv("HUD_BENCH_SHOTS");
            const bool shoot = shots && hud && i % 100 == 50;
            const std::string shot = "hud-" + std::to_string(run) + "-" + std::to_string(i) + ".png";
            if (shoot) kb::ScreenCapture::of(engine).capture(shot);
            const auto start = Clock::now();
            window->frame(dt);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            drive.keepOnTheAvenue();
            if (shoot) {
                std::error_code ec;
                std::filesystem::copy_file(kb::screenshotPath(engine, shot), std::string(shots) + "/" + shot,
                    std::filesystem::copy_options::overwrite_existing, ec);
            }
            (hud ? with : without).push_back(ms);
            if (!hud) continue;
            const auto& t = window->passTimes();
            ui.push_back(t.uiMs);
            uiCpu.push_back(t.uiCpuMs);
            finishSum += t.finishMs;
            const auto& s = window->ui().stats();
            calls += s.drawCalls;
            vertices += s.vertices;
            texts += s.textsMade;
        }
        const double n = static_cast<double>(with.size());
        if (run == 0) {
            std::printf("with the 3D view, frames in turns: with the HUD %.2f ms (%.1f fps), without %.2f ms: the "
                        "HUD's part %.2f ms (medians)\n",
                median(with), 1000.0 / median(with), median(without), median(with) - median(without));
            std::printf("  UI a frame: %.1f draw calls, %.0f vertices, %.2f texts laid out anew\n", calls / n,
                vertices / n, texts / n);
        } else {
            std::printf("%s, passes timed: UI pass %.2f ms (%.2f ms on the game's thread; fastest tenth %.2f ms), "
                        "pictures for the UI %.2f ms on average\n",
                run == 1 ? "with the 3D view" : "without the 3D view", median(ui), median(uiCpu), quantile(ui, 0.1),
                finishSum / n);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
