// The player's sound settings: what is stored where, what a fresh install
// plays at, what the command line may set for one run, and what it refuses.

#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Engine.hpp"
#include "run_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// A directory of the test's own, emptied at the start and removed at the end. The process id in
// its name keeps test processes running side by side apart, and `what` does the same for the tests
// within one process. Declare it before the engine that stores in it: locals are destroyed in
// reverse order, so the directory then goes after the engine.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& what)
        : path(fs::temp_directory_path() / ("kb-" + what + "-" + std::to_string(::getpid())))
    {
        // An earlier process with the same id may have left files here, and a stored setting among
        // them would spoil the checks for absent keys.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

EngineConfig quietIn(const fs::path& dir) { return EngineConfig{.dataDir = dir.string(), .logToStderr = false}; }

TEST(AudioSettings, AFreshInstallPlaysAtFullVolumeWithoutHrtfAndWritesNothing)
{
    TempDir dir("audio-fresh");
    Engine engine{quietIn(dir.path)};
    auto& s = AudioSettings::of(engine);
    for (AudioBus bus : {AudioBus::Master, AudioBus::Music, AudioBus::Voices, AudioBus::Effects}) {
        EXPECT_EQ(s.volume(bus), 100) << AudioSettings::busName(bus);
        EXPECT_FLOAT_EQ(s.gain(bus), 1.0f);
    }
    EXPECT_FALSE(s.hrtf());
    // Checked after the reads above, so this also shows that reading a default does not store it.
    for (const char* key : AudioSettings::kVolumeKeys) EXPECT_FALSE(engine.prefs().hasKey(key)) << key;
    EXPECT_FALSE(engine.prefs().hasKey("Settings.Hrtf"));
}

// Uses two engines on one directory. The first lives in an inner scope, so it is gone before the
// second opens the store, and what the second reads has to come from there.
TEST(AudioSettings, ChoicesAreStoredUnderTheirOwnKeysAndReadAtTheNextStart)
{
    TempDir dir("audio-stored");
    {
        Engine engine{quietIn(dir.path)};
        auto& s = AudioSettings::of(engine);
        const auto before = s.revision();
        s.setVolume(AudioBus::Master, 80);
        s.setVolume(AudioBus::Music, 0);
        s.setVolume(AudioBus::Voices, 250); // clamped
        s.setVolume(AudioBus::Effects, -3); // clamped
        s.setHrtf(true);
        // Only asks that the revision grew, not by how much, so the number of steps per change
        // stays free.
        EXPECT_GT(s.revision(), before);
        EXPECT_EQ(engine.prefs().getInt("Settings.VolumeMaster"), 80);
        EXPECT_EQ(engine.prefs().getInt("Settings.VolumeMusic"), 0);
        EXPECT_TRUE(engine.prefs().hasKey("Settings.VolumeMusic")) << "0 is a choice, not an absent key";
        EXPECT_EQ(engine.prefs().getInt("Settings.VolumeVoices"), 100);
        EXPECT_EQ(engine.prefs().getInt("Settings.VolumeEffects"), 0);
        EXPECT_EQ(engine.prefs().getInt("Settings.Hrtf"), 1);
        // The game's own keys are not touched.
        EXPECT_FALSE(engine.prefs().hasKey("TotalScore"));
        EXPECT_FALSE(engine.prefs().hasKey("Quest"));
    }
    Engine again{quietIn(dir.path)};
    auto& s = AudioSettings::of(again);
    EXPECT_EQ(s.volume(AudioBus::Master), 80);
    EXPECT_EQ(s.volume(AudioBus::Music), 0);
    EXPECT_EQ(s.volume(AudioBus::Voices), 100);
    EXPECT_EQ(s.volume(AudioBus::Effects), 0);
    EXPECT_TRUE(s.hrtf());
    // 80 of 100 for the master times 100 of 100 for the voices gives 0.8. The master's own gain is
    // 0.8 too, not 0.8 * 0.8 = 0.64, so it is not applied to itself.
    EXPECT_FLOAT_EQ(s.gain(AudioBus::Voices), 0.8f) << "master times the bus";
    EXPECT_FLOAT_EQ(s.gain(AudioBus::Master), 0.8f);
    EXPECT_FLOAT_EQ(s.gain(AudioBus::Music), 0.0f);
}

TEST(AudioSettings, AStoredValueOutOfRangeReadsAsTheDefaultWithOneLine)
{
    TempDir dir("audio-odd");
    {
        Engine engine{quietIn(dir.path)};
        // Written straight to the store, because setVolume() would clamp these values and the odd
        // ones would never get there.
        engine.prefs().setInt("Settings.VolumeMusic", 5000);
        engine.prefs().setInt("Settings.VolumeVoices", -7);
        engine.prefs().setInt("Settings.VolumeEffects", 40);
        engine.prefs().setInt("Settings.Hrtf", 9);
    }
    Engine engine{quietIn(dir.path)};
    auto& s = AudioSettings::of(engine);
    // Neither end: -7 clamped would mute the voices of a player who never chose it.
    EXPECT_EQ(s.volume(AudioBus::Music), 100);
    EXPECT_EQ(s.volume(AudioBus::Voices), 100);
    EXPECT_EQ(s.volume(AudioBus::Effects), 40);
    // The stored 9 still reads as on, whereas a volume out of range falls back to its default.
    EXPECT_TRUE(s.hrtf());
    int music = 0, voices = 0, effects = 0;
    for (const auto& line : engine.log().recent()) {
        // Each find adds 0 or 1, so the sums count log lines. The first two look for the key with
        // its bad value; the third looks for the key alone, so that a line of any wording about
        // the valid 40 would be noticed.
        music += line.find("Settings.VolumeMusic (5000)") != std::string::npos;
        voices += line.find("Settings.VolumeVoices (-7)") != std::string::npos;
        effects += line.find("Settings.VolumeEffects") != std::string::npos;
    }
    EXPECT_EQ(music, 1);
    EXPECT_EQ(voices, 1);
    EXPECT_EQ(effects, 0);
}

// Follows one bus through stored 70, override 50 and new choice 30, while the effects bus has an
// override and nothing stored. The next engine on the same directory then shows which of these
// lasted.
TEST(AudioSettings, ARunsOverrideWinsWithoutBeingStoredUntilThePlayerChoosesAgain)
{
    TempDir dir("audio-override");
    {
        Engine engine{quietIn(dir.path)};
        auto& s = AudioSettings::of(engine);
        s.setVolume(AudioBus::Music, 70);
        s.overrideForRun(AudioBus::Music, 50);
        s.overrideForRun(AudioBus::Effects, 20);
        EXPECT_EQ(s.volume(AudioBus::Music), 50);
        EXPECT_EQ(s.storedVolume(AudioBus::Music), 70);
        EXPECT_TRUE(s.overridden(AudioBus::Music));
        EXPECT_EQ(engine.prefs().getInt("Settings.VolumeMusic"), 70);
        EXPECT_FALSE(engine.prefs().hasKey("Settings.VolumeEffects"));
        // Reading the store again keeps this run's override.
        s.reload();
        EXPECT_EQ(s.volume(AudioBus::Music), 50);
        // The player moves the music slider during the run: that is stored and wins.
        s.setVolume(AudioBus::Music, 30);
        EXPECT_FALSE(s.overridden(AudioBus::Music));
        EXPECT_EQ(s.volume(AudioBus::Music), 30);
        // Choosing a music volume ends the music override only; the one for effects stays.
        EXPECT_EQ(s.volume(AudioBus::Effects), 20);
    }
    Engine next{quietIn(dir.path)};
    EXPECT_EQ(AudioSettings::of(next).volume(AudioBus::Music), 30);
    EXPECT_EQ(AudioSettings::of(next).volume(AudioBus::Effects), 100) << "the override lasted one run";
}

// An empty result means the text was accepted; otherwise the result is the reason for refusing it.
// Levels come back as whole percentages in the order master, music, voices, effects, with -1 for a
// bus the text does not name.
TEST(AudioSettings, TheCommandLinesLevelsAreReadOrRefusedWithAReason)
{
    std::array<int, kAudioBusCount> levels{};
    EXPECT_EQ(AudioSettings::parseLevels("music=0.5,effects=0.8", levels), "");
    EXPECT_EQ(levels, (std::array<int, kAudioBusCount>{-1, 50, -1, 80}));
    EXPECT_EQ(AudioSettings::parseLevels("master=0,voices=1,music=.25,effects=1.0", levels), "");
    // The text names voices before music, yet music's 25 stands second: the place follows the bus,
    // not the order of writing.
    EXPECT_EQ(levels, (std::array<int, kAudioBusCount>{0, 25, 100, 100}));

    struct Case {
        const char* text;
        // A part of the reason that has to appear in it, not the whole message.
        const char* says;
    };
    // The number format is narrower than a general number parser's: 1e-1 and 0x1 are refused
    // although their values lie between 0 and 1. In the last case the missing comma makes
    // everything after the first equals sign one level, which is then refused.
    const Case refused[] = {
        {"", "no volume given"},
        {"music", "'music' is not name=level"},
        {"music=", "'' is not a level from 0 to 1 for music"},
        {"music=1.5", "'1.5' is not a level from 0 to 1 for music"},
        {"music=-0.1", "'-0.1' is not a level"},
        {"music=nan", "'nan' is not a level"},
        {"music=inf", "'inf' is not a level"},
        {"music=1e-1", "'1e-1' is not a level"},
        {"music=0x1", "'0x1' is not a level"},
        {"music=0.5.", "'0.5.' is not a level"},
        {"music=.", "'.' is not a level"},
        {"Music=0.5", "'Music' is not a volume"},
        {"bass=0.5", "'bass' is not a volume"},
        {"=0.5", "'' is not a volume"},
        {"music=0.5,", "'' is not name=level"},
        {"music=0.5,,effects=1", "'' is not name=level"},
        {"music=0.5,music=0.6", "music is given twice"},
        {"music=0.5 effects=0.8", "is not a level"},
    };
    for (const auto& c : refused) {
        // No text here could give a 7, so any write shows. It matters most where a valid entry
        // comes before the bad one: for "music=0.5,music=0.6" a parser that wrote as it read would
        // leave 50 behind.
        levels = {7, 7, 7, 7};
        const std::string why = AudioSettings::parseLevels(c.text, levels);
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
        EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 0) << c.text;
        EXPECT_EQ(levels, (std::array<int, kAudioBusCount>{7, 7, 7, 7})) << c.text << ": untouched when refused";
    }
}

TEST(AudioSettings, TheGameRefusesABadVolumeWithOneLineAndKeepsTheStoreAsItWas)
{
    // Needs the built game, whose path comes from the environment; without it the test is skipped
    // rather than failed.
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("audio-cli");
    const std::string data = " --data-dir " + (dir.path / "d").string();
    for (const char* bad : {"--volume music=2", "--volume ''", "--volume loud=1", "--volume"}) {
        // The bad option goes last, so that the bare "--volume" has no word after it that could be
        // taken for its value.
        const auto r = kbtest::runGameBinary("--headless --frames 1" + data + " " + bad, kbtest::Printed::Err);
        EXPECT_EQ(r.exitCode(), 2) << bad << ": " << r.text;
        EXPECT_NE(r.text.find("--volume"), std::string::npos) << bad << ": " << r.text;
        // One newline in the captured error output means the refusal is a single line with nothing
        // else printed around it.
        EXPECT_EQ(std::count(r.text.begin(), r.text.end(), '\n'), 1) << bad << ": " << r.text;
    }
    const auto r = kbtest::runGameBinary("--headless --frames 2 --volume music=0.5,effects=0" + data);
    EXPECT_EQ(r.exitCode(), 0) << r.text;
    // Opens the directory that all the runs above were given, so the absent keys speak for the
    // refused runs as well as the accepted one.
    Engine after{quietIn(dir.path / "d")};
    EXPECT_FALSE(after.prefs().hasKey("Settings.VolumeMusic")) << "a run's volume is not stored";
    EXPECT_FALSE(after.prefs().hasKey("Settings.VolumeEffects"));
}

} // namespace
