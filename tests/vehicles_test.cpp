// The patrol car and bike on the physics world: top speed, stopping under
// the game's drag values, controls taken away, gears, steering in the three
// mobile modes, wheels that turn, the bike's balance, and a car that drives
// into a moving "stop" volume.

#include "WorldTestKit.hpp"

#include "platform/physics/Vehicles.hpp"
#include "platform/physics/WheelSetup.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

using namespace worldtest;

namespace {

// A straight road 2 km long, 40 m wide, its top at y = 0, along +z.
void road(kb::Scene& s) { box(s, "Road", {0.0f, -0.5f, 900.0f}, {40.0f, 1.0f, 2000.0f}); }

kb::GameObject& car(kb::Scene& s, const std::string& name, glm::vec3 at, float maxSpeed = 100.0f)
{
    // The box is centred on its object, so lifting the collider by 0.6, half of its 1.2 height,
    // puts its underside at the car's origin. A car placed at y = 0 therefore touches the road
    // with its body's lower face.
    auto& g = box(s, name, at, {1.8f, 1.2f, 4.2f});
    g.component<kb::BoxCollider>().center = {0.0f, 0.6f, 0.0f};
    body(g, 1200.0f);
    auto& setup = g.addComponent<kb::WheelSetup>();
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        // Even indices sit on the left (-x), odd ones on the right, and 0 and 1 are the front
        // pair. Wheel 0 is front left, wheel 2 rear left; the wheel test finds them by these
        // numbers.
        glm::vec3 hub((i % 2) ? 0.75f : -0.75f, 0.35f, front ? 1.4f : -1.4f);
        auto& wheel = s.create(name + "Wheel" + std::to_string(i), &g);
        wheel.transform().setLocalPosition(hub - glm::vec3(0.0f, 0.3f, 0.0f));
        setup.wheels.push_back({kb::Ref<kb::Transform>(&wheel.transform()), hub, 0.35f, front, true});
    }
    g.addComponent<kb::VehicleController>().maxSpeed = maxSpeed;
    return g;
}

kb::GameObject& bike(kb::Scene& s, const std::string& name, glm::vec3 at)
{
    auto& g = box(s, name, at, {0.5f, 1.0f, 1.9f});
    // A height of 1.0 about y = 0.8 spans 0.3 to 1.3, so the body hangs 0.3 above the bike's
    // origin.
    g.component<kb::BoxCollider>().center = {0.0f, 0.8f, 0.0f};
    body(g, 250.0f);
    g.addComponent<kb::BikeController>().maxSpeed = 120.0f;
    return g;
}

// The heading of a transform, degrees, 0 along +z, positive towards +x.
float heading(const kb::Transform& t)
{
    glm::vec3 f = t.forward();
    // atan2 wraps at 180 degrees: a car turned 190 degrees to the right reads -170. Tests that
    // compare headings must stop turning before half a circle.
    return glm::degrees(std::atan2(f.x, f.z));
}

// Lean, degrees, positive to the right.
float lean(const kb::Transform& t)
{
    glm::vec3 r = t.right(), u = t.up();
    // Rolling right dips the right vector. At 30 degrees r.y is -0.5 and u.y 0.87, which gives
    // +30.
    return glm::degrees(std::atan2(-r.y, u.y));
}

struct Drive {
    // The extra setup runs after the road and the car exist, so it may look up "Car" and add to
    // it.
    explicit Drive(std::function<void(kb::Scene&)> extra = {})
        : world([extra](kb::Scene& s) {
            road(s);
            car(s, "Car", {0.0f, 0.2f, 0.0f});
            if (extra) extra(s);
        })
    {
    }
    kb::VehicleController& ctl() { return world.get<kb::VehicleController>("Car"); }
    kb::Transform& t() { return world.find("Car").transform(); }
    // x steers and y is throttle or brake. Leaving x out also centres the steering, since both
    // halves of the axis are written together.
    void pedal(float y, float x = 0.0f) { world.engine->input().setAxis(kb::kDriveAxis, {x, y}); }
    // Full throttle until the speedometer reads `kmh`.
    void speedUpTo(float kmh)
    {
        pedal(1.0f);
        // The cap of 3000 frames, a minute at 50 frames a second, ends the loop for a car that
        // never gets there.
        for (int i = 0; i < 50 * 60 && ctl().speed < kmh; ++i) world.frames(1);
        pedal(0.0f);
        // A fatal assertion returns from this helper alone; the calling test records the failure
        // and runs on.
        ASSERT_GE(ctl().speed, kmh);
    }
    World world;
};

} // namespace

TEST(Car, FullThrottleReachesTopSpeedAndNoMore)
{
    Drive d;
    d.world.seconds(1.0f); // settles on its wheels
    EXPECT_NEAR(d.t().position().y, 0.0f, 0.35f);
    d.pedal(1.0f);
    float fastest = 0.0f;
    // -1 means "not yet", and it would slip through the upper limit on the frame count, so the
    // test also checks that the value is not negative.
    int reached = -1;
    for (int f = 0; f < 50 * 40; ++f) {
        d.world.frames(1);
        fastest = std::max(fastest, d.ctl().speed);
        if (reached < 0 && d.ctl().speed >= 97.0f) reached = f;
        ASSERT_GT(d.t().up().y, 0.95f) << "stays on its wheels";
    }
    EXPECT_GE(reached, 0) << "top speed 100 km/h, reached " << fastest;
    // Frames are counted at 50 a second, so 97 km/h has to come within 25 of the 40 seconds
    // driven.
    EXPECT_LT(reached, 50 * 25);
    EXPECT_LE(fastest, 101.0f);
    EXPECT_EQ(d.ctl().gear, d.ctl().gearCount) << "the automatic gearbox went up to the top gear";
    EXPECT_LT(std::fabs(d.t().position().x), 1.0f) << "ran straight";
}

struct StopCase {
    float drag;
    float within; // metres from 100 km/h
};

// gtest finds this through the argument's type, so it must stay in the same namespace as StopCase.
void PrintTo(const StopCase& c, std::ostream* os) { *os << "drag " << c.drag << " within " << c.within << " m"; }

class CarStopping : public ::testing::TestWithParam<StopCase> {};

TEST_P(CarStopping, DragBringsItToAStandstillWithinItsDistance)
{
    // As the mission triggers do: drag up, controls away, engine untouched.
    Drive d;
    d.speedUpTo(97.0f);
    float from = d.t().position().z;
    d.world.get<kb::Rigidbody>("Car").drag = GetParam().drag;
    d.ctl().setEnabled(false);
    d.world.seconds(8.0f);
    // The speed is read from a disabled controller, so its speedometer has to keep following the
    // body. A frozen one would still show about 97 here.
    EXPECT_LT(d.ctl().speed, 0.2f);
    EXPECT_LT(d.t().position().z - from, GetParam().within);
}

// The limits leave room above v / drag, the distance of a purely exponential slowdown. From 97
// km/h, or 26.9 m/s, drag 3 gives 9.0 m against 11, and drag 50 gives 0.5 m against 1.5. Test
// names use the whole part of the drag, so two cases such as 3.0 and 3.5 would clash.
INSTANTIATE_TEST_SUITE_P(GameValues, CarStopping,
    ::testing::Values(StopCase{3.0f, 11.0f}, StopCase{7.0f, 5.5f}, StopCase{8.0f, 5.0f}, StopCase{50.0f, 1.5f}),
    [](const auto& tc) { return "drag" + std::to_string(static_cast<int>(tc.param.drag)); });

TEST(Car, DisabledControllerTakesTheControlsAwayButBrakesNothing)
{
    Drive d;
    d.ctl().setEnabled(false);
    d.pedal(1.0f, 1.0f);
    d.world.seconds(3.0f);
    EXPECT_LT(d.ctl().speed, 0.5f) << "the driver has no say";

    // The controls must be back before speedUpTo, which works through the throttle.
    d.ctl().setEnabled(true);
    d.speedUpTo(60.0f);
    d.ctl().setEnabled(false);
    d.pedal(-1.0f); // the brake pedal does nothing either
    d.world.seconds(2.0f);
    EXPECT_GT(d.ctl().speed, 57.0f) << "coasts: only drag slows it, and drag is 0";
}

TEST(Car, SteeringRightTurnsRightAndLessAtSpeed)
{
    Drive slow;
    slow.pedal(0.5f, 1.0f);
    slow.world.seconds(3.0f);
    EXPECT_GT(heading(slow.t()), 30.0f);
    EXPECT_GT(slow.t().position().x, 1.0f);

    // A second world, so the left turn starts from rest and straight ahead like the right one.
    Drive left;
    left.pedal(0.5f, -1.0f);
    left.world.seconds(3.0f);
    EXPECT_LT(heading(left.t()), -30.0f);
}

TEST(Car, SemiAutomaticGearStaysWhereTheDriverPutsIt)
{
    Drive d;
    d.ctl().semiAutomaticGear = true;
    d.ctl().gear = 1;
    d.pedal(1.0f);
    d.world.seconds(6.0f);
    EXPECT_EQ(d.ctl().gear, 1);
    float firstGear = d.ctl().speed;
    // First gear is taken to end at a sixth of the top speed: 16.7 km/h, give or take 2.
    EXPECT_NEAR(firstGear, 100.0f / 6.0f, 2.0f) << "first gear's top";
    d.ctl().gearUp();
    d.ctl().gearUp();
    d.world.seconds(6.0f);
    EXPECT_EQ(d.ctl().gear, 3);
    EXPECT_GT(d.ctl().speed, 40.0f);
    // The throttle is still fully down from the start of the test, so a gain in speed here would
    // mean that neutral drives the wheels.
    d.ctl().gear = 0; // neutral: no drive
    float before = d.ctl().speed;
    d.world.seconds(1.0f);
    EXPECT_LE(d.ctl().speed, before + 0.1f);
}

TEST(Car, AutomaticGearboxBacksUpOnTheBrakeAtAStandstill)
{
    Drive d;
    d.world.seconds(0.5f);
    float z = d.t().position().z;
    d.pedal(-1.0f);
    d.world.seconds(6.0f);
    EXPECT_EQ(d.ctl().gear, -1);
    EXPECT_LT(d.t().position().z, z - 5.0f);
    EXPECT_LE(d.ctl().speed, 31.0f);
    d.pedal(1.0f); // throttle: forward again
    d.world.seconds(6.0f);
    EXPECT_GE(d.ctl().gear, 1);
    // Passing the starting point means first stopping the reverse run and then making up the 5 m
    // or more it covered.
    EXPECT_GT(d.t().position().z, z);
}

TEST(Car, WheelsSpinWithTheRoadAndTheFrontOnesSteer)
{
    Drive d;
    auto& front = d.world.find("Car/CarWheel0").transform();
    auto& rear = d.world.find("Car/CarWheel2").transform();
    d.world.seconds(0.5f);
    glm::quat still = rear.localRotation();
    d.pedal(0.6f);
    d.world.seconds(1.0f);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so
    // 0.9999 stands for about 1.6 degrees. The absolute value is needed because q and -q are the
    // same rotation.
    EXPECT_LT(std::fabs(glm::dot(still, rear.localRotation())), 0.9999f) << "the rear wheel turned";
    d.pedal(0.3f, 1.0f);
    d.world.seconds(1.0f);
    auto steerOf = [&](const kb::Transform& w) {
        // Spinning leaves a wheel's own x axis in place, so following that axis into the car's
        // frame shows the steering alone. Steered 20 degrees right it is (0.94, 0, -0.34), which
        // reads as +20.
        glm::vec3 f = glm::inverse(d.t().rotation()) * (w.rotation() * glm::vec3(1, 0, 0));
        return glm::degrees(std::atan2(-f.z, f.x)); // the axle turned about the vertical
    };
    EXPECT_GT(steerOf(front), 10.0f);
    EXPECT_NEAR(steerOf(rear), 0.0f, 1.0f);
    // The wheels stay at their hubs, under the car.
    glm::vec3 local = glm::inverse(d.t().rotation()) * (front.position() - d.t().position());
    // Both numbers are wheel 0's hub from car(). Height is left out of the check.
    EXPECT_NEAR(local.x, -0.75f, 0.01f);
    EXPECT_NEAR(local.z, 1.4f, 0.01f);
}

struct ModeCase {
    kb::MobileControl mode;
    const char* axis;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.axis; }

class CarControlModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CarControlModes, EachModeSteersFromItsOwnInput)
{
    const ModeCase c = GetParam();
    Drive d;
    kb::VehicleSettings::of(*d.world.engine).mobileControl = c.mode;
    // This mode's input pulls right, the other modes' pull left.
    auto pull = [&](const char* axis) { return std::string(axis) == c.axis ? 1.0f : -1.0f; };
    auto& in = d.world.engine->input();
    // The throttle stays on the drive axis in the three modes; just the steering source changes.
    // In Tilt mode the drive and wheel axes pull left at -1 while tilt pulls right, so a
    // controller that read the wrong axis, or summed them, would miss the heading below.
    in.setAxis(kb::kDriveAxis, {pull(kb::kDriveAxis), 0.5f});
    in.setAxis(kb::kTiltAxis, {pull(kb::kTiltAxis), 0.0f});
    in.setAxis(kb::kSteeringWheelAxis, {pull(kb::kSteeringWheelAxis), 0.0f});
    d.world.seconds(3.0f);
    EXPECT_GT(heading(d.t()), 30.0f);
}

// The axis strings become test names, so they must be distinct and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, CarControlModes,
    ::testing::Values(ModeCase{kb::MobileControl::TouchButtons, kb::kDriveAxis},
        ModeCase{kb::MobileControl::Tilt, kb::kTiltAxis},
        ModeCase{kb::MobileControl::SteeringWheel, kb::kSteeringWheelAxis}),
    [](const auto& tc) { return std::string(tc.param.axis); });

namespace {
// Builds its own world on each call, so two runs share no state and their traces can be compared
// entry by entry.
std::vector<glm::vec3> scriptedDrive()
{
    Drive d;
    std::vector<glm::vec3> trace;
    for (int f = 0; f < 400; ++f) {
        // Steering flips every 60 frames: -0.6 for frames 0 to 59, 1.0 for 60 to 119, and so on.
        // The uneven amounts keep the path from being symmetrical.
        float steer = (f / 60) % 2 ? 1.0f : -0.6f;
        d.pedal(f < 300 ? 1.0f : -1.0f, steer);
        d.world.frames(1, 1.0f / 60.0f);
        trace.push_back(d.t().position());
        trace.push_back(d.world.find("Car/CarWheel1").transform().position());
    }
    return trace;
}
} // namespace

TEST(Car, SameInputsGiveTheSameDriveFrameForFrame) { expectTheSameTwice(scriptedDrive); }

TEST(Car, DrivingIntoAnOffendersMovingStopVolumeFiresOncePerEntry)
{
    Drive d([](kb::Scene& s) {
        auto& offender = box(s, "Offender", {0.0f, 0.8f, 40.0f}, {1.8f, 1.4f, 4.2f});
        body(offender, 1.0f, true);
        // Stop is a child of the offender, so moving the offender carries the volume along.
        auto& stop = box(s, "Stop", {0.0f, 1.0f, 34.0f}, {3.0f, 1.6f, 4.0f}, &offender);
        stop.component<kb::BoxCollider>().isTrigger = true;
        stop.setTag("stop");
        s.find("Car")->addComponent<ContactLog>();
    });
    auto& log = d.world.get<ContactLog>("Car");
    auto& off = d.world.find("Offender").transform();
    auto& volume = d.world.get<kb::BoxCollider>("Offender/Stop");
    // Moves the offender 0.1 m before each frame. Once an entry is logged during a forward run,
    // the car is held in reverse for the rest of that run.
    auto run = [&](float seconds, float pedal) {
        d.pedal(pedal);
        for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
            off.setPosition(off.position() + glm::vec3(0.0f, 0.0f, 0.1f)); // 5 m/s, as its agent drives
            d.world.frames(1);
            // Like the "stop" row: no more than one entry counts, so the car backs off right away.
            if (!log.triggers.empty() && pedal > 0) d.pedal(-1.0f);
        }
    };
    run(8.0f, 1.0f);
    ASSERT_EQ(log.triggers, std::vector<std::string>{"Stop"});
    run(4.0f, -1.0f); // falls back: out of it
    volume.setEnabled(false);
    // The log must be emptied: run() backs the car off whenever it holds an entry, and the checks
    // below compare the whole list.
    log.triggers.clear();
    run(8.0f, 1.0f); // in again, while the volume is off: nothing
    EXPECT_TRUE(log.triggers.empty());
    run(4.0f, -1.0f);
    // Switched on again after the car has fallen back, so the next contact is a fresh entry.
    volume.setEnabled(true);
    run(8.0f, 1.0f);
    EXPECT_EQ(log.triggers, std::vector<std::string>{"Stop"});
}

// ---------------------------------------------------------------- the bike

TEST(Bike, StandsUprightWithoutARider)
{
    World w([](kb::Scene& s) {
        road(s);
        bike(s, "Bike", {0.0f, 0.2f, 0.0f});
    });
    w.seconds(5.0f);
    EXPECT_LT(std::fabs(lean(w.find("Bike").transform())), 1.0f);
    EXPECT_LT(w.get<kb::BikeController>("Bike").speed, 0.5f);
}

TEST(Bike, LeansIntoTheTurnsOfASlalomAndStaysUpright)
{
    World w([](kb::Scene& s) {
        road(s);
        bike(s, "Bike", {0.0f, 0.2f, 0.0f});
    });
    auto& t = w.find("Bike").transform();
    auto& in = w.engine->input();
    in.setAxis(kb::kDriveAxis, {0.0f, 1.0f});
    w.seconds(4.0f);
    ASSERT_GT(w.get<kb::BikeController>("Bike").speed, 40.0f);
    float most = 0.0f;
    bool leanedRight = false, leanedLeft = false;
    for (int gate = 0; gate < 10; ++gate) {
        float steer = gate % 2 ? -0.5f : 0.5f;
        in.setAxis(kb::kDriveAxis, {steer, 0.6f});
        for (int f = 0; f < (gate == 0 ? 25 : 50); ++f) { // half a gate first: the course runs straight on
            w.frames(1);
            float l = lean(t);
            most = std::max(most, std::fabs(l));
            ASSERT_GT(t.up().y, 0.6f) << "fell at gate " << gate;
            // The first 31 frames of a gate are skipped while the bike rolls over from the other
            // side. Gate 0 lasts 25 frames, so it never counts; right leans come from gates 2, 4,
            // 6 and 8, left ones from the odd gates.
            if (f > 30 && steer > 0 && l > 5.0f) leanedRight = true;
            if (f > 30 && steer < 0 && l < -5.0f) leanedLeft = true;
        }
    }
    EXPECT_TRUE(leanedRight);
    EXPECT_TRUE(leanedLeft);
    EXPECT_LT(most, 45.0f);
    in.setAxis(kb::kDriveAxis, {0.0f, 0.3f});
    w.seconds(2.0f);
    EXPECT_LT(std::fabs(lean(t)), 3.0f) << "upright again on the straight";
    EXPECT_LT(std::fabs(t.position().x), 15.0f) << "still on the road";
    EXPECT_GT(w.get<kb::BikeController>("Bike").speed, 60.0f) << "and riding on";
}

TEST(Bike, DisabledControllerAndDrag50StopItAtOnce)
{
    World w([](kb::Scene& s) {
        road(s);
        bike(s, "Bike", {0.0f, 0.2f, 0.0f});
    });
    auto& ctl = w.get<kb::BikeController>("Bike");
    w.engine->input().setAxis(kb::kDriveAxis, {0.0f, 1.0f});
    for (int i = 0; i < 50 * 20 && ctl.speed < 80.0f; ++i) w.frames(1);
    ASSERT_GE(ctl.speed, 80.0f);
    float from = w.find("Bike").transform().position().z;
    // The throttle is still at full, so the bike can stop only if the disabled controller ignores
    // it.
    ctl.setEnabled(false);
    w.get<kb::Rigidbody>("Bike").drag = 50.0f;
    w.seconds(3.0f);
    EXPECT_LT(ctl.speed, 0.2f);
    EXPECT_LT(w.find("Bike").transform().position().z - from, 1.5f);
    // Balance has to hold with the controller off: 0.95 allows a tilt of about 18 degrees.
    EXPECT_GT(w.find("Bike").transform().up().y, 0.95f);
}
