// Random play: every registered scene, the game's systems installed as the
// game installs them, and a player who presses whatever button is on
// screen, holds and taps keys and pushes the sticks at random. A run fails
// on a missing-object line, a frame that hangs, a crash or (in the debug
// build) any sanitizer report.
//
//   random_play <seed> <seconds of play per scene> [audio folder]
//
// The scenes come from the registry, so a new scene is played without a
// change here. Each is reached as the game reaches it, from the first
// screen, with a level and vehicle of the seed's choosing stored, as the
// level selection leaves them.

#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/SceneTree.hpp"
#include "platform/Models.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/ui/Button.hpp"
#include "platform/World.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Frames the first screen runs before the scene is loaded.
constexpr int kSettle = 120;
// A frame that takes this long on the wall clock is a hang.
constexpr auto kHang = std::chrono::seconds(30);

std::atomic<long> heartbeat{0};
std::atomic<bool> running{true};
std::atomic<int> current{-1}; // the scene being played, for the hang report

// What the player sees: the buttons on screen when the frame is drawn
// (after the scripts' late updates), so a press in the next frame is of a
// button that was there to be pressed, never of a scene not yet shown.
struct Eyes : kb::System {
    kb::Engine& engine;
    std::vector<kb::Ref<kb::Button>> seen;
    explicit Eyes(kb::Engine& e)
        : engine(e)
    {
    }
    void afterLateUpdate() override
    {
        seen.clear();
        for (auto& s : engine.scenes())
            for (auto& o : s->objects()) {
                if (!o->activeInHierarchy() || o->destroyQueued()) continue;
                for (auto& c : o->components())
                    if (auto* b = dynamic_cast<kb::Button*>(c.get()))
                        if (b->isActiveAndEnabled() && b->interactable) seen.emplace_back(b);
            }
    }
};

struct Tally {
    long frames = 0, presses = 0, keys = 0, axes = 0;
    int failures = 0;
};

// Plays the scene from its start until it asks to quit or `frames` frames
// have passed; returns the frames played.
long playOnce(const std::string& scene, std::mt19937& rng, long frames, const std::string& audio,
    const std::filesystem::path& data, Tally& tally)
{
    kb::EngineConfig cfg;
    cfg.dataDir = data.string();
    cfg.logToStderr = false;
    kb::Engine engine(cfg);
    long frame = 0;
    engine.log().addSink([&](kb::LogLevel, const std::string& line) {
        if (line.find(" stopped: missing object") == std::string::npos) return;
        std::fprintf(stderr, "random play: from %s, frame %ld: %s\n", scene.c_str(), frame, line.c_str());
        ++tally.failures;
    });
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    kb::Reachability::of(engine).setReachable(pick(4) != 0);
    kb::AdSettings ads;
    static const char* fills[] = {"all", "none", "0.5", "none,video=1"};
    static const char* endings[] = {"finish:1", "skip:0.5", "fail", "finish:3"};
    kb::parseAdFill(fills[pick(4)], ads);
    kb::parseAdEnding(endings[pick(4)], ads);
    kb::AdNetworks::install(engine, ads);
    kb::installWorld(engine);
    kb::installComponentModels(engine, audio);
    auto eyes = std::make_unique<Eyes>(engine);
    Eyes& sight = *eyes;
    engine.addSystem(std::move(eyes));
    kelbrook::registerScenes(engine);
    const int level = pick(12), vehicle = pick(4);
    kelbrook::chooseLevel(engine, level, vehicle);
    std::printf("random play: %s (level %d, vehicle %d)\n", scene.c_str(), level, vehicle);
    std::fflush(stdout);
    // The scene is reached as the game reaches its screens: the first screen
    // sets up what lives across scenes (the advert managers), then the scene
    // is loaded in its place.
    const std::string first = kelbrook::firstScene();
    if (!engine.bootScene(first)) {
        std::fprintf(stderr, "random play: %s does not load\n", first.c_str());
        ++tally.failures;
        return frames;
    }
    for (int i = 0; i < kSettle && scene != first && !engine.quitRequested(); ++i) engine.step(kFrame);
    if (scene != first) {
        if (!engine.loadScene(scene)) {
            std::fprintf(stderr, "random play: %s does not load\n", scene.c_str());
            ++tally.failures;
            return frames;
        }
        engine.step(kFrame);
    }

    static const char* sticks[] = {"Move_Turn_Joystick", "Drive", "Tilt", "SteeringWheel", "Turntable_Swipe"};
    std::vector<std::pair<kb::Key, long>> held; // keys and the frame they go up
    for (frame = 0; frame < frames && !engine.quitRequested(); ++frame) {
        if (pick(6) == 0 && !sight.seen.empty()) {
            auto& ref = sight.seen[static_cast<std::size_t>(pick(static_cast<int>(sight.seen.size())))];
            if (auto* b = ref.get()) {
                b->click();
                ++tally.presses;
            }
        }
        if (pick(20) == 0) {
            const auto k = static_cast<kb::Key>(pick(static_cast<int>(kb::Key::Count)));
            engine.input().keyDown(k);
            held.emplace_back(k, frame + 1 + pick(90));
            ++tally.keys;
        }
        for (std::size_t i = 0; i < held.size();)
            if (held[i].second <= frame) {
                engine.input().keyUp(held[i].first);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        if (pick(30) == 0) {
            std::uniform_real_distribution<float> v(-1.0f, 1.0f);
            engine.input().setAxis(sticks[pick(5)], {v(rng), v(rng)});
            ++tally.axes;
        }
        engine.step(kFrame);
        ++heartbeat;
        ++tally.frames;
    }
    return std::max(frame, 1L);
}

// The scene for `seconds` of play: started again whenever the player quits.
void play(const std::string& scene, std::mt19937& rng, double seconds, const std::string& audio,
    const std::filesystem::path& data, Tally& tally)
{
    for (long left = static_cast<long>(seconds / kFrame); left > 0;)
        left -= playOnce(scene, rng, left, audio, data, tally);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: random_play <seed> <seconds per scene> [audio folder]\n");
        return 2;
    }
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    const double seconds = std::strtod(argv[2], nullptr);
    const std::string audio = argc > 3 ? argv[3] : "assets/audio";
    std::mt19937 rng(seed);

    std::vector<std::string> scenes;
    {
        kb::Engine probe(kb::EngineConfig{"", false, false});
        kelbrook::registerScenes(probe);
        scenes = probe.sceneTree().sceneNames();
    }
    const auto data =
        std::filesystem::temp_directory_path() / ("kb-random-play-" + std::to_string(::getpid()) + "-" + argv[1]);
    std::filesystem::remove_all(data);
    // Every scene in the seed's order, so runs of different seeds leave the
    // stored progress in different states for the scenes after.
    std::shuffle(scenes.begin(), scenes.end(), rng);

    std::thread watchdog([&scenes] {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long now = heartbeat;
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > kHang) {
                const int at = current;
                std::fprintf(stderr, "random play: a frame of %s has not ended in 30 s\n",
                    at >= 0 ? scenes[static_cast<std::size_t>(at)].c_str() : "?");
                std::_Exit(3);
            }
        }
    });

    Tally tally;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        current = static_cast<int>(i);
        play(scenes[i], rng, seconds, audio, data, tally);
    }
    running = false;
    watchdog.join();
    std::filesystem::remove_all(data);
    std::printf("random play: seed %u, %zu scenes, %ld frames, %ld presses, %ld keys, %ld stick moves, %d failures\n",
        seed, scenes.size(), tally.frames, tally.presses, tally.keys, tally.axes, tally.failures);
    return tally.failures == 0 ? 0 : 1;
}
