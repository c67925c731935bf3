// kelbrook: the game. It opens a window and plays; with --headless the same
// frame loop runs without a window, as fast as the machine allows, on a
// fixed clock.

#include "app/AssetFolders.hpp"
#include "autoplay/Driver.hpp"
#include "autoplay/Options.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/promotion/Promotion.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/Settings.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/core/DataDir.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Random.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/Models.hpp"
#include "platform/recast/RecastNavigation.hpp"
#include "platform/render/Display.hpp"
#include "platform/services/AddressOpener.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/services/WebRequest.hpp"
#include "platform/ui/SpriteFolders.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/PictureDecoder.hpp"
#include "platform/World.hpp"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

struct Options {
    bool headless = false;
    std::string dataDir;
    double fps = 60.0;
    long frames = 0;
    double seconds = 0.0;
    std::string script;
    bool trace = false;
    std::string scene;
    int level = -1;                   // --level: start in this level of the gameplay scene
    int vehicle = 0;                  // --vehicle: with it, this patrol vehicle
    bool patrol = false;              // --patrol: start in a free patrol shift
    bool offline = false;             // --offline: no internet reachability
    kb::AdSettings ads;               // --ad-fill, --ad-end
    kb::window::WindowOptions window; // --width, --height, --fullscreen, --no-vsync, --no-shadows
    // Which of the window's options the command line gave: those win over the
    // stored settings for this run.
    bool widthGiven = false, heightGiven = false, fullscreenGiven = false, vsyncGiven = false, shadowsGiven = false;
    bool autoplay = false; // --autoplay: the game plays itself
    std::string autoplayLevels = "0-11";
    std::string autoplayVehicle = "0";
    std::uint32_t autoplaySeed = 1;
    double autoplayLimit = 420.0;        // clock seconds a level may take before it counts as stuck
    std::string autoplayStart = "front"; // through the front end, or "level": straight into each level
    double autoplayShots = 0.0;          // game seconds between screenshots, 0: none
    std::string promoList;               // --promo-list: the cross-promotion list's address
    std::array<int, kb::kAudioBusCount> volumes{-1, -1, -1, -1}; // --volume: 0..100 per bus, -1 as stored
    int quality = -1;                                            // --quality: 0 low to 2 high; -1 the stored setting
    int traffic = -1;                                            // --traffic: 0 none to 3 heavy; -1 the stored setting
};

// ---- numbers on the command line
//
// Every number is read from its text here, before any conversion can go
// wrong: plain decimal digits (a point and an exponent for the real ones),
// finite, within the option's range. Anything else stops the run with one
// line naming the option and its range, and exit code 2.

std::string shown(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A decimal real number from lo to hi; false for "nan", "inf", hexadecimal
// and anything outside.
bool readReal(std::string_view text, double lo, double hi, double& out)
{
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    double v = 0;
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    auto r = std::from_chars(first, text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// A whole decimal number from lo to hi.
bool readWhole(std::string_view text, long lo, long hi, long& out)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 12) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    long v = 0;
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    auto r = std::from_chars(first, text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

CLI::Option* addReal(CLI::App& app, const std::string& name, double& to, double lo, double hi, const std::string& what)
{
    return app.add_option_function<std::string>(
        name,
        [&to, name, lo, hi](const std::string& text) {
            if (!readReal(text, lo, hi, to))
                throw CLI::ValidationError(
                    name, kb::quotedExcerpt(text) + " is not a number from " + shown(lo) + " to " + shown(hi));
        },
        what + " (" + shown(lo) + " to " + shown(hi) + ")");
}

template <class T>
CLI::Option* addWhole(CLI::App& app, const std::string& name, T& to, long lo, long hi, const std::string& what)
{
    return app.add_option_function<std::string>(
        name,
        [&to, name, lo, hi](const std::string& text) {
            long v = 0;
            if (!readWhole(text, lo, hi, v))
                throw CLI::ValidationError(name,
                    kb::quotedExcerpt(text) + " is not a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
            to = static_cast<T>(v);
        },
        what + " (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
}

// One run of the game. With a driver, the autoplay plays it: the driver is
// the input source and hears every trace line.
int run(const Options& o, autoplay::Driver* driver = nullptr)
{
    kb::Engine engine(kb::EngineConfig{.dataDir = kb::resolveDataDir(o.dataDir), .trace = o.trace || driver});
    // The autoplay's seed is the seed of the game's chance too; a headless
    // run has a fixed one, so that the same options play the same again.
    if (driver)
        kb::Random::of(engine).seed(o.autoplaySeed);
    else if (o.headless)
        kb::Random::of(engine).seed(1);
    kelbrook::setTrafficDensity(o.traffic);
    if (driver)
        engine.setTrace([driver, print = o.trace](const std::string& line) {
            driver->traceLine(line);
            if (print) std::printf("%s\n", line.c_str());
        });
    kb::Reachability::of(engine).setReachable(!o.offline);
    kb::AdNetworks::install(engine, o.ads);
    // Downloaded pictures are checked by the decoder that draws them; only a
    // run with a window opens addresses on the desktop.
    kb::WebRequests::of(engine).setPictureDecoder(kb::window::decodePicture);
    if (!o.headless) kb::AddressOpener::of(engine).useProgram("xdg-open");
    if (!o.promoList.empty()) kelbrook::setPromotionList(o.promoList);
    kb::installWorld(engine); // physics and navigation
    // The levels' navigation meshes, made by the build beside the program (or installed with it).
    kb::RecastNavigation::setShippedFolder(
        std::filesystem::path(kelbrook::assetFolder("audio")).parent_path().string());
    // In a window, a mesh that is neither shipped nor kept is built while
    // the first screens and the cut scene play, not before the first frame;
    // headless runs build it at once, so their traces never vary.
    if (auto* nav = engine.system<kb::RecastNavigation>(); nav && !o.headless) nav->setBuildInBackground(true);
    // clips, sound settings, joystick events, vehicle settings
    kb::installComponentModels(engine, kelbrook::assetFolder("audio"));
    kb::SpriteFolders::install(engine, kelbrook::assetFolders("sprites"));
    // The volumes of the command line hold for this run; the stored ones stay.
    for (int bus = 0; bus < kb::kAudioBusCount; ++bus)
        if (o.volumes[static_cast<std::size_t>(bus)] >= 0)
            kb::AudioSettings::of(engine).overrideForRun(
                static_cast<kb::AudioBus>(bus), o.volumes[static_cast<std::size_t>(bus)]);

    // The player's settings; the command line's window options win for this run.
    auto& settings = kelbrook::Settings::of(engine);
    using kelbrook::Setting;
    if (o.widthGiven) settings.overrideForRun(Setting::WindowWidth, o.window.width);
    if (o.heightGiven) settings.overrideForRun(Setting::WindowHeight, o.window.height);
    if (o.fullscreenGiven) settings.overrideForRun(Setting::Fullscreen, o.window.fullscreen ? 1 : 0);
    if (o.vsyncGiven) settings.overrideForRun(Setting::Vsync, o.window.vsync ? 1 : 0);
    if (o.shadowsGiven)
        settings.overrideForRun(Setting::Shadows, o.window.shadows == kb::window::WindowOptions::Shadows::On ? 1 : 0);
    if (o.quality >= 0) {
        // The preset for this run; --shadows (and --render-scale, below) still win.
        const auto preset = kelbrook::Settings::preset(o.quality);
        settings.overrideForRun(Setting::Quality, o.quality);
        if (!o.shadowsGiven) settings.overrideForRun(Setting::Shadows, preset.shadows);
    }
    settings.applyAll();

    // The window comes first: the scenes start with it there.
    std::unique_ptr<kb::window::GameWindow> window;
    if (!o.headless) {
        std::string error;
        kb::window::WindowOptions windowOptions = o.window;
        // --quality's render scale, unless --render-scale says.
        if (o.quality >= 0 && windowOptions.renderScale < 0)
            windowOptions.renderScale = kelbrook::Settings::preset(o.quality).renderScale;
        // The stored display settings, where the command line says nothing.
        const auto& display = kb::DisplaySettings::of(engine);
        windowOptions.width = display.width;
        windowOptions.height = display.height;
        windowOptions.fullscreen = display.fullscreen;
        windowOptions.vsync = display.vsync;
        using Shadows = kb::DisplaySettings::Shadows;
        using WindowShadows = kb::window::WindowOptions::Shadows;
        windowOptions.shadows = display.shadows == Shadows::On ? WindowShadows::On
            : display.shadows == Shadows::Off                  ? WindowShadows::Off
                                                               : WindowShadows::Auto;
        windowOptions.spriteFolders = kelbrook::assetFolders("sprites");
        window = kb::window::GameWindow::open(engine, windowOptions, error);
        if (!window) {
            std::fprintf(stderr, "kelbrook: %s\n", error.c_str());
            return 1;
        }
        // The player's keys over the window's defaults.
        settings.loadBindings();
    }

    std::optional<kb::ScriptInput> script;
    if (driver) {
        if (window)
            window->setScript(driver);
        else
            engine.setInputSource(driver);
    } else if (!o.script.empty()) {
        try {
            script = kb::ScriptInput::fromFile(o.script, o.fps);
        } catch (const kb::ScriptError& e) {
            std::fprintf(stderr, "kelbrook: %s\n", kb::escapeControls(e.what()).c_str());
            return 2;
        }
        // In the window the script plays along with the window's own input.
        if (window)
            window->setScript(&*script);
        else
            engine.setInputSource(&*script);
    }

    kelbrook::registerScenes(engine);
    if (!o.scene.empty() && engine.sceneName(o.scene).empty()) {
        std::fprintf(stderr, "kelbrook: --scene: there is no scene named %s\n", kb::quotedExcerpt(o.scene).c_str());
        return 2;
    }
    std::string first = o.scene.empty() ? kelbrook::firstScene() : o.scene;
    // A level run stores the level as the level selection does ("Quest") and
    // sets the vehicle index as the showroom does; nothing else is written.
    if (o.level >= 0) {
        if (!kelbrook::chooseLevel(engine, o.level, o.vehicle)) return 2;
        first = kelbrook::kLevelRunScene; // the ad managers start there, then the level
    }
    if (o.patrol) {
        if (!kelbrook::choosePatrolShift(engine, o.vehicle)) return 2;
        first = kelbrook::kLevelRunScene; // the ad managers, then the shift
    }
    if (!engine.bootScene(first)) {
        std::fprintf(stderr, "kelbrook: there is no scene named '%s'\n", first.c_str());
        return 2;
    }

    if (window) {
        // Frames take their measured time; --frames or --seconds end the run early.
        window->run(o.frames, o.seconds);
        engine.trace("end", "frames " + std::to_string(engine.time().frameCount));
        return 0;
    }

    // Without a limit, a headless run stops after a minute of clock time.
    const float dt = static_cast<float>(1.0 / o.fps);
    long frameLimit = o.frames;
    if (o.seconds > 0) frameLimit = std::max(1L, static_cast<long>(o.seconds * o.fps + 0.5));
    if (frameLimit <= 0) frameLimit = static_cast<long>((driver ? 100000.0 : 60.0) * o.fps);
    for (long f = 0; f < frameLimit && !engine.quitRequested(); ++f) engine.step(dt);
    engine.trace("end", "frames " + std::to_string(engine.time().frameCount));
    return 0;
}

// The autoplay: every chosen level with every chosen vehicle in turn. From
// the first screen through the front end (one run, as a player goes from
// level to level), or each level started as --level N --vehicle V starts it,
// in the same data directory. Prints one line per level and, for a level not
// won, where it got stuck.
// A free patrol shift with each chosen vehicle in turn (--autoplay-levels
// patrol), each started as --patrol --vehicle V starts it. Prints one line
// per shift: how it ended, the offences seen and caught, the score.
int runPatrolAutoplay(const Options& o, const std::vector<int>& vehicles)
{
    bool allEnded = true;
    std::string stuck;
    for (int vehicle : vehicles) {
        Options one = o;
        one.patrol = true;
        one.vehicle = vehicle;
        autoplay::DriverSettings settings;
        settings.plan = {{-1, vehicle}};
        settings.patrol = true;
        settings.seed = o.autoplaySeed;
        // The longest shift is 20 minutes of the clock.
        settings.limitSeconds = std::max(o.autoplayLimit, 1500.0);
        settings.shotEvery = o.autoplayShots;
        autoplay::Driver driver(settings);
        if (int status = run(one, &driver); status != 0) return status;
        for (const auto& r : driver.results()) {
            const bool ended = r.outcome == autoplay::Outcome::Won;
            std::printf("autoplay result patrol vehicle %d %s seen %d caught %d score %d errors %d missing %d\n",
                r.vehicle, ended ? "ended" : autoplay::outcomeName(r.outcome), r.seen, r.caught, r.score, r.errors,
                r.missing);
            if (!ended) allEnded = false;
            stuck += r.report;
        }
        if (driver.results().empty()) allEnded = false;
    }
    if (!stuck.empty()) std::printf("%s", stuck.c_str());
    std::fflush(stdout);
    return allEnded ? 0 : 1;
}

int runAutoplay(const Options& o)
{
    std::vector<int> levels, vehicles;
    if (o.autoplayLevels == "patrol") {
        if (auto err = autoplay::parseVehicles(o.autoplayVehicle, vehicles); !err.empty()) {
            std::fprintf(stderr, "kelbrook: --autoplay-vehicle: %s\n", err.c_str());
            return 2;
        }
        return runPatrolAutoplay(o, vehicles);
    }
    if (auto err = autoplay::parseLevels(o.autoplayLevels, levels); !err.empty()) {
        std::fprintf(stderr, "kelbrook: --autoplay-levels: %s\n", err.c_str());
        return 2;
    }
    if (auto err = autoplay::parseVehicles(o.autoplayVehicle, vehicles); !err.empty()) {
        std::fprintf(stderr, "kelbrook: --autoplay-vehicle: %s\n", err.c_str());
        return 2;
    }
    if (o.autoplayStart != "front" && o.autoplayStart != "level") {
        std::fprintf(stderr, "kelbrook: --autoplay-start: '%s' is neither front nor level\n", o.autoplayStart.c_str());
        return 2;
    }
    std::vector<autoplay::DriverSettings::Step> plan;
    for (int vehicle : vehicles)
        for (int level : levels) plan.push_back({level, vehicle});
    auto settingsFor = [&](std::vector<autoplay::DriverSettings::Step> steps) {
        autoplay::DriverSettings settings;
        settings.plan = std::move(steps);
        settings.frontEnd = o.autoplayStart == "front";
        settings.seed = o.autoplaySeed;
        settings.limitSeconds = o.autoplayLimit;
        settings.shotEvery = o.autoplayShots;
        return settings;
    };

    std::vector<autoplay::LevelResult> results;
    if (o.autoplayStart == "front") {
        autoplay::Driver driver(settingsFor(plan));
        if (int status = run(o, &driver); status != 0) return status;
        results = driver.results();
    } else {
        for (const auto& step : plan) {
            Options one = o;
            one.level = step.level;
            one.vehicle = step.vehicle;
            autoplay::Driver driver(settingsFor({step}));
            if (int status = run(one, &driver); status != 0) return status;
            results.insert(results.end(), driver.results().begin(), driver.results().end());
        }
    }

    bool allWon = results.size() == plan.size();
    std::string stuck;
    for (const auto& r : results) {
        const bool won = r.outcome == autoplay::Outcome::Won;
        std::printf("autoplay result level %d vehicle %d %s play %.1f s countdown %s of %d s errors %d missing %d\n",
            r.level, r.vehicle, autoplay::outcomeName(r.outcome), r.playSeconds, won ? r.countdownLeft.c_str() : "-",
            r.countdownStart, r.errors, r.missing);
        if (!won) allWon = false;
        stuck += r.report;
    }
    for (std::size_t i = results.size(); i < plan.size(); ++i)
        std::printf("autoplay result level %d vehicle %d not-played\n", plan[i].level, plan[i].vehicle);
    if (!stuck.empty()) std::printf("%s", stuck.c_str());
    std::fflush(stdout);
    return allWon ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    CLI::App app{"Kelbrook: a city traffic inspector's twelve missions"};
    auto* headless = app.add_flag("--headless", o.headless, "Run the frame loop without a window, on a fixed clock");
    addWhole(app, "--width", o.window.width, 64, 16384, "Window width in pixels (default 1280)");
    addWhole(app, "--height", o.window.height, 64, 16384, "Window height in pixels (default 720)");
    app.add_flag("--fullscreen", o.window.fullscreen, "Play full screen");
    app.add_flag("--overlay", o.window.overlay, "Show the frame-time overlay from the start (F3 toggles it)");
    app.add_option("--frame-log", o.window.frameLog,
           "Write every frame's time in milliseconds and the 3D view's render scale to this file (tab-separated)")
        ->excludes(headless);
    addWhole(app, "--render-scale", o.window.renderScale, 0, 100,
        "The 3D view's resolution in percent of the window's, 60 to 100 (below 60 counts as 60), or 0 to choose it "
        "automatically (default: the stored setting, else automatic)");
    bool noVsync = false, shadows = false, noShadows = false;
    app.add_flag("--no-vsync", noVsync, "Draw as fast as possible instead of with the display's refresh");
    auto* shadowsOn =
        app.add_flag("--shadows", shadows, "Draw the sun's shadows (default: on, except with a software renderer)");
    app.add_flag("--no-shadows", noShadows, "Draw without shadows")->excludes(shadowsOn);
    app.add_option("--data-dir", o.dataDir,
        "Folder for the saved progress, log and analytics (default: $KELBROOK_DATA_DIR, else $XDG_DATA_HOME/kelbrook)");
    addReal(app, "--fps", o.fps, 1.0, 1000.0, "Frames per second of the fixed clock");
    auto* frames = addWhole(app, "--frames", o.frames, 1, 1000000000, "Stop after this many frames");
    addReal(app, "--seconds", o.seconds, 0.001, 10000000.0,
        "Stop after this many seconds of the clock (pauses don't stop it)")
        ->excludes(frames);
    app.add_option("--script", o.script, "Timed input file (see docs/running.md)")->check(CLI::ExistingFile);
    app.add_flag("--trace", o.trace, "Print one line per event with the game time");
    auto* scene = app.add_option("--scene", o.scene, "Start in this scene instead of the first one");
    auto* level = addWhole(
        app, "--level", o.level, 0, 11, "Start in the gameplay scene at this level (stored as the level to play)")
                      ->excludes(scene);
    auto* patrol = app.add_flag("--patrol", o.patrol,
                          "Start a free patrol shift in the gameplay scene (its length the stored setting)")
                       ->excludes(scene)
                       ->excludes(level);
    auto* vehicle = addWhole(app, "--vehicle", o.vehicle, 0, 3,
        "With --level or --patrol: the patrol vehicle (0 the bike, 1 to 3 the cars)");
    auto* autoplayFlag = app.add_flag("--autoplay", o.autoplay,
        "The game plays itself through the chosen levels with the chosen vehicles, as a player would");
    app.add_option("--autoplay-levels", o.autoplayLevels, "With --autoplay: the levels, like 0-11 or 0,3,5-7")
        ->needs(autoplayFlag);
    app.add_option("--autoplay-vehicle", o.autoplayVehicle, "With --autoplay: 0 the bike, 1 to 3 a car, or all")
        ->needs(autoplayFlag);
    addWhole(app, "--autoplay-seed", o.autoplaySeed, 0, 4294967295L,
        "With --autoplay: the seed of the player's reaction times")
        ->needs(autoplayFlag);
    addReal(app, "--autoplay-limit", o.autoplayLimit, 1.0, 100000.0,
        "With --autoplay: clock seconds a level may take before it counts as stuck (default 420)")
        ->needs(autoplayFlag);
    addReal(app, "--autoplay-shots", o.autoplayShots, 0.0, 100000.0,
        "With --autoplay: take a screenshot (F9) every this many game seconds of play (0: none)")
        ->needs(autoplayFlag);
    app.add_option("--autoplay-start", o.autoplayStart,
           "With --autoplay: front (from the first screen through the menus, default) or level (straight into each "
           "level, as --level does)")
        ->needs(autoplayFlag);
    autoplayFlag->excludes(level)->excludes(scene)->excludes(patrol);
    app.add_flag("--offline", o.offline, "The device reports no internet: no advert loads");
    app.add_option("--promo-list", o.promoList,
        "Address (http or https) of the cross-promotion list (default: $KELBROOK_PROMO_LIST, else the scene's)");
    std::string volumes;
    auto* volumeOption = app.add_option("--volume", volumes,
        "Volumes for this run only, each from 0 to 1: master=,music=,voices=,effects= (e.g. music=0.5,effects=0.8)");
    std::string adFill, adEnd, traffic, quality;
    app.add_option("--quality", quality,
        "The picture's preset for this run: low, medium or high (default: the stored setting, else medium)");
    app.add_option("--traffic", traffic,
        "The city's traffic around the player: none, light, normal (default: the stored setting, else normal) or "
        "heavy");
    app.add_option("--ad-fill", adFill,
        "Which ad requests fill: all (default), none, or a delay in seconds; per network as "
        "banner=,interstitial=,second=,video= (e.g. none,video=2)");
    app.add_option("--ad-end", adEnd,
        "How a full-screen advert ends on its own: finish[:seconds] (default finish:5), skip[:seconds], fail (videos "
        "fail to show) or wait (until closed in the window)");
    try {
        app.parse(argc, argv);
        if (vehicle->count() > 0 && level->count() == 0 && patrol->count() == 0)
            throw CLI::RequiresError("--vehicle", "--level or --patrol");
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help
    } catch (const CLI::ParseError& e) {
        // One line, always exit code 2, whatever the option library would say.
        std::string line = e.what();
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "kelbrook: %s\n", line.c_str());
        return 2;
    }
    if (!o.promoList.empty() && !kb::isWebAddress(o.promoList)) {
        std::fprintf(stderr, "kelbrook: --promo-list: '%s' is not an http or https address\n",
            kb::escapeControls(o.promoList.substr(0, 80)).c_str());
        return 2;
    }
    if (volumeOption->count() > 0)
        if (auto err = kb::AudioSettings::parseLevels(volumes, o.volumes); !err.empty()) {
            std::fprintf(stderr, "kelbrook: --volume: %s\n", err.c_str());
            return 2;
        }
    if (!adFill.empty())
        if (auto err = kb::parseAdFill(adFill, o.ads); !err.empty()) {
            std::fprintf(stderr, "kelbrook: --ad-fill: %s\n", err.c_str());
            return 2;
        }
    if (!adEnd.empty())
        if (auto err = kb::parseAdEnding(adEnd, o.ads); !err.empty()) {
            std::fprintf(stderr, "kelbrook: --ad-end: %s\n", err.c_str());
            return 2;
        }

    if (!quality.empty()) {
        const char* names[] = {"low", "medium", "high"};
        for (int i = 0; i < 3; ++i)
            if (quality == names[i]) o.quality = i;
        if (o.quality < 0) {
            std::fprintf(
                stderr, "kelbrook: --quality: %s is not low, medium or high\n", kb::quotedExcerpt(quality).c_str());
            return 2;
        }
    }
    if (!traffic.empty()) {
        const char* names[] = {"none", "light", "normal", "heavy"};
        for (int i = 0; i < 4; ++i)
            if (traffic == names[i]) o.traffic = i;
        if (o.traffic < 0) {
            std::fprintf(stderr, "kelbrook: --traffic: %s is not none, light, normal or heavy\n",
                kb::quotedExcerpt(traffic).c_str());
            return 2;
        }
    }

    // One game a data folder: a second one on the same folder would write
    // over the first one's progress.
    const kb::DataDirLock lock(kb::resolveDataDir(o.dataDir));
    if (lock.state() == kb::DataDirLock::State::InUse) {
        std::fprintf(stderr, "kelbrook: %s\n", kb::escapeControls(lock.message()).c_str());
        return kb::DataDirLock::kInUseExitCode;
    }

    o.window.vsync = !noVsync;
    o.widthGiven = app.count("--width") > 0;
    o.heightGiven = app.count("--height") > 0;
    o.fullscreenGiven = o.window.fullscreen;
    o.vsyncGiven = noVsync;
    o.shadowsGiven = shadows || noShadows;
    using Shadows = kb::window::WindowOptions::Shadows;
    o.window.shadows = shadows ? Shadows::On : noShadows ? Shadows::Off : Shadows::Auto;
    if (o.autoplay) {
        if (!o.script.empty()) {
            std::fprintf(stderr, "kelbrook: --autoplay plays by itself; it takes no --script\n");
            return 2;
        }
        return runAutoplay(o);
    }
    return run(o);
}
