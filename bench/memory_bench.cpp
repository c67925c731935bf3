// The memory of a window run of a level, printed: level 2 in the patrol
// saloon as a player's first run starts it (a fresh data folder, so the
// navigation mesh is built, sound on, shadows as they are by default),
// through the cut scene and the instruction into the car and down Kelbrook
// Avenue, the busiest street, at a fixed 1/60 s game step so that every run
// sees the same frames. Prints the peak resident set and where it was at
// the moment of the peak (from /proc/self/smaps, read every 15 frames): the
// heap, the software renderer's libraries (LLVM and the Mesa driver), the
// other libraries and the program, anonymous maps (threads' malloc arenas,
// big blocks, stacks) and shared memory (the window's picture).
// Run it on the release build, pinned to two cores on Mesa's software
// renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c 0,1
//     xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/memory_bench [seconds]

#include "bench/BenchLevel.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/Models.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/World.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Resident kB by kind of mapping.
struct Resident {
    long heap = 0, renderer = 0, libraries = 0, anonymous = 0, shared = 0, total = 0, proportional = 0;
};

Resident readResident()
{
    Resident r;
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return r;
    char line[512];
    long* kind = &r.anonymous;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        char perms[8] = {}, path[384] = {};
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %383[^\n]", &from, &to, perms, path) >= 3) {
            const std::string p = path;
            if (p == "[heap]")
                kind = &r.heap;
            else if (p.find("libLLVM") != std::string::npos || p.find("_dri.so") != std::string::npos ||
                p.find("libgallium") != std::string::npos)
                kind = &r.renderer;
            else if (p.rfind("/SYSV", 0) == 0 || p.rfind("/dev/shm", 0) == 0 || p.rfind("/memfd:", 0) == 0)
                kind = &r.shared;
            else if (!p.empty() && p[0] == '/')
                kind = &r.libraries;
            else
                kind = &r.anonymous; // no file, or [stack], [vdso] and the like
            continue;
        }
        long kb = 0;
        if (std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
            *kind += kb;
            r.total += kb;
        } else if (std::sscanf(line, "Pss: %ld kB", &kb) == 1) {
            r.proportional += kb;
        }
    }
    std::fclose(f);
    return r;
}

// The resident high-water mark (VmHWM) of this process, in kB.
long peakKilobytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

std::string audioFolder(const char* argv0)
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = argv0;
    return (exe.parent_path().parent_path() / "assets" / "audio").string(); // build/<preset>/assets/audio
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(10.0, std::atof(argv[1])) : 40.0;
    const long frames = static_cast<long>(seconds * 60.0);
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kelbrook-memory-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);

    kb::Engine engine(kb::EngineConfig{.dataDir = dir, .logToStderr = false});
    kb::Reachability::of(engine).setReachable(true);
    kb::AdNetworks::install(engine, {});
    kb::installWorld(engine);
    kb::installComponentModels(engine, audioFolder(argv[0]));
    kb::window::WindowOptions o;
    o.vsync = false;
    o.renderScale = 100;
    std::string error;
    auto window = kb::window::GameWindow::open(engine, o, error);
    if (!window) {
        std::fprintf(stderr, "memory_bench: %s\n", error.c_str());
        return 1;
    }
    kelbrook::registerScenes(engine);
    kelbrook::chooseLevel(engine, 2, 1);
    engine.bootScene(kelbrook::kLevelRunScene);

    const float dt = 1.0f / 60.0f;
    long frame = 0;
    Resident atPeak;
    auto step = [&] {
        window->frame(dt);
        if (++frame % 15 == 0)
            if (Resident r = readResident(); r.total > atPeak.total) atPeak = r;
    };
    GameManager* gm = nullptr;
    while (frame < frames && !gm) {
        step();
        gm = engine.findObjectOfType<GameManager>();
    }
    if (!gm) {
        std::fprintf(stderr, "memory_bench: the gameplay scene did not load\n");
        return 1;
    }
    // Through the cut scene to the instruction, OK, and in behind the wheel.
    while (frame < frames && !gm->instructionPopUp->activeInHierarchy()) step();
    engine.pressButton("StartOk");
    for (int i = 0; i < 60 && frame < frames; ++i) step();
    gm->sitOnCar();
    for (int i = 0; i < 120 && frame < frames; ++i) step();
    // Down the avenue from its west end, the pedal held, for the rest of the
    // run (again from the west end each time the car reaches the east end).
    kb::ScriptInput pedal = kb::ScriptInput::fromText(std::string("f0 axis ") + kb::kDriveAxis + " 0 1\n");
    window->setScript(&pedal);
    bench::AvenueDrive drive(*gm->Vehical[1]);
    drive.start();
    while (frame < frames) {
        step();
        drive.keepOnTheAvenue();
    }

    std::printf("window run of level 2 in the patrol saloon, %.0f s at 1/60 s a frame (a first run: the navigation "
                "mesh built)\n",
        seconds);
    std::printf("peak resident: %.0f MB\n", mb(peakKilobytes()));
    std::printf("at the highest sample: %.0f MB resident (%.0f MB proportional to the processes sharing it):\n",
        mb(atPeak.total), mb(atPeak.proportional));
    std::printf("  heap %.1f MB, renderer libraries (LLVM, Mesa) %.1f MB, other libraries and the program %.1f MB,\n"
                "  anonymous maps %.1f MB, shared memory %.1f MB\n",
        mb(atPeak.heap), mb(atPeak.renderer), mb(atPeak.libraries), mb(atPeak.anonymous), mb(atPeak.shared));
    window.reset();
    std::filesystem::remove_all(dir);
    return 0;
}
