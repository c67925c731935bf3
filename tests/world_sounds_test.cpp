// The sounds that follow what happens in the world: a vehicle's horn, tyres,
// knocks and door; steps by the ground; the bed of the place the camera is
// in. What is heard is what the sources played (and traced).

#include "platform/audio/Audio.hpp"
#include "platform/audio/WorldSounds.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kb;

namespace {

// Runs a small engine at a fixed sixty frames a second and counts the clips that world events set
// off on audio sources. SoundsWorld boots an empty street scene and gathers the trace; NoisyCar
// adds a car with its sounds, a dashboard and one source to listen to. Each test changes the world
// by hand, steps the engine so the components can notice, then reads play counts, volumes or the
// current bed. State carries over within a test, so the counts are running totals and the order of
// the steps matters.
constexpr float kDt = 1.0f / 60.0f;

// The fixture's scene pointer is null until the registered callback has run, so registering,
// booting and the first step must come before anything uses it.
struct SoundsWorld : ::testing::Test {
    Engine engine{EngineConfig{.trace = true, .logToStderr = false}};
    Scene* scene = nullptr;
    std::vector<std::string> trace;

    SoundsWorld()
    {
        // Hooked up before the scene boots, so that lines traced during the boot are gathered too.
        engine.setTrace([this](const std::string& line) { trace.push_back(line); });
        engine.registerScene("Street", [this](Scene& s) { scene = &s; });
        engine.bootScene("Street");
        engine.step(kDt);
    }
    Clip clip(const std::string& name, float length = 0.5f) { return AudioClips::of(engine).make(name, length); }
    AudioSource& source(GameObject& on)
    {
        auto& s = on.addComponent<AudioSource>();
        // With playing on awake switched off, a play counted on this source comes from what the
        // test sets off, not from the source starting itself.
        s.playOnAwake = false;
        return s;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine.step(kDt);
    }
};

struct NoisyCar : SoundsWorld {
    GameObject* go = nullptr;
    VehicleController* ctl = nullptr;
    Canvas* dash = nullptr;
    VehicleSounds* sounds = nullptr;
    AudioSource* out = nullptr;
    NoisyCar()
    {
        go = &scene->create("PatrolCar");
        ctl = &go->addComponent<VehicleController>();
        ctl->canControl = false; // the test works its pedals
        dash = &scene->create("Dashboard").addComponent<Canvas>();
        // The dashboard starts off and the constructor ends with two frames, so the car is settled
        // with nobody in it before a test switches the canvas.
        dash->setEnabled(false);
        ctl->dashboard = dash;
        out = &source(scene->create("PatrolCarSounds", go));
        sounds = &go->addComponent<VehicleSounds>();
        sounds->source = out;
        sounds->horn = clip("horn");
        sounds->squeal = clip("tyre_squeal");
        sounds->thump = clip("thump");
        sounds->door = clip("door");
        frames(2);
    }
    // Counts the plays of one clip by name on the car's source; horn, squeal, thump and door share
    // that source, so the name is what tells them apart.
    int heard(const char* name) const { return out->timesPlayed(name); }
};

TEST_F(NoisyCar, HardBrakingAndHandbrakeTurnsSquealOnceEachAndGentleOnesNot)
{
    struct Step {
        float kmh, brake, handbrake;
        int frames;
        int squeals; // heard so far
        const char* what;
    };
    // The rows run on one car in this order and the squeal count is never reset. Ten frames of
    // release are a sixth of a second, too short for a second squeal; ninety are a second and a
    // half, enough for the handbrake row to raise the count from 1 to 2.
    const Step steps[] = {
        {60, 0.3f, 0, 30, 0, "braking gently"},
        {60, 1.0f, 0, 30, 1, "stamping on it: one squeal"},
        {40, 1.0f, 0, 30, 1, "however long it is held"},
        {50, 0.0f, 0, 10, 1, "let go"},
        {50, 1.0f, 0, 10, 1, "stamped again at once: the tyres rest a moment"},
        {50, 0.0f, 0, 90, 1, "let go"},
        {50, 0.0f, 1, 30, 2, "a handbrake turn"},
        {50, 0.0f, 0, 90, 2, "let go"},
        {25, 1.0f, 0, 30, 2, "too slow to squeal"},
    };
    for (const auto& st : steps) {
        ctl->speed = st.kmh;
        ctl->inputs.brake = st.brake;
        ctl->inputs.handbrake = st.handbrake;
        frames(st.frames);
        EXPECT_EQ(heard("tyre_squeal"), st.squeals) << st.what;
    }
}

TEST_F(NoisyCar, ACollisionThumpsAsLoudAsTheImpactAndAScrapeOnlyOnce)
{
    Collision soft, hard;
    soft.relativeVelocity = {0.5f, 0.0f, 0.0f};
    hard.relativeVelocity = {0.0f, 0.0f, 12.0f};
    sounds->onCollisionEnter(soft);
    EXPECT_EQ(heard("thump"), 0) << "a touch is not a knock";
    sounds->onCollisionEnter(hard);
    // No frame runs between the two calls, so both knocks fall at the same moment and count as
    // one.
    sounds->onCollisionEnter(hard); // the same crash's other contacts
    EXPECT_EQ(heard("thump"), 1);
    EXPECT_FLOAT_EQ(out->lastPlayed()->volume, 1.0f);
    // Half a second goes by, so that the next knock is a new one and not part of the crash.
    frames(30);
    Collision middling;
    middling.relativeVelocity = {4.0f, 0.0f, 0.0f};
    sounds->onCollisionEnter(middling);
    // An assert, because with a count other than 2 the last play would not be this knock and its
    // volume would mean nothing.
    ASSERT_EQ(heard("thump"), 2);
    // The volume rises in a straight line from 1.5 to 12: a knock at 4 gives 2.5 / 10.5, about
    // 0.24.
    EXPECT_NEAR(out->lastPlayed()->volume, (4.0f - 1.5f) / (12.0f - 1.5f), 0.01f);
}

TEST_F(NoisyCar, TheHornAndTheDoorAreOneShotsOnTheTrace)
{
    sounds->honk();
    EXPECT_EQ(heard("horn"), 1);
    dash->setEnabled(true); // the inspector gets in
    // The canvas is switched without a call to the sounds, so frames must run between the two
    // switches for each change to be seen.
    frames(2);
    dash->setEnabled(false); // and out
    frames(2);
    EXPECT_EQ(heard("door"), 2);
    int traced = 0;
    for (const auto& l : trace)
        if (l.find("audio.once PatrolCarSounds horn") != std::string::npos ||
            l.find("audio.once PatrolCarSounds door") != std::string::npos)
            ++traced;
    // One horn and two doors, counted over the whole trace since the boot.
    EXPECT_EQ(traced, 3);
}

TEST_F(SoundsWorld, StepsFollowTheGroundAndStopWhenRiding)
{
    auto& walker = scene->create("Inspector");
    walker.transform().setPosition({0.0f, 0.9f, 0.0f});
    auto& out = source(walker);
    auto& steps = walker.addComponent<Footsteps>();
    steps.source = &out;
    const Clip road = clip("step_road"), pavement = clip("step_pavement");
    // The clip is chosen by the height of the feet: 0.12 is over the 0.06 limit and gives the
    // pavement, 0 gives the road.
    steps.stepAt = [&](const glm::vec3& feet) { return feet.y > 0.06f ? pavement : road; };
    // Moves the walker by hand, a frame's worth at a time, before each engine step: 1.4 m/s for 5
    // s is 300 moves of about 0.023 m. The position is kept 0.9 above the ground height.
    auto walk = [&](float speed, float seconds, float height) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            glm::vec3 p = walker.transform().position();
            walker.transform().setPosition({p.x + speed * kDt, height + 0.9f, p.z});
            engine.step(kDt);
        }
    };
    walk(1.4f, 5.0f, 0.0f); // 7 m on the road at a walk: a step every 0.7 m
    EXPECT_NEAR(out.timesPlayed("step_road"), 10, 1);
    walk(1.4f, 5.0f, 0.12f); // up on the pavement
    EXPECT_NEAR(out.timesPlayed("step_pavement"), 10, 1);
    walk(6.0f, 2.0f, 0.12f); // running: longer strides, more steps a second
    // The pavement count goes on from the walk before: 12 m of running adds 8 steps, a stride of
    // 1.5 m, so 4 steps a second against 2 at a walk.
    EXPECT_NEAR(out.timesPlayed("step_pavement"), 10 + 8, 1);
    const int before = steps.steps();
    walk(15.0f, 3.0f, 0.0f); // carried on a bike
    EXPECT_EQ(steps.steps(), before);
    walk(0.0f, 2.0f, 0.0f); // standing
    EXPECT_EQ(steps.steps(), before);
}

TEST_F(SoundsWorld, TheCameraHearsTheBedOfThePlaceItIsInAndCrossfades)
{
    auto& cam = scene->create("Camera");
    cam.addComponent<Camera>();
    auto& room = scene->create("Office");
    room.transform().setPosition({50.0f, 2.0f, 0.0f});
    room.addComponent<Indoors>().size = {10.0f, 4.0f, 10.0f};
    auto& beds = scene->create("Ambience").addComponent<AmbientBeds>();
    // Makes a named source with an eight-second clip of the same name and hands back its address,
    // which the beds below refer to.
    auto bed = [&](const char* name) {
        auto& s = source(scene->create(name));
        s.kind = AudioKind::Ambience;
        s.setClip(clip(name, 8.0f));
        return &s;
    };
    AudioSource *park = bed("park"), *indoors = bed("room"), *avenue = bed("avenue");
    // The corners are read along x and z: the camera at x 0, z 40 stands in the middle of -20..20
    // by 20..60.
    beds.areas.push_back({park, {-20.0f, 20.0f}, {20.0f, 60.0f}, 0.8f});
    beds.indoors = {indoors, {}, {}, 0.7f};
    beds.outside = {avenue, {}, {}, 0.5f};
    beds.fadeSeconds = 2.0f;
    // 150 frames are 2.5 s, longer than the 2 s fade, so the volumes have arrived and can be
    // compared exactly.
    frames(150);
    EXPECT_EQ(beds.current(), AmbientBeds::kOutside);
    EXPECT_FLOAT_EQ(avenue->volume, 0.5f);
    EXPECT_TRUE(avenue->isPlaying());
    EXPECT_FALSE(park->isPlaying());

    cam.transform().setPosition({0.0f, 2.0f, 40.0f}); // into the park
    frames(60);
    // A place from the list is reported by its index, and the park is the first entry.
    EXPECT_EQ(beds.current(), 0);
    // One second into a two-second fade the park should be near 0.4, half of its 0.8; the wide
    // limits leave the shape of the fade open.
    EXPECT_GT(park->volume, 0.2f); // half way
    EXPECT_LT(park->volume, 0.6f);
    EXPECT_GT(avenue->volume, 0.0f);
    frames(90);
    EXPECT_FLOAT_EQ(park->volume, 0.8f);
    EXPECT_FALSE(avenue->isPlaying()) << "faded out, then stopped";
    EXPECT_FLOAT_EQ(park->gameObject().transform().position().z, 40.0f) << "heard where the camera is";

    // This is 2, -0.3 and 1 away from the office's position, against a size of 10 by 4 by 10.
    cam.transform().setPosition({52.0f, 1.7f, 1.0f}); // indoors
    frames(150);
    EXPECT_EQ(beds.current(), AmbientBeds::kIndoors);
    EXPECT_FLOAT_EQ(indoors->volume, 0.7f);
    EXPECT_FALSE(park->isPlaying());
}

} // namespace
