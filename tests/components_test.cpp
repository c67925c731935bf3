// The component models the scripts drive: audio bookkeeping, the joystick's
// events, the path mover, the navigation agent's straight-line fallback, UI
// state and layout, the active camera, physics contacts and queries, the
// animator, the vehicles' inputs and the minimap markers.

#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/Models.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/SpriteFolders.hpp"
#include "platform/ui/Ui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace kb;
namespace fs = std::filesystem;

namespace {

constexpr float kDt = 0.02f; // one physics step per frame

struct World : ::testing::Test {
    // GoogleTest builds a fresh fixture for each test, so the clips, warnings and systems of one
    // test don't reach the next. The cases looped over inside one test do share this engine, which
    // is why they clean up after themselves.
    Engine engine{EngineConfig{.logToStderr = false}};
    Scene* scene = nullptr;

    World()
    {
        installComponentModels(engine);
        engine.registerScene("Test", [](Scene&) {});
        engine.bootScene("Test");
        scene = engine.activeScene();
    }
    GameObject& make(const std::string& name, GameObject* parent = nullptr) { return scene->create(name, parent); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine.step(kDt);
    }
    // Rounds to the nearest step: 1.1 s is 55 frames, while a wait of 0.005 s would run none. The
    // frames are fed to the engine directly, so nothing here depends on the real clock.
    void seconds(double s) { frames(static_cast<int>(std::lround(s / kDt))); }
    // Counts lines that contain the fragment anywhere, not its occurrences within a line, so a
    // shorter fragment counts more kinds of warning. The const_cast is there because the method is
    // const while log() is reached through a non-const engine; the lines are just read.
    int warnings(const std::string& fragment) const
    {
        int n = 0;
        for (auto& l : const_cast<Engine&>(engine).log().recent())
            if (l.find(fragment) != std::string::npos) ++n;
        return n;
    }
};

::testing::AssertionResult near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f)
{
    // The tolerance is a radius around the expected point, not a limit per axis. A NaN coordinate
    // makes the comparison false and so fails the check instead of slipping through.
    if (glm::length(a - b) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// ================================================================ audio

struct AudioSources : World {
    AudioSource* src = nullptr;
    Clip voice, click, siren, unknown;
    AudioSources()
    {
        // The lengths are chosen against the waits in the tests: voice lasts 1 s, click a tenth of
        // one, and siren 2 s. Length 0 stands for a clip whose length is not known.
        auto& clips = AudioClips::of(engine);
        voice = clips.make("voice", 1.0f);
        click = clips.make("click", 0.1f);
        siren = clips.make("siren", 2.0f);
        unknown = clips.make("unknown", 0.0f);
        // The object's name is part of the warning text that the refused-play test searches for,
        // so renaming it means changing that test too.
        src = &make("Speaker").addComponent<AudioSource>();
    }
};

// One step of an audio script: an operation, then a wait.
struct AudioOp {
    // Which fields count depends on the kind: clip for OneShot and SetClip, volume for OneShot,
    // wait for Wait. The cases fill them by position, so a Wait passes nullptr and 1 merely to
    // reach its last field.
    enum Kind { Play, OneShot, Stop, Mute, Unmute, Loop, SetClip, Disable, Enable, Wait } kind;
    const char* clip = nullptr;
    float volume = 1.0f;
    double wait = 0.0;
};
struct AudioCase {
    const char* what;
    std::vector<AudioOp> ops;
    // Asked after the last operation, with no extra frame in between; a case that wants time to
    // pass must end with a Wait.
    bool playingAtEnd;
    std::vector<std::string> played; // "name volume [once] [muted]"
};

TEST_F(AudioSources, PlayOneShotStopAndMuteBookkeeping)
{
    using O = AudioOp;
    // The waits sit on either side of a clip's end: with voice at 1 s, a wait of 0.5 s finds it
    // still playing and one of 1.1 s finds it over. Cases without a wait look at the source in the
    // same frame as the last operation, which is why even the 0.1 s click counts as playing there.
    const std::vector<AudioCase> cases = {
        {"a clip plays for its length", {{O::SetClip, "voice"}, {O::Play}, {O::Wait, nullptr, 1, 0.5}}, true,
            {"voice 1.00"}},
        {"and is over after it", {{O::SetClip, "voice"}, {O::Play}, {O::Wait, nullptr, 1, 1.1}}, false, {"voice 1.00"}},
        {"a looping clip plays until stopped",
            {{O::SetClip, "voice"}, {O::Loop}, {O::Play}, {O::Wait, nullptr, 1, 5.0}}, true, {"voice 1.00"}},
        {"stop ends a loop", {{O::SetClip, "voice"}, {O::Loop}, {O::Play}, {O::Wait, nullptr, 1, 0.2}, {O::Stop}},
            false, {"voice 1.00"}},
        {"a one-shot keeps the source playing for its length",
            {{O::OneShot, "voice", 0.8f}, {O::Wait, nullptr, 1, 0.5}}, true, {"voice 0.80 once"}},
        {"stop also cuts a one-shot (the next line cuts the voice)",
            {{O::OneShot, "voice", 0.8f}, {O::Wait, nullptr, 1, 0.2}, {O::Stop}}, false, {"voice 0.80 once"}},
        {"one-shots overlap and are all recorded",
            {{O::OneShot, "click", 0.7f}, {O::OneShot, "click", 0.7f}, {O::OneShot, "voice", 0.8f}}, true,
            {"click 0.70 once", "click 0.70 once", "voice 0.80 once"}},
        {"a muted source still plays, silently",
            {{O::Mute}, {O::SetClip, "siren"}, {O::Play}, {O::Wait, nullptr, 1, 1.0}}, true, {"siren 1.00 muted"}},
        {"a clip of unknown length is over at once", {{O::SetClip, "unknown"}, {O::Play}}, false, {"unknown 1.00"}},
        {"a new clip stops the old one", {{O::SetClip, "voice"}, {O::Loop}, {O::Play}, {O::SetClip, "siren"}}, false,
            {"voice 1.00"}},
        {"disabling stops the source", {{O::SetClip, "voice"}, {O::Loop}, {O::Play}, {O::Disable}}, false,
            {"voice 1.00"}},
        {"a disabled source refuses to play",
            {{O::Disable}, {O::SetClip, "voice"}, {O::Play}, {O::OneShot, "click", 0.7f}}, false, {}},
        {"enabled again it plays its clip on awake",
            {{O::SetClip, "siren"}, {O::Loop}, {O::Disable}, {O::Enable}, {O::Wait, nullptr, 1, 3.0}}, true,
            {"siren 1.00"}},
        {"volume out of range is clamped", {{O::OneShot, "click", 3.0f}, {O::OneShot, "click", -1.0f}}, true,
            {"click 1.00 once", "click 0.00 once"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own object and source, destroyed at the end of the loop, so a loop
        // still running or a mute left on can't colour the next case's result.
        auto& go = make(c.what);
        auto& s = go.addComponent<AudioSource>();
        auto clip = [&](const char* n) { return AudioClips::of(engine).load(n); };
        for (auto& op : c.ops) switch (op.kind) {
            case O::Play: s.play(); break;
            case O::OneShot: s.playOneShot(clip(op.clip), op.volume); break;
            case O::Stop: s.stop(); break;
            case O::Mute: s.mute = true; break;
            case O::Unmute: s.mute = false; break;
            case O::Loop: s.loop = true; break;
            case O::SetClip: s.setClip(clip(op.clip)); break;
            case O::Disable: s.setEnabled(false); break;
            case O::Enable: s.setEnabled(true); break;
            case O::Wait: seconds(op.wait); break;
            }
        EXPECT_EQ(s.isPlaying(), c.playingAtEnd);
        std::vector<std::string> got;
        for (auto& p : s.played()) {
            char v[16];
            // Two decimals hide float noise, so 0.8f compares as 0.80. The 16 characters are
            // enough as long as volumes stay clamped to 0..1, which the last case checks; snprintf
            // would cut a longer text, not overrun.
            std::snprintf(v, sizeof v, " %.2f", p.volume);
            got.push_back(p.name() + v + (p.oneShot ? " once" : "") + (p.muted ? " muted" : ""));
        }
        EXPECT_EQ(got, c.played);
        engine.destroy(&go);
    }
}

TEST_F(AudioSources, ARefusedPlayIsLoggedOnceUntilTheSourceIsEnabledAgain)
{
    src->setClip(siren);
    src->setEnabled(false);
    for (int i = 0; i < 10; ++i) src->play(); // a siren keep-alive retrying every frame
    // Ten refused calls, one line: the source has to remember that it has complained, or a script
    // retrying at frame rate would flood the log.
    EXPECT_EQ(warnings("Can not play a disabled audio source (Speaker)"), 1);
    // Going through enabled clears that memory, so the next refusal is news again and brings the
    // count to two.
    src->setEnabled(true);
    src->setEnabled(false);
    src->play();
    EXPECT_EQ(warnings("Can not play a disabled audio source (Speaker)"), 2);
    auto& empty = make("Empty").addComponent<AudioSource>();
    // Twenty calls by two routes, play without a clip and a one-shot of null, share a single
    // warning. None of them may count as a play, as the zero playCount below confirms.
    for (int i = 0; i < 10; ++i) empty.play(), empty.playOneShot(nullptr);
    EXPECT_EQ(warnings("AudioSource on Empty has no clip to play"), 1);
    EXPECT_EQ(empty.playCount(), 0u);
}

TEST_F(AudioSources, PlaysRecordGameTimeAndLastInUnscaledTime)
{
    // Lets the clock move off zero first, so that a record which failed to store the time would
    // not pass by accident.
    seconds(1.0);
    src->playOneShot(voice, 0.8f);
    ASSERT_NE(src->lastPlayed(), nullptr);
    EXPECT_NEAR(src->lastPlayed()->gameTime, 1.0, 1e-4);
    // A pause (time scale 0) stops game time, not the sound.
    engine.time().timeScale = 0.0f;
    // The two waits straddle the voice's 1 s length: after 0.5 s it still sounds, after 1.1 s it
    // is over, though game time has stood still throughout.
    seconds(0.5);
    EXPECT_TRUE(src->isPlaying());
    seconds(0.6);
    EXPECT_FALSE(src->isPlaying());
    src->playOneShot(click, 0.7f);
    // The click is played 1.1 s later by the engine's unscaled time but carries the same game time
    // as the voice, because the pause froze that clock at 1.0.
    EXPECT_NEAR(src->lastPlayed()->gameTime, 1.0, 1e-4);
}

TEST_F(AudioSources, TheRecordKeepsTheLatestPlaysWithoutGrowing)
{
    // Three times the capacity plus five: the record has to drop old entries several times over
    // and doesn't end on a multiple of its size, where a wrong starting index could go unnoticed.
    const int n = static_cast<int>(AudioSource::kKept) * 3 + 5;
    for (int i = 0; i < n; ++i) src->playOneShot(i % 2 ? click : voice, 0.01f * static_cast<float>(i % 100));
    EXPECT_EQ(src->playCount(), static_cast<std::uint64_t>(n));
    auto kept = src->played();
    ASSERT_EQ(kept.size(), AudioSource::kKept);
    // Oldest first, ending with the very last play.
    int first = n - static_cast<int>(AudioSource::kKept);
    // Entry k must be play number first + k. With K kept out of 3K + 5 plays, first is 2K + 5, so
    // entry 0 is play 2K + 5 and the last entry is play 3K + 4. Clip and volume both derive from
    // that number, so a shifted or reversed record shows.
    for (std::size_t k = 0; k < kept.size(); ++k) {
        int i = first + static_cast<int>(k);
        EXPECT_EQ(kept[k].name(), i % 2 ? "click" : "voice");
        EXPECT_FLOAT_EQ(kept[k].volume, 0.01f * static_cast<float>(i % 100));
    }
    EXPECT_EQ(src->lastPlayed()->volume, kept.back().volume);
}

TEST_F(AudioSources, AMissingClipIsASilentClipAndAWarning)
{
    // The process id in the folder's name keeps test runs going on at the same time from writing
    // to, or removing, each other's files.
    fs::path dir = fs::temp_directory_path() / ("kb_audio_" + std::to_string(::getpid()));
    fs::create_directories(dir / "voices");
    {
        // Half a second of 16-bit mono at 8000 Hz.
        std::ofstream f(dir / "voices" / "line1.wav", std::ios::binary);
        // The helpers write numbers in the machine's own byte order. WAV fields are little-endian,
        // so the header comes out right on a little-endian machine.
        auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        // The RIFF size counts what follows it: 4 bytes for the WAVE tag, 24 for the format chunk
        // and 8 for the data chunk's header make 36, and then come the 8000 bytes of samples.
        f.write("RIFF", 4), u32(36 + 8000), f.write("WAVE", 4);
        // The byte rate must agree with the other fields: 8000 samples a second of 2 bytes on one
        // channel are 16000 bytes a second. The 8000 data bytes at that rate give the 0.5 s
        // expected below.
        f.write("fmt ", 4), u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
        f.write("data", 4), u32(8000);
        std::vector<char> silence(8000, 0);
        // The stream is closed at the end of this block, which puts the whole file on disk before
        // the clips are loaded from the folder.
        f.write(silence.data(), 8000);
        std::ofstream(dir / "beep.ogg") << "not really ogg";
    }
    auto& clips = AudioClips::install(engine, dir.string());

    struct Case {
        std::string name;
        bool found;
        float length;
    };
    const std::vector<Case> cases = {
        {"voices/line1", true, 0.5f},
        {"beep", true, 0.0f},       // found; its length is for the backend to tell
        {"asma_cut", false, 0.0f},  // not there
        {"../secret", false, 0.0f}, // out of the folder
        {"/etc/passwd", false, 0.0f},
        {"voices//line1", false, 0.0f},
        {"", false, 0.0f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clips.load(c.name);
        // A name that can't be loaded must still give a clip, not null, so scripts can play it
        // without checking. What tells it from a found one is its empty path, tested two lines
        // down.
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, c.name);
        EXPECT_EQ(!clip->path.empty(), c.found);
        EXPECT_NEAR(clip->length, c.length, 1e-4);
        // Playing a silent clip is harmless.
        src->playOneShot(clip, 1.0f);
    }
    EXPECT_EQ(clips.load("voices/line1"), clips.load("voices/line1")); // loaded once
    EXPECT_EQ(warnings("missing clip 'asma_cut' (not found"), 1);
    EXPECT_EQ(warnings("'../secret' is not a clip name"), 1);
    fs::remove_all(dir);
}

// Every sprite an image names is looked for once a scene is up, set by its
// script's start or by the scene: one warning per name without a picture,
// inactive images included, none for plain rectangles.
TEST_F(World, ASpriteWithoutAPictureIsWarnedOfOnce)
{
    fs::path dir = fs::temp_directory_path() / ("kb_sprites_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The file holds plain text, not a picture, and still must cause no warning: what is looked
    // for at this point is a file of that name, not one that decodes.
    std::ofstream(dir / "level_0.png") << "a picture";
    // The first folder is not created, so level_0 is found only if the search goes on to the
    // second one after the first fails.
    SpriteFolders::install(engine, {(dir / "absent").string(), dir.string()});
    make("Shown").addComponent<Image>().sprite = "level_0";
    make("Plain").addComponent<Image>();
    make("Missing").addComponent<Image>().sprite = "level_locked";
    // A second image with the same missing name, to show that the warning goes by name and not by
    // image.
    make("MissingToo").addComponent<Image>().sprite = "level_locked";
    auto& hidden = make("Hidden");
    hidden.addComponent<Image>().sprite = "lock_badge";
    hidden.setActive(false);
    frames(3);
    EXPECT_EQ(warnings("missing sprite 'level_locked'"), 1);
    EXPECT_EQ(warnings("missing sprite 'lock_badge'"), 1);
    // The total closes the gap left by the two counts above: neither the found sprite nor the
    // image without a name may have added a line.
    EXPECT_EQ(warnings("missing sprite"), 2);
    fs::remove_all(dir);
}

// A backend that keeps a tally, so the sources' calls are seen.
struct FakeAudio : AudioBackend {
    std::vector<std::string> calls;
    // One flag for the whole backend, cleared by stop() and not by time. A sound here goes on
    // until it is stopped, which lets the test tell the backend's answer from the source's own
    // reckoning by clip length.
    bool sounding = false;
    void play(AudioSource& s) override { calls.push_back("play " + s.clip()->name), sounding = true; }
    void playOneShot(AudioSource&, const AudioClip& c, float v) override
    {
        // The volume is logged in whole hundredths, so 0.7 reads as 70 and the list can be
        // compared as plain text.
        calls.push_back("once " + c.name + " " + std::to_string(static_cast<int>(v * 100)));
        sounding = true;
    }
    void stop(AudioSource&) override { calls.push_back("stop"), sounding = false; }
    bool isPlaying(const AudioSource&) const override { return sounding; }
    void release(AudioSource&) override { calls.push_back("release"); }
};

TEST_F(AudioSources, ABackendHearsEveryChangeAndAnswersIsPlaying)
{
    auto owned = std::make_unique<FakeAudio>();
    // Ownership passes to the engine on the next line; this reference stays usable because the
    // engine keeps the system for the rest of the test.
    FakeAudio& fake = *owned;
    engine.addSystem(std::move(owned));
    src->setClip(voice);
    src->play();
    src->playOneShot(click, 0.7f);
    // Voice lasts 1 s, so by its length alone the source would have fallen silent after half of
    // this wait.
    seconds(2.0); // longer than the clip: the backend decides
    EXPECT_TRUE(src->isPlaying());
    src->stop();
    EXPECT_FALSE(src->isPlaying());
    src->stop(); // nothing playing: the backend is not bothered
    // A one-shot of unknown length sounds as long as the backend says.
    src->playOneShot(unknown, 1.0f);
    seconds(1.0);
    EXPECT_TRUE(src->isPlaying());
    engine.destroy(&src->gameObject()); // stops it, then lets go
    frames(1);
    // The order matters as much as the calls: the destroyed source stops its sound before it is
    // released. There is one stop from the script and one from the destruction, and the repeated
    // stop on a silent source leaves no trace.
    EXPECT_EQ(fake.calls,
        (std::vector<std::string>{"play voice", "once click 70", "stop", "once unknown 100", "stop", "release"}));
}

// ================================================================ joystick

struct Joysticks : World {
    VirtualJoystick* joy = nullptr;
    GameObject* player = nullptr;
    // Holds its subscription as a member and ties it to being enabled, the pattern a script would
    // use: onEnable subscribes, onDisable resets. The handlers write through log, so that pointer
    // must be set before the first event arrives.
    struct Listener : Component {
        std::vector<std::string>* log = nullptr;
        JoystickEvents::Subscription sub;
        void onEnable() override
        {
            sub = JoystickEvents::of(engine()).subscribe(
                *this,
                [this](const JoystickMove& m) {
                    char b[64];
                    // Just the stick's y is written, with one decimal, so a purely sideways push
                    // reads as 0.0.
                    std::snprintf(b, sizeof b, "move %s %.1f", std::string(m.joystickName).c_str(), m.joystickAxis.y);
                    log->push_back(b);
                },
                [this](const JoystickMove& m) { log->push_back("end " + std::string(m.joystickName)); });
        }
        void onDisable() override { sub.reset(); }
    };
    std::vector<std::string> events;
    Listener* listener = nullptr;

    Joysticks()
    {
        auto& j = make("Joystick");
        joy = &j.addComponent<VirtualJoystick>();
        player = &make("Inspector");
        joy->target = player->transform();
        auto& l = make("Listener");
        listener = &l.addComponent<Listener>();
        listener->log = &events;
        listener->setEnabled(false);
        listener->setEnabled(true); // subscribes now that log is set
    }
    // The axis keeps this value until it is set again, so one call holds the stick over as many
    // frames as follow.
    void stick(float x, float y) { engine.input().setAxis("Move_Turn_Joystick", {x, y}); }
};

TEST_F(Joysticks, MoveEventsWhileDeflectedAndOneMoveEndOnlyWhileInputIsEnabled)
{
    // Per frame: the stick, input enabled, component enabled -> what is heard.
    struct Frame {
        float x, y;
        bool input = true;
        bool enabled = true;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<std::string> heard;
    };
    // The cases turn on who may send the move-end. With input switched off in the middle of a
    // move, frame 1 sends the move, frame 2 is silent, and the stick is let go in frame 3; when
    // input returns in frame 4 the stick is already centred, so the lost end is not made up for.
    const std::vector<Case> cases = {
        {"push, hold, let go", {{0, 0.4f}, {0, 0.6f}, {0, 0.6f}, {0, 0}, {0, 0}},
            {"move Move_Turn_Joystick 0.4", "move Move_Turn_Joystick 0.6", "move Move_Turn_Joystick 0.6",
                "end Move_Turn_Joystick"}},
        {"input off: nothing at all", {{0, 1, false}, {0, 1, false}, {0, 0, false}}, {}},
        {"input off mid-move: no move-end, then nothing", {{0, 1}, {0, 1, false}, {0, 0, false}, {0, 0}},
            {"move Move_Turn_Joystick 1.0"}},
        {"input on again while held: moves again, then ends", {{0, 1, false}, {0, 0.5f}, {0, 0}},
            {"move Move_Turn_Joystick 0.5", "end Move_Turn_Joystick"}},
        {"component disabled: silent", {{0, 1}, {0, 1, true, false}, {0, 0, true, false}, {0, 0}},
            {"move Move_Turn_Joystick 1.0"}},
        {"sideways only is a move with y 0", {{0.7f, 0}, {0, 0}},
            {"move Move_Turn_Joystick 0.0", "end Move_Turn_Joystick"}},
        {"a centred stick sends nothing", {{0, 0}, {0, 0}}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        for (auto& f : c.frames) {
            stick(f.x, f.y);
            // Stick and both switches are set before the step, so the frame sees the three of them
            // together.
            joy->inputEnabled = f.input;
            joy->setEnabled(f.enabled);
            frames(1);
        }
        EXPECT_EQ(events, c.heard);
        // Back to rest, quietly.
        stick(0, 0);
        // Letting go with input off drops the held state without a move-end, as the mid-move case
        // shows. Done with input on, an end event could be left over from a case that finished
        // with the stick pushed.
        joy->inputEnabled = false;
        joy->setEnabled(true);
        frames(1);
        joy->inputEnabled = true;
        events.clear();
    }
}

TEST_F(Joysticks, WalksAndTurnsItsTargetAtItsSpeed)
{
    struct Case {
        float verticalSpeed;
        float seconds;
        float expectForward;
    };
    // Distance is speed times time along the target's own forward axis: 3 units a second give 3
    // units after 1 s and 6 after 2 s, and doubling the speed does the same as doubling the time.
    for (Case c : {Case{3.0f, 1.0f, 3.0f}, Case{6.0f, 1.0f, 6.0f}, Case{3.0f, 2.0f, 6.0f}}) {
        SCOPED_TRACE(c.verticalSpeed);
        player->transform().setPosition({0, 0, 0});
        // GLM's quaternion constructor takes w first, so this is the identity: facing +z, the
        // direction in which the distance is measured.
        player->transform().setRotation(glm::quat(1, 0, 0, 0));
        joy->speed.y = c.verticalSpeed;
        stick(0, 1);
        seconds(c.seconds);
        EXPECT_TRUE(near(player->transform().position(), {0, 0, c.expectForward}, 1e-3f));
        stick(0, 0);
        frames(1);
    }
    // Turning: full right at 90 degrees a second for one second faces +x.
    stick(1, 0);
    seconds(1.0);
    EXPECT_TRUE(near(player->transform().forward(), {1, 0, 0}, 1e-3f));
    // While the game is paused the stick still reports but moves nothing.
    stick(0, 1);
    engine.time().timeScale = 0;
    glm::vec3 at = player->transform().position();
    events.clear();
    frames(3);
    EXPECT_TRUE(near(player->transform().position(), at, 1e-6f));
    // One move event per frame even with time stopped: scripts go on hearing the stick while the
    // walking, which scales with game time, adds up to nothing.
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(Joysticks, SubscriptionsEndWithTheirOwnerAndAFailingListenerStopsNoOther)
{
    struct Thrower : Component {};
    auto& t = make("Thrower").addComponent<Thrower>();
    // Subscribed to the same hub as the listener and throwing on each move; the hub has to catch
    // that per handler, or those after it would go unheard.
    auto bad = JoystickEvents::of(engine).subscribe(
        t, [](const JoystickMove&) { throw MissingObject("missing object (GM)"); }, nullptr);
    auto& gone = make("Gone").addComponent<Thrower>();
    int goneHeard = 0;
    auto orphan = JoystickEvents::of(engine).subscribe(
        gone, [&](const JoystickMove&) { ++goneHeard; }, nullptr);
    engine.destroy(&gone.gameObject());
    frames(1);
    // The subscription handle turns empty once its owner is destroyed, without the script calling
    // reset. The handler captures a local by reference, so a call after the owner's end is exactly
    // what must not happen.
    EXPECT_FALSE(orphan);
    // The listener now subscribes after the thrower.
    listener->setEnabled(false);
    listener->setEnabled(true);

    stick(0, 1);
    frames(2);
    EXPECT_EQ(goneHeard, 0);
    EXPECT_EQ(events.size(), 2u); // the listener after the thrower still hears
    EXPECT_GE(warnings("Thrower.onJoystickMove stopped"), 1);

    // Disabling the listener unsubscribes it; the hub does not keep it.
    std::size_t before = JoystickEvents::of(engine).subscribers();
    // Comparing with the count taken just before keeps the check free of how many others are
    // subscribed, the thrower among them.
    listener->setEnabled(false);
    EXPECT_EQ(JoystickEvents::of(engine).subscribers(), before - 1);
    events.clear();
    frames(2);
    EXPECT_TRUE(events.empty());
    // A moved subscription stays subscribed; the one moved from is empty.
    JoystickEvents::Subscription kept = std::move(bad);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(bad);
}

TEST_F(Joysticks, AHandlerMayUnsubscribeAndSubscribeWhileEventsAreDelivered)
{
    struct Churn : Component {
        JoystickEvents::Subscription a, b;
        int heardA = 0, heardB = 0;
    };
    auto& c = make("Churn").addComponent<Churn>();
    c.a = JoystickEvents::of(engine).subscribe(
        c,
        [&](const JoystickMove&) {
            ++c.heardA;
            // Ends the subscription whose handler is running. The lines after it still use what
            // the lambda captured, so the hub has to keep the handler alive until it returns.
            c.a.reset(); // ends itself
            c.b = JoystickEvents::of(engine).subscribe(
                c, [&](const JoystickMove&) { ++c.heardB; }, nullptr);
        },
        nullptr);
    stick(0, 1);
    frames(3);
    // Three frames give three events. The first goes to A, which removes itself and adds B; B
    // doesn't hear that same event, so it gets the second and the third.
    EXPECT_EQ(c.heardA, 1);
    EXPECT_EQ(c.heardB, 2); // from the next event on
}

// ================================================================ path mover

struct PathMovers : World {};

TEST_F(PathMovers, LoopStopAndPingPongFollowThePathAtSpeed)
{
    using M = PathMover::EndMode;
    struct Case {
        const char* what;
        M mode;
        bool moveToPath;
        double time;
        glm::vec3 at;
        bool finished;
    };
    // From the origin: to (0,0,10), then (10,0,10), then (10,0,0); 5 units a second.
    const std::vector<Case> cases = {
        {"heads for the first point", M::Stop, true, 1.0, {0, 0, 5}, false},
        {"then along the path", M::Stop, true, 3.0, {5, 0, 10}, false},
        {"stops at the end", M::Stop, true, 6.0, {10, 0, 0}, true},
        {"and stays", M::Stop, true, 9.0, {10, 0, 0}, true},
        // 5 units along the closing leg from (10,0,0) back to (0,0,10).
        {"a loop goes back to the first point", M::Loop, true, 7.0, {10 - 5 / std::sqrt(2.0f), 0, 5 / std::sqrt(2.0f)},
            false},
        {"ping-pong turns back", M::PingPong, true, 8.0, {10, 0, 10}, false},
        {"starting on the path", M::Stop, false, 2.0, {10, 0, 10}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& go = make(c.what);
        auto& mover = go.addComponent<PathMover>();
        mover.points = {{0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
        mover.speed = 5.0f;
        mover.endMode = c.mode;
        mover.moveToPath = c.moveToPath;
        seconds(c.time);
        EXPECT_TRUE(near(go.transform().position(), c.at, 2e-3f));
        // Being finished belongs to the stop mode at its end; the looping and ping-pong cases run
        // past the last point and must still report false.
        EXPECT_EQ(mover.finished(), c.finished);
        engine.destroy(&go);
        frames(1);
    }
}

TEST_F(PathMovers, DisablingPausesAndWaypointsAreFollowedWhereTheyAre)
{
    auto& a = make("A");
    auto& b = make("B");
    a.transform().setPosition({0, 0, 4});
    b.transform().setPosition({4, 0, 4});
    auto& walker = make("Walker");
    auto& mover = walker.addComponent<PathMover>();
    // The mover is given the transforms, not their positions, so it follows them when they move
    // and has to cope when one is destroyed, as the rest of the test does.
    mover.waypoints = {a.transform(), b.transform()};
    mover.speed = 2.0f;
    seconds(1.0);
    EXPECT_TRUE(near(walker.transform().position(), {0, 0, 2}));
    EXPECT_TRUE(near(walker.transform().forward(), {0, 0, 1}));
    mover.setEnabled(false);
    // Five seconds switched off must not be caught up later: at 2 units a second the walker
    // resumes from z 2 and is at z 4 one second on, not ten units further.
    seconds(5.0);
    EXPECT_TRUE(near(walker.transform().position(), {0, 0, 2}));
    mover.setEnabled(true);
    seconds(1.0);
    EXPECT_TRUE(near(walker.transform().position(), {0, 0, 4}));
    // Moving the next waypoint moves the path.
    b.transform().setPosition({0, 0, 8});
    seconds(1.0);
    EXPECT_TRUE(near(walker.transform().position(), {0, 0, 6}));
    // A waypoint that goes away stops the mover, with one warning.
    engine.destroy(&b);
    seconds(1.0);
    // The place is taken a second after the waypoint went, so the check is that the mover has come
    // to rest, not where exactly it stopped. The number in the warning is the index in waypoints,
    // counted from 0.
    glm::vec3 stopped = walker.transform().position();
    seconds(1.0);
    EXPECT_TRUE(near(walker.transform().position(), stopped));
    EXPECT_EQ(warnings("waypoint 1 is missing"), 1);
}

// ================================================================ navigation

struct NavAgents : World {
    NavMeshAgent* agent = nullptr;
    GameObject* car = nullptr;
    NavAgents()
    {
        car = &make("Offender");
        agent = &car->addComponent<NavMeshAgent>();
        agent->speed = 4.0f;
    }
};

TEST_F(NavAgents, TheFallbackDrivesStraightToTheDestinationAtSpeed)
{
    struct Case {
        float stopping;
        double time;
        float z;
        bool hasPath;
    };
    // At 4 units a second, 2.6 s would carry the car 10.4 units, so it must be held at 10 and not
    // overshoot. With a stopping distance of 2 it halts at z 8. In both cases arriving drops the
    // path, and the remaining distance then reads 0, not the 2 units left to the point.
    for (Case c : {Case{0, 1.0, 4, true}, Case{0, 2.6, 10, false}, Case{0, 5.0, 10, false}, Case{2, 1.5, 6, true},
             Case{2, 3.0, 8, false}}) {
        SCOPED_TRACE(testing::Message() << "stopping " << c.stopping << " at " << c.time);
        car->transform().setPosition({0, 0, 0});
        // Drops the previous case's path after the car is put back, so the distance of 10 comes
        // from the new destination alone.
        agent->resetPath();
        agent->stoppingDistance = c.stopping;
        ASSERT_TRUE(agent->setDestination({0, 0, 10}));
        EXPECT_TRUE(agent->hasPath());
        EXPECT_NEAR(agent->remainingDistance(), 10.0f, 1e-4);
        seconds(c.time);
        EXPECT_TRUE(near(car->transform().position(), {0, 0, c.z}, 2e-3f));
        EXPECT_EQ(agent->hasPath(), c.hasPath);
        EXPECT_NEAR(agent->remainingDistance(), c.hasPath ? 10.0f - c.z : 0.0f, 2e-3f);
    }
}

TEST_F(NavAgents, SpeedChangesStopsAndTurnsAsScriptsAsk)
{
    car->transform().setPosition({0, 0, 0});
    agent->angularSpeed = 90.0f;
    ASSERT_TRUE(agent->setDestination({20, 0, 0}));
    seconds(1.0);
    // The full 4 units are covered in the first second although the car needs that whole second to
    // turn: the fallback moves along the path at once and doesn't wait to face it.
    EXPECT_TRUE(near(car->transform().position(), {4, 0, 0}));
    EXPECT_TRUE(near(car->transform().forward(), {1, 0, 0}, 1e-3f)); // a quarter turn at 90 a second
    EXPECT_NEAR(agent->velocity().x, 4.0f, 1e-3);
    // Takes effect on the path under way, without a new destination: 4 + 5 is 9 units a second, so
    // the next second leads from x 4 to x 13.
    agent->speed += 5.0f; // the level-3 chase
    seconds(1.0);
    EXPECT_TRUE(near(car->transform().position(), {13, 0, 0}));
    // Stopping holds the agent in place but keeps its path, whereas disabling it below loses the
    // path. A script that wants to go on later has to choose the first.
    agent->isStopped = true;
    seconds(1.0);
    EXPECT_TRUE(near(car->transform().position(), {13, 0, 0}));
    EXPECT_TRUE(agent->hasPath());
    agent->isStopped = false;
    // Disabled, it stands and refuses new destinations with one warning.
    agent->setEnabled(false);
    EXPECT_FALSE(agent->hasPath());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(agent->setDestination({0, 0, 0}));
    seconds(1.0);
    EXPECT_TRUE(near(car->transform().position(), {13, 0, 0}));
    EXPECT_EQ(warnings("SetDestination can only be called on an active agent"), 1);
    agent->setEnabled(true);
    EXPECT_TRUE(agent->setDestination({13, 0, 4}));
    seconds(1.0);
    EXPECT_TRUE(near(car->transform().position(), {13, 0, 4}));
}

TEST_F(NavAgents, WithANavigationSystemItFollowsThePathCorners)
{
    struct Corner : Navigation {
        bool findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) override
        {
            corners.clear();
            if (to.x > 100) return false; // off the mesh
            corners.push_back({from.x, from.y, to.z});
            corners.push_back(to);
            return true;
        }
    };
    engine.addSystem(std::make_unique<Corner>());
    car->transform().setPosition({0, 0, 0});
    ASSERT_TRUE(agent->setDestination({4, 0, 4}));
    EXPECT_NEAR(agent->remainingDistance(), 8.0f, 1e-4);
    // 1.5 s at 4 units a second are 6 units: 4 up to the corner and 2 beyond it, hence (2,0,4).
    // Driving straight would leave the car off both legs.
    seconds(1.5);
    EXPECT_TRUE(near(car->transform().position(), {2, 0, 4}));
    seconds(1.0);
    EXPECT_TRUE(near(car->transform().position(), {4, 0, 4}));
    // More than 100 out in x, where the navigation finds no path: the agent has to report the
    // failure and stay without one, not fall back to driving straight there.
    EXPECT_FALSE(agent->setDestination({500, 0, 0}));
    EXPECT_FALSE(agent->hasPath());
}

// ================================================================ UI

struct UiState : World {};

TEST_F(UiState, AlphaAndFillAreClampedAndCanvasGroupsMultiply)
{
    auto& root = make("Fade");
    auto& outer = root.addComponent<CanvasGroup>();
    auto& img = make("Image", &root);
    auto& inner = img.addComponent<CanvasGroup>();
    auto& image = img.addComponent<Image>();

    struct Case {
        float set;
        float expect;
    };
    // NaN is the awkward one: its comparisons are all false, so a plain min/max clamp may let it
    // through. It must come out as 0, and infinity as 1.
    for (Case c : {Case{0.5f, 0.5f}, Case{1.02f, 1.0f}, Case{-0.04f, 0.0f}, Case{std::nanf(""), 0.0f},
             Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
        SCOPED_TRACE(c.set);
        inner.setAlpha(c.set);
        EXPECT_EQ(inner.alpha(), c.expect);
        image.setFillAmount(c.set);
        EXPECT_EQ(image.fillAmount(), c.expect);
    }
    // A loading bar adding frame times ends at exactly 1.
    image.setFillAmount(0);
    // Each frame adds 0.02 × 0.2 = 0.004, so about 250 frames fill the bar and the remaining 50
    // push against the limit. Scripts can then test for 1 without a tolerance, despite the
    // rounding in the sum.
    for (int i = 0; i < 300; ++i) image.setFillAmount(image.fillAmount() + kDt * 0.2f);
    EXPECT_EQ(image.fillAmount(), 1.0f);

    struct Groups {
        float outer, inner;
        bool ignoreParents, outerEnabled;
        float alpha;
    };
    // Alpha is the product up the parents: 0.5 × 0.5 = 0.25. Ignoring the parents leaves the inner
    // 0.5, and a disabled outer group drops out of the product, so its 0 no longer hides the
    // image.
    for (Groups g : {Groups{0.5f, 0.5f, false, true, 0.25f}, Groups{0.5f, 0.5f, true, true, 0.5f},
             Groups{0.0f, 1.0f, false, false, 1.0f}, Groups{0.0f, 1.0f, false, true, 0.0f}}) {
        outer.setAlpha(g.outer);
        inner.setAlpha(g.inner);
        inner.ignoreParentGroups = g.ignoreParents;
        outer.setEnabled(g.outerEnabled);
        EXPECT_FLOAT_EQ(CanvasGroup::alphaAt(img), g.alpha);
    }
    outer.setEnabled(true);
    inner.ignoreParentGroups = false;
    outer.interactable = false;
    // Being interactable is inherited from the outer group, but it is separate from blocking rays:
    // a group that takes no input can still shield what lies behind it.
    EXPECT_FALSE(CanvasGroup::interactableAt(img));
    EXPECT_TRUE(CanvasGroup::blocksRaycastsAt(img));
}

TEST_F(UiState, AnImageIsVisibleOnlyUnderAShownCanvasAndWhenNotTransparent)
{
    auto& hud = make("HUD");
    auto& canvas = hud.addComponent<Canvas>();
    auto& panel = make("Panel", &hud);
    auto& group = panel.addComponent<CanvasGroup>();
    auto& img = make("Bar", &panel).addComponent<Image>();
    EXPECT_TRUE(img.visible());
    canvas.setEnabled(false);
    EXPECT_FALSE(img.visible());
    EXPECT_TRUE(img.isActiveAndEnabled()); // its own state is untouched
    // Each cause of being hidden is undone before the next is tried, so a false result can be put
    // down to the one just set.
    canvas.setEnabled(true);
    group.setAlpha(0);
    EXPECT_FALSE(img.visible());
    group.setAlpha(1);
    img.color.a = 0.0f;
    EXPECT_FALSE(img.visible());
    img.color.a = 1.0f;
    panel.setActive(false);
    EXPECT_FALSE(img.visible());
    auto& orphan = make("NoCanvas").addComponent<Text>();
    EXPECT_FALSE(orphan.visible());
}

TEST_F(UiState, LayoutsKeepTheirPlaceAtAnyWindowSize)
{
    auto& hud = make("HUD");
    auto& canvas = hud.addComponent<Canvas>();
    canvas.referenceResolution = {1280, 720};
    canvas.matchWidthOrHeight = 0.5f;
    // A pause button 100x50 units, 10 units in from the top right corner.
    auto& button = make("Pause", &hud);
    auto& rt = button.addComponent<RectTransform>();
    // Both anchors sit on one corner, so the offsets are plain distances from it: from -110 to -10
    // is 100 units wide, from -60 to -10 is 50 high. Y grows upwards here, which is why the top
    // edge has the larger value.
    rt.anchorMin = rt.anchorMax = {1, 1};
    rt.pivot = {1, 1};
    rt.offsetMin = {-110, -60};
    rt.offsetMax = {-10, -10};
    // A full-screen fade inside a stretched panel with a 20-unit margin.
    auto& panel = make("Panel", &hud);
    auto& prt = panel.addComponent<RectTransform>();
    prt.stretch();
    prt.offsetMin = {20, 20};
    prt.offsetMax = {-20, -20};
    auto& fade = make("Fade", &panel).addComponent<Image>();
    fade.rectTransform().stretch();

    struct Case {
        glm::vec2 screen;
        float scale;
    };
    // The three windows share the reference's 16:9 shape, so width and height give the same ratio
    // and the match setting has nothing to weigh: 2560 / 1280 is 2. At that scale the button's
    // right edge lies at 2540 and its top at 1420.
    for (Case c : {Case{{1280, 720}, 1.0f}, Case{{2560, 1440}, 2.0f}, Case{{640, 360}, 0.5f}}) {
        SCOPED_TRACE(c.screen.x);
        EXPECT_NEAR(canvas.scaleFactor(c.screen), c.scale, 1e-5);
        Rect r = RectTransform::screenRect(button, c.screen);
        EXPECT_NEAR(r.max.x, c.screen.x - 10 * c.scale, 1e-3);
        EXPECT_NEAR(r.max.y, c.screen.y - 10 * c.scale, 1e-3);
        EXPECT_NEAR(r.size().x, 100 * c.scale, 1e-3);
        EXPECT_NEAR(r.size().y, 50 * c.scale, 1e-3);
        // The fade is stretched over the panel, not the screen, so its edges show the panel's
        // 20-unit margin at the current scale.
        Rect f = RectTransform::screenRect(fade.gameObject(), c.screen);
        EXPECT_NEAR(f.min.x, 20 * c.scale, 1e-3);
        EXPECT_NEAR(f.max.y, c.screen.y - 20 * c.scale, 1e-3);
    }
    // Size and position keep each other.
    rt.setSizeDelta({200, 80});
    EXPECT_EQ(rt.sizeDelta(), glm::vec2(200, 80));
    EXPECT_EQ(rt.anchoredPosition(), glm::vec2(-10, -10));
    // A window without size, as when minimised, must give a scale of 1; the plain ratio would be
    // 0, and dividing by it later would go wrong.
    EXPECT_EQ(canvas.scaleFactor({0, 0}), 1.0f);
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> l)
{
    std::vector<std::uint8_t> v;
    // Takes ints so that letters and numbers can stand in one list; each is narrowed to a byte
    // here.
    for (int b : l) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

TEST_F(UiState, DownloadedPicturesKnowTheirSizeAndGarbageIsRefused)
{
    auto png = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0x2c, 0, 0,
        0, 0x96, 8, 6, 0, 0, 0});
    auto gif = bytes({'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xf0, 0x00, 0, 0, 0});
    auto jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xC0, 0,
        17, 8, 0x01, 0xE0, 0x02, 0x80, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int w, h; // 0: refused
    };
    // The refused data includes beginnings of the valid pictures, the first 20 bytes of the PNG
    // and 26 of the JPEG. A right signature is not enough: the reader has to check that the size
    // fields are there before it reads them.
    std::vector<Case> cases = {
        {"png", png, 300, 150},
        {"gif", gif, 320, 240},
        {"jpeg", jpeg, 640, 480},
        {"empty", {}, 0, 0},
        {"text", bytes({'<', 'h', 't', 'm', 'l', '>'}), 0, 0},
        {"cut png", std::vector<std::uint8_t>(png.begin(), png.begin() + 20), 0, 0},
        {"cut jpeg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 26), 0, 0},
        {"jpeg with a bad segment length", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0}), 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = Texture::fromEncoded(c.data);
        if (c.w == 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->height, c.h);
        // The texture keeps the encoded data whole, beside the size read from it, so its byte
        // count equals the input's and not width times height.
        EXPECT_EQ(t->bytes.size(), c.data.size());
    }
    // The promotion tile: sized to the picture.
    auto& tile = make("Tile").addComponent<RawImage>();
    tile.setNativeSize(); // no texture: nothing happens
    tile.texture = Texture::fromEncoded(png);
    tile.setNativeSize();
    EXPECT_EQ(tile.rectTransform().sizeDelta(), glm::vec2(300, 150));
}

// ================================================================ cameras

struct ActiveCamera : World {};

TEST_F(ActiveCamera, TheActiveCameraIsTheEnabledOneOnAnActiveObjectWithTheHighestDepth)
{
    struct Cam {
        float depth;
        bool enabled = true;
        bool active = true;
    };
    struct Case {
        const char* what;
        std::vector<Cam> cams;
        int expect; // index, -1 for none
    };
    const std::vector<Case> cases = {
        {"none", {}, -1},
        {"highest depth", {{-1}, {0}, {2}, {1}}, 2},
        {"a disabled camera is skipped", {{-1}, {5, false}}, 0},
        {"an inactive object is skipped", {{-1}, {5, true, false}}, 0},
        {"equal depths: the later one, drawn on top", {{0}, {0}}, 1},
        {"all off", {{0, false}, {1, true, false}}, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's cameras hang under one root, so destroying it removes them together. A camera
        // left over with a high depth would win the next case, the empty one included.
        auto& root = make(c.what);
        std::vector<Camera*> made;
        for (std::size_t i = 0; i < c.cams.size(); ++i) {
            auto& go = make("cam" + std::to_string(i), &root);
            auto& cam = go.addComponent<Camera>();
            cam.depth = c.cams[i].depth;
            cam.setEnabled(c.cams[i].enabled);
            go.setActive(c.cams[i].active);
            made.push_back(&cam);
        }
        // Asked without running a frame after the cameras are made and switched, so the choice has
        // to reflect their current state. The index is the order of creation, which also decides
        // between equal depths.
        EXPECT_EQ(Camera::active(engine), c.expect < 0 ? nullptr : made[static_cast<std::size_t>(c.expect)]);
        engine.destroy(&root);
        frames(1);
    }
}

// The cameras are looked for again whenever the tree changes shape, even
// within one frame: one added is on screen at once, one whose object is
// destroyed at once no more, one whose component is destroyed from the next
// frame; switching on and off needs no new look.
TEST_F(ActiveCamera, TheActiveCameraFollowsCamerasAddedAndDestroyedWithinAFrame)
{
    auto& first = make("First").addComponent<Camera>();
    EXPECT_EQ(Camera::active(engine), &first);
    auto& holder = make("Second");
    auto& second = holder.addComponent<Camera>();
    // The depth is raised after the camera was added, and no frame runs before the question, so
    // the comparison must use the depths as they are now.
    second.depth = 3.0f;
    EXPECT_EQ(Camera::active(engine), &second) << "added";
    holder.setActive(false);
    EXPECT_EQ(Camera::active(engine), &first) << "switched off";
    holder.setActive(true);
    EXPECT_EQ(Camera::active(engine), &second) << "switched on";
    engine.destroy(&second); // gone at the end of the frame
    frames(1);
    EXPECT_EQ(Camera::active(engine), &first) << "its component destroyed";
    auto& third = make("Third").addComponent<Camera>();
    third.depth = 1.0f;
    EXPECT_EQ(Camera::active(engine), &third);
    engine.destroy(&third.gameObject());
    // Unlike the destroyed component above, a destroyed object takes its camera off screen before
    // a frame has run. The same question after the frame shows that the answer also holds once the
    // object has really gone.
    EXPECT_EQ(Camera::active(engine), &first) << "its object destroyed";
    frames(1);
    EXPECT_EQ(Camera::active(engine), &first);
}

TEST_F(ActiveCamera, TheViewLooksAlongTheCamerasForwardAxis)
{
    auto& cam = make("Cam").addComponent<Camera>();
    cam.transform().setPosition({0, 2, -5});
    // A point ahead of the camera is in front of it (negative view z), on the centre line.
    glm::vec4 ahead = cam.viewMatrix() * glm::vec4(0, 2, 5, 1);
    // The camera stands at (0,2,-5), so the point (0,2,5) is 10 units ahead on its axis. Objects
    // face +z while the view looks down -z, so the view matrix has to turn the direction round and
    // the 10 becomes -10.
    EXPECT_NEAR(ahead.x, 0, 1e-4);
    EXPECT_NEAR(ahead.y, 0, 1e-4);
    EXPECT_NEAR(ahead.z, -10, 1e-4);
    // A point to its right (+x) is on the right of the view.
    glm::vec4 right = cam.viewMatrix() * glm::vec4(1, 2, 0, 1);
    // The point ahead can't reveal a mirrored image, since it lies on the centre line; this one
    // does.
    EXPECT_GT(right.x, 0);
}

// ================================================================ physics

struct PhysicsModels : World {
    struct Toucher : Component {
        std::vector<std::string> heard;
        void onTriggerEnter(Collider& other) override { heard.push_back("trigger " + other.gameObject().name()); }
        void onCollisionEnter(Collision& c) override
        {
            heard.push_back("collision " + c.gameObject->name());
            // Stores the velocity as this script's side is told it, so the two sides of one
            // contact can be compared.
            relative = c.relativeVelocity;
        }
        glm::vec3 relative{0.0f};
    };
};

TEST_F(PhysicsModels, LayerMasks)
{
    struct Case {
        int layer;
        std::uint32_t bits;
    };
    // Layer n is bit n: 8 gives 256 and 31 the top bit. 32 and -1 lie outside the mask and must
    // give no bits, where an unchecked shift would be undefined; even the mask of all layers
    // doesn't contain them.
    for (Case c : {Case{0, 1u}, Case{8, 256u}, Case{31, 0x80000000u}, Case{32, 0u}, Case{-1, 0u}}) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(LayerMask::layer(c.layer).bits, c.bits);
        EXPECT_EQ(LayerMask::all().contains(c.layer), c.bits != 0);
        EXPECT_FALSE(LayerMask::none().contains(c.layer));
    }
    EXPECT_TRUE((LayerMask::layer(3) | LayerMask::layer(5)).contains(5));
}

TEST_F(PhysicsModels, RayCastsHitNothingWithoutAWorldOrWithAnEmptyMaskAndAreCheckedOnTheWayOut)
{
    // Asked before a physics system is added: no world means no hit, not an error.
    EXPECT_FALSE(Physics::raycast(engine, {0, 0, 0}, {0, 0, 1}, 10, LayerMask::all()));

    struct Wall : Physics {
        Collider* wall = nullptr;
        // Counts how often the world was asked, which separates a ray that missed from one turned
        // away before it was cast. Mutable because castRay is const.
        mutable int calls = 0;
        mutable glm::vec3 lastDirection{0.0f};
        std::optional<RaycastHit> castRay(
            const glm::vec3& o, const glm::vec3& d, float, LayerMask mask, TriggerHits) const override
        {
            ++calls;
            lastDirection = d;
            if (!mask.contains(wall->layer())) return std::nullopt;
            // The wall is the plane z = 2 (a cheat that ignores the distance).
            RaycastHit h;
            h.collider = wall;
            // The distance along the ray to the plane: from the origin along z it is 2. It is
            // correct only for a unit direction; an unscaled (0,0,5) would give 0.4, which is why
            // that case also expects 2.
            h.distance = (2.0f - o.z) / d.z;
            h.point = o + d * h.distance;
            h.normal = {0, 0, -1};
            return h;
        }
    };
    auto owned = std::make_unique<Wall>();
    Wall& world = *owned;
    engine.addSystem(std::move(owned));
    auto& wallObj = make("Wall");
    wallObj.layer = 9;
    world.wall = &wallObj.addComponent<BoxCollider>();

    struct Case {
        const char* what;
        glm::vec3 dir;
        float max;
        LayerMask mask;
        bool hit;
        bool asked;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A ray is refused before it reaches the world when the mask is empty, the direction is zero
    // or not a number, or the distance is negative. The wall at 2 with a limit of 1.5 is asked for
    // and then discarded, because the world here returns it regardless.
    const std::vector<Case> cases = {
        {"a wall 2 units ahead", {0, 0, 1}, 6, LayerMask::layer(9), true, true},
        {"direction is normalised", {0, 0, 5}, 6, LayerMask::layer(9), true, true},
        {"beyond the longest distance", {0, 0, 1}, 1.5f, LayerMask::layer(9), false, true},
        {"another layer", {0, 0, 1}, 6, LayerMask::layer(3), false, true},
        {"an empty mask is never cast", {0, 0, 1}, 6, LayerMask::none(), false, false},
        {"no direction", {0, 0, 0}, 6, LayerMask::all(), false, false},
        {"not a number", {0, std::nanf(""), 1}, 6, LayerMask::all(), false, false},
        {"negative distance", {0, 0, 1}, -1, LayerMask::all(), false, false},
        {"endless is fine", {0, 0, 1}, inf, LayerMask::all(), true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        int before = world.calls;
        auto hit = Physics::raycast(engine, {0, 0, 0}, c.dir, c.max, c.mask);
        EXPECT_EQ(hit.has_value(), c.hit);
        EXPECT_EQ(world.calls > before, c.asked);
        if (c.asked) { EXPECT_NEAR(glm::length(world.lastDirection), 1.0f, 1e-6); }
        if (hit) { EXPECT_NEAR(hit->distance, 2.0f, 1e-5); }
    }
}

TEST_F(PhysicsModels, ContactsReachBothSidesTheirBodiesAndOnlyEnabledScripts)
{
    // The patrol car: a body and a script on the root, the collider on a child.
    auto& car = make("Car");
    auto& carScript = car.addComponent<Toucher>();
    auto& body = car.addComponent<Rigidbody>();
    body.velocity = {0, 0, 10};
    auto& shell = make("Shell", &car);
    auto& shellScript = shell.addComponent<Toucher>();
    auto& carBox = shell.addComponent<BoxCollider>();
    // The offender's "stop" volume.
    auto& volume = make("StopVolume");
    auto& volumeScript = volume.addComponent<Toucher>();
    auto& volumeBox = volume.addComponent<BoxCollider>();
    volumeBox.isTrigger = true;
    auto& sleeper = volume.addComponent<Toucher>();
    sleeper.setEnabled(false);

    // The collider sits on a child without a body of its own, so it belongs to the nearest body
    // above it. That link is what brings the contact to the script on the car's root.
    EXPECT_EQ(carBox.attachedRigidbody(), &body);
    // The contact is sent by hand, with no simulation and no frame, so the checks below are about
    // who is told, not about when a touch is found.
    sendTriggerEnter(carBox, volumeBox);
    EXPECT_EQ(carScript.heard, (std::vector<std::string>{"trigger StopVolume"}));
    EXPECT_EQ(shellScript.heard, (std::vector<std::string>{"trigger StopVolume"}));
    // The other side hears the name of the object with the collider, Shell, not that of the car
    // which owns the body; a script that looks for the car has to go up from there.
    EXPECT_EQ(volumeScript.heard, (std::vector<std::string>{"trigger Shell"}));
    EXPECT_TRUE(sleeper.heard.empty());

    // A collision against a trigger is a trigger entry; a solid one carries the relative velocity.
    carScript.heard.clear();
    sendCollisionEnter(carBox, volumeBox);
    EXPECT_EQ(carScript.heard, (std::vector<std::string>{"trigger StopVolume"}));
    volumeBox.isTrigger = false;
    carScript.heard.clear();
    sendCollisionEnter(carBox, volumeBox, {0, 0, 1}, {0, 0, -1});
    EXPECT_EQ(carScript.heard, (std::vector<std::string>{"collision StopVolume"}));
    // The relative velocity is the other side's minus one's own. The volume has no body and counts
    // as still, so the car sees 0 - 10 = -10 along z and the volume sees +10.
    EXPECT_TRUE(near(carScript.relative, {0, 0, -10}));
    EXPECT_TRUE(near(volumeScript.relative, {0, 0, 10}));

    // A disabled collider takes no part.
    carScript.heard.clear();
    volumeBox.setEnabled(false);
    sendTriggerEnter(carBox, volumeBox);
    EXPECT_TRUE(carScript.heard.empty());
}

TEST_F(PhysicsModels, BoxesScaleWithTheirObjectAndForcesWaitForTheStep)
{
    auto& parent = make("P");
    parent.transform().setLocalScale({2, 1, 1});
    auto& go = make("Box", &parent);
    go.transform().setLocalPosition({1, 0, 0});
    auto& box = go.addComponent<BoxCollider>();
    box.center = {0, 1, 0};
    box.size = {1, 2, 3};
    // The centre (0,1,0) plus the box's local position (1,0,0) is (1,1,0), and the parent's
    // doubling along x makes it (2,1,0). The half extents (0.5, 1, 1.5) double in x in the same
    // way.
    EXPECT_TRUE(near(box.worldCenter(), {2, 1, 0}));
    EXPECT_TRUE(near(box.worldHalfExtents(), {1, 1, 1.5f}));

    auto& rb = go.addComponent<Rigidbody>();
    rb.addForce({1, 0, 0});
    rb.addForce({1, 0, 0});
    rb.addForce({0, 5, 0}, Rigidbody::ForceMode::Impulse);
    // Taking the forces hands over the sum and empties it, so a push acts for one step; the second
    // take finds zero. Impulses are summed apart from forces, since a step applies them without
    // multiplying by its length.
    auto p = rb.takeForces();
    EXPECT_TRUE(near(p.force, {2, 0, 0}));
    EXPECT_TRUE(near(p.impulse, {0, 5, 0}));
    EXPECT_TRUE(near(rb.takeForces().force, {0, 0, 0}));
    // A teleport shows in the pose version.
    auto seen = go.transform().poseVersion();
    go.transform().placeAt(parent.transform());
    EXPECT_NE(go.transform().poseVersion(), seen);
}

// ================================================================ animator

struct Animators : World {};

TEST_F(Animators, SwitchesKeepTheirValuesAndEveryWriteIsRecorded)
{
    auto& go = make("Inspector");
    auto& anim = go.addComponent<Animator>();
    EXPECT_FALSE(anim.getBool("walk")); // never set
    anim.setBool("walk", true);
    anim.setBool("walk", true);
    anim.setBool("idle", false);
    EXPECT_TRUE(anim.getBool("walk"));
    EXPECT_FALSE(anim.getBool("Idel")); // a different switch from "idle"
    auto w = anim.writes();
    // The reads before and between don't count, so there are three writes. Setting false over a
    // switch that was not set is recorded but is no change, because unset already reads as false.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_TRUE(w[0].changed);
    EXPECT_FALSE(w[1].changed);
    EXPECT_FALSE(w[2].changed); // false over never-set
    EXPECT_EQ(anim.writesTo("walk"), 2);

    // A disabled animator keeps what it is told (the doors of the level).
    anim.setEnabled(false);
    anim.setBool("open", true);
    anim.setEnabled(true);
    EXPECT_TRUE(anim.getBool("open"));

    anim.setFloat("speed", 2.5f);
    anim.setInteger("state", 3);
    EXPECT_EQ(anim.getFloat("speed"), 2.5f);
    EXPECT_EQ(anim.getInteger("state"), 3);
    anim.setTrigger("jump");
    EXPECT_TRUE(anim.triggerSet("jump"));
    // Consuming answers whether the trigger was set and clears it, so one jump is acted on once;
    // the second call finds nothing.
    EXPECT_TRUE(anim.consumeTrigger("jump"));
    EXPECT_FALSE(anim.consumeTrigger("jump"));

    // Per-frame writes don't grow the record.
    for (int i = 0; i < 1000; ++i) anim.setBool("walk", i % 2);
    EXPECT_EQ(anim.writes().size(), Animator::kKept);
    // The seven are the writes before the loop: walk twice, idle, open, speed, state and the jump
    // trigger. The count runs on although the record itself is capped.
    EXPECT_EQ(anim.writeCount(), 1000u + 7u);
}

// ================================================================ vehicles

struct VehicleInputs : World {};

TEST_F(VehicleInputs, PlayerControlsByMobileMode)
{
    struct Case {
        const char* what;
        MobileControl mode;
        glm::vec2 drive, tilt, wheel;
        std::vector<Key> keys;
        DriveInputs expect;
    };
    // The expected values stand in the order throttle, brake, steer, handbrake. The drive axis' y
    // is split by sign: -0.5 gives no throttle and a brake of 0.5. In the key case W turns a full
    // brake on the axis into throttle 1, and D overrides the opposite tilt.
    const std::vector<Case> cases = {
        {"touch steers with the drive axis", MobileControl::TouchButtons, {0.5f, 1}, {-1, 0}, {1, 0}, {},
            {1, 0, 0.5f, 0}},
        {"tilt steers with the tilt", MobileControl::Tilt, {0.5f, -0.5f}, {-1, 0}, {1, 0}, {}, {0, 0.5f, -1, 0}},
        {"the wheel steers with the wheel", MobileControl::SteeringWheel, {0.5f, 0}, {-1, 0}, {0.25f, 0}, {},
            {0, 0, 0.25f, 0}},
        {"keys win over the axes", MobileControl::Tilt, {0, -1}, {-1, 0}, {0, 0}, {Key::W, Key::D, Key::Space},
            {1, 0, 1, 1}},
        {"out of range is clamped", MobileControl::TouchButtons, {7, -9}, {0, 0}, {0, 0}, {}, {0, 1, 1, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Input in;
        in.setAxis(kDriveAxis, c.drive);
        in.setAxis(kTiltAxis, c.tilt);
        in.setAxis(kSteeringWheelAxis, c.wheel);
        for (Key k : c.keys) in.keyDown(k);
        DriveInputs d = DriveInputs::fromPlayer(in, c.mode);
        EXPECT_FLOAT_EQ(d.throttle, c.expect.throttle);
        EXPECT_FLOAT_EQ(d.brake, c.expect.brake);
        EXPECT_FLOAT_EQ(d.steer, c.expect.steer);
        EXPECT_FLOAT_EQ(d.handbrake, c.expect.handbrake);
    }
}

TEST_F(VehicleInputs, ADisabledControllerTakesNoControlsAndTheLastEnabledIsThePlayers)
{
    auto& car1 = make("Car1").addComponent<VehicleController>();
    auto& car2 = make("Car2").addComponent<VehicleController>();
    auto& settings = VehicleSettings::of(engine);
    EXPECT_EQ(settings.activePlayerVehicle(), &car2);
    // Both cars are enabled, so switching car1 off and on makes it the latest to be enabled and
    // hands it the player's role.
    car1.setEnabled(false);
    car1.setEnabled(true);
    EXPECT_EQ(settings.activePlayerVehicle(), &car1);

    engine.input().setAxis(kDriveAxis, {0, 1});
    frames(1);
    EXPECT_EQ(car1.inputs.throttle, 1.0f);
    car1.setEnabled(false);
    frames(1);
    // The stick is still pushed, so the zeros come from the controller being off: it must let go
    // of the last throttle, or a car the player has left would drive on.
    EXPECT_EQ(car1.inputs, DriveInputs{});

    // The settings panel's gear switch reaches the active player vehicle.
    settings.activePlayerVehicle()->semiAutomaticGear = true;
    EXPECT_TRUE(car1.semiAutomaticGear);
    for (int i = 0; i < 10; ++i) car1.gearUp();
    // Ten shifts are meant to run into the limit whichever gear it starts from: up ends at
    // gearCount, down at -1.
    EXPECT_EQ(car1.gear, car1.gearCount);
    for (int i = 0; i < 10; ++i) car1.gearDown();
    EXPECT_EQ(car1.gear, -1);

    engine.destroy(&car1.gameObject());
    frames(1);
    // Car2 is still enabled but doesn't inherit the role: after the active vehicle is destroyed
    // the answer is null, which callers have to check for.
    EXPECT_EQ(settings.activePlayerVehicle(), nullptr); // gone, not dangling
}

TEST_F(VehicleInputs, TheBikeCameraSitsBehindAndAboveTheBike)
{
    auto& bike = make("Bike");
    bike.transform().setPosition({10, 0, 0});
    bike.transform().setEulerAngles({0, 90, 0}); // facing +x
    auto& cam = make("BikeCam").addComponent<BikeFollowCamera>();
    cam.target = bike.transform();
    frames(1);
    // The bike faces +x, so behind it means a smaller x: from 10 to 6 is 4 units back, with 1.8
    // up. The camera is there after a single frame, with no gradual approach.
    EXPECT_TRUE(near(cam.transform().position(), {6, 1.8f, 0}));
    EXPECT_GT(cam.transform().forward().x, 0.9f);
}

// ================================================================ minimap

struct MinimapMarkers : World {};

TEST_F(MinimapMarkers, OnlyEnabledMarkersOnActiveObjectsAreShownAndRemoveTakesOneOff)
{
    auto& a = make("Pickup").addComponent<MinimapMarker>();
    auto& b = make("Offender").addComponent<MinimapMarker>();
    auto& c = make("Child").addComponent<MinimapMarker>();
    std::vector<const MinimapMarker*> shown;
    Minimap::shownMarkers(engine, shown);
    // The list comes in the order the markers were made. The same vector is passed again below and
    // must then hold just the new result, so a call replaces what was in it.
    EXPECT_EQ(shown, (std::vector<const MinimapMarker*>{&a, &b, &c}));
    b.setEnabled(false);
    c.gameObject().setActive(false);
    Minimap::shownMarkers(engine, shown);
    EXPECT_EQ(shown, (std::vector<const MinimapMarker*>{&a}));
    // A reference that notices when its target is gone, so the marker's end can be checked after
    // the frame without touching a destroyed component.
    Ref<MinimapMarker> ra(a);
    a.remove();
    frames(1);
    EXPECT_FALSE(ra);
    Minimap::shownMarkers(engine, shown);
    EXPECT_TRUE(shown.empty());
    // Being hidden is not being removed: the disabled marker is missing from the list but still
    // sits on its object.
    EXPECT_NE(b.gameObject().getComponent<MinimapMarker>(), nullptr);

    auto& map = make("Map").addComponent<Minimap>();
    auto& inspector = make("Inspector");
    inspector.transform().setPosition({3, 0, 4});
    inspector.transform().setEulerAngles({0, 90, 0});
    // Without a target the map is centred on its own object. The same fallback serves at the end,
    // after the target has been destroyed.
    EXPECT_TRUE(near(map.center(), map.transform().position()));
    map.target = inspector.transform();
    EXPECT_TRUE(near(map.center(), {3, 0, 4}));
    EXPECT_NEAR(map.heading(), 90.0f, 1e-3);
    engine.destroy(&inspector);
    frames(1);
    EXPECT_TRUE(near(map.center(), map.transform().position())); // target gone: no crash
}

} // namespace
