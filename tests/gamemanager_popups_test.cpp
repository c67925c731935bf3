// The mission controller's pop-ups on the real gameplay scene: the level
// instruction and its confirmation, the info pop-up, the small instruction,
// the skip pop-up, the tutorial, and the screen fade.

#include "gameplay_fixture.hpp"

#include "actors/PoliceLights.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

using gmtest::Gameplay;

namespace {

// ---------------------------------------------------------------- texts

TEST_F(Gameplay, InstructionAndInfoShowEachLevelsTextExactly)
{
    // The two texts are kept apart because level 2 spells one word differently in each. The
    // comparison is exact, so the leading space of level 2 and the trailing space of level 5 count
    // too.
    struct Case {
        const char* instruction;
        const char* info;
    };
    const Case texts[12] = {
        {"Reach your office to perform your duty...", "Reach your office to perform your duty..."},
        {"Police chief wants to meet you.....", "Police chief wants to meet you....."},
        {" Vehicle is out of gas refeul your vehicle", " Vehicle is out of gas refuel your vehicle"},
        {"Chase the Overspeed car and fine him...", "Chase the Overspeed car and fine him..."},
        {"Clear the Traffic by using the controlls.....", "Clear the Traffic by using the controlls....."},
        {"Follow the car who violate the traffic signal.... ", "Follow the car who violate the traffic signal.... "},
        {"Clear and control the Traffic.", "Clear and control the Traffic."},
        {"A child has lost her way to home. Help her....", "A child has lost her way to home. Help her...."},
        {"Drop the Kid at her home.", "Drop the Kid at her home."},
        {"Go to your office....", "Go to your office...."},
        {"Stop the People who are Fighting....", "Stop the People who are Fighting...."},
        {"control the Traffic on the accident place....", "control the Traffic on the accident place...."},
    };
    for (int level = 0; level < 12; ++level) {
        SCOPED_TRACE(level);
        play(level, 1);
        ASSERT_TRUE(waitForInstruction());
        EXPECT_EQ(gm->inst_Text->text, texts[level].instruction);
        // Called directly, not through its button: the start-up hides the info button, and
        // confirming the instruction brings it back.
        gm->InfoInstruction();
        EXPECT_TRUE(shown(gm->InfoPoups));
        EXPECT_EQ(gm->info_Text->text, texts[level].info);
    }
}

// ---------------------------------------------------------------- the instruction

TEST_F(Gameplay, InstructionComesTwoSecondsAfterTheCallAndStopsTheGameBehindIt)
{
    play(7, 1);
    ASSERT_TRUE(waitForInstruction()); // the level's own call, at the end of its cut scene
    engine.pressButton("StartOk");
    // Pop-up and text are both cleared so that what is checked below has to come from the second
    // call. Text left over from the cut scene's call would pass even if Instruction wrote nothing.
    gm->instructionPopUp->setActive(false);
    gm->inst_Text->text = "";

    const double asked = engine.time().time;
    gm->Instruction();
    ASSERT_TRUE(runUntil([this] { return shown(gm->instructionPopUp); }, 3.0));
    EXPECT_NEAR(engine.time().time - asked, 2.0, 0.03);
    EXPECT_EQ(gm->inst_Text->text, "A child has lost her way to home. Help her....");
    // The pop-up appears with the game still running; the freeze follows 1.2 seconds later, so
    // 1.25 seconds is just past it.
    EXPECT_EQ(engine.timeScale(), 1.0f);
    run(1.25);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    EXPECT_TRUE(traced("activate PopupCanvas/InstructionPopup"));

    // Confirmed while frozen: the game goes on.
    ASSERT_TRUE(engine.pressButton("StartOk"));
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(traced("deactivate PopupCanvas/InstructionPopup"));
}

TEST_F(Gameplay, ConfirmingTheInstructionStartsTheLevel)
{
    play(3, 1);
    ASSERT_TRUE(waitForInstruction());
    // stopTimer reads the other way round from its name: while it is false the countdown stands
    // still, and the confirmation sets it to true to let it run.
    EXPECT_FALSE(gm->stopTimer);
    ASSERT_TRUE(engine.pressButton("StartOk"));

    EXPECT_TRUE(sent("Level Play31"));
    EXPECT_TRUE(gm->stopTimer);
    EXPECT_FALSE(shown(gm->instructionPopUp));
    EXPECT_TRUE(gm->timer_Text->enabled());
    for (auto* hud :
        {gm->pausebutton.get(), gm->Infobutton.get(), gm->TimerBar.get(), gm->map.get(), gm->ScoreBar.get()})
        EXPECT_TRUE(hud->activeSelf()) << hud->name();
    EXPECT_TRUE(child(root(), 0).activeSelf()) << "the level's objective group";
    // Level 3: the offender drives off, and the joystick comes from enableJoy.
    EXPECT_TRUE(child(*gm->EnemyVehical[2], 0).activeSelf());
    // The start-up gives each agent a speed of 3 in this level, so the 12 comes from the
    // confirmation.
    EXPECT_FLOAT_EQ(gm->EnemyVehical[2]->component<kb::NavMeshAgent>().speed, 12.0f);
    EXPECT_TRUE(gm->joystick->activeSelf());
    EXPECT_FALSE(gm->JoyStickSpedbtn->activeSelf());

    // Confirmed within the freeze's 1.2 seconds: the game is never stopped.
    const float left = gm->set_time;
    // Three seconds run well past the moment of the freeze. Had it come, the time scale would be 0
    // and the countdown would have lost at most about 1.2 seconds instead of 3.
    run(3.0);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_NEAR(gm->set_time, left - 3.0f, 0.05f);
    EXPECT_TRUE(stops().empty()) << stops().front();
}

// Goes through ten levels with a car and with the bike, and checks what the map follows and which
// controls are shown. Levels 3 and 4 are left out because the tests before and after this one
// cover them.
TEST_F(Gameplay, ConfirmingTheInstructionSetsUpEachLevelsPlay)
{
    for (int level : {0, 1, 2, 5, 6, 7, 8, 9, 10, 11}) {
        for (int vehicle : {1, 0}) {
            SCOPED_TRACE("level " + std::to_string(level) + " vehicle " + std::to_string(vehicle));
            play(level, vehicle);
            ASSERT_TRUE(startPlaying());
            EXPECT_TRUE(stops().empty()) << stops().front();
            auto& mapTarget = gm->map->component<kb::Minimap>().target;
            auto& stick = gm->joystick->component<kb::VirtualJoystick>();
            kb::GameObject& chosen = *gm->Vehical[vehicle];
            EXPECT_TRUE(child(root(), 0).activeSelf());
            // The levels fall into groups by how they are played: driving, walking, walking with a
            // pick-up object shown, and clearing traffic with a button in place of the joystick.
            // Level 0 counts as driving here although the start-up shows the player on foot.
            switch (level) {
            case 0:
            case 2:
            case 7:
            case 8:
            case 10:
                if (level == 0) { EXPECT_TRUE(child(child(root(), 0), 0).activeSelf()); }
                EXPECT_EQ(mapTarget.get(), &chosen.transform());
                EXPECT_TRUE(gm->hornon->activeSelf());
                // Exactly one of the two dashboards is on: vehicle 0 is the bike and uses
                // bikeCanvas, the car uses RccCanvs.
                EXPECT_EQ(gm->RccCanvs->enabled(), vehicle != 0);
                EXPECT_EQ(gm->bikeCanvas->enabled(), vehicle == 0);
                if (vehicle == 0) {
                    EXPECT_TRUE(chosen.component<kb::BikeController>().enabled());
                    EXPECT_TRUE(chosen.component<PoliceLights>().enabled());
                }
                EXPECT_FALSE(gm->joystick->activeSelf());
                break;
            case 1:
            case 9:
                EXPECT_EQ(mapTarget.get(), &gm->player->transform());
                EXPECT_TRUE(stick.inputEnabled);
                EXPECT_TRUE(gm->JoyStickSpedbtn->activeSelf());
                EXPECT_TRUE(gm->joystick->activeSelf());
                break;
            case 5:
                EXPECT_TRUE(gm->VehicalPikups[vehicle]->activeSelf());
                // The pick-up object is shown but its map marker is off; the marker that is on
                // belongs to EnemyVehical[4], which carries the tag "stop" in this level.
                EXPECT_FALSE(gm->VehicalPikups[vehicle]->component<kb::MinimapMarker>().enabled());
                EXPECT_TRUE(stick.inputEnabled);
                EXPECT_TRUE(gm->joystick->activeSelf());
                EXPECT_TRUE(gm->JoyStickSpedbtn->activeSelf());
                EXPECT_TRUE(chosen.component<kb::BoxCollider>().enabled());
                EXPECT_TRUE(gm->EnemyVehical[4]->component<kb::MinimapMarker>().enabled());
                break;
            case 6:
                EXPECT_TRUE(gm->clearTraficbtn->activeSelf());
                EXPECT_FALSE(gm->joystick->activeSelf());
                break;
            case 11:
                EXPECT_TRUE(gm->clearTraficbtn->activeSelf());
                EXPECT_FALSE(gm->joystick->activeSelf());
                EXPECT_TRUE(gm->VehicalPikups[vehicle]->activeSelf());
                EXPECT_FALSE(gm->VehicalPikups[vehicle]->component<kb::MinimapMarker>().enabled());
                EXPECT_TRUE(chosen.component<kb::BoxCollider>().enabled());
                break;
            default: break;
            }
        }
    }
}

TEST_F(Gameplay, LevelFourHandsTheConvoysLeadVehicleToThePlayer)
{
    play(4, 1);
    ASSERT_TRUE(startPlaying());
    auto& director = gm->gameObject().component<CutSceenManager>();
    kb::GameObject& lead = *director.L5Vehicals[0];
    EXPECT_TRUE(lead.component<kb::VehicleController>().enabled());
    EXPECT_FALSE(lead.component<kb::Rigidbody>().isKinematic);
    EXPECT_TRUE(gm->RccCanvs->enabled());
    EXPECT_FALSE(gm->hornon->activeSelf());
    // The objective group is the second child of the level's root here; the other levels' tests
    // look at the first.
    EXPECT_TRUE(child(root(), 1).activeSelf());
    EXPECT_TRUE(stops().empty()) << stops().front();
}

// ---------------------------------------------------------------- info, small instruction, skip

TEST_F(Gameplay, InfoPopupStopsTheGameAndOkResumesIt)
{
    // Level 1 is played on foot, which is why the joystick must come back with OK; the test of
    // level 10 below covers the driving case.
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(engine.pressButton("InfoInstruction"));
    EXPECT_TRUE(shown(gm->InfoPoups));
    EXPECT_FALSE(gm->joystick->activeSelf());
    EXPECT_FALSE(gm->pausebutton->activeSelf());
    EXPECT_FALSE(gm->Infobutton->activeSelf());
    run(1.3);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    ASSERT_TRUE(engine.pressButton("InfoOk"));
    EXPECT_FALSE(shown(gm->InfoPoups));
    EXPECT_TRUE(gm->pausebutton->activeSelf());
    EXPECT_TRUE(gm->Infobutton->activeSelf());
    EXPECT_TRUE(gm->joystick->activeSelf()) << "on foot";
    EXPECT_EQ(engine.timeScale(), 1.0f);

    // Closed within 1.2 seconds: no freeze afterwards.
    ASSERT_TRUE(engine.pressButton("InfoInstruction"));
    // Half of the 1.2 seconds have passed when OK is pressed. The next 3 seconds cross the moment
    // at which the freeze was due.
    run(0.6);
    ASSERT_TRUE(engine.pressButton("InfoOk"));
    run(3.0);
    EXPECT_EQ(engine.timeScale(), 1.0f);
}

TEST_F(Gameplay, LevelFiveInfoPopupHoldsTheJoystickAndStillStopsTheGame)
{
    play(5, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(gm->joystick->activeSelf());
    ASSERT_TRUE(engine.pressButton("InfoInstruction"));
    EXPECT_EQ(gm->info_Text->text, "Follow the car who violate the traffic signal.... ");
    EXPECT_FALSE(gm->joystick->activeSelf()) << "as in every level, none behind the pop-up";
    EXPECT_FALSE(gm->pausebutton->activeSelf());
    // The two checks close in on the 1.2 seconds from both sides: still running after 1.1, stopped
    // after 1.3.
    run(1.1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    run(0.2);
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

TEST_F(Gameplay, InfoOkWhileDrivingKeepsTheJoystickHidden)
{
    play(10, 2);
    ASSERT_TRUE(startPlaying());
    // The enabled car dashboard is what makes this the driving case; with it on, OK must not bring
    // the joystick back as it does in level 1.
    ASSERT_TRUE(gm->RccCanvs->enabled());
    ASSERT_TRUE(engine.pressButton("InfoInstruction"));
    ASSERT_TRUE(engine.pressButton("InfoOk"));
    EXPECT_FALSE(gm->joystick->activeSelf());
}

TEST_F(Gameplay, SmallInstructionOkGivesTheWalkBackAndInLevelThreeSpeedsTheOffenderUp)
{
    play(3, 2);
    ASSERT_TRUE(startPlaying());
    gm->smallIns->setActive(true);
    gm->joystick->component<kb::VirtualJoystick>().inputEnabled = false;
    ASSERT_TRUE(engine.pressButton("SIOk"));
    EXPECT_FALSE(shown(gm->smallIns));
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_TRUE(gm->JoyStickSpedbtn->activeSelf());
    EXPECT_TRUE(gm->Vehical[0]->component<kb::BoxCollider>().enabled()) << "the bike's, whatever the vehicle";
    EXPECT_FLOAT_EQ(gm->EnemyVehical[2]->component<kb::NavMeshAgent>().speed, 8.0f);
    EXPECT_TRUE(gm->EnemyVehical[2]->component<kb::MinimapMarker>().enabled());
    // Counted after the press and before the next frame, so the overlay is still among the
    // children: a destroyed object is gone only from the next frame on.
    const int overlays = gm->map->transform().childCount();
    frames(1);
    EXPECT_EQ(gm->map->transform().childCount(), overlays - 1) << "the marker overlay is removed";
}

TEST_F(Gameplay, SkippingALevelCountsAsLost)
{
    play(6, 1);
    ASSERT_TRUE(startPlaying());
    gm->skipPopup->setActive(true);
    // Time is stopped by hand, so that the 1 checked below shows that skipping sets the game going
    // again.
    engine.setTimeScale(0);
    ASSERT_TRUE(engine.pressButton("skipOk"));
    EXPECT_FALSE(shown(gm->skipPopup));
    EXPECT_TRUE(shown(gm->game_fail));
    EXPECT_FALSE(gm->mainCanvs->enabled());
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(sent("Level Failed61"));
}

// ---------------------------------------------------------------- the tutorial

TEST_F(Gameplay, TutorialWalksThroughFiveStepsThenBuildsLevelZero)
{
    play(0, 1, 1);
    auto& stick = gm->joystick->component<kb::VirtualJoystick>();
    struct Step {
        int shownStep; // -1: the panel is closed
        int z;
        bool input;
    };
    // After each press of the tutorial's button.
    const Step after[5] = {{1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, true}, {-1, 4, true}};
    // Input is on when the tutorial opens, goes off with the first press and returns with the
    // fourth. The fifth press closes the panel and leaves z at 4, so z alone does not tell the
    // last step from the closed panel.
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(engine.pressButton("okTutorial"));
        EXPECT_EQ(gm->z, after[press].z);
        EXPECT_EQ(stick.inputEnabled, after[press].input);
        // One step at most is visible. After the fifth press shownStep is -1, which matches no
        // index, so all five must be hidden.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(child(*gm->toturial, i).activeSelf(), i == after[press].shownStep) << i;
        EXPECT_EQ(shown(gm->toturial), after[press].shownStep >= 0);
    }
    EXPECT_EQ(tracedCount("level 0 built"), 1);
    EXPECT_FLOAT_EQ(gm->set_time, 180.0f);
    EXPECT_TRUE(traced("deactivate PopupCanvas/Tutorial/Step4"));

    // A sixth call (the panel is gone, so from a script) builds nothing more.
    gm->okTutorial();
    EXPECT_EQ(gm->z, 4);
    EXPECT_EQ(tracedCount("level 0 built"), 1);
    EXPECT_TRUE(stops().empty()) << stops().front();
}

TEST_F(Gameplay, AHiddenTutorialIsNeverAdvanced)
{
    // The walking lesson completing, or the run button pressed, in a level
    // played without the tutorial: nothing moves behind the hidden panel.
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    gm->running = true;
    // speedwalk advances the tutorial only with running set, hence the line above. Five rounds of
    // both calls are ten tries, twice what a whole tutorial takes; were they not held back, z
    // would reach 4 and the level would be built again.
    for (int press = 0; press < 5; ++press) {
        gm->okTutorial();
        gm->speedwalk();
    }
    EXPECT_EQ(gm->z, 0);
    EXPECT_FALSE(shown(gm->toturial));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(child(*gm->toturial, i).activeSelf()) << i;
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_EQ(tracedCount("level 1 built"), 1) << "the level is not built again during play";
}

TEST_F(Gameplay, TheWalkRunControlAdvancesTheTutorialOnlyWhenRunningIsSet)
{
    play(0, 1, 1);
    gm->running = false;
    gm->speedwalk();
    EXPECT_EQ(gm->z, 0);
    gm->running = true;
    gm->speedwalk();
    EXPECT_EQ(gm->z, 1);
}

TEST_F(Gameplay, TutorialDoesNothingOnceTheClearingCounterRuns)
{
    play(6, 1); // x = 1
    gm->tutorial();
    EXPECT_FALSE(shown(gm->toturial));
}

// ---------------------------------------------------------------- the fade

struct FadeTimes {
    // Seconds since watching began. A moment not seen yet is -1, and if it never comes the value
    // stays -1 and fails the closeness check made on it.
    double dark = -1;   // alpha reached 1
    double undark = -1; // alpha first below 1 again
    double clear = -1;  // the image's object hidden
};

// Steps the game one frame at a time and notes the first frame of each moment, so its times are
// exact to a frame. If maxSeconds runs out, the moments not reached stay at -1. It counts unscaled
// seconds, which agree with the fade's own clock only at speed 1.
FadeTimes watchFade(Gameplay& t, double maxSeconds)
{
    FadeTimes out;
    auto& group = t.gm->imageFade->gameObject().component<kb::CanvasGroup>();
    const double start = t.engine.time().unscaledTime;
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
        t.frames(1);
        const double now = t.engine.time().unscaledTime - start;
        const bool on = t.gm->imageFade->gameObject().activeSelf();
        if (on && group.alpha() >= 1.0f && out.dark < 0) out.dark = now;
        // Needs dark first, because the opacity is below 1 all through the fade in as well.
        if (on && out.dark >= 0 && group.alpha() < 1.0f && out.undark < 0) out.undark = now;
        // The object is also hidden before the fade begins, in the frame after ImageFade, so
        // hiding counts only after full dark.
        if (!on && out.dark >= 0) {
            out.clear = now;
            break;
        }
    }
    return out;
}

TEST_F(Gameplay, FadeAtSixtyFramesIsDarkFromHalfASecondToOneAndAHalf)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying()); // the cut scene's own fades are over
    run(0.5);
    ASSERT_FALSE(gm->imageFade->gameObject().activeSelf());

    gm->ImageFade();
    FadeTimes f = watchFade(*this, 3.0);
    // At 60 frames a second a step in adds 2/60, so full dark takes 30 frames or 0.5 seconds. It
    // holds for a second, then steps of 4/60 take 15 frames or 0.25 seconds; about one more frame
    // passes before the object is hidden, near 1.77.
    EXPECT_NEAR(f.dark, 0.5, 0.05);
    EXPECT_NEAR(f.undark, 1.5, 0.05);
    EXPECT_NEAR(f.clear, 1.77, 0.05);
    EXPECT_FALSE(gm->imageFade->enabled());
}

TEST_F(Gameplay, FadeStepsAreFrameTimesSoAboveAHundredFramesItTakesLonger)
{
    // Each step of the fade waits 0.01 s and moves the opacity by two (in)
    // or four (out) frame times: at 60 frames a second a step is a frame;
    // at 200 it is two frames that move it by only one frame's worth.
    // Times are of the game clock: at half speed the game's frames are
    // half as long, as at 120 frames a second.
    struct Case {
        float fps, timeScale;
        double dark, undark, clear;
    };
    // At 200 frames a second a frame is 0.005 seconds: a step takes two of them, 0.01 seconds, and
    // adds 0.01, so 100 steps make 1 second. After a second of dark, steps of 0.02 need 50 steps
    // or 0.5 seconds, ending at 2.5. Half speed at 60 gives frames of 1/120 and the same totals.
    const Case cases[] = {{60, 1, 0.5, 1.5, 1.77}, {200, 1, 1.0, 2.0, 2.5}, {60, 0.5f, 1.0, 2.0, 2.5}};
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    run(0.5);
    auto& group = gm->imageFade->gameObject().component<kb::CanvasGroup>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " frames a second at speed " + std::to_string(c.timeScale));
        ASSERT_FALSE(gm->imageFade->gameObject().activeSelf());
        engine.setTimeScale(c.timeScale);
        const float dt = c.timeScale / c.fps; // of the game clock
        gm->ImageFade();
        // It starts in the next frame, from clear.
        EXPECT_FALSE(gm->imageFade->gameObject().activeSelf());
        FadeTimes f;
        const double start = engine.time().time;
        // Six seconds of real time, not game time: at half speed the 2.5 seconds of the fade take
        // 5.
        for (int i = 0; i < static_cast<int>(6 * c.fps) && f.clear < 0; ++i) {
            engine.step(1.0f / c.fps);
            const double t = engine.time().time - start;
            const bool on = gm->imageFade->gameObject().activeSelf();
            if (i == 0) {
                EXPECT_TRUE(on);
                EXPECT_NEAR(group.alpha(), 2 * dt, 1e-4f) << "the first step from 0";
                EXPECT_TRUE(gm->imageFade->enabled());
            }
            if (on && f.dark < 0 && group.alpha() >= 1.0f) f.dark = t;
            if (on && f.dark >= 0 && f.undark < 0 && group.alpha() < 1.0f) {
                f.undark = t;
                // The first step out from full dark.
                EXPECT_NEAR(group.alpha(), 1.0f - 4 * dt, 1e-4f);
            }
            if (!on) f.clear = t;
        }
        EXPECT_NEAR(f.dark, c.dark, 0.05);
        EXPECT_NEAR(f.undark, c.undark, 0.05);
        EXPECT_NEAR(f.clear, c.clear, 0.05);
        EXPECT_FALSE(gm->imageFade->enabled());
        engine.setTimeScale(1);
    }
}

TEST_F(Gameplay, ASecondFadeStartsOverFromClear)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    run(0.5);
    auto& group = gm->imageFade->gameObject().component<kb::CanvasGroup>();
    gm->ImageFade();
    run(0.8);
    ASSERT_GE(group.alpha(), 1.0f);
    gm->ImageFade();
    frames(1);
    EXPECT_NEAR(group.alpha(), 2 * gmtest::kFrame, 1e-4f);
    // Both run to their ends, and the screen is clear again.
    run(3.0);
    EXPECT_FALSE(gm->imageFade->gameObject().activeSelf());
}

TEST_F(Gameplay, FadeStartedWhileTheGameIsStoppedWaitsForItToGoOn)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    run(0.5);
    engine.setTimeScale(0);
    gm->ImageFade();
    // Frames go on but no game time passes: the fade has begun and shows its object, while its
    // next step waits for the clock.
    run(3.0);
    auto& group = gm->imageFade->gameObject().component<kb::CanvasGroup>();
    EXPECT_TRUE(gm->imageFade->gameObject().activeSelf());
    EXPECT_LT(group.alpha(), 0.05f) << "no fade while time stands still";

    engine.setTimeScale(1);
    // Watching begins with the restart, so the times are those of a fresh fade; the 3 stopped
    // seconds do not count.
    FadeTimes f = watchFade(*this, 3.0);
    EXPECT_NEAR(f.dark, 0.5, 0.05);
    EXPECT_NEAR(f.clear, 1.77, 0.05);
}

TEST_F(Gameplay, SoundCuePlaysItsClipOnceAtFullVolume)
{
    play(1, 1);
    gm->AudioPlayer->setActive(false);
    gm->playAudio();
    gm->playAudio();
    EXPECT_TRUE(gm->AudioPlayer->activeSelf());
    auto& source = gm->AudioPlayer->component<kb::AudioSource>();
    // Stops the test when nothing was played, before lastPlayed() is followed. Two calls give two
    // plays: the second is not dropped although no time has passed since the first.
    ASSERT_EQ(source.playCount(), 2u);
    EXPECT_TRUE(source.lastPlayed()->oneShot);
    EXPECT_FLOAT_EQ(source.lastPlayed()->volume, 1.0f);
    EXPECT_EQ(source.lastPlayed()->clip, gm->Clip);
}

} // namespace
