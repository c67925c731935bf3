// Boarding and leaving the patrol vehicle, its mission triggers, the
// inspector on foot, and the traffic and props, on the real gameplay scene.

#include "gameplay_fixture.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/OtherVehicalManager.hpp"
#include "actors/patrolling.hpp"
#include "actors/Player.hpp"
#include "actors/PoliceLights.hpp"
#include "actors/RotateTier.hpp"
#include "actors/VehicalPlayer.hpp"
#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "actors/wheelRotate.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "story/Cameraaa.hpp"
#include "story/DiscussionManagr.hpp"

#include <glm/gtc/quaternion.hpp>

using gmtest::Gameplay;

namespace {

// Adds tagged trigger volumes to the scene and sends trigger events by hand, so a test can set off
// a tag's effect without steering a vehicle or walking anyone there. Most tests load a level and
// vehicle with play, start it, fire one event or button, then let game time pass in steps that
// straddle a delay and look at the manager's objects. The helpers ask for the chosen vehicle at
// each call, so they follow the latest play.
struct Boarding : Gameplay {
    // A trigger volume with a tag, in the gameplay scene.
    kb::Collider& volume(const std::string& tag, glm::vec3 at = glm::vec3(0.0f))
    {
        // The name carries the tag, which keeps volumes apart in the scene. The default place at
        // the origin will do for most tests, because the events are sent by hand; a test passes a
        // place only when the effect uses it, as "cc1" does.
        auto& go = engine.activeScene()->create("Volume" + tag);
        go.setTag(tag);
        go.transform().setPosition(at);
        auto& box = go.addComponent<kb::BoxCollider>();
        box.isTrigger = true;
        return box;
    }
    kb::GameObject& vehicle() { return gm->chosenVehicle(); }
    // The vehicle (its chassis) enters a volume.
    void drive(kb::Collider& v)
    {
        // The chassis collider sits on child 1 of the vehicle, not on its root. The root has a box
        // of its own, the one the inspector walks into, so sending that one here would test a
        // different collider.
        kb::sendTriggerEnter(vehicle().transform().child(1).gameObject().component<kb::BoxCollider>(), v);
    }
    // The walking inspector enters a volume.
    void walk(kb::Collider& v) { kb::sendTriggerEnter(gm->player->component<kb::BoxCollider>(), v); }
    kb::Animator& anim() { return gm->player->component<kb::Animator>(); }
    float drag() { return vehicle().component<kb::Rigidbody>().drag; }
};

// ---------------------------------------------------------------- boarding and leaving

TEST_F(Boarding, GettingOnTheBikeInLevelFiveHandsItOverAfterTheFade)
{
    // Vehicle 0 is the bike, so its own canvas and controller are the ones to come on; cars use
    // RccCanvs instead.
    play(5, 0);
    ASSERT_TRUE(startPlaying());
    gm->sitOnCar();
    // The two waits bracket the delay: 1.05 s is just short of the 1.1 s switch and 1.05 + 0.1 =
    // 1.15 s is just past it. Lengthening the first one would let a late check pass for an early
    // one.
    run(1.05);
    EXPECT_FALSE(shown(gm->bikeCame)) << "the switch comes 1.1 s after the press, in the dark";
    EXPECT_TRUE(shown(gm->player));
    run(0.1);
    EXPECT_TRUE(shown(gm->bikeCame));
    EXPECT_FALSE(shown(gm->mainCam));
    EXPECT_FALSE(shown(gm->player));
    EXPECT_TRUE(gm->bikeCanvas->enabled());
    EXPECT_FALSE(shown(gm->hornon));
    EXPECT_TRUE(gm->Vehical[0]->component<kb::BikeController>().enabled());
    EXPECT_TRUE(gm->Vehical[0]->component<PoliceLights>().enabled());
    EXPECT_FLOAT_EQ(gm->EnemyVehical[2]->component<kb::NavMeshAgent>().speed, 8.0f);
    EXPECT_TRUE(shown(gm->VehicalPlayer));
    EXPECT_TRUE(traced("board PatrolBike"));
    EXPECT_EQ(gm->map->component<kb::Minimap>().target.get(), &vehicle().transform());
}

TEST_F(Boarding, GettingIntoACarShowsTheNextObjectiveExceptInLevelEleven)
{
    // Level 5 is the ordinary case and level 11 the exception; both use the same car, so a
    // difference can only come from the level.
    for (int level : {5, 11}) {
        SCOPED_TRACE(level);
        play(level, 2);
        ASSERT_TRUE(startPlaying());
        gm->sitOnCar();
        // Checked before any time passes: the objective appears with the press itself, not with
        // the switch after the fade. The next objective is child 0 of the level group, which is
        // child 0 of the root.
        EXPECT_EQ(child(child(root(), 0), 0).activeSelf(), level != 11);
        run(1.2);
        EXPECT_TRUE(gm->RccCanvs->enabled());
        EXPECT_FALSE(shown(gm->player));
        EXPECT_FALSE(shown(gm->hornon)) << "levels 3, 5 and 11 hide the horn";
        EXPECT_EQ(gm->mainCam->component<VehicleCamera>().target.get(), &vehicle().transform());
        // front() is reached only when the check fails, that is when the list has an entry,
        // because the test macro evaluates its message only on failure. Calling it outside such a
        // message would be undefined on an empty list.
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(Boarding, TheDrivingCameraSitsPerVehicle)
{
    struct Case {
        int vehicle;
        float distance, height, angle;
    };
    // Cars 2 and 3 share one set of numbers and car 1 has its own. The bike is left out, since
    // riding it shows bikeCame in place of this camera.
    for (Case c : {Case{1, 6.84f, -0.04f, 25.25f}, Case{2, 6.51f, -0.49f, 20.7f}, Case{3, 6.51f, -0.49f, 20.7f}}) {
        SCOPED_TRACE(c.vehicle);
        play(1, c.vehicle);
        gm->changeCameV();
        auto& cam = gm->mainCam->component<VehicleCamera>();
        EXPECT_FLOAT_EQ(cam.distance, c.distance);
        EXPECT_FLOAT_EQ(cam.height, c.height);
        EXPECT_FLOAT_EQ(cam.Angle, c.angle);
        // The walking view has a single set of numbers whatever the vehicle was, so each pass
        // checks that nothing of the driving view is left. Both calls act at once; no frame is run
        // between call and check.
        gm->changCameP();
        EXPECT_FLOAT_EQ(cam.distance, 3.25f);
        EXPECT_FLOAT_EQ(cam.height, 1.76f);
        EXPECT_FLOAT_EQ(cam.Angle, 23.0f);
        EXPECT_EQ(cam.target.get(), &gm->player->transform());
    }
}

TEST_F(Boarding, LeavingPutsTheInspectorBesideTheVehicleWithItsDrag)
{
    struct Case {
        int level, vehicle;
        float drag;
        int newLeave; // -1: the vehicle's own leaving anchor
    };
    // Only the bike in levels 3 and 5 is left with drag 50. The same bike in levels 8 and 9 gets
    // 0, and so does a car in level 3, so the value depends on level and vehicle together. Levels
    // 7, 8 and 10 use the newLeave anchors 0, 1 and 2.
    for (Case c : {Case{3, 0, 50.0f, -1}, Case{5, 0, 50.0f, -1}, Case{9, 0, 0.0f, -1}, Case{3, 2, 0.0f, -1},
             Case{8, 1, 0.0f, 1}, Case{8, 0, 0.0f, 1}, Case{7, 3, 0.0f, 0}, Case{10, 2, 0.0f, 2}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " vehicle " << c.vehicle);
        play(c.level, c.vehicle);
        // A marker value that is neither of the two expected results. At 0.9 s it must still be 7
        // and at 1.1 s it must be 0 or 50, which proves both that the change happens and that it
        // waits for the dark.
        vehicle().component<kb::Rigidbody>().drag = 7;
        gm->LeavtheCar();
        // In levels 7, 8 and 10 a talk follows at once: no joystick to walk off with.
        EXPECT_EQ(shown(gm->joystick), c.newLeave < 0);
        // The joystick's object may be hidden while its component stays enabled. The two are
        // separate switches, and here the component must be on in every case, even where a talk
        // hides the object.
        EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().enabled());
        run(0.9);
        EXPECT_FLOAT_EQ(drag(), 7.0f) << "not yet: the screen is still darkening";
        run(0.2);
        EXPECT_FLOAT_EQ(drag(), c.drag);
        EXPECT_TRUE(shown(gm->player));
        EXPECT_FALSE(shown(gm->VehicalPlayer));
        EXPECT_TRUE(shown(gm->mainCam));
        EXPECT_FALSE(gm->RccCanvs->enabled());
        EXPECT_FALSE(gm->bikeCanvas->enabled());
        // A case with newLeave 0 or more is measured against that shared anchor; -1 falls back to
        // the anchor indexed by the vehicle. Case {7, 3} therefore expects newLeave[0], not
        // LeavePostions[3].
        const kb::Transform& spot =
            c.newLeave >= 0 ? gm->newLeave[c.newLeave]->transform() : gm->LeavePostions[c.vehicle]->transform();
        EXPECT_LT(glm::distance(gm->player->transform().position(), spot.position()), 0.01f);
        EXPECT_EQ(gm->map->component<kb::Minimap>().target.get(), &gm->player->transform());
        EXPECT_TRUE(traced("leave " + vehicle().name()));
    }
}

TEST_F(Boarding, AVehicleLeftBehindTakesNoInput)
{
    // One bike and one car, because they keep their inputs in different controller types.
    for (int v : {0, 2}) {
        SCOPED_TRACE(v);
        play(9, v);
        engine.input().keyDown(kb::Key::Up); // the player walks on with the same key
        // Reads the inputs afresh at each call and returns a copy. Keeping one copy from before
        // LeavtheCar would show the old throttle for ever.
        auto inputs = [&]() -> kb::DriveInputs {
            if (v == 0) return vehicle().component<kb::BikeController>().inputs;
            return vehicle().component<kb::VehicleController>().inputs;
        };
        (v == 0 ? gm->bikeCanvas : gm->RccCanvs)->setEnabled(true); // riding
        // The bike's controller has to be switched on besides its canvas; boarding would do this,
        // and the test skips boarding. Without it the check that the key drives would have nothing
        // to read.
        if (v == 0) vehicle().component<kb::BikeController>().setEnabled(true);
        frames(2);
        EXPECT_GT(inputs().throttle, 0.0f) << "riding, the key drives";
        // The key is still held down here, so a throttle of zero afterwards comes from leaving the
        // vehicle and not from a release. It is let go only at the end of the pass, so that the
        // next vehicle starts with no key down.
        gm->LeavtheCar();
        run(1.1);
        EXPECT_EQ(inputs().throttle, 0.0f) << "on foot, the key only walks him";
        engine.input().keyUp(kb::Key::Up);
    }
}

TEST_F(Boarding, TyresAndOffendersVisitAllButTheLastEntry)
{
    play(1, 1);
    // All tyres are switched off first, so those found on afterwards were switched on by
    // RotateTireof. With five tyres, for example, 0 to 3 must turn and 4 must stay still.
    for (int i = 0; i < gm->tires.length(); ++i) gm->tires[i]->component<RotateTier>().setEnabled(false);
    gm->RotateTireof();
    for (int i = 0; i < gm->tires.length(); ++i)
        EXPECT_EQ(gm->tires[i]->component<RotateTier>().enabled(), i < gm->tires.length() - 1) << i;
    gm->StopTire();
    // The last tyre was already still before this call, so its check holds whether or not StopTire
    // reaches it; the others were turning.
    for (int i = 0; i < gm->tires.length(); ++i) EXPECT_FALSE(gm->tires[i]->component<RotateTier>().enabled()) << i;
    // Every entry is made active first, so that the one still active after ofCar is the one it
    // passed over, the last.
    for (int i = 0; i < gm->EnemyVehical.length(); ++i) gm->EnemyVehical[i]->setActive(true);
    gm->ofCar();
    for (int i = 0; i < gm->EnemyVehical.length(); ++i)
        EXPECT_EQ(gm->EnemyVehical[i]->activeSelf(), i == gm->EnemyVehical.length() - 1) << i;
}

TEST_F(Boarding, LevelZeroIsWonByTakingTheSeat)
{
    play(0, 2);
    gm->playrActive();
    EXPECT_FALSE(shown(gm->player));
    // The manager's camera carries more than one camera component. Here it is Cameraaa that must
    // look at the vehicle, not the VehicleCamera used for driving.
    EXPECT_EQ(gm->mainCam->component<Cameraaa>().Target.get(), &vehicle().transform());
    frames(1);
    // The first digit is the level: level 0 gives 01, and the tests below expect 21 for level 2
    // and 11 for level 1. The last digit is not the vehicle, since this one plays with vehicle 2.
    EXPECT_TRUE(sent("Level Success01"));
}

// ---------------------------------------------------------------- the patrol vehicle's triggers

TEST_F(Boarding, GettingOutAsSoonAsTheButtonComesKeepsTheJoystick)
{
    // Getting out while the parking fade may still be at work is the hard case: the end of one
    // sequence must not undo the other. The seated pass is the control, where the joystick has to
    // stay hidden.
    for (bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "got out at once" : "stayed seated");
        play(0, 1);
        ASSERT_TRUE(startPlaying());
        drive(child(child(root(), 0), 0).component<kb::BoxCollider>());
        // Waits for the button and not for a fixed time, so the quick pass presses it as early as
        // a player could. The 1.5 s limit makes a button that never comes fail here and not
        // further down.
        ASSERT_TRUE(runUntil([this] { return shown(gm->LeavCarbtn); }, 1.5));
        if (quick) { ASSERT_TRUE(engine.pressButton("LeavtheCar")); }
        run(1.1);
        EXPECT_EQ(shown(gm->joystick), quick);
        // Seated, the HUD is back; got out, it comes back after that fade.
        if (quick) run(1.0);
        EXPECT_TRUE(shown(gm->pausebutton));
    }
}

// The HUD (its timer bar stands for all of it) seen frame by frame with
// the fade: a stretch shown or hidden for less than 0.8 s while the screen
// was not black is a flicker a player sees. A stop, parking and getting out
// (at once, as an impatient player does, or after a while) never make one.
TEST_F(Boarding, TheHudNeverFlickersAtAStopOrGettingOut)
{
    struct Case {
        const char* what;
        int level, vehicle;
        double outAfter; // seconds after the get-out button shows; < 0: no getting out
    };
    for (Case c : {Case{"parked, out half a second after the button", 0, 1, 0.5},
             Case{"parked, out a second and a half later", 0, 1, 1.5}, Case{"parked on the bike", 0, 0, 0.4},
             Case{"the speeder stopped", 3, 1, -1.0}}) {
        SCOPED_TRACE(c.what);
        play(c.level, c.vehicle);
        ASSERT_TRUE(startPlaying());
        run(0.5);
        // One sample per frame. The flicker is judged afterwards from the whole list, since a
        // single frame cannot tell how long a stretch will last.
        struct Seen {
            double t;
            bool hud, dark;
        };
        std::vector<Seen> seen;
        auto look = [&] {
            const kb::GameObject& fade = gm->imageFade->gameObject();
            // An inactive fade counts as fully clear, whatever alpha its group still holds.
            // Without this test a leftover alpha of 1 would make a plainly visible flicker pass as
            // hidden.
            const float alpha = fade.activeInHierarchy() ? fade.component<kb::CanvasGroup>().alpha() : 0.0f;
            seen.push_back({engine.time().time, gm->TimerBar->activeInHierarchy(), alpha >= 0.98f});
        };
        auto watch = [&](double seconds) {
            // Counts sixty frames to the second and drops any fraction, so 0.5 s is 30 samples.
            // Looking after each frame matters: one look per call would miss a short change in
            // between.
            for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
                frames(1);
                look();
            }
        };
        // Records the state before the event, so that a HUD switched off by the very first frame
        // shows up as a change.
        look();
        if (c.level == 3) {
            gm->mainCam->component<VehicleCamera>().target = &vehicle().transform();
            drive(gm->EnemyVehical[2]->component<kb::BoxCollider>());
        } else {
            drive(child(child(root(), 0), 0).component<kb::BoxCollider>());
        }
        if (c.outAfter >= 0.0) {
            kb::Ref<kb::GameObject> out = c.vehicle == 0 ? gm->Leavbikebtn : gm->LeavCarbtn;
            // Steps one frame at a time, at most 120 or about two seconds, until the button shows.
            // It goes through watch, not runUntil, so these frames are sampled too.
            for (int i = 0; i < 120 && !shown(out); ++i) watch(1.0 / 60.0);
            ASSERT_TRUE(shown(out));
            watch(c.outAfter);
            ASSERT_TRUE(engine.pressButton("LeavtheCar"));
        }
        watch(5.0);
        // Stretches between two changes of the HUD.
        std::size_t from = 0;
        // The index from marks where the present stretch began. The first stretch is not judged,
        // as it began before the watch, and the last never meets a change. Say the HUD goes off at
        // 3.0 s and returns at 3.5 s: it lasted 0.5 s, under 0.8, so it fails unless every sample
        // in it was dark.
        for (std::size_t i = 1; i < seen.size(); ++i) {
            if (seen[i].hud == seen[from].hud) continue;
            if (from > 0) {
                bool visible = false;
                // One sample that is not dark is enough to count the stretch as seen by the
                // player; only a stretch wholly under black may be short.
                for (std::size_t k = from; k < i; ++k) visible = visible || !seen[k].dark;
                EXPECT_FALSE(visible && seen[i].t - seen[from].t < 0.8)
                    << "the HUD " << (seen[from].hud ? "came on" : "went off") << " at t=" << seen[from].t
                    << " and back at t=" << seen[i].t << " in view";
            }
            from = i;
        }
    }
}

TEST_F(Boarding, TheFinishHaltsTheCountdownAtOnceAndWinsTwoSecondsLater)
{
    play(2, 1);
    ASSERT_TRUE(startPlaying());
    // Fetched before the finish, because the finish queues this object for destruction. No frame
    // runs between the event and the check, so the reference can still be read.
    kb::GameObject& next = child(child(root(), 0), 0);
    drive(volume("Finish"));
    // The flag reads against its name: false goes with the countdown halted, both here and when
    // the inspector finishes on foot.
    EXPECT_FALSE(gm->stopTimer);
    EXPECT_FLOAT_EQ(drag(), 8.0f);
    EXPECT_FALSE(gm->RccCanvs->enabled());
    EXPECT_TRUE(next.destroyQueued());
    EXPECT_TRUE(traced("trigger " + vehicle().name() + " Finish"));
    // 1.9 s and then 2.1 s in all, either side of the two-second delay. The first check keeps the
    // message from being sent at once.
    run(1.9);
    EXPECT_FALSE(sent("Level Success21"));
    run(0.2);
    EXPECT_TRUE(sent("Level Success21"));
}

TEST_F(Boarding, ParkingInLevelZeroShowsTheViewAndParkingElsewhereMovesTheVehicle)
{
    play(0, 1);
    ASSERT_TRUE(startPlaying());
    kb::GameObject& parking = child(child(root(), 0), 0);
    ASSERT_EQ(parking.tag(), "wpark");
    // Level 0 uses the objective's own collider and not a made-up volume, since its children are
    // what the parking removes and shows: child 0 goes, child 1 comes on.
    drive(parking.component<kb::BoxCollider>());
    EXPECT_FLOAT_EQ(drag(), 7.0f);
    EXPECT_TRUE(child(parking, 0).destroyQueued());
    EXPECT_TRUE(child(parking, 1).activeSelf());
    EXPECT_FALSE(shown(gm->mainCam));
    EXPECT_TRUE(child(root(), 1).activeSelf());
    run(1.1);
    EXPECT_TRUE(shown(gm->LeavCarbtn));
    EXPECT_FALSE(shown(gm->Leavbikebtn));

    play(2, 0);
    ASSERT_TRUE(startPlaying());
    run(10.0); // the level's typed caption has had its say (it shows the HUD when done)
    kb::GameObject& parked = child(child(root(), 0), 0);
    // The volume stands at the origin, away from the objective's collider. The vehicle must still
    // end up at the objective, so the place comes from the level and not from what was touched.
    drive(volume("wpark"));
    EXPECT_TRUE(child(parked, 0).destroyQueued());
    EXPECT_FALSE(shown(gm->pausebutton));
    // At 1.1 s the get-out button is there but the HUD is not; only after a further second, 2.1 s
    // in all, may both be seen.
    run(1.1);
    EXPECT_TRUE(shown(gm->Leavbikebtn));
    EXPECT_FALSE(shown(gm->pausebutton)) << "level 2 keeps the HUD hidden until waitTOLeave";
    EXPECT_LT(glm::distance(vehicle().transform().position(), parked.transform().position()), 0.01f);
    run(1.0);
    EXPECT_TRUE(shown(gm->pausebutton));
}

TEST_F(Boarding, TheVehiclesPickUpChildAndThreeRows)
{
    play(7, 2);
    ASSERT_TRUE(startPlaying());
    // Child 1 is the objective after the present one. It has to start inactive, or finding it
    // active after "piks" would prove nothing.
    kb::GameObject& second = child(child(root(), 0), 1);
    ASSERT_FALSE(second.activeSelf());
    auto& piks = volume("piks");
    drive(piks);
    EXPECT_TRUE(piks.gameObject().destroyQueued());
    EXPECT_TRUE(second.activeSelf()) << "the next objective";
    auto& three = volume("three");
    drive(three);
    EXPECT_TRUE(three.gameObject().destroyQueued());
    EXPECT_FLOAT_EQ(drag(), 0.0f) << "\"three\" only goes";

    // The child: braked, controls off, faded; the get-out button a second later.
    auto& kid = volume("kid");
    // A child made here becomes the volume's child 0, the one "kid" removes. The volume itself
    // must outlive it, unlike "piks" and "three", which go as a whole.
    auto& mark = engine.activeScene()->create("KidMark", &kid.gameObject());
    drive(kid);
    EXPECT_TRUE(mark.destroyQueued());
    EXPECT_FLOAT_EQ(drag(), 7.0f);
    EXPECT_FALSE(gm->RccCanvs->enabled());
    EXPECT_FALSE(shown(gm->pausebutton));
    EXPECT_FALSE(kid.gameObject().destroyQueued()) << "it stays";
    run(1.05);
    EXPECT_TRUE(shown(gm->LeavCarbtn));
    EXPECT_LT(glm::distance(vehicle().transform().position(), child(child(root(), 0), 0).transform().position()), 0.01f)
        << "levels 7 and 8 park the vehicle at the next objective";
    run(1.0);
    EXPECT_TRUE(shown(gm->pausebutton));
    EXPECT_TRUE(traced("trigger PatrolCar2 kid"));
}

TEST_F(Boarding, TheInspectorsFillPickUpTicketAndTalkRows)
{
    play(1, 0); // on foot
    ASSERT_TRUE(startPlaying());
    // "fill": stopped, his line, the volume's child 0 hidden; the volume stays.
    auto& fill = volume("fill");
    // Stands in as child 0 of the volume. It is only switched off, so the check is activeSelf and
    // not destroyQueued.
    auto& part = engine.activeScene()->create("FillPart", &fill.gameObject());
    walk(fill);
    EXPECT_FALSE(part.activeSelf());
    EXPECT_FALSE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_EQ(gm->dialog_Text->text, "Hello! Mr. Get out of the Car...");
    EXPECT_EQ(gm->DM->gameObject().component<kb::AudioSource>().lastPlayed()->name(), "voices/othersound_0");
    EXPECT_FALSE(fill.gameObject().destroyQueued());
    // "piks" on foot: the next objective.
    auto& piks = volume("piks");
    walk(piks);
    EXPECT_TRUE(piks.gameObject().destroyQueued());
    EXPECT_TRUE(child(child(root(), 0), 1).activeSelf());
    // "otherbike": the ticket; the bike loses its tag and its mark.
    auto& bike = volume("otherbike");
    walk(bike);
    EXPECT_TRUE(shown(gm->chalanbutton));
    EXPECT_EQ(bike.gameObject().tag(), "Untagged");
    // The vehicle's box is what the inspector walks into to be offered the seat, so with it
    // enabled he can board after the ticket.
    EXPECT_TRUE(vehicle().component<kb::BoxCollider>().enabled());
    // The marker is gone only after a frame, unlike the tag, which changes at once. getComponent
    // gives null for a component that is missing, which is why it is used here in place of
    // component.
    frames(1);
    EXPECT_EQ(gm->EnemyVehical[0]->getComponent<kb::MinimapMarker>(), nullptr);
    // "cc1": the talk with the jaywalker, from the volume's place.
    auto& cc1 = volume("cc1", {5.0f, 1.0f, 5.0f});
    walk(cc1);
    EXPECT_FALSE(shown(gm->pausebutton));
    run(1.05);
    EXPECT_TRUE(shown(gm->pausebutton));
    EXPECT_LT(glm::distance(gm->player->transform().position(), glm::vec3(5.0f, 1.0f, 5.0f)), 0.01f);
    // At 1.05 s he is in place but has not spoken. The test fails only if the box is open and
    // already holds the line; old text in a hidden box is allowed. Two seconds later the line must
    // be there.
    EXPECT_FALSE(shown(gm->DialogBox) && gm->dialog_Text->text.find("Zebra") != std::string::npos);
    run(2.0);
    EXPECT_EQ(gm->dialog_Text->text, "Inspector : Mr. You crossed the road else the Zebra Crossing....");
    EXPECT_TRUE(anim().getBool("talk"));
}

TEST_F(Boarding, AWalkerHeadsForItsDestinationOfTheLevel)
{
    play(3, 1);
    // The destination comes from a list indexed by level, so level 3 needs an entry 3. The frames
    // that follow give the walker time to pass it to its agent.
    auto& walker = gm->EnemyVehical[2]->component<walkingPlayer>();
    EXPECT_EQ(walker.desti.get(), walker.assignedDesti[3].get());
    frames(2);
    EXPECT_EQ(gm->EnemyVehical[2]->component<kb::NavMeshAgent>().destination(), walker.desti->transform().position());
}

TEST_F(Boarding, StoppingTheOffenderOpensTheTalkBesideHisCar)
{
    struct Case {
        int level, vehicle;
        const char* line;
    };
    // Level 5 is tried with the bike and with a car because the stop treats them differently: the
    // bike's controller goes off, and the camera follows the inspector only after a car.
    for (Case c : {Case{5, 0, "Inspector : you violate the traffic signal. why?"},
             Case{5, 3, "Inspector : you violate the traffic signal. why?"},
             Case{3, 1, "Inspector : I waved you to stop & you kept on driving?"}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " vehicle " << c.vehicle);
        play(c.level, c.vehicle);
        ASSERT_TRUE(startPlaying());
        kb::GameObject& offender = *gm->EnemyVehical[c.level == 3 ? 2 : 4];
        ASSERT_EQ(offender.tag(), "stop");
        // Where he will stand: level 3 at EnemyVehical[2]->4, others at EnemyVehical[4]->3.
        const glm::vec3 spot = child(offender, c.level == 3 ? 4 : 3).transform().position();
        gm->mainCam->component<VehicleCamera>().target = &vehicle().transform(); // as riding left it
        drive(offender.component<kb::BoxCollider>());
        EXPECT_EQ(offender.tag(), "Untagged");
        // Entry 2 is halted in both levels, even in level 5, where the offender stopped is entry
        // 4.
        EXPECT_FALSE(gm->EnemyVehical[2]->component<walkingPlayer>().enabled());
        EXPECT_FALSE(gm->EnemyVehical[2]->component<kb::NavMeshAgent>().enabled());
        EXPECT_FLOAT_EQ(drag(), 50.0f);
        if (c.vehicle == 0) { EXPECT_FALSE(vehicle().component<kb::BikeController>().enabled()); }
        run(2.1);
        EXPECT_TRUE(shown(gm->DialogBox));
        EXPECT_EQ(gm->dialog_Text->text, c.line);
        EXPECT_TRUE(traced(std::string("dialog ") + c.line));
        EXPECT_TRUE(shown(gm->player));
        EXPECT_FALSE(vehicle().activeSelf());
        EXPECT_TRUE(anim().getBool("talk"));
        EXPECT_LT(glm::distance(gm->player->transform().position(), spot), 0.01f);
        // An equality between two truths: with a car the target must be the inspector, and with
        // the bike it must not be.
        EXPECT_EQ(gm->mainCam->component<VehicleCamera>().target.get() == &gm->player->transform(), c.vehicle != 0);
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(Boarding, TheChasedCarSpeedsUpWithinFifteenUnits)
{
    play(3, 1);
    auto& agent = gm->EnemyVehical[2]->component<kb::NavMeshAgent>();
    auto& car = vehicle().component<VehicalPlayer>();
    struct Case {
        float gap;
        bool faster;
    };
    // The limit itself counts as near: 15 and 14 double the speed from 5 to 10, while 15.01 leaves
    // it at 5.
    for (Case c : {Case{15.0f, true}, Case{14.0f, true}, Case{15.01f, false}}) {
        SCOPED_TRACE(c.gap);
        agent.setEnabled(false); // stands where it is put
        gm->EnemyVehical[2]->transform().setPosition({100.0f, 0.7f, 100.0f});
        // The two differ along one axis only, so the distance between them is the gap itself.
        vehicle().transform().setPosition({100.0f + c.gap, 0.7f, 100.0f});
        // Set back to 5 in each pass, or the 10 left by the case before would make the far case
        // fail. update is called directly, so no frame can move either car before the check.
        agent.speed = 5;
        car.update();
        EXPECT_FLOAT_EQ(car.distance, c.gap);
        EXPECT_FLOAT_EQ(agent.speed, c.faster ? 10.0f : 5.0f);
    }
}

// ---------------------------------------------------------------- the inspector on foot

TEST_F(Boarding, TheInspectorsRowsRunTheirEffects)
{
    play(1, 2);
    ASSERT_TRUE(startPlaying());
    // "three": always ends running.
    gm->run_fast = true;
    auto& three = volume("three");
    walk(three);
    EXPECT_TRUE(gm->run_fast);
    EXPECT_FLOAT_EQ(gm->joystick->component<kb::VirtualJoystick>().speed.y, 6.0f);
    EXPECT_TRUE(three.gameObject().destroyQueued());
    // "bike": the get-in button of a car.
    walk(volume("bike"));
    EXPECT_TRUE(shown(gm->sitCarbtn));
    EXPECT_FALSE(shown(gm->sitbikebtn));
    EXPECT_FALSE(gm->joystick->component<kb::VirtualJoystick>().enabled());
    EXPECT_TRUE(gm->player->component<JoystickEvent>().anim->getBool("Idel"));
    // "sit": the sit button; it seats him and greets.
    auto& sit = volume("sit");
    walk(sit);
    EXPECT_TRUE(shown(gm->sitbutton));
    EXPECT_FALSE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    ASSERT_TRUE(engine.pressButton("Sit"));
    EXPECT_FALSE(shown(gm->sitbutton));
    // The button acts at once, but sitting down and the greeting come later, so the pose, the line
    // and the place are checked after 2.6 s.
    run(2.6);
    EXPECT_TRUE(anim().getBool("sit"));
    EXPECT_EQ(gm->dialog_Text->text, "Inspector : Hello Sir");
    EXPECT_LT(glm::distance(gm->player->transform().position(),
                  gm->player->component<Player>().sitPostion->transform().position()),
        0.01f);
    EXPECT_TRUE(traced("trigger Inspector sit"));
    // "Finish" on foot wins at once.
    walk(volume("Finish"));
    EXPECT_FALSE(gm->stopTimer);
    EXPECT_EQ(gm->mainCam->component<Cameraaa>().Target.get(), &gm->player->transform());
    frames(1);
    EXPECT_TRUE(sent("Level Success11"));
}

TEST_F(Boarding, TheDoorPairSwapsItsVolumes)
{
    play(1, 1);
    // Entries 0 and 1 of Doors are the two leaves with animators; 2 and 3 are the volumes whose
    // tags are swapped below.
    auto leaf = [this](int i) -> kb::Animator& { return gm->Doors[i]->component<kb::Animator>(); };
    // "off" sets one flag on each leaf and both can be read although the animators are disabled;
    // "on" then enables them.
    walk(volume("off")); // before "on": the switches wait on disabled animators
    EXPECT_TRUE(leaf(0).getBool("open"));
    EXPECT_TRUE(leaf(1).getBool("close"));
    EXPECT_FALSE(leaf(0).enabled());
    walk(volume("on"));
    EXPECT_TRUE(leaf(0).enabled());
    EXPECT_TRUE(leaf(1).enabled());
    auto& swap = volume("chng1");
    // The swap puts the pair back to rest: animators disabled, both flags cleared, and the tags
    // exchanged so that the next volume he meets does the other job.
    walk(swap);
    EXPECT_EQ(gm->Doors[3]->tag(), "on");
    EXPECT_EQ(gm->Doors[2]->tag(), "off");
    EXPECT_FALSE(leaf(0).enabled());
    EXPECT_FALSE(leaf(0).getBool("open"));
    EXPECT_FALSE(leaf(1).getBool("close"));
    EXPECT_TRUE(swap.gameObject().destroyQueued());
}

TEST_F(Boarding, TheJoystickWalksRunsAndCompletesTheWalkingLessonOnce)
{
    play(0, 1, 1); // the tutorial is open at its first step
    auto& stick = gm->player->component<JoystickEvent>();
    auto& a = *stick.anim;
    struct Case {
        float y;
        bool walk, run;
    };
    // Only the size of y decides: 0.49 and -0.2 walk, 0.5 and -0.7 run. The sideways 0.3 is the
    // same throughout, so with y at 0 the stick is still off centre and he walks.
    for (Case c : {Case{0.49f, true, false}, Case{0.5f, false, true}, Case{-0.7f, false, true},
             Case{-0.2f, true, false}, Case{0.0f, true, false}}) {
        SCOPED_TRACE(c.y);
        stick.On_JoystickMove({JoystickEvent::kJoystickName, {0.3f, c.y}, {}});
        EXPECT_EQ(a.getBool("walk"), c.walk);
        EXPECT_EQ(a.getBool("run"), c.run);
    }
    // Still true although the last move above was a walk, so the flag does not follow the run
    // animation. The "moveEnd" key marks the lesson as waiting for the stick's release.
    EXPECT_TRUE(gm->running);
    EXPECT_TRUE(engine.prefs().hasKey("moveEnd"));
    stick.On_JoystickMove({"OtherStick", {0.0f, 0.9f}, {}});
    EXPECT_TRUE(a.getBool("walk")) << "another joystick changes nothing";
    // The release trades "moveEnd" for "move" and takes the tutorial one step on. Once "move" is
    // stored, a second move and release must neither set "moveEnd" again nor raise z above 1.
    stick.On_JoystickMoveEnd({JoystickEvent::kJoystickName, {}, {}});
    EXPECT_TRUE(a.getBool("idle"));
    EXPECT_EQ(gm->z, 1) << "the lesson's release advances the tutorial";
    EXPECT_TRUE(engine.prefs().hasKey("move"));
    EXPECT_FALSE(engine.prefs().hasKey("moveEnd"));
    stick.On_JoystickMove({JoystickEvent::kJoystickName, {0.0f, 0.3f}, {}});
    stick.On_JoystickMoveEnd({JoystickEvent::kJoystickName, {}, {}});
    EXPECT_FALSE(engine.prefs().hasKey("moveEnd"));
    EXPECT_EQ(gm->z, 1) << "once per installation";
}

// ---------------------------------------------------------------- traffic and props

TEST_F(Boarding, OffendersNeverDriveAtTwentyFiveOrMore)
{
    play(1, 1);
    auto& car = *gm->EnemyVehical[4];
    auto& agent = car.component<kb::NavMeshAgent>();
    // The limit is inclusive: 25 drops to 15, as does 40, while 24.9 is kept. The speed is set
    // just before a direct call to update, so nothing else can change it in between.
    for (auto [set, expect] : {std::pair{25.0f, 15.0f}, std::pair{24.9f, 24.9f}, std::pair{40.0f, 15.0f}}) {
        agent.speed = set;
        car.component<OtherVehicalManager>().update();
        EXPECT_FLOAT_EQ(agent.speed, expect) << set;
    }
}

TEST_F(Boarding, TheCrossingVolumeHandsTheVehicleToTheInspector)
{
    play(3, 2);
    auto& car = *gm->EnemyVehical[2];
    auto& cc = volume("cc");
    // The offender's collider enters, not the patrol vehicle's, so drive cannot be used here.
    kb::sendTriggerEnter(car.component<kb::BoxCollider>(), cc);
    EXPECT_TRUE(shown(gm->VehicalPikups[2]));
    EXPECT_TRUE(vehicle().component<kb::BoxCollider>().enabled()) << "the chosen car, not the bike";
    EXPECT_FALSE(gm->Vehical[0]->component<kb::BoxCollider>().enabled());
    EXPECT_TRUE(car.component<kb::MinimapMarker>().enabled());
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_TRUE(cc.gameObject().destroyQueued());
    // "swp": the walker stops, the tyres stop.
    auto& swp = volume("swp");
    // The same offender goes on to "swp", which gives it a new destination as well as switching
    // its walking off.
    kb::sendTriggerEnter(car.component<kb::BoxCollider>(), swp);
    EXPECT_FALSE(car.component<walkingPlayer>().enabled());
    EXPECT_EQ(car.component<walkingPlayer>().desti.get(), gm->newdestination.get());
    EXPECT_TRUE(child(car, 0).activeSelf());
    for (int i = 0; i < gm->tires.length(); ++i) EXPECT_FALSE(gm->tires[i]->component<RotateTier>().enabled());
}

TEST_F(Boarding, TheLampsRunTheirPhasesAndTheSirenRepicksOncePerSwitchOff)
{
    play(5, 0);
    auto& lights = gm->Vehical[0]->component<PoliceLights>();
    lights.setEnabled(true);
    auto lit = [](kb::Refs<kb::Light>& l) { return l[0]->enabled(); };
    // Phase by phase at 20 a second: red, dark, red, dark, blue, dark, blue, dark, then dark.
    const char* expected = "RdRdBdBddddd";
    std::string seen;
    for (int phase = 0; phase < 12; ++phase) {
        // update is called directly, with no frame to set the time step, so it is set by hand.
        // Each 0.05 s moves the lamps on by exactly one phase.
        engine.time().deltaTime = 0.05f;
        lights.update();
        // Judged by the first lamp of each colour. Red is tested first, so both colours lit
        // together would read as R and not be noticed as such.
        seen += lit(lights.RedLights) ? 'R' : lit(lights.BlueLights) ? 'B' : 'd';
        EXPECT_EQ(lights.lightNum(), phase + 1);
    }
    EXPECT_EQ(seen, expected);
    engine.time().deltaTime = 0.05f;
    // The thirteenth step: the counter runs from 1 to 12 and starts over, never reaching 13 or 0.
    lights.update();
    EXPECT_EQ(lights.lightNum(), 1) << "from 12 back to 1";

    auto& siren = *lights.policeAudioSource;
    lights.activeLight = false;
    lights.update();
    EXPECT_TRUE(siren.mute);
    EXPECT_FALSE(lit(lights.RedLights));
    EXPECT_FALSE(lit(lights.BlueLights));
    // Taken after the first update with the lights off, when any new pick has been made. Five
    // further updates must change neither clip nor count, or the siren would pick again on every
    // frame it is off.
    const auto picks = siren.playCount();
    const kb::Clip clip = siren.clip();
    for (int i = 0; i < 5; ++i) lights.update();
    EXPECT_EQ(siren.clip(), clip) << "picked once per switch-off";
    EXPECT_EQ(siren.playCount(), picks);
    EXPECT_EQ(lights.lightNum(), 1) << "the phase holds";
    lights.activeLight = true;
    lights.update();
    EXPECT_FALSE(siren.mute);
}

TEST_F(Boarding, TheSirenButtonsSwitchTheSirenAndLampsOfTheVehicleHeIsIn)
{
    for (int v : {0, 1, 3}) {
        SCOPED_TRACE(v);
        play(5, v);
        ASSERT_TRUE(startPlaying());
        // Boarding goes the player's way, through the vehicle's box and then the button, so the
        // siren and lamps are switched on by the game and not by the test.
        walk(vehicle().component<kb::BoxCollider>());
        ASSERT_TRUE(engine.pressButton("sitOnCar"));
        run(1.5);
        auto& siren = vehicle().component<kb::AudioSource>();
        auto& lights = vehicle().component<PoliceLights>();
        // Watches a second of play: was the siren heard and did a lamp light?
        auto watch = [&](bool& heard, bool& lit) {
            heard = lit = false;
            const std::string started = " audio.play " + vehicle().name() + " ";
            for (int i = 0; i < 60; ++i) {
                // Marks where the trace stood before the frame, so only lines written in that
                // frame are searched. A sound that starts and is over within the frame is caught
                // this way, where isPlaying alone would miss it.
                const std::size_t before = traceLines.size();
                frames(1);
                bool play = siren.isPlaying();
                for (std::size_t l = before; l < traceLines.size(); ++l)
                    play = play ||
                        (traceLines[l].find(started) != std::string::npos &&
                            traceLines[l].find(" muted") == std::string::npos);
                // Playing is not enough: the source must also be unmuted and enabled. One such
                // frame in the second is enough for heard, and likewise one lit lamp for lit,
                // since the lamps have dark phases.
                heard = heard || (play && !siren.mute && siren.enabled());
                for (auto* lamps : {&lights.RedLights, &lights.BlueLights})
                    for (int l = 0; l < lamps->length(); ++l) lit = lit || (*lamps)[l]->enabled();
            }
        };
        bool heard = false, lit = false;
        watch(heard, lit);
        EXPECT_TRUE(heard) << "the siren sounds while he drives";
        EXPECT_TRUE(lit) << "and the lamps flash";
        ASSERT_TRUE(engine.pressButton("PoliceLights.soundrountingof"));
        watch(heard, lit);
        EXPECT_FALSE(heard) << "off stays off";
        EXPECT_FALSE(lit);
        // The button on view is the one that undoes the present state: the "on" button while the
        // siren is off, the "of" button while it sounds.
        EXPECT_TRUE(lights.soundbtnon->activeSelf());
        ASSERT_TRUE(engine.pressButton("PoliceLights.soundrountingon"));
        watch(heard, lit);
        EXPECT_TRUE(heard);
        EXPECT_TRUE(lit);
        EXPECT_TRUE(lights.soundbtnof->activeSelf());
        // Starts at 1, so the bike is not checked; among the cars only the one he sits in may have
        // its lights component enabled.
        for (int other = 1; other < gm->Vehical.length(); ++other)
            if (other != v) { EXPECT_FALSE(gm->Vehical[other]->component<PoliceLights>().enabled()) << other; }
    }
}

TEST_F(Boarding, PatrollingGlidesToItsTargetAndStopsAtTheFinalPoint)
{
    play(1, 1);
    auto& go = engine.activeScene()->create("Glider");
    auto& wheels = go.addComponent<wheelRotate>();
    wheels.X = true;
    auto& glide = go.addComponent<patrolling>();
    glide.moving = true;
    frames(2);
    EXPECT_EQ(go.transform().position(), glm::vec3(0.0f)) << "no target: it stays";
    auto& target = engine.activeScene()->create("GliderTarget");
    target.transform().setPosition({0.5f, 0.0f, 0.0f});
    glide.Target = &target.transform();
    frames(1);
    // Ten units a second for a single frame, counted from the moment the target is set; the
    // earlier frames without one added nothing.
    EXPECT_NEAR(go.transform().position().x, 10.0f * gmtest::kFrame, 1e-4f);
    run(0.5);
    // Half a unit takes 0.05 s at this speed, while half a second would carry it 5 units, so a
    // glide that failed to stop at its target would show clearly.
    EXPECT_FLOAT_EQ(go.transform().position().x, 0.5f) << "never past it";
    // The final point stops the glide and also clears the wheels' X on the same object, so the
    // wheels do not go on turning under a vehicle at rest.
    kb::sendTriggerEnter(go.addComponent<kb::BoxCollider>(), volume("FinalPoint"));
    EXPECT_FALSE(glide.moving);
    EXPECT_FALSE(wheels.X);
}

} // namespace
