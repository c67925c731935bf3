// Level 4's convoy on the real gameplay scene: each arrival brakes the car,
// shows the street and hands the controls, the driving camera and the
// minimap to the next car; the fourth arrival wins at once. Whichever car
// enters an arrival volume, the volume's number decides.

#include "gameplay_fixture.hpp"

#include "actors/VehicleCamera.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/World.hpp"
#include "story/Cameraaa.hpp"
#include "story/CutSceenManager.hpp"
#include "story/CutSceneCameras.hpp"
#include "story/ReachedPoint.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using gmtest::Gameplay;

// Plays level 4 to the point where the lead car is free, then feeds arrivals to the convoy and
// reads what changes as the clock runs. Most tests call a car's trigger handler directly through
// arrive() and need no physics; the last drive up the street installs the physics world and lets
// the cars hit the volumes themselves. playing() has to come first, since it fills the car list
// that hand(), arrive() and drives() index. Delays are measured in game time from the moment of
// the arrival.
struct Convoy : Gameplay {
    kb::Refs<kb::GameObject> cars;

    void playing()
    {
        play(4);
        ASSERT_TRUE(startPlaying());
        frames(2);
        cars = gm->gameObject().component<CutSceenManager>().L5Vehicals;
        ASSERT_EQ(cars.length(), 4);
    }
    double now() const { return engine.time().time; }
    kb::GameObject& group() const { return root().transform().child(0).gameObject(); }
    kb::GameObject& viewCamera() const { return group().transform().child(1).gameObject(); }
    kb::GameObject& markers() const { return root().transform().child(1).gameObject(); }
    // Indexes the children as they stand now: once a reached marker is removed, marker(0) is the
    // one that was marker(1).
    kb::GameObject& marker(int i) const { return markers().transform().child(i).gameObject(); }
    ReachedPoint& hand(int car) const { return cars[car]->component<ReachedPoint>(); }
    // The car enters the arrival volume tagged "car<n>".
    void arrive(int car, int n)
    {
        // Looked up by tag, not by index, because removals shift the indices. This also lets a
        // test send a car to a volume whose turn has not come, such as the lead car to "car4".
        for (auto* t : markers().transform().children())
            if (t->gameObject().tag() == "car" + std::to_string(n)) {
                hand(car).onTriggerEnter(t->gameObject().component<kb::BoxCollider>());
                return;
            }
        FAIL() << "no volume car" << n;
    }
    // Tells that a car has been released, not that it is the one receiving input: a parked car
    // keeps its controller enabled.
    bool drives(int car) const
    {
        return cars[car]->component<kb::VehicleController>().enabled() &&
            !cars[car]->component<kb::Rigidbody>().isKinematic;
    }
    VehicleCamera& driving() const { return gm->mainCam->component<VehicleCamera>(); }
    kb::Animator& warden() const { return gm->enemyPlayer[2]->component<kb::Animator>(); }
};

TEST_F(Convoy, EachArrivalShowsTheStreetThenHandsTheControlsToTheNextCar)
{
    playing();
    ASSERT_TRUE(drives(0)) << "the lead car is the player's once the instruction is confirmed";
    ASSERT_TRUE(shown(markers()));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("arrival " + std::to_string(n));
        // Volumes count from 1 and cars from 0: at n = 1, cars[0] enters "car1" and cars[1] is
        // handed over.
        const int car = n - 1;
        // Holds the marker itself, so its removal can be seen later, when marker(0) already names
        // the next one.
        kb::Ref<kb::GameObject> reached(&marker(0));
        ASSERT_EQ(reached->tag(), "car" + std::to_string(n)) << "the front marker is the one to reach";
        EXPECT_FALSE(marker(1).activeSelf()) << "the next marker waits";
        arrive(car, n);
        const double t0 = now();
        EXPECT_EQ(hand(car).arrival(), n);
        EXPECT_FALSE(gm->RccCanvs->enabled()) << "the controls go";
        EXPECT_FLOAT_EQ(cars[car]->component<kb::Rigidbody>().drag, 4.0f);
        frames(2);
        EXPECT_TRUE(shown(gm->imageFade->gameObject())) << "behind a fade";

        ASSERT_TRUE(runUntil([&] { return !shown(gm->mainCam); }, 2));
        EXPECT_NEAR(now() - t0, 1.0, 0.04);
        EXPECT_TRUE(viewCamera().activeSelf()) << "the view of the street";
        EXPECT_TRUE(warden().getBool("stop")) << "the warden holds up his hand";
        // The view opens at 1 s, so this stops at about 3.9 s, short of the hand-over at 5 s.
        run(2.9);
        EXPECT_FALSE(drives(n)) << "nothing is handed over during the view";

        ASSERT_TRUE(runUntil([&] { return shown(gm->mainCam); }, 2));
        EXPECT_NEAR(now() - t0, 5.0, 0.04);
        EXPECT_FALSE(warden().getBool("stop"));
        EXPECT_FALSE(viewCamera().activeSelf());
        EXPECT_TRUE(drives(n)) << "the next car is the player's";
        EXPECT_TRUE(gm->RccCanvs->enabled());
        EXPECT_EQ(driving().target.get(), &cars[n]->transform());
        EXPECT_FLOAT_EQ(driving().distance, 6.5f);
        EXPECT_FLOAT_EQ(driving().Angle, 1.0f);
        EXPECT_FLOAT_EQ(driving().height, 2.0f);
        EXPECT_EQ(gm->map->component<kb::Minimap>().target.get(), &cars[n]->transform());
        EXPECT_TRUE(cars[car]->component<kb::VehicleController>().enabled()) << "the parked car keeps its controller";
        EXPECT_FLOAT_EQ(cars[car]->component<kb::Rigidbody>().drag, 4.0f) << "and its drag";
        // The removal of the marker is checked one frame after the hand-over, not in the same
        // frame.
        frames(1);
        EXPECT_FALSE(reached) << "the reached marker went";
        EXPECT_TRUE(marker(0).activeSelf()) << "the next one shows";
        EXPECT_FALSE(sent("Level Success41"));
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(stops().empty()) << stops().front();
}

TEST_F(Convoy, TheFourthArrivalWinsASecondLaterWhicheverCarReachesIt)
{
    playing();
    // Set beforehand so that the false expected below shows a change made by the arrival.
    gm->stopTimer = true;
    arrive(0, 4); // the lead car, straight to the last volume
    const double t0 = now();
    ASSERT_TRUE(runUntil([&] { return sent("Level Success41"); }, 3));
    EXPECT_NEAR(now() - t0, 1.0, 0.04);
    EXPECT_FALSE(gm->stopTimer) << "the countdown halts";
    EXPECT_TRUE(viewCamera().activeSelf());
    EXPECT_TRUE(viewCamera().component<L3CUt>().enabled()) << "the view drifts back and up";
    auto& centre = group().transform().child(0);
    EXPECT_EQ(driving().target.get(), &centre);
    EXPECT_EQ(gm->mainCam->component<Cameraaa>().Target.get(), &centre);
    EXPECT_FALSE(warden().getBool("stop")) << "no view pause";
    // Starts at 1 because car 0 was the player's before the arrival.
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(drives(i)) << "no car is handed over, car " << i;
}

TEST_F(Convoy, ReenteringAnArrivalRunsItAgainAndTakesOneMoreMarker)
{
    playing();
    const int markersBefore = markers().transform().childCount();
    arrive(0, 1);
    // Half of the 1 s before the view, so the second entry falls inside the first run. The volume
    // must still exist here, as arrive() looks it up again.
    run(0.5);
    arrive(0, 1); // rolled out of the volume and back in while braking
    run(6);
    // Two entries cost two markers, although only one volume was entered.
    EXPECT_EQ(markers().transform().childCount(), markersBefore - 2);
    EXPECT_TRUE(drives(1)) << "the hand-over goes to the car of the volume's number again";
    EXPECT_FALSE(drives(2));
}

TEST_F(Convoy, TheArrivalHaltsWhileTheTimeScaleIsZero)
{
    playing();
    arrive(0, 1);
    const double t0 = now();
    run(0.5);
    engine.setTimeScale(0);
    // Longer than the whole 5 s sequence, so a wait counting real time would have finished by now.
    run(10);
    EXPECT_TRUE(shown(gm->mainCam)) << "no view while halted";
    EXPECT_FALSE(drives(1));
    engine.setTimeScale(1);
    ASSERT_TRUE(runUntil([&] { return drives(1); }, 6));
    EXPECT_NEAR(now() - t0, 5.0, 0.04) << "game time stood still with the time scale";
}

TEST_F(Convoy, TheControlsDriveOnlyTheCarThatHoldsThem)
{
    playing();
    arrive(0, 1);
    // Just past the hand-over at 5 s.
    run(5.2);
    ASSERT_TRUE(drives(1));
    engine.input().setAxis(kb::kDriveAxis, {0.0f, 1.0f});
    frames(3);
    EXPECT_GT(cars[1]->component<kb::VehicleController>().inputs.throttle, 0.5f);
    // The parked car's controller is still enabled, so the zero throttle cannot come from it being
    // switched off.
    EXPECT_FLOAT_EQ(cars[0]->component<kb::VehicleController>().inputs.throttle, 0.0f) << "the parked car keeps still";
}

TEST_F(Convoy, DrivingTheConvoyUpTheStreetReachesEveryArrival)
{
    kb::installWorld(engine); // the cars drive and feel the volumes through the physics
    playing();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("car " + std::to_string(n - 1));
        auto& car = *cars[n - 1];
        // Straight up the street on the throttle; the driving controls are the player's.
        engine.input().setAxis(kb::kDriveAxis, {0.0f, 0.6f});
        ASSERT_TRUE(runUntil([&] { return hand(n - 1).arrival() == n; }, 25))
            << "stuck at " << car.transform().position().z;
        // Lets go of the throttle so that the next car is not handed over with it pressed; the
        // next pass presses it again.
        engine.input().setAxis(kb::kDriveAxis, {0.0f, 0.0f});
        // The fourth arrival hands nothing over; the success event is awaited after the loop
        // instead.
        if (n < 4) {
            ASSERT_TRUE(runUntil([&] { return drives(n); }, 7));
        }
    }
    EXPECT_TRUE(runUntil([&] { return sent("Level Success41"); }, 3));
}

TEST_F(Convoy, APickUpGoesAndShowsTheNextMarker)
{
    playing();
    auto& pick = marker(0);
    // Retagging an ordinary marker turns it into a pick-up, since the handler goes by the tag.
    pick.setTag("piks");
    kb::Ref<kb::GameObject> gone(&pick);
    ASSERT_FALSE(marker(1).activeSelf());
    // Called directly because arrive() finds only volumes tagged "car" and a number.
    hand(0).onTriggerEnter(pick.component<kb::BoxCollider>());
    // The next marker shows within the call itself, while the removal of the old one is checked a
    // frame later.
    EXPECT_TRUE(marker(1).activeSelf());
    frames(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(hand(0).arrival(), 0) << "not an arrival";
}

} // namespace
