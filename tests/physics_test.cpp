// The physics world behind the Rigidbody and Collider components: drag,
// placements, kinematic bodies, contacts, ray casts, interpolation and
// determinism.

#include "WorldTestKit.hpp"

#include "platform/physics/Grounding.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/ui/Joystick.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

using namespace worldtest;

namespace {

// A body sliding without gravity or friction, so only drag slows it.
struct Slider {
    explicit Slider(float drag, float speed)
        : world([=](kb::Scene& s) {
            auto& g = s.create("Puck");
            auto& rb = body(g, 1.0f, false, false);
            rb.drag = drag;
            rb.velocity = {speed, 0.0f, 0.0f};
        })
    {
    }
    kb::Rigidbody& rb() { return world.get<kb::Rigidbody>("Puck"); }
    World world;
};

} // namespace

// ---------------------------------------------------------------- drag

struct DragCase {
    float drag;
    float speed;
    float maxDistance; // where it must have come to rest
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << "drag " << c.drag << " from " << c.speed << " m/s"; }

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, ScalesVelocityEachStepAndStopsWithinItsDistance)
{
    const DragCase c = GetParam();
    Slider s(c.drag, c.speed);
    float expected = c.speed;
    for (int i = 0; i < 10; ++i) {
        s.world.frames(1);
        expected /= 1.0f + c.drag * 0.02f;
        EXPECT_NEAR(s.rb().velocity.x, expected, 1e-3f * c.speed) << "after step " << i + 1;
    }
    s.world.seconds(20.0f);
    float travelled = s.rb().transform().position().x;
    EXPECT_LE(travelled, c.maxDistance);
    EXPECT_LT(std::fabs(s.rb().velocity.x), 0.05f);
}

// v / drag metres once the brake is on (v = 30 m/s, about 108 km/h).
INSTANTIATE_TEST_SUITE_P(GameValues, Drag,
    ::testing::Values(DragCase{3.0f, 30.0f, 10.1f}, DragCase{7.0f, 30.0f, 4.4f}, DragCase{8.0f, 30.0f, 3.8f},
        DragCase{50.0f, 30.0f, 0.61f}),
    [](const auto& tc) { return "drag" + std::to_string(static_cast<int>(tc.param.drag)); });

TEST(Drag, ZeroCoasts)
{
    Slider s(0.0f, 12.0f);
    s.world.seconds(3.0f);
    EXPECT_FLOAT_EQ(s.rb().velocity.x, 12.0f);
    EXPECT_NEAR(s.rb().transform().position().x, 36.0f, 0.3f);
}

TEST(Drag, RaisedWhileMovingBrakesFromThen)
{
    Slider s(0.0f, 20.0f);
    s.world.seconds(1.0f);
    float at = s.rb().transform().position().x;
    s.rb().drag = 50.0f;
    s.world.seconds(2.0f);
    EXPECT_LT(s.rb().transform().position().x - at, 20.0f / 50.0f + 0.45f); // one interpolated step of slack
}

// ---------------------------------------------------------------- bodies

TEST(Bodies, FallToTheGroundAndRestOnIt)
{
    World w([](kb::Scene& s) {
        ground(s).addComponent<ContactLog>();
        auto& crate = box(s, "Crate", {0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        body(crate, 10.0f);
        crate.addComponent<ContactLog>();
    });
    w.seconds(3.0f);
    EXPECT_NEAR(w.find("Crate").transform().position().y, 0.5f, 0.03f);
    EXPECT_EQ(w.get<ContactLog>("Crate").collisions, std::vector<std::string>{"Ground"});
    EXPECT_EQ(w.get<ContactLog>("Ground").collisions, std::vector<std::string>{"Crate"});
    EXPECT_LT(glm::length(w.get<kb::Rigidbody>("Crate").velocity), 0.05f);
}

// The world keeps a small pool of contacts ready; a crowd of bodies touching
// at once (more than the pool holds) collides just the same.
TEST(Bodies, MoreTouchingPairsThanTheContactPoolAllRest)
{
    constexpr int kSide = 18; // 324 crates, each on the ground
    World w([](kb::Scene& s) {
        ground(s);
        for (int i = 0; i < kSide * kSide; ++i) {
            const float x = 2.0f * static_cast<float>(i % kSide - kSide / 2);
            const float z = 2.0f * static_cast<float>(i / kSide - kSide / 2);
            body(box(s, "Crate" + std::to_string(i), {x, 1.0f, z}, {1.0f, 1.0f, 1.0f}), 5.0f);
        }
    });
    w.seconds(2.0f);
    int resting = 0;
    for (int i = 0; i < kSide * kSide; ++i)
        if (std::abs(w.find("Crate" + std::to_string(i)).transform().position().y - 0.5f) < 0.03f) ++resting;
    EXPECT_EQ(resting, kSide * kSide);
}

TEST(Bodies, ResumeFallingWhenWhatTheyRestOnIsTakenAway)
{
    World w([](kb::Scene& s) {
        ground(s);
        box(s, "Platform", {0.0f, 2.0f, 0.0f}, {3.0f, 0.5f, 3.0f});
        body(box(s, "Crate", {0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), 10.0f);
    });
    w.seconds(6.0f); // long enough to fall asleep on the platform
    auto& crate = w.find("Crate").transform();
    ASSERT_NEAR(crate.position().y, 2.75f, 0.03f);
    w.get<kb::BoxCollider>("Platform").setEnabled(false);
    w.seconds(2.0f);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.03f);
}

TEST(Bodies, PlacingADynamicBodyTeleportsItStandingStill)
{
    World w([](kb::Scene& s) {
        ground(s);
        auto& car = box(s, "Car", {0.0f, 0.5f, 0.0f}, {2.0f, 1.0f, 4.0f});
        body(car, 1200.0f).velocity = {0.0f, 0.0f, 15.0f};
        s.create("Anchor").transform().setPosition({40.0f, 0.5f, -10.0f});
    });
    w.seconds(1.0f);
    auto& car = w.find("Car");
    ASSERT_GT(car.transform().position().z, 10.0f);
    car.transform().placeAt(w.find("Anchor").transform());
    w.frames(1);
    glm::vec3 at = car.transform().position();
    EXPECT_NEAR(at.x, 40.0f, 1e-3f);
    EXPECT_NEAR(at.z, -10.0f, 1e-3f);
    EXPECT_LT(glm::length(w.get<kb::Rigidbody>("Car").velocity), 0.2f);
    w.seconds(1.0f);
    EXPECT_NEAR(car.transform().position().z, -10.0f, 0.05f) << "kept no velocity from before the placement";
}

TEST(Bodies, KinematicBodyFollowsItsTransformAndPushesDynamicOnes)
{
    World w([](kb::Scene& s) {
        ground(s);
        auto& pusher = box(s, "Pusher", {-3.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 3.0f});
        body(pusher, 1.0f, true);
        auto& crate = box(s, "Crate", {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
        body(crate, 5.0f);
    });
    auto& pusher = w.find("Pusher").transform();
    for (int i = 0; i < 150; ++i) { // 3 m/s for 3 s
        pusher.setPosition(pusher.position() + glm::vec3(0.06f, 0.0f, 0.0f));
        w.frames(1);
    }
    EXPECT_NEAR(pusher.position().x, 6.0f, 1e-4f);
    EXPECT_GT(w.find("Crate").transform().position().x, 6.0f) << "the crate was pushed ahead";
    glm::vec3 v = w.get<kb::Rigidbody>("Pusher").velocity;
    EXPECT_NEAR(v.x, 3.0f, 0.05f);
}

TEST(Bodies, ForcesAndImpulsesMoveThemAsTheirModesSay)
{
    World w([](kb::Scene& s) {
        body(s.create("A"), 2.0f, false, false);
        body(s.create("B"), 2.0f, false, false);
    });
    auto& a = w.get<kb::Rigidbody>("A");
    auto& b = w.get<kb::Rigidbody>("B");
    a.addForce({10.0f, 0.0f, 0.0f});                                   // 5 m/s² for one step
    b.addForce({0.0f, 0.0f, 4.0f}, kb::Rigidbody::ForceMode::Impulse); // 2 m/s at once
    w.frames(1);
    EXPECT_NEAR(a.velocity.x, 0.1f, 1e-4f);
    EXPECT_NEAR(b.velocity.z, 2.0f, 1e-4f);
    b.setVelocity({0.0f, 0.0f, -1.0f});
    w.frames(1);
    EXPECT_NEAR(b.velocity.z, -1.0f, 1e-4f);
}

// ---------------------------------------------------------------- contacts

namespace {

// An offender car (kinematic, moved by its script every frame) carrying a
// "stop" volume behind it, and the patrol car (a dynamic box) coming up
// from behind.
struct Chase {
    Chase()
        : world([](kb::Scene& s) {
            ground(s);
            auto& offender = box(s, "Offender", {0.0f, 0.75f, 14.0f}, {2.0f, 1.5f, 4.0f});
            body(offender, 1.0f, true);
            auto& stop = box(s, "StopVolume", {0.0f, 0.9f, 8.0f}, {3.0f, 1.4f, 4.0f}, &offender);
            stop.component<kb::BoxCollider>().isTrigger = true;
            stop.setTag("stop");
            stop.addComponent<ContactLog>();
            auto& patrol = box(s, "Patrol", {0.0f, 0.76f, 0.0f}, {1.8f, 1.5f, 4.0f});
            body(patrol, 1200.0f, false, false);
            patrol.addComponent<ContactLog>();
        })
    {
    }
    // The offender drives on at 5 m/s, the patrol car at `speed`.
    void drive(float seconds, float speed)
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02f)); ++i) {
            auto& off = world.find("Offender").transform();
            off.setPosition(off.position() + glm::vec3(0.0f, 0.0f, 0.1f));
            world.get<kb::Rigidbody>("Patrol").setVelocity({0.0f, 0.0f, speed});
            world.frames(1);
        }
    }
    std::vector<std::string>& heard() { return world.get<ContactLog>("Patrol").triggers; }
    World world;
};

} // namespace

TEST(Contacts, MovingTriggerFiresOncePerEntryForBothObjects)
{
    Chase c;
    c.drive(1.5f, 10.0f); // closes in at 5 m/s: inside the volume after 0.8 s, short of the car itself
    EXPECT_EQ(c.heard(), std::vector<std::string>{"StopVolume"});
    EXPECT_EQ(c.world.get<ContactLog>("Offender/StopVolume").triggers, std::vector<std::string>{"Patrol"});
    c.drive(1.0f, 5.0f); // staying inside: nothing more
    EXPECT_EQ(c.heard().size(), 1u);
    c.drive(3.0f, -2.0f); // falls back out
    c.drive(3.0f, 12.0f); // and comes in again
    EXPECT_EQ(c.heard().size(), 2u);
}

TEST(Contacts, DisabledTriggerFiresNothingAndReEnablingInsideIsAnEntry)
{
    Chase c;
    auto& volume = c.world.get<kb::BoxCollider>("Offender/StopVolume");
    volume.setEnabled(false);
    c.drive(1.5f, 10.0f);
    EXPECT_TRUE(c.heard().empty());
    c.drive(0.5f, 5.0f); // inside it now, keeping pace
    volume.setEnabled(true);
    c.drive(0.2f, 5.0f);
    EXPECT_EQ(c.heard(), std::vector<std::string>{"StopVolume"});
}

TEST(Contacts, DeactivatedOrDestroyedObjectsFireNothingFurther)
{
    Chase deactivated;
    deactivated.world.find("Offender/StopVolume").setActive(false);
    deactivated.drive(1.5f, 10.0f);
    EXPECT_TRUE(deactivated.heard().empty());

    Chase destroyed;
    destroyed.world.engine->destroy(&destroyed.world.find("Offender/StopVolume"));
    destroyed.drive(1.5f, 10.0f);
    EXPECT_TRUE(destroyed.heard().empty());
}

namespace {
// A script that, like the mission triggers, removes what it touched: here
// every pick-up at once, on the first touch.
struct Remover : kb::Component {
    int calls = 0;
    std::vector<kb::Ref<kb::GameObject>> pickups;
    void onTriggerEnter(kb::Collider&) override
    {
        ++calls;
        for (auto& p : pickups) engine().destroy(p.get());
    }
};
} // namespace

TEST(Contacts, ObjectsDestroyedByAHandlerFireNoMoreEvenInTheSameStep)
{
    World w([](kb::Scene& s) {
        auto& car = box(s, "Car", {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
        body(car, 1.0f, false, false).velocity = {0.0f, 0.0f, 5.0f};
        auto& remover = car.addComponent<Remover>();
        for (int i = 0; i < 3; ++i) { // all three overlap: entered in one step
            auto& pick = box(s, "Pickup" + std::to_string(i), {0.0f, 0.5f, 3.0f}, {1.0f, 1.0f, 1.0f});
            pick.component<kb::BoxCollider>().isTrigger = true;
            remover.pickups.push_back(kb::Ref<kb::GameObject>(&pick));
        }
    });
    w.seconds(1.5f);
    EXPECT_EQ(w.get<Remover>("Car").calls, 1);
    EXPECT_EQ(w.scene().find("Pickup1"), nullptr);
}

TEST(Contacts, CollisionReportsTheOtherObjectAndANormalTowardsThisOne)
{
    World w([](kb::Scene& s) {
        auto& wall = box(s, "Wall", {0.0f, 1.0f, 10.0f}, {10.0f, 2.0f, 1.0f});
        wall.setTag("wall");
        auto& car = box(s, "Car", {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        body(car, 1.0f, false, false).velocity = {0.0f, 0.0f, 8.0f};
        car.addComponent<ContactLog>();
    });
    w.seconds(2.0f);
    auto& log = w.get<ContactLog>("Car");
    ASSERT_EQ(log.collisions, std::vector<std::string>{"Wall"});
    EXPECT_EQ(log.details[0].gameObject->tag(), "wall");
    EXPECT_NEAR(log.details[0].normal.z, -1.0f, 1e-3f);
    EXPECT_LT(w.find("Car").transform().position().z, 9.6f);
}

TEST(Contacts, KinematicBodiesTouchStaticVolumesButNotStaticWalls)
{
    World w([](kb::Scene& s) {
        auto& volume = box(s, "Volume", {0.0f, 1.0f, 5.0f}, {4.0f, 2.0f, 1.0f});
        volume.component<kb::BoxCollider>().isTrigger = true;
        box(s, "Wall", {0.0f, 1.0f, 8.0f}, {4.0f, 2.0f, 1.0f});
        auto& walker = box(s, "Walker", {0.0f, 1.0f, 0.0f}, {0.6f, 1.8f, 0.6f});
        body(walker, 1.0f, true);
        walker.addComponent<ContactLog>();
    });
    auto& t = w.find("Walker").transform();
    for (int i = 0; i < 100; ++i) {
        t.setPosition(t.position() + glm::vec3(0.0f, 0.0f, 0.1f));
        w.frames(1);
    }
    EXPECT_EQ(w.get<ContactLog>("Walker").triggers, std::vector<std::string>{"Volume"});
    EXPECT_TRUE(w.get<ContactLog>("Walker").collisions.empty());
    EXPECT_NEAR(t.position().z, 10.0f, 1e-4f) << "a kinematic body is not stopped by walls";
}

// ---------------------------------------------------------------- ray casts

namespace {
World wallBehind()
{
    return World([](kb::Scene& s) {
        // The pivot at the origin looks back along -z; a wall 2 units behind it.
        auto& wall = box(s, "Wall", {0.0f, 0.0f, -2.5f}, {6.0f, 6.0f, 1.0f});
        wall.layer = 8;
        auto& ghost = box(s, "Volume", {0.0f, 0.0f, -1.0f}, {6.0f, 6.0f, 0.5f});
        ghost.layer = 8;
        ghost.component<kb::BoxCollider>().isTrigger = true;
    });
}
} // namespace

TEST(RayCasts, LineOfSightHitsTheWallBehindThePivot)
{
    World w = wallBehind();
    auto hit = kb::Physics::raycast(*w.engine, {0, 0, 0}, {0, 0, -1}, 6.0f, kb::LayerMask::layer(8));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 2.0f, 1e-3f);
    EXPECT_NEAR(hit->point.z, -2.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, 1.0f, 1e-3f);
    EXPECT_EQ(&hit->collider->gameObject(), &w.find("Wall"));

    // The same ray along a tilted view line still stops at the wall plane.
    glm::vec3 dir = glm::normalize(glm::vec3(0.0f, 0.4f, -1.0f));
    auto tilted = kb::Physics::raycast(*w.engine, {0, 0, 0}, dir, 6.0f, kb::LayerMask::layer(8));
    ASSERT_TRUE(tilted);
    EXPECT_NEAR(tilted->point.z, -2.0f, 1e-3f);
}

TEST(RayCasts, MaskTriggersDistanceAndEnabledFlagDecideWhatIsSeen)
{
    World w = wallBehind();
    const glm::vec3 o(0.0f), back(0, 0, -1);
    EXPECT_FALSE(kb::Physics::raycast(*w.engine, o, back, 6.0f, kb::LayerMask::none()));
    EXPECT_FALSE(kb::Physics::raycast(*w.engine, o, back, 6.0f, kb::LayerMask::layer(3)));
    EXPECT_FALSE(kb::Physics::raycast(*w.engine, o, back, 1.5f, kb::LayerMask::layer(8)));
    auto trig = kb::Physics::raycast(*w.engine, o, back, 6.0f, kb::LayerMask::all(), kb::TriggerHits::Collide);
    ASSERT_TRUE(trig);
    EXPECT_NEAR(trig->distance, 0.75f, 1e-3f);
    w.get<kb::BoxCollider>("Wall").setEnabled(false); // seen at once, before any step
    EXPECT_FALSE(kb::Physics::raycast(*w.engine, o, back, 6.0f, kb::LayerMask::layer(8)));
}

TEST(RayCasts, FollowAStaticColliderMovedByAScript)
{
    World w = wallBehind();
    w.find("Wall").transform().setPosition({0.0f, 0.0f, -4.5f});
    w.frames(1);
    auto hit = kb::Physics::raycast(*w.engine, {0, 0, 0}, {0, 0, -1}, 6.0f, kb::LayerMask::layer(8));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.0f, 1e-3f);
}

// ---------------------------------------------------------------- frames and steps

TEST(Stepping, TransformsShowBodiesBetweenSteps)
{
    // 100 frames a second, physics at 50: every other frame has no step, and
    // the transform still moves on smoothly.
    Slider s(0.0f, 10.0f);
    std::vector<float> xs;
    for (int i = 0; i < 40; ++i) {
        s.world.frames(1, 0.01f);
        xs.push_back(s.rb().transform().position().x);
    }
    for (std::size_t i = 2; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 0.1f, 1e-3f) << "frame " << i;
    glm::vec3 p;
    glm::quat q;
    ASSERT_TRUE(s.world.physics().simulatedPose(s.rb(), p, q));
    EXPECT_GE(p.x, xs.back() - 1e-4f);
    EXPECT_LE(p.x - xs.back(), 0.2f + 1e-4f);
}

TEST(Stepping, PauseHaltsTheSimulation)
{
    Slider s(0.0f, 10.0f);
    s.world.frames(10);
    float x = s.rb().transform().position().x;
    s.world.engine->time().timeScale = 0.0f;
    s.world.frames(30);
    EXPECT_FLOAT_EQ(s.rb().transform().position().x, x);
}

namespace {
std::vector<glm::vec3> pileUp()
{
    World w([](kb::Scene& s) {
        ground(s);
        for (int i = 0; i < 12; ++i) {
            float f = static_cast<float>(i);
            auto& c = box(s, "Crate" + std::to_string(i), {0.3f * std::sin(f), 1.0f + 1.1f * f, 0.3f * std::cos(f)},
                {1.0f, 1.0f, 1.0f});
            body(c, 1.0f + f);
        }
    });
    std::vector<glm::vec3> trace;
    for (int f = 0; f < 200; ++f) {
        w.frames(1, 1.0f / 60.0f);
        for (int i = 0; i < 12; ++i) trace.push_back(w.find("Crate" + std::to_string(i)).transform().position());
    }
    return trace;
}
} // namespace

TEST(Stepping, SameInputsGiveTheSamePosesFrameForFrame) { expectTheSameTwice(pileUp); }

TEST(Stepping, UnloadingTheSceneTakesItsWorldAway)
{
    World w([](kb::Scene& s) {
        ground(s);
        body(box(s, "Crate", {0, 2, 0}, {1, 1, 1}));
    });
    w.frames(5);
    EXPECT_EQ(w.physics().counts().worlds, 1);
    EXPECT_EQ(w.physics().counts().bodies, 1);
    w.engine->registerScene("Empty", [](kb::Scene&) {});
    w.engine->loadScene("Empty");
    w.frames(2);
    EXPECT_EQ(w.physics().counts().worlds, 0);
    EXPECT_EQ(w.physics().counts().bodies, 0);
}

TEST(Stepping, ComponentsAddedToALiveSceneTakePart)
{
    World w([](kb::Scene& s) { ground(s); });
    auto& crate = box(w.scene(), "Late", {0.0f, 4.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    body(crate);
    w.seconds(2.0f);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
}

// ---------------------------------------------------------------- scene movers

namespace {
// What the inspector's and the pedestrians' scripts do with the volumes they
// reach: the inspector's "bike" row takes the joystick away, a pedestrian's
// "cc" stops its path mover.
struct Stopper : kb::Component {
    std::vector<std::string> touched;
    void onTriggerEnter(kb::Collider& other) override
    {
        touched.push_back(other.gameObject().tag());
        if (auto* j = gameObject().getComponent<kb::VirtualJoystick>(); j && other.gameObject().compareTag("bike"))
            j->inputEnabled = false;
        if (auto* m = gameObject().getComponent<kb::PathMover>(); m && other.gameObject().compareTag("cc"))
            m->setEnabled(false);
    }
};

kb::GameObject& volume(kb::Scene& s, const std::string& tag, glm::vec3 at)
{
    auto& v = box(s, tag + "Volume", at, {2.0f, 2.0f, 2.0f});
    v.component<kb::BoxCollider>().isTrigger = true;
    v.setTag(tag);
    return v;
}
} // namespace

TEST(SceneMovers, InspectorWalkedByTheJoystickReachesAVolumeAndStopsThere)
{
    World w([](kb::Scene& s) {
        ground(s, 60.0f);
        volume(s, "bike", {0.0f, 1.0f, 10.0f});
        auto& inspector = box(s, "Inspector", {0.0f, 0.9f, 0.0f}, {0.6f, 1.8f, 0.6f});
        body(inspector, 80.0f, true);
        auto& stick = inspector.addComponent<kb::VirtualJoystick>();
        stick.target = kb::Ref<kb::Transform>(&inspector.transform());
        inspector.addComponent<Stopper>();
    });
    auto& stick = w.get<kb::VirtualJoystick>("Inspector");
    w.engine->input().setAxis(stick.joystickName, {0.0f, 1.0f}); // pushed forward: 3 m/s
    w.seconds(5.0f);
    auto& t = w.find("Inspector").transform();
    EXPECT_EQ(w.get<Stopper>("Inspector").touched, std::vector<std::string>{"bike"});
    EXPECT_FALSE(stick.inputEnabled);
    EXPECT_NEAR(t.position().z, 8.7f, 0.2f) << "stopped where it touched the volume (9 m less half its width)";
}

TEST(SceneMovers, PedestrianOnItsPathStopsAtTheCrossingVolume)
{
    World w([](kb::Scene& s) {
        ground(s, 60.0f);
        volume(s, "cc", {10.0f, 1.0f, 0.0f});
        auto& walker = box(s, "Pedestrian", {0.0f, 0.9f, 0.0f}, {0.6f, 1.8f, 0.6f});
        body(walker, 70.0f, true);
        auto& path = walker.addComponent<kb::PathMover>();
        path.points = {{5.0f, 0.9f, 0.0f}, {20.0f, 0.9f, 0.0f}};
        path.speed = 2.0f;
        walker.addComponent<Stopper>();
    });
    w.seconds(10.0f);
    EXPECT_EQ(w.get<Stopper>("Pedestrian").touched, std::vector<std::string>{"cc"});
    EXPECT_FALSE(w.get<kb::PathMover>("Pedestrian").enabled());
    EXPECT_NEAR(w.find("Pedestrian").transform().position().x, 8.7f, 0.1f);
}

// ---------------------------------------------------------------- feet on the ground

namespace {
// A strip of ground walked along +z: a pavement slab a kerb high, a wall and
// a block each taller than a step, and a thin trigger volume lying on the
// ground, which is not ground.
struct Obstacle {
    const char* name;
    float from, to; // along z
    float top;      // over the ground
    bool trigger = false;
    bool climbed = true; // the soles stand on its top
};
const Obstacle kStrip[] = {
    {"Slab", 4.0f, 10.0f, 0.12f},
    {"Kerb2", 14.0f, 18.0f, 0.25f},
    {"Wall", 22.0f, 23.0f, 1.0f, false, false},
    {"Block", 27.0f, 29.0f, 0.4f, false, false},
    {"Mat", 33.0f, 36.0f, 0.2f, true, false},
};

// The ground his soles should be on at z: what is climbed, else the floor.
float groundAt(float z)
{
    for (const Obstacle& o : kStrip)
        if (o.climbed && z > o.from && z < o.to) return o.top;
    return 0.0f;
}
float nearestEdge(float z)
{
    float d = 1e9f;
    for (const Obstacle& o : kStrip) d = std::min({d, std::abs(z - o.from), std::abs(z - o.to)});
    return d;
}

World walkingStrip(bool follower)
{
    return World([follower](kb::Scene& s) {
        box(s, "Floor", {0.0f, -0.5f, 20.0f}, {10.0f, 1.0f, 60.0f});
        for (const Obstacle& o : kStrip) {
            auto& g = box(s, o.name, {0.0f, o.top * 0.5f, (o.from + o.to) * 0.5f}, {4.0f, o.top, o.to - o.from});
            g.component<kb::BoxCollider>().isTrigger = o.trigger;
        }
        auto& inspector = box(s, "Inspector", {0.0f, 0.9f, 0.0f}, {0.6f, 1.8f, 0.6f});
        body(inspector, 80.0f, true);
        auto& stick = inspector.addComponent<kb::VirtualJoystick>();
        stick.target = kb::Ref<kb::Transform>(&inspector.transform());
        if (follower) inspector.addComponent<kb::GroundFollower>().footOffset = 0.9f;
        inspector.addComponent<ContactLog>();
    });
}
} // namespace

TEST(FeetOnTheGround, WalkingOverKerbsWallsAndVolumesTheSolesKeepToTheGroundUnderThem)
{
    World w = walkingStrip(true);
    auto& stick = w.get<kb::VirtualJoystick>("Inspector");
    w.engine->input().setAxis(stick.joystickName, {0.0f, 1.0f}); // 3 m/s, 6 cm a frame
    kb::Transform& t = w.find("Inspector").transform();
    float highest = 0.0f;
    bool wasOnSlab = false, cameDown = false;
    int framesOff = 0;
    while (t.position().z < 40.0f) {
        w.frames(1);
        const glm::vec3 p = t.position();
        const float soles = p.y - 0.9f;
        highest = std::max(highest, soles);
        if (p.z > 10.0f && p.z < 14.0f && wasOnSlab && !cameDown) {
            ++framesOff;
            if (std::abs(soles) < 1e-3f) cameDown = true;
        }
        if (p.z > 4.0f && p.z < 10.0f) wasOnSlab = true;
        if (nearestEdge(p.z) < 0.13f) continue; // the two frames at an edge
        ASSERT_NEAR(soles, groundAt(p.z), 1e-3f) << "at z " << p.z;
        ASSERT_GT(p.z, 0.0f);
    }
    EXPECT_TRUE(cameDown);
    EXPECT_LE(framesOff, 2) << "off the slab the feet came down within a step or two";
    EXPECT_NEAR(highest, 0.25f, 1e-3f) << "neither the wall, the block nor the volume was climbed";
    // The volume still saw him walk in.
    const auto& log = w.get<ContactLog>("Inspector").triggers;
    EXPECT_NE(std::find(log.begin(), log.end(), "Mat"), log.end());
}

TEST(FeetOnTheGround, APathMoverBetweenItsPointsStepsUpTheSlab)
{
    World w = walkingStrip(true);
    kb::GameObject& walker = w.find("Inspector");
    walker.component<kb::VirtualJoystick>().setEnabled(false);
    auto& path = walker.addComponent<kb::PathMover>();
    path.points = {{0.0f, 0.9f, 8.0f}}; // level with the road, though the slab starts at 4 m
    path.speed = 2.0f;
    w.seconds(3.0f); // at 6 m
    EXPECT_NEAR(walker.transform().position().z, 6.0f, 0.1f);
    EXPECT_NEAR(walker.transform().position().y, 0.9f + 0.12f, 1e-3f) << "on the slab";
}

TEST(FeetOnTheGround, SettleStandsOnWhatIsInReachAndLeavesTheRest)
{
    World w = walkingStrip(true);
    auto& feet = w.get<kb::GroundFollower>("Inspector");
    kb::Transform& t = w.find("Inspector").transform();
    struct Case {
        glm::vec3 at; // the origin, at his hips
        bool found;
        float y; // the origin afterwards
    };
    const Case cases[] = {
        {{0.0f, 0.9f + 0.12f, 2.0f}, true, 0.9f},  // 12 cm up in the air: down
        {{0.0f, 0.9f - 0.12f, 6.0f}, true, 1.02f}, // sunk in the slab: up
        {{0.0f, 0.9f + 0.45f, 2.0f}, true, 0.9f},  // a drop under the limit
        {{0.0f, 0.9f + 0.9f, 2.0f}, false, 1.8f},  // out of reach: stays
        {{0.0f, 0.9f, 22.5f}, true, 0.9f},         // inside the wall: its foot
        {{30.0f, 0.9f, 2.0f}, false, 0.9f},        // off the floor's edge: stays
    };
    for (const Case& c : cases) {
        t.setPosition(c.at);
        EXPECT_EQ(feet.settle(), c.found) << "at " << c.at.z << ", " << c.at.y;
        EXPECT_NEAR(t.position().y, c.y, 1e-3f) << "at " << c.at.z << ", " << c.at.y;
    }
    feet.setEnabled(false);
    t.setPosition({0.0f, 1.0f, 2.0f});
    EXPECT_FALSE(feet.settle());
    EXPECT_FLOAT_EQ(t.position().y, 1.0f);
}

TEST(FeetOnTheGround, AWallOnTheFollowersWallLayersStopsTheWalkAndASlantSlidesAlongIt)
{
    // The strip's wall (4 m wide, from z 22 to 23) on layer 8: walked at
    // head on, at a slant from its left (he slides along it to its end and
    // walks on past it), and with no wall layers at all.
    struct Case {
        const char* what;
        float startX, heading; // degrees from the strip's length
        bool walls;
    };
    const Case cases[] = {
        {"head on", 0.0f, 0.0f, true},
        {"at a slant", -3.8f, 10.0f, true},
        {"with no wall layers", 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = walkingStrip(true);
        w.find("Wall").layer = 8;
        w.find("Slab").layer = 8; // a kerb on the layer is still walked up, not a wall
        auto& feet = w.get<kb::GroundFollower>("Inspector");
        if (c.walls) feet.walls = kb::LayerMask::layer(8);
        kb::Transform& t = w.find("Inspector").transform();
        t.setPosition({c.startX, 0.9f, 0.0f});
        t.setEulerAngles({0.0f, c.heading, 0.0f});
        auto& stick = w.get<kb::VirtualJoystick>("Inspector");
        w.engine->input().setAxis(stick.joystickName, {0.0f, 1.0f}); // 3 m/s
        bool throughTheWall = false;
        for (int i = 0; i < 12 * 60; ++i) {
            w.frames(1);
            const glm::vec3 p = t.position();
            if (std::abs(p.x) < 2.0f - 0.05f && p.z > 22.0f - feet.radius + 0.05f) throughTheWall = true;
        }
        const glm::vec3 p = t.position();
        if (!c.walls) {
            EXPECT_TRUE(throughTheWall);
        } else {
            EXPECT_FALSE(throughTheWall) << "at " << p.x << ", " << p.z;
            if (c.heading == 0.0f) {
                EXPECT_NEAR(p.z, 22.0f - feet.radius, 0.08f) << "stopped short of the wall";
            } else {
                EXPECT_GT(p.z, 25.0f) << "slid along the wall and walked on past its end";
            }
        }
        EXPECT_NEAR(p.y, 0.9f, 1e-3f) << "on the floor";
    }
}

namespace {
// Street furniture on a strip walked along +z: a kerb a step high across the
// whole strip, then a lamp post (20 cm square, 3 m tall) and a bench (1.8 m
// long, 45 cm high, under the chest; its box centred on the ground as the
// city's are) side by side, and a trigger volume (a doorway's), all on
// layer 9.
struct Furniture {
    const char* name;
    glm::vec3 center, size;
};
const Furniture kKerb{"Kerb", {0.0f, 0.125f, 5.0f}, {20.0f, 0.25f, 2.0f}};
const Furniture kVolume{"Volume", {-6.0f, 1.0f, 12.0f}, {2.0f, 2.0f, 2.0f}};
const Furniture kFurniture[] = {
    {"Post", {0.0f, 1.5f, 12.0f}, {0.2f, 3.0f, 0.2f}},
    {"Bench", {6.0f, 0.0f, 12.0f}, {1.8f, 0.9f, 0.5f}},
};

// How far a round body of the radius at p reaches into the furniture's
// footprint (negative: clear of it by that much).
float reachInto(const glm::vec3& p, float radius, const Furniture& f)
{
    const float dx = std::max(std::abs(p.x - f.center.x) - f.size.x * 0.5f, 0.0f);
    const float dz = std::max(std::abs(p.z - f.center.z) - f.size.z * 0.5f, 0.0f);
    return radius - std::sqrt(dx * dx + dz * dz);
}
} // namespace

TEST(FeetOnTheGround, StreetFurnitureOnTheWallLayersStopsAWalkIntoItAndIsWalkedRoundAtItsEdge)
{
    // Straight at the post or the bench he stops short of it; with only his
    // side meeting its edge he goes round it and walks on; at a slant he
    // slides along the bench to its end. The kerb on the same layer is
    // walked up, the volume walked through, and nothing is climbed or walked
    // into.
    struct Case {
        const char* what;
        float startX, heading; // degrees from the strip's length
        float stopsAt;         // z where he stands still; 0: he walks on past
        int layer = 9;         // the furniture's
    };
    const float r = kb::GroundFollower{}.radius;
    const Case cases[] = {
        {"into the post", 0.0f, 0.0f, 12.0f - 0.1f - r},
        {"the post at his side", 0.25f, 0.0f, 0.0f},
        {"the post at his other side", -0.25f, 0.0f, 0.0f},
        {"into the bench", 6.0f, 0.0f, 12.0f - 0.25f - r},
        {"the bench's end at his side", 6.9f + 0.15f, 0.0f, 0.0f},
        {"at a slant into the bench", 3.5f, 10.0f, 0.0f},
        {"through the volume", -6.0f, 0.0f, 0.0f},
        {"furniture off the walls' layers", 0.0f, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w([&](kb::Scene& s) {
            box(s, "Floor", {0.0f, -0.5f, 20.0f}, {20.0f, 1.0f, 60.0f});
            box(s, kKerb.name, kKerb.center, kKerb.size).layer = 9;
            auto& volume = box(s, kVolume.name, kVolume.center, kVolume.size);
            volume.layer = 9;
            volume.component<kb::BoxCollider>().isTrigger = true;
            for (const Furniture& f : kFurniture) box(s, f.name, f.center, f.size).layer = c.layer;
            auto& inspector = box(s, "Inspector", {c.startX, 0.9f, 0.0f}, {0.6f, 1.8f, 0.6f});
            inspector.transform().setEulerAngles({0.0f, c.heading, 0.0f});
            body(inspector, 80.0f, true);
            inspector.addComponent<kb::VirtualJoystick>().target = kb::Ref<kb::Transform>(&inspector.transform());
            auto& feet = inspector.addComponent<kb::GroundFollower>();
            feet.footOffset = 0.9f;
            feet.walls = kb::LayerMask::layer(8) | kb::LayerMask::layer(9);
        });
        kb::Transform& t = w.find("Inspector").transform();
        w.engine->input().setAxis(w.get<kb::VirtualJoystick>("Inspector").joystickName, {0.0f, 1.0f}); // 3 m/s
        float deepest = -1e9f, highest = 0.0f, backed = 0.0f;
        for (int i = 0; i < 8 * 60; ++i) {
            const float z = t.position().z;
            w.frames(1);
            backed = std::max(backed, z - t.position().z);
            for (const Furniture& f : kFurniture) deepest = std::max(deepest, reachInto(t.position(), r, f));
            highest = std::max(highest, t.position().y - 0.9f);
        }
        const glm::vec3 p = t.position();
        EXPECT_NEAR(highest, 0.25f, 1e-3f) << "walked up the kerb, climbed nothing else";
        EXPECT_NEAR(p.y, 0.9f, 1e-3f) << "on the floor";
        if (c.layer != 9) {
            EXPECT_GE(deepest, r - 1e-3f) << "walked through the post";
            continue;
        }
        EXPECT_LT(deepest, 0.03f) << "he walked into the furniture (ends at " << p.x << ", " << p.z << ")";
        EXPECT_LT(backed, 1e-4f) << "pushed back off it, not along it";
        if (c.stopsAt > 0.0f) {
            EXPECT_NEAR(p.z, c.stopsAt, 0.08f) << "stopped short of it";
            EXPECT_NEAR(p.x, c.startX, 1e-3f) << "straight on";
        } else {
            EXPECT_GT(p.z, 16.0f) << "went on past it (at " << p.x << ")";
        }
    }
}
