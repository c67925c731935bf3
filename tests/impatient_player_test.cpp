// Faults an impatient player meets in a level: a win in the last seconds, the
// pause opened at odd moments, buttons pressed during a talk or twice in a
// frame. Each case plays the buttons, keys and contacts the way they were met.

#include "gameplay_fixture.hpp"

#include "platform/physics/Physics.hpp"
#include "platform/ui/Joystick.hpp"

using gmtest::Gameplay;

namespace {

struct Impatient : Gameplay {
    kb::GameObject& vehicle() { return gm->chosenVehicle(); }
    // A trigger volume with a tag, in the gameplay scene.
    kb::Collider& volume(const std::string& tag)
    {
        auto& go = engine.activeScene()->create("Volume" + tag);
        go.setTag(tag);
        engine.activeScene()->create("Inside", &go); // what some volumes hide or show when reached
        engine.activeScene()->create("Shown", &go);
        auto& box = go.addComponent<kb::BoxCollider>();
        box.isTrigger = true;
        return box;
    }
    // The walking inspector reaches the chosen vehicle: its "bike" box offers
    // the seat once the level has switched it on (level 0 at the citizen's
    // bike, level 3 when the offender passes his "cc" volume).
    void walkToTheVehicle()
    {
        if (gm->Level == 0) walk(volume("otherbike"));
        if (gm->Level == 3) kb::sendTriggerEnter(gm->EnemyVehical[2]->component<kb::BoxCollider>(), volume("cc"));
        walk(vehicle().component<kb::BoxCollider>());
    }
    void walk(kb::Collider& v) { kb::sendTriggerEnter(gm->player->component<kb::BoxCollider>(), v); }
    // The vehicle (its chassis) enters a volume.
    void drive(kb::Collider& v)
    {
        kb::sendTriggerEnter(vehicle().transform().child(1).gameObject().component<kb::BoxCollider>(), v);
    }
    bool press(const char* op) { return engine.pressButton(op); }
    bool joystickShown() const { return gm->joystick->activeInHierarchy(); }
};

// ---------------------------------------------------------------- one outcome a level

TEST_F(Impatient, AWinInTheLastSecondsStopsTheCountdownAndNoFailureFollows)
{
    play(0, 1);
    ASSERT_TRUE(startPlaying());
    gm->set_time = 3.0f; // the countdown reads 00:03
    walkToTheVehicle();
    ASSERT_TRUE(press("sitOnCar"));
    run(1.5);
    ASSERT_TRUE(sent("Level Success01")) << "taking the seat wins level 0";
    const float left = gm->set_time;
    run(6.0);
    EXPECT_FALSE(sent("Level Failed01"));
    EXPECT_FALSE(shown(gm->game_fail));
    EXPECT_TRUE(shown(gm->game_Success));
    EXPECT_FLOAT_EQ(gm->set_time, left) << "the countdown stops with the win";
    EXPECT_EQ(tracedCount("analytics Level Success01"), 1);
}

TEST_F(Impatient, AFailureShownIsNotTurnedIntoAWin)
{
    play(3, 1);
    ASSERT_TRUE(startPlaying());
    gm->set_time = 0.6f;
    run(0.5);
    ASSERT_TRUE(shown(gm->game_fail));
    // The talk's last press lands after the failure: its closing sequence raises the win.
    gm->Success = true;
    run(6.0);
    EXPECT_FALSE(sent("Level Success31"));
    EXPECT_FALSE(shown(gm->game_Success));
    EXPECT_TRUE(shown(gm->game_fail));
}

TEST_F(Impatient, NothingWinsOrFailsBehindThePausePanel)
{
    // Get in and Pause in the same frame in level 0: the win waits for Resume.
    play(0, 2);
    ASSERT_TRUE(startPlaying());
    walkToTheVehicle();
    ASSERT_TRUE(press("sitOnCar"));
    ASSERT_TRUE(press("PauseMenue"));
    run(3.0);
    EXPECT_FALSE(sent("Level Success01"));
    EXPECT_FALSE(shown(gm->game_Success));
    ASSERT_TRUE(press("Resume"));
    run(1.0);
    EXPECT_TRUE(sent("Level Success01"));

    // The countdown's end behind the panel fails nothing until the game goes on.
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    gm->set_time = 0.8f;
    ASSERT_TRUE(press("PauseMenue"));
    run(2.0);
    EXPECT_FALSE(sent("Level Failed11"));
    ASSERT_TRUE(press("Resume"));
    run(1.0);
    EXPECT_TRUE(sent("Level Failed11"));
}

// ---------------------------------------------------------------- boarding

TEST_F(Impatient, TheVehiclesBoxOffersNoSeatDuringTheTalkAfterAStop)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        play(5, v);
        ASSERT_TRUE(startPlaying());
        walkToTheVehicle();
        ASSERT_TRUE(press("sitOnCar"));
        run(1.5);
        // He rams the offender; the stop sets him down beside it, inside his vehicle's box.
        drive(gm->EnemyVehical[4]->component<kb::BoxCollider>());
        run(1.2);
        walk(vehicle().component<kb::BoxCollider>());
        ASSERT_TRUE(runUntil([this] { return shown(gm->DialogBox); }, 3.0));
        walk(vehicle().component<kb::BoxCollider>());
        EXPECT_FALSE(shown(gm->sitCarbtn));
        EXPECT_FALSE(shown(gm->sitbikebtn));
        EXPECT_FALSE(press("sitOnCar"));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

// ---------------------------------------------------------------- the pause gives back what was live

TEST_F(Impatient, EscapeHeldThroughTheLoadingScreenOpensNoPause)
{
    engine.input().keyDown(kb::Key::Escape);
    play(1, 1);
    run(1.0);
    EXPECT_FALSE(shown(gm->pausePoup));
    engine.input().keyUp(kb::Key::Escape);
    frames(1);
    engine.input().keyDown(kb::Key::Escape);
    frames(1);
    engine.input().keyUp(kb::Key::Escape);
    EXPECT_TRUE(shown(gm->pausePoup)) << "a fresh press pauses";
}

TEST_F(Impatient, PauseOrInfoDuringTheBoardingFadeLeavesNoJoystickOverTheDrive)
{
    for (const char* panel : {"PauseMenue", "InfoInstruction"}) {
        SCOPED_TRACE(panel);
        play(5, 2);
        ASSERT_TRUE(startPlaying());
        ASSERT_TRUE(joystickShown());
        walkToTheVehicle();
        ASSERT_TRUE(press("sitOnCar"));
        run(0.3); // the fade has begun
        ASSERT_TRUE(press(panel));
        run(0.3);
        ASSERT_TRUE(press(std::string(panel) == "PauseMenue" ? "Resume" : "InfoOk"));
        run(2.0);
        ASSERT_TRUE(gm->RccCanvs->enabled()) << "he drives";
        EXPECT_FALSE(joystickShown());
    }
}

TEST_F(Impatient, PauseRightAfterGettingOutGivesNoJoystickForTheTalk)
{
    struct Case {
        int level;
        const char* tag;
    };
    for (Case c : {Case{7, "kid"}, Case{8, "wpark"}, Case{10, "wpark"}})
        for (double after : {0.05, 1.2}) { // in the fade, and standing beside the car
            SCOPED_TRACE(testing::Message() << "level " << c.level << ", paused " << after << " s after");
            play(c.level, 1);
            ASSERT_TRUE(startPlaying());
            drive(volume(c.tag));
            ASSERT_TRUE(runUntil([this] { return shown(gm->LeavCarbtn); }, 3.0));
            ASSERT_TRUE(press("LeavtheCar"));
            run(after);
            engine.input().keyDown(kb::Key::Escape); // the pause button is hidden: the back key
            frames(1);
            engine.input().keyUp(kb::Key::Escape);
            run(1.1);
            ASSERT_TRUE(press("Resume"));
            ASSERT_TRUE(runUntil([this] { return shown(gm->DialogBox); }, 5.0));
            EXPECT_FALSE(joystickShown());
        }
}

TEST_F(Impatient, ResumingAtTheLevelThreeStopShowsNoJoystickDuringTheTalk)
{
    play(3, 1);
    ASSERT_TRUE(startPlaying());
    walkToTheVehicle();
    ASSERT_TRUE(press("sitOnCar"));
    run(1.5);
    drive(gm->EnemyVehical[2]->component<kb::BoxCollider>());
    run(1.5);
    ASSERT_TRUE(press("PauseMenue"));
    run(0.5);
    ASSERT_TRUE(press("Resume"));
    ASSERT_TRUE(runUntil([this] { return shown(gm->DialogBox); }, 5.0));
    EXPECT_FALSE(joystickShown());
}

TEST_F(Impatient, ThePausePanelGivesBackAJoystickAScriptShowedBehindIt)
{
    // A level's sequence may hand the joystick over in the moment before the
    // freeze (level 6's jaywalker part does): he gets it when the panel closes.
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(press("PauseMenue"));
    gm->joystick->setActive(true); // the sequence shows it behind the panel
    frames(1);
    EXPECT_FALSE(joystickShown()) << "not over the pause panel";
    ASSERT_TRUE(press("Resume"));
    EXPECT_TRUE(joystickShown());
}

// ---------------------------------------------------------------- smaller ones

TEST_F(Impatient, ASecondTapInLevelTwoWaitsForTheDriversGreeting)
{
    play(2, 1);
    ASSERT_TRUE(startPlaying());
    gm->player->setActive(true); // on foot at the pump, as getting out leaves him
    frames(1);
    walk(volume("fill"));
    ASSERT_TRUE(shown(gm->DialogBox));
    ASSERT_TRUE(press("DialogOK"));
    frames(3); // a second tap 0.05 s later
    press("DialogOK");
    ASSERT_TRUE(runUntil([this] { return gm->dialog_Text->text == "Driver:Hello sir?"; }, 4.0));
    run(1.0);
    EXPECT_EQ(gm->dialog_Text->text, "Driver:Hello sir?") << "the question waits for the greeting";
    EXPECT_FALSE(traced("dialog Inspector: Why you not fastening Seat Belt While Driving?"));
    ASSERT_TRUE(press("DialogOK"));
    EXPECT_EQ(gm->dialog_Text->text, "Inspector: Why you not fastening Seat Belt While Driving?");
}

TEST_F(Impatient, GettingOffTheBikeWarnsOfNoDisabledSiren)
{
    play(0, 0);
    ASSERT_TRUE(startPlaying());
    drive(volume("wpark"));
    ASSERT_TRUE(runUntil([this] { return shown(gm->Leavbikebtn); }, 3.0));
    ASSERT_TRUE(press("LeavtheCar"));
    run(3.0);
    for (auto& l : engine.log().recent()) EXPECT_EQ(l.find("disabled audio source"), std::string::npos) << l;
}

} // namespace
