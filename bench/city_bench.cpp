// The city's figures on the real gameplay scene, printed:
//   - the first build of the city's navigation mesh and its read back from
//     the cache on disk;
//   - the start of the game to the first drawn frame of the gameplay scene;
//   - frames per second (median) driving down Kelbrook Avenue, the busiest
//     street, with the HUD up, without and with the sun's shadows, and the
//     shapes in the scene and drawn;
//   - the peak memory of the run.
// Run it on the release build, pinned to two cores on Mesa's software
// renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1
//     xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/city_bench [frames]
// With KELBROOK_BENCH_SHOTS=DIR it also saves screenshots of each drive
// (after 10, 100 and 200 frames) into DIR, to compare the looks.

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
#include "platform/recast/RecastNavigation.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/SceneRenderer.hpp"
#include "platform/World.hpp"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU time of the whole process (the game's thread and the renderer's), in ms:
// steadier than the frame rate on a shared machine.
double cpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// CPU time of the calling thread alone (the game's), in ms: what the game
// takes from the renderer's threads on a machine with few cores.
double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The navigation mesh of the city alone: built, then read from the cache.
void navigationFigures(const std::string& dir)
{
    for (int pass = 0; pass < 2; ++pass) {
        kb::RecastNavigation::forgetCachedMeshes(); // the second pass reads the file on disk
        kb::Engine engine(kb::EngineConfig{.dataDir = dir, .logToStderr = false});
        kb::installWorld(engine);
        engine.registerScene("City", [](kb::Scene& s) { kelbrook::city::buildCity(s); });
        engine.bootScene("City");
        auto* nav = engine.system<kb::RecastNavigation>();
        nav->rebuild();
        const auto& info = nav->lastBuild();
        std::printf("navigation mesh %s: %.1f ms (%d boxes, %d tiles, %d polygons)\n",
            info.fromCache ? "read from the cache" : "first build", info.milliseconds, info.boxes, info.tiles,
            info.polygons);
    }
}

// The resident high-water mark (VmHWM) of this process, in MB.
double peakMegabytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024.0;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kelbrook-city-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    // The navigation figures in a child process of their own, so that the
    // peak memory below is the window run's alone.
    std::fflush(stdout);
    if (const pid_t child = ::fork(); child == 0) {
        navigationFigures(dir);
        std::fflush(stdout);
        ::_exit(0);
    } else if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }

    // The game as the runner starts it, at level 2 in the patrol saloon.
    const auto started = Clock::now();
    kb::Engine engine(kb::EngineConfig{.dataDir = dir, .logToStderr = false});
    auto window = bench::openGame(engine, "city_bench");
    if (!window) return 1;
    GameManager* gm = bench::bootLevel(engine, *window, 2, 1, "city_bench");
    if (!gm) return 1;
    const float dt = bench::kStep;
    window->frame(dt);
    std::printf("start to the first drawn frame of the gameplay scene: %.0f ms\n", msSince(started));
    // The figures are the street's: the instruction, the patrol saloon and
    // the interstitial first.
    bench::throughTheInstructionIntoTheVehicle(engine, *window, *gm);

    // Down the avenue from its west end, full throttle (the pedal held as a
    // script holds it: the window's own keys would let it go each frame).
    kb::ScriptInput pedal = kb::ScriptInput::fromText(std::string("f0 axis ") + kb::kDriveAxis + " 0 1\n");
    window->setScript(&pedal);
    kb::GameObject& car = *gm->Vehical[1];
    bench::AvenueDrive drive(car);
    for (int shadows = 0; shadows < 2; ++shadows) {
        window->scene().settings().shadows = shadows == 1;
        drive.start();
        for (int i = 0; i < 30; ++i) window->frame(dt);
        drive.resetCount();
        int sinceStart = 30;
        std::vector<double> ms;
        int drawn = 0, shapes = 0, statics = 0, cells = 0, calls = 0;
        auto last = Clock::now();
        const double cpuStart = cpuMs();
        const double gameStart = threadCpuMs();
        for (int i = 0; i < frames; ++i) {
            const char* shots = std::getenv("KELBROOK_BENCH_SHOTS");
            if (shots && (i == 10 || i == 100 || i == 200))
                kb::ScreenCapture::of(engine).capture(
                    "drive" + std::to_string(shadows) + "_" + std::to_string(i) + ".png");
            window->frame(dt);
            sinceStart = drive.keepOnTheAvenue() ? 0 : sinceStart + 1;
            const auto now = Clock::now();
            const double f = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            ms.push_back(f);
            const auto& st = window->scene().stats();
            drawn += st.drawn;
            shapes = st.shapes;
            statics = st.staticShapes;
            cells += st.cells;
            calls += st.drawCalls;
        }
        const double med = median(ms);
        const double cpu = (cpuMs() - cpuStart) / frames;
        const double game = (threadCpuMs() - gameStart) / frames;
        const float kmh = car.component<kb::VehicleController>().speed;
        const int again = drive.startsAgain();
        const std::string laps = again == 0 ? std::string()
            : again == 1                    ? std::string(" (started again at the west end once)")
                                            : " (started again at the west end " + std::to_string(again) + " times)";
        std::printf("driving down the avenue, shadows %s: median %.1f fps (%.2f ms), %d shapes, %d drawn a frame on "
                    "average, %.0f km/h at the end%s\n",
            shadows ? "on" : "off", 1000.0 / med, med, shapes, drawn / frames, kmh, laps.c_str());
        // Half a second after a start the car is well under way.
        if (std::abs(kmh) < 1.0f && sinceStart >= 30)
            std::printf("  the car stands still: these are not the figures of a drive\n");
        std::printf("  %d of the shapes static, in batches: %d cells and %d draw calls a frame on average; %.2f ms "
                    "of CPU a frame, all threads, %.2f ms of it on the game's thread\n",
            statics, cells / frames, calls / frames, cpu, game);
    }
    std::printf("peak memory of the window run: %.0f MB\n", peakMegabytes());
    if (const char* shots = std::getenv("KELBROOK_BENCH_SHOTS")) {
        std::filesystem::create_directories(shots);
        for (const auto& f : std::filesystem::directory_iterator(dir))
            if (f.path().extension() == ".png")
                std::filesystem::copy_file(f.path(), std::filesystem::path(shots) / f.path().filename(),
                    std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
