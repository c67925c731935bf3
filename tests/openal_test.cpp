// What a player hears through the OpenAL backend, measured on its loopback
// device (the mix rendered into a buffer, no sound card): sounds placed in
// the world, the Doppler shift of a passing siren, the volumes, the music
// under a voice, the engines' voice budget, an advert holding the sound, the
// clips' memory budget and the WAV reader's refusals.

#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/audio/EngineSound.hpp"
#include "platform/core/Engine.hpp"
#include "platform/openal/OpenAlAudio.hpp"
#include "platform/openal/WavFile.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Ui.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kb;
using kb::openal::OpenAlAudio;

namespace {

// The length of one game frame. A test counts time in frames, so 60 frames are one second of the
// game and, through frame(), one second of recorded sound.
constexpr float kDt = 1.0f / 60.0f;
constexpr double kPi = 3.14159265358979323846;

// A WAV file as the build makes them: 22050 Hz mono 16-bit, a sine.
void writeSine(const fs::path& path, double hz, double seconds, double amplitude = 0.9)
{
    const int rate = 22050;
    // A length of 1.0 s gives 22050 samples and so 44100 bytes of data, the figure the clip budget
    // test counts with.
    const int n = static_cast<int>(seconds * rate);
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(32767.0 * amplitude * std::sin(2 * kPi * hz * i / rate)));
    std::ofstream out(path, std::ios::binary);
    // The two writers copy a number's bytes as they lie in memory, which is the little-endian
    // order a WAV file wants on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data = static_cast<std::uint32_t>(n * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows the field itself: 4 bytes of "WAVE", 24 of the format
    // chunk and 8 of the data chunk's header make 36, then the samples.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second, then bytes per frame: one channel of two-byte samples makes each the count
    // of samples times 2.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(data));
}

// Stereo samples, interleaved left and right.
struct Heard {
    // Holds the whole recording of a test. The ranges given to the methods below are frame indices
    // into it, not indices of single values, hence the 2 * i.
    std::vector<std::int16_t> lr;
    std::size_t frames() const { return lr.size() / 2; }
    double rms(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        // The default end, SIZE_MAX, is cut to the end of the recording. An empty range gives 0
        // rather than a division by zero.
        to = std::min(to, frames());
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double v = lr[2 * i + static_cast<std::size_t>(channel)] / 32768.0;
            sum += v * v;
        }
        return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
    }
    double level(std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        // Takes the louder ear, so a sound far to one side is not averaged down by the quiet ear.
        return std::max(rms(0, from, to), rms(1, from, to));
    }
    // The strength of one frequency (Goertzel), both channels summed.
    double strength(double hz, int rate, std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        to = std::min(to, frames());
        // The recurrence runs once over the samples and leaves in s1 and s2 what is needed for the
        // magnitude at hz alone. Divided by the sample count, a sine of amplitude A comes out near
        // A / 2, whatever the length of the range, so the tests' limit of 0.05 means an amplitude
        // of about 0.1.
        const double w = 2 * kPi * hz / rate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double x = (lr[2 * i] + lr[2 * i + 1]) / 65536.0;
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double n = static_cast<double>(to - from);
        // Rounding can bring the power of an absent tone slightly below zero, and max() keeps that
        // out of the square root.
        return n > 0 ? std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / n : 0.0;
    }
    // Where a sound's energy lies: the mean of frequencies from 20 Hz to
    // 1.5 kHz weighted by their strength. Playing a clip faster moves it up in
    // proportion.
    double centroid(int rate, std::size_t from, std::size_t to) const
    {
        double sum = 0, weight = 0;
        for (double hz = 20; hz <= 1500; hz += 2) { // the bins of half a second
            // The weight is the strength squared, so the faint spread between the bins hardly
            // pulls the mean. Each step runs over the whole range again, 741 times in all, so keep
            // the ranges short.
            const double a = strength(hz, rate, from, to);
            sum += hz * a * a;
            weight += a * a;
        }
        return weight > 0 ? sum / weight : 0.0;
    }
    // The frequency of a pure tone, from its rising zero crossings.
    double pitch(int rate, std::size_t from, std::size_t to) const
    {
        to = std::min(to, frames());
        double first = -1, last = -1;
        int crossings = 0;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double a = lr[2 * (i - 1)] + lr[2 * (i - 1) + 1], b = lr[2 * i] + lr[2 * i + 1];
            // Counting only the crossings from below to above zero gives one per period. The
            // crossing is placed between the two samples by a straight line: from a = -100 to b =
            // 300 it lies -100 / -400 = 0.25 of a sample after the first.
            if (a < 0 && b >= 0) {
                const double t = static_cast<double>(i - 1) + a / (a - b);
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
        }
        // The crossings enclose one period fewer than their number: 101 crossings spread over 4800
        // frames at 48000 Hz are 100 periods, or 1000 Hz. With fewer than two there is no period
        // to measure and the result is 0.
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }
};

// The fixture records what the backend mixes: frame() steps the game and appends the sound of that
// frame to `heard`, and a test takes a mark() before the stretch it wants to measure.
struct Loopback : ::testing::Test {
    // The process id in the name keeps test processes running side by side out of each other's
    // clips.
    fs::path dir = fs::temp_directory_path() / ("kb_openal_" + std::to_string(::getpid()));
    std::unique_ptr<Engine> engine;
    // A plain pointer to the backend that the engine owns, good until TearDown resets the engine.
    // The scene and the ears are likewise only borrowed.
    OpenAlAudio* al = nullptr;
    Scene* scene = nullptr;
    GameObject* ears = nullptr; // the camera
    Heard heard;

    void SetUp() override
    {
        fs::create_directories(dir);
        // Each clip has a frequency of its own, so strength() can pick one sound out of a mix of
        // several. The lengths hold a whole number of periods, so a looped clip joins without a
        // jump.
        writeSine(dir / "siren.wav", 1000, 2.0);
        writeSine(dir / "engine.wav", 300, 2.0);
        writeSine(dir / "music.wav", 200, 2.0);
        writeSine(dir / "line.wav", 2500, 1.0);
        fs::create_directories(dir / "voices");
        writeSine(dir / "voices" / "hello.wav", 2500, 1.0);
        engine = std::make_unique<Engine>(EngineConfig{.logToStderr = false});
        AudioClips::install(*engine, dir.string());
        auto backend = std::make_unique<OpenAlAudio>(*engine, openal::OpenAlOptions{.loopback = true});
        // The address must be taken before the move below, which leaves `backend` empty.
        al = backend.get();
        engine->addSystem(std::move(backend));
        engine->registerScene("Street", [this](Scene& s) {
            scene = &s;
            ears = &s.create("Camera");
            ears->addComponent<Camera>();
        });
        engine->bootScene("Street");
        // After this first step the scene has been built and `scene` and `ears` are set, so a test
        // can add its sounds at once.
        engine->step(kDt);
    }
    void TearDown() override
    {
        // The engine goes before the directory, so nothing of it is left to read a clip when the
        // files are deleted.
        engine.reset();
        fs::remove_all(dir);
    }
    bool ready() const { return al->hasDevice(); }

    // Makes a source ready but silent: playOnAwake is off, so it sounds only from the moment the
    // test calls play(). The clip is named without its extension, as in "siren".
    AudioSource& sound(const std::string& name, AudioKind kind, glm::vec3 at, const std::string& clip, bool loop)
    {
        auto& go = scene->create(name);
        go.transform().setPosition(at);
        auto& src = go.addComponent<AudioSource>();
        src.playOnAwake = false;
        src.kind = kind;
        src.loop = loop;
        src.setClip(AudioClips::of(*engine).load(clip));
        return src;
    }
    // One frame of the game, then its share of sound.
    void frame()
    {
        engine->step(kDt);
        // A whole division: at 48000 Hz a frame of the game is 800 frames of sound, at 44100 Hz it
        // is 735.
        const int n = al->rate() / 60; // kDt of sound
        const std::size_t at = heard.lr.size();
        heard.lr.resize(at + 2 * static_cast<std::size_t>(n));
        // The step has to come first, so that this stretch of sound already has the positions and
        // volumes the test has just set. A failed ASSERT leaves only this function, not the test
        // that called it.
        ASSERT_TRUE(al->render(heard.lr.data() + at, n));
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // The present end of the recording, to be used as the `from` of a later measurement.
    std::size_t mark() const { return heard.frames(); }
};

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the helper and the test would run on.
#define NEED_LOOPBACK                                                                                                  \
    if (!ready()) GTEST_SKIP() << "OpenAL Soft's loopback device is not available"

// The siren covers 0.5 m a frame, 300 m in 600 frames, from x = -150 to x = 150. Each frame's
// place is kept with its stretch of sound, so that level and pitch can be read afterwards by where
// the car was.
TEST_F(Loopback, ASirenDrivenPastIsLouderNearThanFarAndHigherComingThanGoing)
{
    NEED_LOOPBACK;
    // The inspector looks down the street (+z); a car with its siren on
    // drives across in front of him, 10 m away, at 30 m/s (108 km/h).
    auto& siren = sound("Siren", AudioKind::Siren, {-150.0f, 0.0f, 10.0f}, "siren", true);
    siren.play();
    struct Slice {
        float x;
        std::size_t from, to;
    };
    std::vector<Slice> slices;
    const float speed = 30.0f;
    for (int i = 0; i < 600; ++i) {
        auto& t = siren.gameObject().transform();
        // Only the position is set and no speed is handed over, so the shift measured below has to
        // come from the movement between frames.
        t.setPosition(t.position() + glm::vec3(speed * kDt, 0.0f, 0.0f));
        const std::size_t from = mark();
        frame();
        slices.push_back({t.position().x, from, mark()});
    }
    // Joins the slices whose x lies between the bounds into one range. That works because x only
    // grows, so the slices chosen follow each other without a gap.
    auto span = [&](float lo, float hi) {
        std::size_t from = SIZE_MAX, to = 0;
        for (auto& s : slices)
            if (s.x >= lo && s.x <= hi) from = std::min(from, s.from), to = std::max(to, s.to);
        return std::pair{from, to};
    };
    const int rate = al->rate();
    const auto [nearFrom, nearTo] = span(-5.0f, 5.0f);
    const auto [farFrom, farTo] = span(-140.0f, -110.0f);
    // Both stretches begin 40 m along the street, where the way to the ears is nearly the way the
    // car drives: 40 / 41.2 is 0.97. At 343 m/s for sound, 1000 Hz would come in at about 1093 Hz
    // and go at about 922 Hz, so the limits below leave room on both sides.
    const auto [comingFrom, comingTo] = span(-90.0f, -40.0f);
    const auto [goingFrom, goingTo] = span(40.0f, 90.0f);
    const double nearLevel = heard.level(nearFrom, nearTo), farLevel = heard.level(farFrom, farTo);
    EXPECT_GT(nearLevel, 4.0 * farLevel) << "near " << nearLevel << " far " << farLevel;
    const double coming = heard.pitch(rate, comingFrom, comingTo), going = heard.pitch(rate, goingFrom, goingTo);
    // 343 / (343 - 30 cos) and 343 / (343 + 30 cos), with cos about 0.95.
    EXPECT_GT(coming, 1050.0) << "coming " << coming;
    EXPECT_LT(going, 960.0) << "going " << going;
    // The stretch reaches as far before the passing point as after it, so the small shifts up and
    // down even out to the clip's own 1000 Hz.
    EXPECT_NEAR(heard.pitch(rate, nearFrom, nearTo), 1000.0, 25.0) << "passing, no shift";
}

// The source is put 4 m to either side of the camera by turning the sideways vector with the
// camera's own rotation. At yaw 90 the right side, +x, becomes -z, so the source stands at (3, 0,
// -6).
TEST_F(Loopback, ASoundOnTheListenersRightIsLouderInTheRightEar)
{
    NEED_LOOPBACK;
    auto& src = sound("Horn", AudioKind::Effect, {0.0f, 0.0f, 0.0f}, "engine", true);
    src.play();
    // Whichever way the camera faces, its right is heard on the right.
    for (float yaw : {0.0f, 90.0f, 180.0f, -135.0f}) {
        const glm::quat turn = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
        ears->transform().setRotation(turn);
        // The ears stand away from the origin, so the sides come out right only if the listener's
        // position is used as well as its turn.
        ears->transform().setPosition({3.0f, 0.0f, -2.0f});
        for (float side : {1.0f, -1.0f}) {
            src.gameObject().transform().setPosition(glm::vec3(3.0f, 0.0f, -2.0f) + turn * glm::vec3(side * 4, 0, 0));
            // Three frames let the new place reach the mix before the measurement begins, so the
            // last case's sound does not count in this one.
            frames(3);
            const std::size_t from = mark();
            frames(10);
            const double left = heard.rms(0, from), right = heard.rms(1, from);
            if (side > 0)
                EXPECT_GT(right, 2.0 * left) << "yaw " << yaw << ": on the right, left " << left << " right " << right;
            else
                EXPECT_GT(left, 2.0 * right) << "yaw " << yaw << ": on the left, left " << left << " right " << right;
        }
    }
    // A UI sound is heard in both ears alike, wherever its object is.
    auto& click = sound("Click", AudioKind::Ui, {50.0f, 0.0f, 0.0f}, "line", false);
    // The looping tone stands at one side and would upset the balance measured next.
    src.stop();
    click.play();
    frames(2);
    const std::size_t from = mark();
    frames(10);
    // The allowed difference is 2 % of the louder ear. The level check after it is needed because
    // two silent ears would be equal too.
    EXPECT_NEAR(heard.rms(0, from), heard.rms(1, from), 0.02 * heard.level(from));
    EXPECT_GT(heard.level(from), 0.2);
}

// The engine at 300 Hz and the voice at 2500 Hz sound together, and each is looked for at its own
// frequency in the same mix.
TEST_F(Loopback, EffectsAtZeroSilenceTheEnginesButNotTheVoices)
{
    NEED_LOOPBACK;
    auto& settings = AudioSettings::of(*engine);
    auto& car = sound("Car", AudioKind::Engine, {0.0f, 0.0f, 4.0f}, "engine", true);
    auto& talk = sound("Talk", AudioKind::Voice, {0.0f, 0.0f, 0.0f}, "line", true);
    car.play();
    talk.play();
    const int rate = al->rate();
    struct Case {
        int effects, voices;
        bool engineHeard, voiceHeard;
    };
    // The first case, with both volumes at 100, shows that both tones are there to be heard; only
    // then does silence in the other two say something about the volume.
    for (const Case c : {Case{100, 100, true, true}, Case{0, 100, false, true}, Case{100, 0, true, false}}) {
        settings.setVolume(AudioBus::Effects, c.effects);
        settings.setVolume(AudioBus::Voices, c.voices);
        frames(2);
        const std::size_t from = mark();
        frames(10);
        const double engineAt = heard.strength(300, rate, from), voiceAt = heard.strength(2500, rate, from);
        EXPECT_EQ(engineAt > 0.05, c.engineHeard) << "effects " << c.effects << ": engine " << engineAt;
        EXPECT_EQ(voiceAt > 0.05, c.voiceHeard) << "voices " << c.voices << ": voice " << voiceAt;
    }
    // Master scales them all.
    settings.setVolume(AudioBus::Effects, 100);
    settings.setVolume(AudioBus::Voices, 100);
    // The two other volumes are back at 100, so the silence can come only from the master volume.
    settings.setVolume(AudioBus::Master, 0);
    frames(2);
    const std::size_t from = mark();
    frames(5);
    EXPECT_LT(heard.level(from), 0.001);
}

// The music is measured at its own 200 Hz before, under and after the line. Whole-mix level would
// not do, since the line itself adds to it while the music goes down.
TEST_F(Loopback, ASpokenLineDucksTheMusicAndTheMusicComesBack)
{
    NEED_LOOPBACK;
    auto& music = sound("Music", AudioKind::Music, {0.0f, 0.0f, 0.0f}, "music", true);
    // The speaker has a music clip set but play() is never called on it, so it adds no second 200
    // Hz tone; only its one-shot sounds.
    auto& speaker = sound("Speaker", AudioKind::Ui, {0.0f, 0.0f, 0.0f}, "music", false);
    music.play();
    frames(30);
    const int rate = al->rate();
    std::size_t from = mark();
    frames(20);
    const double before = heard.strength(200, rate, from);
    ASSERT_GT(before, 0.05);
    // The line is a voice by its clip's folder, whatever the source's kind.
    speaker.playOneShot(AudioClips::of(*engine).load("voices/hello"), 0.8f);
    frames(20); // the music goes down within a quarter of a second
    from = mark();
    // The line lasts 60 frames. This measurement takes frames 20 to 40 of it, after the music has
    // gone down and well before the line ends.
    frames(20);
    const double under = heard.strength(200, rate, from);
    EXPECT_GT(heard.strength(2500, rate, from), 0.05) << "the line is heard";
    EXPECT_LT(under, 0.5 * before) << "before " << before << " under the line " << under;
    frames(100); // the line ends at 1 s, the music comes back within a second
    // Of the 100 frames just run, 20 were the rest of the line, which leaves 80, or 1.33 s, for
    // the music to come back.
    from = mark();
    frames(20);
    // Within 5 % of the first measurement means that the music is fully back, not only louder than
    // under the line.
    EXPECT_NEAR(heard.strength(200, rate, from), before, 0.05 * before);
}

TEST_F(Loopback, AFullScreenAdvertHoldsEverySoundAndItGoesOnAfter)
{
    NEED_LOOPBACK;
    auto& siren = sound("Siren", AudioKind::Siren, {0.0f, 0.0f, 5.0f}, "siren", true);
    auto& music = sound("Music", AudioKind::Music, {0.0f, 0.0f, 0.0f}, "music", true);
    auto& ui = sound("Click", AudioKind::Ui, {0.0f, 0.0f, 0.0f}, "line", false);
    siren.play();
    music.play();
    frames(5);
    std::size_t from = mark();
    frames(5);
    ASSERT_GT(heard.level(from), 0.05);
    // From here the frames still step the engine and render sound, so the recording goes on and
    // can show the silence.
    engine->setSuspended(true);
    frames(1);
    // The mark is taken one frame after the switch, so sound still running out in that frame is
    // not counted.
    from = mark();
    ui.play(); // a sound started behind the advert waits too
    frames(30);
    EXPECT_LT(heard.level(from), 0.0005) << "nothing sounds behind the advert";
    EXPECT_TRUE(siren.isPlaying()) << "held, not stopped";
    engine->setSuspended(false);
    frames(1);
    from = mark();
    frames(10);
    EXPECT_GT(heard.strength(1000, al->rate(), from), 0.02) << "the siren goes on";
    // The click does not loop, and it was started while everything was held, so its 2500 Hz can be
    // heard now only if the start was kept.
    EXPECT_GT(heard.strength(2500, al->rate(), from), 0.02) << "and what was started behind it plays now";
    // The window losing focus holds it the same way.
    al->setPaused(true);
    // The pause is set on the backend alone and the engine is no longer suspended, so this is a
    // second way to the same silence.
    frames(1);
    from = mark();
    frames(10);
    EXPECT_LT(heard.level(from), 0.0005);
}

// Car i stands 10 + 10 * i metres away, so the order in the list is the order of distance and the
// first kEngineVoices cars are the ones to be heard.
TEST_F(Loopback, OnlyTheNearestEnginesSoundAndTheOthersFadeRatherThanCut)
{
    NEED_LOOPBACK;
    std::vector<AudioSource*> cars;
    const int count = OpenAlAudio::kEngineVoices + 4;
    for (int i = 0; i < count; ++i) {
        cars.push_back(&sound("Car" + std::to_string(i), AudioKind::Engine,
            {0.0f, 0.0f, 10.0f + 10.0f * static_cast<float>(i)}, "engine", true));
        cars.back()->play();
    }
    // One second is enough for the fades to finish, so each gain has arrived at exactly 1 or 0.
    frames(60);
    EXPECT_EQ(al->voicesSounding(), OpenAlAudio::kEngineVoices) << "the culled give their device sources back";
    for (int i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(
            al->engineGain(*cars[static_cast<std::size_t>(i)]), i < OpenAlAudio::kEngineVoices ? 1.0f : 0.0f)
            << "car " << i;
    // The farthest drives up close: it comes in over a few frames, and the
    // one that is now ninth goes out.
    cars.back()->gameObject().transform().setPosition({0.0f, 0.0f, 5.0f});
    // Six frames are a tenth of a second, in the middle of the fade: a hard switch would already
    // show 1, and a car not yet chosen would show 0.
    frames(6);
    const float coming = al->engineGain(*cars.back());
    EXPECT_GT(coming, 0.0f);
    EXPECT_LT(coming, 1.0f);
    frames(60);
    EXPECT_EQ(al->voicesSounding(), OpenAlAudio::kEngineVoices);
    EXPECT_FLOAT_EQ(al->engineGain(*cars.back()), 1.0f);
    // This car was the farthest of those heard. The newcomer at 5 m takes its place, while the
    // number of voices stays the same.
    EXPECT_FLOAT_EQ(al->engineGain(*cars[OpenAlAudio::kEngineVoices - 1]), 0.0f);
}

TEST_F(Loopback, TheHrtfSwitchReachesTheDeviceAndIsOffAtFirst)
{
    NEED_LOOPBACK;
    EXPECT_FALSE(al->hrtfOn());
    AudioSettings::of(*engine).setHrtf(true);
    // A change of the setting is looked for only after a frame has run, so this test does not
    // promise that it works at once.
    frames(1);
    EXPECT_TRUE(al->hrtfOn());
    AudioSettings::of(*engine).setHrtf(false);
    frames(1);
    EXPECT_FALSE(al->hrtfOn());
}

// The same script runs on an engine without the backend and on one with it, and the lists of
// isPlaying(), frame by frame, must be equal. A sound that ended one frame earlier in one of them
// would fail the test.
TEST_F(Loopback, ScriptsSeeTheSamePlayingStateWithAndWithoutTheDevice)
{
    NEED_LOOPBACK;
    writeSine(dir / "blip.wav", 440, 0.3);
    Engine plain{EngineConfig{.logToStderr = false}};
    AudioClips::install(plain, dir.string());
    AudioSource* plainSource = nullptr;
    plain.registerScene("S", [&](Scene& s) {
        plainSource = &s.create("Speaker").addComponent<AudioSource>();
        plainSource->playOnAwake = false;
    });
    plain.bootScene("S");
    AudioSource& heardSource = sound("Speaker", AudioKind::Effect, {}, "siren", false);
    auto drive = [&](Engine& e, AudioSource& src) {
        std::vector<bool> seen;
        src.playOneShot(AudioClips::of(e).load("blip"), 0.8f);
        // Half a second for a clip of 0.3 s, and below 2.5 s for one of 2 s, so each list covers
        // both the playing and the time after the end.
        for (int i = 0; i < 30; ++i) {
            // The engine is stepped without rendering, so the loopback device plays nothing on:
            // the playing state has to follow the game's time, not the device's.
            e.step(kDt);
            seen.push_back(src.isPlaying());
        }
        src.setClip(AudioClips::of(e).load("siren"));
        src.loop = false;
        src.play();
        for (int i = 0; i < 150; ++i) {
            e.step(kDt);
            seen.push_back(src.isPlaying());
        }
        src.stop();
        e.step(kDt);
        seen.push_back(src.isPlaying());
        return seen;
    };
    EXPECT_EQ(drive(plain, *plainSource), drive(*engine, heardSource));
}

// A clip takes 44100 bytes here, so two make 88200 and fit in the 110000, while a third would make
// 132300 and forces one out.
TEST_F(Loopback, DecodedClipsStayWithinTheBudgetButNeverOneThatSounds)
{
    for (const char* name : {"one", "two", "three", "four"}) writeSine(dir / (std::string(name) + ".wav"), 440, 1.0);
    Engine e{EngineConfig{.logToStderr = false}};
    AudioClips::install(e, dir.string());
    auto owned = std::make_unique<OpenAlAudio>(e, openal::OpenAlOptions{.loopback = true, .clipBudget = 110000});
    // The reference stays good after the move below, since the engine then owns the same object.
    OpenAlAudio& a = *owned;
    e.addSystem(std::move(owned));
    if (!a.hasDevice()) GTEST_SKIP() << "OpenAL Soft's loopback device is not available";
    AudioSource *looping = nullptr, *other = nullptr;
    e.registerScene("S", [&](Scene& s) {
        looping = &s.create("A").addComponent<AudioSource>();
        other = &s.create("B").addComponent<AudioSource>();
        looping->playOnAwake = other->playOnAwake = false;
    });
    e.bootScene("S");
    auto clip = [&](const char* name) { return AudioClips::of(e).load(name); };
    // The sound is stopped as soon as it is started: the clip has been decoded, but nothing plays
    // it, so it may be dropped for the next one.
    auto shot = [&](const char* name) {
        other->playOneShot(clip(name), 0.8f);
        other->stop();
    };
    looping->setClip(clip("one"));
    looping->loop = true;
    looping->play();
    // No step has been run since play(), so the clip is already decoded when play() returns.
    ASSERT_EQ(a.clipBytes(), 44100u) << "a second of the clip as its file has it: 22050 Hz mono 16-bit";
    shot("two");
    EXPECT_EQ(a.clipsKept(), 2u);
    shot("three"); // over the budget: "two" goes, "one" sounds on
    shot("four");  // and "three"
    EXPECT_EQ(a.clipsKept(), 2u);
    EXPECT_LE(a.clipBytes(), 110000u);
    e.step(kDt);
    EXPECT_EQ(a.voicesSounding(), 1) << "the looping clip still sounds";
    // Two values for each of the 2000 frames. Rendering is done by hand, because frame() works on
    // the fixture's own engine.
    std::vector<std::int16_t> out(2 * 2000);
    a.render(out.data(), 2000);
    // The clip's peak is about 29490 (0.9 of 32767), so 8000 leaves room for the mix's gains but
    // not for silence.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 8000);
}

// The engine loops the build made, played by an EngineSound on a car driven
// at a steady speed.
struct Engines : Loopback {
    fs::path built = fs::path(KB_TEST_HELPER_DIR).parent_path() / "assets" / "audio";
    bool haveClips() const { return fs::exists(built / "engine_car.wav") && fs::exists(built / "engine_bike.wav"); }

    // What the engine sounds like (its centroid) after driving at this speed a while.
    double heardAt(EngineSound& e, float speed)
    {
        auto& t = e.gameObject().transform();
        for (int i = 0; i < 90; ++i) {
            t.setPosition(t.position() + glm::vec3(0.0f, 0.0f, speed * kDt));
            ears->transform().setPosition(t.position() + glm::vec3(0.0f, 0.0f, -6.0f)); // the chase camera
            frame();
        }
        const std::size_t from = mark();
        for (int i = 0; i < 30; ++i) {
            t.setPosition(t.position() + glm::vec3(0.0f, 0.0f, speed * kDt));
            ears->transform().setPosition(t.position() + glm::vec3(0.0f, 0.0f, -6.0f));
            frame();
        }
        return heard.centroid(al->rate(), from, mark());
    }
    EngineSound& car(const std::string& name, const std::string& clip)
    {
        // Puts the build's clips in place of the fixture's sines, so the name is looked up in the
        // build's directory.
        AudioClips::install(*engine, built.string());
        auto& go = scene->create(name);
        go.addComponent<AudioSource>();
        auto& e = go.addComponent<EngineSound>();
        e.loop = AudioClips::of(*engine).load(clip);
        return e;
    }
};

// The pitch is read from the component and the centroid from the rendered sound, so both the
// number and what is heard have to rise from 0 to 12 to 30 m/s.
TEST_F(Engines, AnEnginesPitchRisesWithTheSpeedAndTheBikeSoundsUnlikeACar)
{
    NEED_LOOPBACK;
    if (!haveClips()) GTEST_SKIP() << "the build made no engine clips (sox is missing)";
    EngineSound& e = car("Car", "engine_car");
    const double idle = heardAt(e, 0.0f);
    const float idlePitch = e.pitch();
    const double town = heardAt(e, 12.0f);
    const float townPitch = e.pitch();
    const double fast = heardAt(e, 30.0f);
    EXPECT_TRUE(e.running());
    EXPECT_LT(idlePitch, townPitch);
    EXPECT_LT(townPitch, e.pitch());
    EXPECT_GT(town, 1.2 * idle) << "idle " << idle << " at 12 m/s " << town;
    EXPECT_GT(fast, 1.3 * town) << "at 12 m/s " << town << " at 30 m/s " << fast;
    // The car must be silent before the bike is measured, or its engine would be in the bike's
    // centroid.
    e.gameObject().setActive(false);

    EngineSound& bike = car("Bike", "engine_bike");
    // With the same idle pitch on both, the difference left comes from the clips and not from
    // playing one of them faster.
    bike.idlePitch = e.idlePitch;
    const double bikeIdle = heardAt(bike, 0.0f);
    EXPECT_GT(bikeIdle, 1.4 * idle) << "the bike's " << bikeIdle << " against the car's " << idle;
}

TEST_F(Engines, AParkedPatrolCarIsSilentUntilSomeoneIsAtTheWheel)
{
    auto& go = scene->create("PatrolCar");
    // The controller sits on the car and the sound on a child of it. The dashboard's canvas,
    // switched on and off below, stands for somebody being at the wheel.
    auto& ctl = go.addComponent<VehicleController>();
    ctl.canControl = false; // the test sets its pedals
    auto& dash = scene->create("Dashboard").addComponent<Canvas>();
    dash.setEnabled(false);
    ctl.dashboard = &dash;
    auto& engineGo = scene->create("Engine", &go);
    auto& source = engineGo.addComponent<AudioSource>();
    auto& e = engineGo.addComponent<EngineSound>();
    // A clip made by name and length takes no file from the build, so this test does not depend on
    // haveClips().
    e.loop = AudioClips::of(*engine).make("engine_car", 1.0f);
    frames(30);
    EXPECT_FALSE(e.running());
    EXPECT_FALSE(source.isPlaying());
    dash.setEnabled(true); // the inspector gets in
    frames(30);
    EXPECT_TRUE(e.running());
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.kind, AudioKind::Engine);
    EXPECT_GT(source.volume, 0.3f);
    ctl.inputs.throttle = 1.0f; // pulling: louder than idling
    frames(30);
    EXPECT_GT(source.volume, 0.9f);
    // The pedal is let go before leaving, so the engine dies away from idling and not from
    // pulling.
    ctl.inputs.throttle = 0.0f;
    dash.setEnabled(false); // out again, parked: it dies away
    frames(60);
    EXPECT_FALSE(e.running());
    EXPECT_FALSE(source.isPlaying());
}

// Without the Loopback fixture, which asks for the loopback device: here the ordinary device is to
// be opened, and fails.
TEST(OpenAlDevice, WithoutASoundDeviceTheGamePlaysSilentlyWithOneLogLine)
{
    // No back end the library knows: as a machine without sound.
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    Engine engine{EngineConfig{.logToStderr = false}};
    auto owned = std::make_unique<OpenAlAudio>(engine);
    OpenAlAudio& a = *owned;
    engine.addSystem(std::move(owned));
    EXPECT_FALSE(a.hasDevice());
    int lines = 0;
    for (auto& l : engine.log().recent())
        if (l.find("Audio: no sound device") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    engine.registerScene("S", [](Scene& s) {
        // playOnAwake is left as it is, so the source starts by itself. Its clip lasts 0.5 s, or
        // 30 frames: after 10 it still plays, after 40 it is over.
        auto& src = s.create("Speaker").addComponent<AudioSource>();
        src.setClip(AudioClips::of(s.engine()).make("line", 0.5f));
    });
    engine.bootScene("S");
    for (int i = 0; i < 10; ++i) engine.step(kDt);
    auto* src = engine.findObjectOfType<AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->isPlaying()) << "a clip still plays for its length";
    for (int i = 0; i < 30; ++i) engine.step(kDt);
    EXPECT_FALSE(src->isPlaying());
    // The variable belongs to the whole process, so it is removed for the tests that run after
    // this one.
    unsetenv("ALSOFT_DRIVERS");
}

// ---------------------------------------------------------------- the WAV reader

std::vector<unsigned char> wavBytes(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
    std::uint16_t bits, std::vector<unsigned char> samples, std::uint32_t claimed = 0)
{
    // Builds a whole WAV file in memory: a header of 44 bytes, then the samples. The parameters
    // may describe formats the reader refuses, and `claimed` puts a false data length into the
    // header, with 0 standing for the true one.
    std::vector<unsigned char> b;
    auto u32 = [&](std::uint32_t v) {
        // The lowest byte goes first, whatever the machine: 22050 is 0x5622 and becomes 22 56 00
        // 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    text("RIFF");
    u32(static_cast<std::uint32_t>(36 + samples.size()));
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(static_cast<std::uint16_t>(channels * bits / 8));
    u16(bits);
    text("data");
    u32(claimed ? claimed : static_cast<std::uint32_t>(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

TEST(WavReader, ReadsTheFormatsTheGameMakesAndRefusesTheRest)
{
    using openal::decodeWav;
    openal::WavSamples w;
    std::string why;
    // 16-bit mono, 8-bit (unsigned, centred on 128), 16-bit stereo.
    ASSERT_TRUE(decodeWav(wavBytes(1, 1, 22050, 16, {0x00, 0x40, 0x00, 0xC0}).data(), 48, w, why)) << why;
    // The pairs are low byte first: 00 40 is 0x4000, or 16384, and 00 C0 is 0xC000, or -16384 as a
    // signed value. The 48 bytes passed are the header's 44 and these four.
    EXPECT_EQ(w.samples, (std::vector<std::int16_t>{16384, -16384}));
    EXPECT_EQ(w.rate, 22050);
    auto eight = wavBytes(1, 1, 8000, 8, {128, 255, 0});
    ASSERT_TRUE(decodeWav(eight.data(), eight.size(), w, why)) << why;
    // Eight-bit samples are moved to a centre of 0 and widened by 8 bits: 128 gives 0, 255 gives
    // 32512 and 0 gives -32768.
    EXPECT_EQ(w.samples, (std::vector<std::int16_t>{0, 127 << 8, -128 << 8}));
    auto stereo = wavBytes(1, 2, 44100, 16, {1, 0, 2, 0, 3, 0});
    ASSERT_TRUE(decodeWav(stereo.data(), stereo.size(), w, why)) << why;
    // A stereo frame takes 4 bytes, so the 6 given hold one frame and 2 bytes over.
    EXPECT_EQ(w.frames(), 1u) << "half a frame at the end is dropped";
    // A length claimed past the end reads what is there.
    auto streamed = wavBytes(1, 1, 22050, 16, {0, 1, 0, 2}, 0xFFFFFFF0u);
    ASSERT_TRUE(decodeWav(streamed.data(), streamed.size(), w, why)) << why;
    // Four bytes are really there, which makes two samples, though the header claims almost 4 GB.
    EXPECT_EQ(w.samples.size(), 2u);

    struct Case {
        std::vector<unsigned char> bytes;
        const char* says;
    };
    auto cut = wavBytes(1, 1, 22050, 16, {0, 1});
    // The format chunk's content runs from byte 20 to byte 36, so a cut at 30 leaves 10 of its 16
    // bytes.
    cut.resize(30); // inside the format header
    // Each row pairs a file with words that must occur in the reason given. Twelve-bit samples
    // carry the PCM format number and are still refused with the same words as the other
    // encodings.
    const Case refused[] = {
        {{'R', 'I', 'F', 'F'}, "not a WAVE file"},
        {wavBytes(2, 1, 22050, 4, {0}), "an encoding other than PCM"}, // ADPCM
        {wavBytes(3, 1, 22050, 64, {0}), "an encoding other than PCM"},
        {wavBytes(1, 6, 22050, 16, {0}), "6 channels"},
        {wavBytes(1, 0, 22050, 16, {0}), "0 channels"},
        {wavBytes(1, 1, 0, 16, {0}), "a rate of 0 Hz"},
        {wavBytes(1, 1, 22050, 12, {0}), "an encoding other than PCM"},
        {cut, "a damaged format header"},
    };
    for (const auto& c : refused) {
        // Emptied for each row, so the words of the row before cannot make this one pass.
        why.clear();
        EXPECT_FALSE(decodeWav(c.bytes.data(), c.bytes.size(), w, why)) << c.says;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.says << ": " << why;
    }
}

} // namespace
