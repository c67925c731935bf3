// The HUD's figures while driving down Kelbrook Avenue in level 2 (the same
// drive as city_bench: a fixed game step, so every run sees the same HUD):
//   - the UI pass alone, the renderer waited for before and after it (its
//     whole cost), and its part on the game's thread;
//   - the pictures drawn after the frame on the UI's request (the minimap's
//     top-down view; with shadows off nothing else);
//   - the UI's draw calls, vertices and texts laid out anew a frame;
//   - the frame with the 3D view left out: the game, the UI and the present.
// Run it on the release build, pinned to two cores on Mesa's software
// renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1
//     xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/hud_bench [frames]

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

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 300;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kelbrook-hud-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);

    kb::Engine engine(kb::EngineConfig{.dataDir = dir, .logToStderr = false});
    kb::Reachability::of(engine).setReachable(true);
    kb::AdNetworks::install(engine, {});
    kb::installWorld(engine);
    kb::installComponentModels(engine, "");
    kb::window::WindowOptions o;
    o.vsync = false;
    o.sound = false;
    o.shadows = kb::window::WindowOptions::Shadows::Off;
    std::string error;
    auto window = kb::window::GameWindow::open(engine, o, error);
    if (!window) {
        std::fprintf(stderr, "hud_bench: %s\n", error.c_str());
        return 1;
    }
    kelbrook::registerScenes(engine);
    kelbrook::chooseLevel(engine, 2, 1);
    engine.bootScene(kelbrook::kLevelRunScene);
    GameManager* gm = nullptr;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 2000 && !gm; ++i) {
        window->frame(dt);
        gm = engine.findObjectOfType<GameManager>();
    }
    if (!gm) {
        std::fprintf(stderr, "hud_bench: the gameplay scene did not load\n");
        return 1;
    }
    for (int i = 0; i < 1200 && !gm->instructionPopUp->activeInHierarchy(); ++i) window->frame(dt);
    engine.pressButton("StartOk");
    for (int i = 0; i < 60; ++i) window->frame(dt);
    gm->sitOnCar();
    for (int i = 0; i < 120; ++i) window->frame(dt);
    // The interstitial shown on OK goes first: the figures are the HUD's.
    auto* ads = engine.system<kb::AdNetworks>();
    for (int i = 0; i < 3000 && ads && ads->fullscreen(); ++i) window->frame(dt);
    if (ads && ads->fullscreen()) std::printf("the interstitial is still up\n");

    kb::ScriptInput pedal = kb::ScriptInput::fromText(std::string("f0 axis ") + kb::kDriveAxis + " 0 1\n");
    window->setScript(&pedal);
    kb::GameObject& car = *gm->Vehical[1];
    const auto& route = kelbrook::city::chaseRoute();
    // Five drives: the frame untimed with the HUD and without it, the
    // passes timed with the 3D view, and without it, timed and untimed.
    struct Drive {
        const char* name;
        bool scene, ui, timed;
    };
    const Drive drives[] = {
        {"with the 3D view and the HUD", true, true, false},
        {"with the 3D view, without the HUD", true, false, false},
        {"with the 3D view, passes timed", true, true, true},
        {"without the 3D view, passes timed", false, true, true},
        {"without the 3D view (the game, the UI, the present)", false, true, false},
    };
    double withHud = 0.0;
    for (int run = 0; run < 5; ++run) {
        const Drive& d = drives[run];
        window->setSceneShown(d.scene);
        window->setUiShown(d.ui);
        window->timePasses(d.timed);
        car.transform().setPosition(route[1].position + glm::vec3(0.0f, 0.9f, 0.0f));
        car.transform().setEulerAngles({0.0f, route[1].heading, 0.0f});
        for (int i = 0; i < 30; ++i) window->frame(dt);
        std::vector<double> frame, ui, uiCpu, finish, sceneMs;
        double finishSum = 0.0, calls = 0, vertices = 0, texts = 0;
        auto last = Clock::now();
        for (int i = 0; i < frames; ++i) {
            // HUD_BENCH_SHOTS=<folder>: a picture now and then.
            const char* shots = std::getenv("HUD_BENCH_SHOTS");
            const bool shoot = shots && i % 100 == 50;
            const std::string shot = "hud-" + std::to_string(run) + "-" + std::to_string(i) + ".png";
            if (shoot) kb::ScreenCapture::of(engine).capture(shot);
            window->frame(dt);
            if (shoot) {
                std::error_code ec;
                std::filesystem::copy_file(kb::screenshotPath(engine, shot), std::string(shots) + "/" + shot,
                    std::filesystem::copy_options::overwrite_existing, ec);
            }
            const auto now = Clock::now();
            frame.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const auto& t = window->passTimes();
            ui.push_back(t.uiMs);
            uiCpu.push_back(t.uiCpuMs);
            finish.push_back(t.finishMs);
            finishSum += t.finishMs;
            sceneMs.push_back(t.sceneMs);
            const auto& s = window->ui().stats();
            calls += s.drawCalls;
            vertices += s.vertices;
            texts += s.textsMade;
        }
        const double n = static_cast<double>(frames);
        std::printf("%s: frame %.2f ms (%.1f fps)", d.name, median(frame), 1000.0 / median(frame));
        if (run == 0) withHud = median(frame);
        if (run == 1) std::printf(", the HUD's part %.2f ms", withHud - median(frame));
        if (d.timed)
            std::printf(", 3D view %.2f ms, UI pass %.2f ms (%.2f ms on the game's thread), pictures for the UI %.2f "
                        "ms on average",
                median(sceneMs), median(ui), median(uiCpu), finishSum / n);
        std::printf("\n");
        if (run == 0)
            std::printf("  UI a frame: %.1f draw calls, %.0f vertices, %.2f texts laid out anew\n", calls / n,
                vertices / n, texts / n);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
