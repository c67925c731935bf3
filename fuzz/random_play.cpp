// Random play: every registered scene, the game's systems installed as the
// game installs them, and a player who presses whatever button is on
// screen, holds and taps keys and pushes the sticks at random. A run fails
// on a missing-object line, a frame that hangs, a crash or (in the debug
// build) any sanitizer report.
//
//   random_play <seed> <seconds of play per scene> [audio folder] [known faults]
//
// The known-faults file names operations ("gameplay.Unlock"), one a line,
// whose missing-object lines random play has found and their scene's owner
// has yet to fix: they are reported but do not fail the run. A line is
// taken out of the file when its fault is fixed.
//
// The scenes come from the registry, so a new scene is played without a
// change here. Each scene starts with a level and vehicle of the seed's
// choosing stored, as the level selection leaves them.

#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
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
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// A frame that takes this long on the wall clock is a hang.
constexpr auto kHang = std::chrono::seconds(30);

std::atomic<long> heartbeat{0};
std::atomic<bool> running{true};
std::atomic<int> current{-1}; // the scene being played, for the hang report

std::vector<kb::Button*> buttonsOnScreen(kb::Engine& engine)
{
    std::vector<kb::Button*> out;
    for (auto& s : engine.scenes())
        for (auto& o : s->objects()) {
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            for (auto& c : o->components())
                if (auto* b = dynamic_cast<kb::Button*>(c.get()))
                    if (b->isActiveAndEnabled() && b->interactable) out.push_back(b);
        }
    return out;
}

struct Tally {
    long frames = 0, presses = 0, keys = 0, axes = 0;
    int failures = 0, known = 0;
    std::set<std::string> knownFaults;
};

std::set<std::string> readKnown(const std::string& path)
{
    std::set<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) out.insert(line);
    }
    return out;
}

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
        const auto stopped = line.find(" stopped: missing object");
        if (stopped == std::string::npos) return;
        const bool known = tally.knownFaults.count(line.substr(0, stopped)) > 0;
        std::fprintf(stderr, "random play: %s, frame %ld: %s%s\n", scene.c_str(), frame, line.c_str(),
            known ? " (a known fault)" : "");
        ++(known ? tally.known : tally.failures);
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
    kelbrook::registerScenes(engine);
    const int level = pick(12), vehicle = pick(4);
    kelbrook::chooseLevel(engine, level, vehicle);
    std::printf("random play: %s (level %d, vehicle %d)\n", scene.c_str(), level, vehicle);
    std::fflush(stdout);
    if (!engine.bootScene(scene)) {
        std::fprintf(stderr, "random play: %s does not load\n", scene.c_str());
        ++tally.failures;
        return frames;
    }

    static const char* sticks[] = {"Move_Turn_Joystick", "Drive", "Tilt", "SteeringWheel", "Turntable_Swipe"};
    std::vector<std::pair<kb::Key, long>> held; // keys and the frame they go up
    for (frame = 0; frame < frames && !engine.quitRequested(); ++frame) {
        if (pick(6) == 0) {
            auto buttons = buttonsOnScreen(engine);
            if (!buttons.empty()) {
                buttons[static_cast<std::size_t>(pick(static_cast<int>(buttons.size())))]->click();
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
    if (argc > 4) tally.knownFaults = readKnown(argv[4]);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        current = static_cast<int>(i);
        play(scenes[i], rng, seconds, audio, data, tally);
    }
    running = false;
    watchdog.join();
    std::filesystem::remove_all(data);
    std::printf("random play: seed %u, %zu scenes, %ld frames, %ld presses, %ld keys, %ld stick moves, %d failures, "
                "%d known faults met\n",
        seed, scenes.size(), tally.frames, tally.presses, tally.keys, tally.axes, tally.failures, tally.known);
    return tally.failures == 0 ? 0 : 1;
}
