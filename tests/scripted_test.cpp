// The level-scripted sequences on the real gameplay scene: the traffic
// clearing of levels 6 and 11 pressed as a player presses Clear, the talks
// that open after leaving the vehicle in levels 7, 8 and 10 with the bike
// and with a car, the ticket, the look at the traffic after leaving the
// vehicle, and the small actions.

#include "gameplay_fixture.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/otherPlayer.hpp"
#include "actors/VehicalPlayer.hpp"
#include "actors/walkingPlayer.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/Cameraaa.hpp"
#include "story/DiscussionManagr.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

namespace {

using gmtest::Gameplay;

// Adds to the gameplay fixture what the timed sequences need: the game clock, waits that report
// how long they took, and short questions about the scene. gameplay::count is static and outlives
// a test, so its value is kept here and put back at the end; otherwise one test's vehicle would
// carry over into the next.
struct Scripted : Gameplay {
    int savedVehicle = gameplay::count;
    ~Scripted() override { gameplay::count = savedVehicle; }

    // Scaled game time, the clock the sequences' delays are measured on below.
    double now() const { return engine.time().time; }
    kb::Animator& inspector() const { return gm->player->component<kb::Animator>(); }
    // A vehicle counts as moving only when its walkingPlayer and its navigation agent are both
    // enabled. Its position is not looked at, so this turns true in the frame it is released.
    bool moving(const kb::Ref<kb::GameObject>& v) const
    {
        return v->component<walkingPlayer>().enabled() && v->component<kb::NavMeshAgent>().enabled();
    }
    bool fading() const { return shown(gm->imageFade->gameObject()); }
    // The level is being played, the instruction confirmed.
    void playing(int level, int vehicle = 1)
    {
        play(level, vehicle);
        // A failed ASSERT returns from this helper only. The test that called it goes on, with the
        // failure already recorded.
        ASSERT_TRUE(startPlaying());
        frames(2);
    }
    // Seconds of game time until the condition holds (-1 if not within max).
    double secondsUntil(const std::function<bool()>& done, double max)
    {
        // The time is counted from this call, not from the start of a sequence. Tests that need
        // the time since a press keep their own start and compare now() with it.
        const double t0 = now();
        if (!runUntil(done, max)) return -1;
        return now() - t0;
    }
    // Null as long as the source has played nothing, so the tests assert on the pointer before
    // they read the clip's name or volume.
    const kb::AudioSource::Played* lastVoice() const
    {
        return gm->DM->gameObject().component<kb::AudioSource>().lastPlayed();
    }
};

// ---------------------------------------------------------------- level 6

TEST_F(Scripted, LevelSixReleasesOneVehicleAPressAndBringsClearBackAfterFiveAndAHalfSeconds)
{
    playing(6);
    ASSERT_TRUE(shown(gm->clearTraficbtn)) << "Clear is on screen when the level is played";
    // x is the index of the vehicle the next press lets go. It starts at 1 and goes up by one a
    // press, so after press 2 it is 3.
    ASSERT_EQ(gm->x, 1);
    // The first three presses run the same course: the vehicle at 1.5 s, the button back at 5.5 s.
    // The fourth ends differently and is followed on its own below.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        ASSERT_TRUE(engine.pressButton("clearTrafic"));
        const double pressed = now();
        EXPECT_FALSE(shown(gm->clearTraficbtn));
        EXPECT_TRUE(inspector().getBool("stop")) << "the inspector holds the traffic";
        // The lower bound fails both for a vehicle that was already moving, which would give about
        // 0, and for one that never sets off, which gives -1.
        EXPECT_GE(secondsUntil([&] { return moving(gm->EnemyVehical[press]); }, 3), 1.45);
        EXPECT_NEAR(now() - pressed, 1.5, 0.04) << "vehicle " << press << " sets off";
        EXPECT_EQ(gm->x, press + 1);
        EXPECT_FALSE(moving(gm->EnemyVehical[press + 1])) << "one vehicle a press";
        ASSERT_GE(secondsUntil([&] { return shown(gm->clearTraficbtn); }, 6), 0);
        EXPECT_NEAR(now() - pressed, 5.5, 0.04);
        EXPECT_FALSE(inspector().getBool("stop"));
    }

    auto& walker = *gm->enemyPlayer[4];
    ASSERT_TRUE(engine.pressButton("clearTrafic"));
    const double pressed = now();
    ASSERT_GE(secondsUntil([&] { return moving(gm->EnemyVehical[4]); }, 3), 0);
    EXPECT_EQ(gm->x, 5);
    // Both references are taken before the sequence destroys anything, because the child indices
    // shift once the first child is gone. A Ref reads as false when its object has been destroyed,
    // which is what the checks below use.
    kb::Ref<kb::GameObject> front(&root().transform().child(0).gameObject());
    kb::Ref<kb::GameObject> next(&root().transform().child(1).gameObject());
    // The wait above ended 1.5 s after the press, so 4 s more reach the 5.5 s mark.
    run(4.0); // 5.5 s: the button would be back after the first three
    EXPECT_FALSE(shown(gm->clearTraficbtn)) << "after the fourth press the scene moves on";
    ASSERT_GE(secondsUntil([&] { return walker.component<kb::MinimapMarker>().enabled(); }, 4), 0);
    EXPECT_NEAR(now() - pressed, 7.5, 0.04);
    EXPECT_TRUE(walker.component<otherPlayer>().enabled()) << "the jaywalker sets off";
    EXPECT_FALSE(inspector().getBool("stop"));
    EXPECT_TRUE(next->activeSelf());
    // A destroyed object goes only when the frame is over, so a frame has to pass before the
    // reference is checked.
    frames(1);
    EXPECT_FALSE(front) << "the objective group went";
    ASSERT_GE(secondsUntil([&] { return shown(gm->mainCam); }, 5), 0);
    // 4 s after the jaywalker set off at 7.5 s; the joystick follows 1.5 s later, at 13.0 s.
    EXPECT_NEAR(now() - pressed, 11.5, 0.04);
    frames(1);
    EXPECT_FALSE(next) << "the traffic view went too";
    ASSERT_GE(secondsUntil([&] { return shown(gm->joystick); }, 3), 0);
    EXPECT_NEAR(now() - pressed, 13.0, 0.04);
    EXPECT_TRUE(shown(gm->smallIns));
    EXPECT_TRUE(shown(gm->map));
    EXPECT_TRUE(gm->map->transform().child(0).gameObject().activeSelf());
    EXPECT_EQ(gm->map->component<kb::Minimap>().target.get(), &gm->player->transform());
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(stops().empty()) << stops().front();
}

// ---------------------------------------------------------------- level 11

TEST_F(Scripted, LevelElevenLetsTheFleeingCarGoAfterTheSecondPressTaggedToBeStopped)
{
    // This level clears the junction from its own array, EnemyVehicallvl12, with the same delays
    // as level 6 but only two presses.
    playing(11, 2);
    ASSERT_TRUE(shown(gm->clearTraficbtn));
    ASSERT_TRUE(engine.pressButton("clearTrafic"));
    double pressed = now();
    ASSERT_GE(secondsUntil([&] { return moving(gm->EnemyVehicallvl12[1]); }, 3), 0);
    EXPECT_NEAR(now() - pressed, 1.5, 0.04);
    ASSERT_GE(secondsUntil([&] { return shown(gm->clearTraficbtn); }, 6), 0);
    EXPECT_NEAR(now() - pressed, 5.5, 0.04);
    EXPECT_FALSE(moving(gm->EnemyVehicallvl12[2]));

    // The same object is followed through the whole test: it is switched off at the fade and on
    // again for the cut, but not destroyed, so the reference stays good.
    auto& fleeing = *gm->Vehiclelvl12;
    ASSERT_TRUE(engine.pressButton("clearTrafic"));
    pressed = now();
    ASSERT_GE(secondsUntil([&] { return moving(gm->EnemyVehicallvl12[2]); }, 3), 0);
    EXPECT_EQ(gm->x, 3);
    // From 1.5 s to 6.5 s after the press, a second past the point where the button came back the
    // first time.
    run(5.0);
    EXPECT_FALSE(shown(gm->clearTraficbtn)) << "two presses clear the junction";
    ASSERT_GE(secondsUntil([&] { return fading(); }, 4), 0);
    EXPECT_NEAR(now() - pressed, 8.5, 0.05) << "5.5 + 3 s to the fade";
    EXPECT_FALSE(fleeing.activeSelf());
    ASSERT_GE(secondsUntil([&] { return shown(gm->Cutcamlvl12); }, 6), 0);
    // The cut camera comes on 4 s after the fade at 8.5 s and stays for 4.5 s, which gives the
    // 17.0 s checked further down.
    EXPECT_NEAR(now() - pressed, 12.5, 0.05);
    EXPECT_TRUE(fleeing.activeSelf());
    EXPECT_FALSE(shown(gm->Vehiclelvl12_1));
    EXPECT_FALSE(shown(gm->Vehiclelvl12_2));
    // The tag and the trigger are set when the car reappears, before the patrol vehicle can meet
    // it.
    EXPECT_EQ(fleeing.tag(), "stop");
    EXPECT_TRUE(fleeing.component<kb::BoxCollider>().isTrigger);
    EXPECT_TRUE(moving(gm->Vehiclelvl12));
    EXPECT_FLOAT_EQ(fleeing.component<kb::NavMeshAgent>().speed, 8.0f);
    EXPECT_TRUE(fleeing.component<kb::MinimapMarker>().enabled());
    ASSERT_GE(secondsUntil([&] { return !shown(gm->Cutcamlvl12); }, 6), 0);
    EXPECT_NEAR(now() - pressed, 17.0, 0.05);
    EXPECT_TRUE(shown(gm->joystick));
    EXPECT_TRUE(shown(gm->smallIns));
    EXPECT_TRUE(shown(gm->map));
    EXPECT_EQ(gm->map->component<kb::Minimap>().target.get(), &gm->player->transform());
    EXPECT_TRUE(stops().empty()) << stops().front();

    // The patrol vehicle catches it: the car that fled is the one halted,
    // and the talk opens beside it with its driver.
    run(2.0);
    auto& patrol = gm->chosenVehicle();
    // The trigger is called by hand with the car's collider, so the test does not depend on the
    // two vehicles really meeting on the road.
    patrol.component<VehicalPlayer>().onTriggerEnter(fleeing.component<kb::BoxCollider>());
    EXPECT_FALSE(moving(gm->Vehiclelvl12)) << "the fleeing car is halted";
    ASSERT_TRUE(runUntil([&] { return shown(gm->DialogBox); }, 4));
    EXPECT_EQ(gm->dialog_Text->text, "Inspector : I waved you to stop & you kept on driving?");
    // Read after the talk has opened, when the car has been halted and the inspector and the
    // driver have been put in place.
    const glm::vec3 car = fleeing.transform().position();
    EXPECT_LT(glm::distance(gm->player->transform().position(), car), 5.0f) << "the inspector beside the car";
    EXPECT_LT(glm::distance(gm->enemyPlayer[5]->transform().position(), car), 5.0f) << "and its driver";
    // One press of OK for each step of the talk, with a frame between them so that each is handled
    // before the next.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(engine.pressButton("DialogOK"));
        frames(1);
    }
    EXPECT_TRUE(runUntil([&] { return sent("Level Success111"); }, 4)) << "the level is won";
}

// ---------------------------------------------------------------- after leaving the vehicle

struct Opening {
    int level;
    // 0 is the bike, the other numbers are cars.
    int vehicle;
    double seconds; // from the sequence's start to the line
    const char* line;
    const char* clip;
};

// Level 7 is the exception to the bike's third second: its talk opens after two seconds with
// either vehicle, and the scene object stays off throughout.
TEST_F(Scripted, TheTalksAfterLeavingTheVehicleOpenAfterTwoSecondsOrThreeWithTheBike)
{
    const Opening cases[] = {
        {7, 0, 2.0, "Inspector: Hy baby! what happened why you are standing here...", "voices/othersound_6"},
        {7, 2, 2.0, "Inspector: Hy baby! what happened why you are standing here...", "voices/othersound_6"},
        {8, 0, 3.0, "nspector: Hello Mr.Peter is she your Daughter", "voices/othersound_5"},
        {8, 1, 2.0, "nspector: Hello Mr.Peter is she your Daughter", "voices/othersound_5"},
        {10, 0, 3.0, "inspector: Stop what happened", "voices/othersound_8"},
        {10, 3, 2.0, "inspector: Stop what happened", "voices/othersound_8"},
    };
    for (const Opening& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " vehicle " + std::to_string(c.vehicle));
        playing(c.level, c.vehicle);
        // Sets up by hand the state the sequence starts from: the player on foot and GUIOF called.
        // The check on TimerBar at the end shows that the sequence undoes the latter.
        gm->player->setActive(true);
        frames(1);
        gm->GUIOF();
        auto& vehicle = gm->chosenVehicle();
        // Counted before the sequence starts, to tell afterwards whether a child has left the
        // vehicle.
        const int seats = vehicle.transform().childCount();
        kb::Ref<kb::GameObject> scene(&root().transform().child(1).gameObject());
        // Set here so that the sequence has something to clear; otherwise the check on Fight below
        // would pass without it.
        if (c.level == 10) gm->Person1->component<kb::Animator>().setBool("Fight", true);

        // waitL8 serves levels 7 and 8, waitL10 only level 10. No frame passes between this call
        // and the next checks, so the first part of the sequence has to run inside startSequence.
        gm->startSequence(c.level == 10 ? "waitL10" : "waitL8", c.level == 10 ? gm->waitL10() : gm->waitL8());
        const double t0 = now();
        if (c.level == 10) { EXPECT_FALSE(shown(gm->joystick)); }
        const bool showsScene = c.level != 7;
        // With the bike the scene is still off at this point and comes on by the time the line
        // opens, which is checked again after the wait.
        EXPECT_EQ(scene->activeSelf(), showsScene && c.vehicle != 0) << "a car shows the level's scene at once";
        ASSERT_GE(secondsUntil([&] { return shown(gm->DialogBox); }, 5), 0);
        EXPECT_NEAR(now() - t0, c.seconds, 0.04);
        EXPECT_EQ(gm->dialog_Text->text, c.line);
        ASSERT_NE(lastVoice(), nullptr);
        EXPECT_EQ(lastVoice()->name(), c.clip);
        EXPECT_FLOAT_EQ(lastVoice()->volume, 0.8f);
        EXPECT_EQ(scene->activeSelf(), showsScene);
        frames(1);
        // One child fewer only for the bike in levels 8 and 10. The frame stepped just before lets
        // the removal take effect.
        EXPECT_EQ(vehicle.transform().childCount(), seats - (showsScene && c.vehicle == 0 ? 1 : 0))
            << "the bike's pillion gets off";
        EXPECT_TRUE(inspector().getBool("talk"));
        EXPECT_FALSE(gm->player->component<JoystickEvent>().anim->getBool("Idel"));
        EXPECT_TRUE(shown(gm->TimerBar)) << "the HUD is back";
        if (c.level == 10) {
            EXPECT_FALSE(gm->Person1->component<kb::Animator>().getBool("Fight"));
            // Compared without a tolerance: the two are put exactly on their marks, not walked
            // towards them.
            EXPECT_EQ(gm->Person1->transform().position(), gm->PlayerPos1->transform().position());
            EXPECT_EQ(gm->Person2->transform().position(), gm->PlayerPos2->transform().position());
        }
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(Scripted, LeavingTheVehicleShowsTheTrafficMovingOnThenGivesTheJoystickBack)
{
    playing(5);
    // Switched off first, so that finding it on at the end proves the sequence gave it back.
    gm->joystick->component<kb::VirtualJoystick>().inputEnabled = false;
    kb::Ref<kb::GameObject> view(&root().transform().child(1).gameObject());
    // The vehicles are numbered from 1. They are halted by hand so that moving() is false for each
    // until the sequence releases it.
    for (int i = 1; i <= 4; ++i) {
        gm->EnemyVehical[i]->component<walkingPlayer>().setEnabled(false);
        gm->EnemyVehical[i]->component<kb::NavMeshAgent>().setEnabled(false);
    }
    gm->startSequence("InCutsceen", gm->InCutsceen());
    const double t0 = now();
    ASSERT_GE(secondsUntil([&] { return fading(); }, 3), 0);
    EXPECT_NEAR(now() - t0, 2.0, 0.04);
    EXPECT_FALSE(shown(gm->TimerBar));
    ASSERT_GE(secondsUntil([&] { return !shown(gm->mainCam); }, 2), 0);
    EXPECT_NEAR(now() - t0, 3.0, 0.04);
    EXPECT_TRUE(view->activeSelf());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_GE(secondsUntil([&] { return moving(gm->EnemyVehical[i]); }, 3), 0) << i;
        // The first vehicle goes 2 s after the cut at 3 s and the others follow 2 s apart: 5, 7, 9
        // and 11 s. The main camera is back 3 s after the last one.
        EXPECT_NEAR(now() - t0, 3.0 + 2.0 * i, 0.04) << "vehicle " << i;
    }
    ASSERT_GE(secondsUntil([&] { return shown(gm->mainCam); }, 5), 0);
    EXPECT_NEAR(now() - t0, 14.0, 0.04);
    ASSERT_GE(secondsUntil([&] { return shown(gm->smallIns); }, 3), 0);
    EXPECT_NEAR(now() - t0, 16.0, 0.04);
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_TRUE(shown(gm->TimerBar));
    frames(1);
    EXPECT_FALSE(view) << "the view went";
}

// ---------------------------------------------------------------- the ticket and the small actions

TEST_F(Scripted, TheTicketOpensTheCitizensTalkAndWaitWinsASecondLater)
{
    playing(0);
    // Switched on by hand, as nothing earlier in this test brings the ticket button up.
    gm->chalanbutton->setActive(true);
    ASSERT_TRUE(engine.pressButton("makeChalan"));
    // No frame is stepped after the press, so the button must go and the talk must open within the
    // press itself.
    EXPECT_FALSE(shown(gm->chalanbutton));
    EXPECT_TRUE(shown(gm->DialogBox));
    EXPECT_EQ(gm->dialog_Text->text, "Inspector: Hello Mr. what's your name...");
    ASSERT_NE(lastVoice(), nullptr);
    EXPECT_EQ(lastVoice()->name(), "voices/othersound_7");
    EXPECT_FLOAT_EQ(lastVoice()->volume, 0.8f);

    // wait: the win a second later, the win camera circling the controller.
    playing(3);
    gm->startSequence("wait", gm->wait());
    // 0.9 s and then 0.2 s more close in on the one-second delay from both sides: nothing sent at
    // 0.9 s, the win sent by 1.1 s.
    run(0.9);
    EXPECT_FALSE(sent("Level Success31"));
    run(0.2);
    EXPECT_TRUE(sent("Level Success31"));
    EXPECT_EQ(gm->mainCam->component<Cameraaa>().Target.get(), &gm->transform());

    auto& stick = *gm->player->component<JoystickEvent>().anim;
    // Both are set first so that anmation() has to clear them as well as set Idel.
    stick.setBool("walk", true);
    stick.setBool("run", true);
    gm->anmation();
    EXPECT_TRUE(stick.getBool("Idel"));
    EXPECT_FALSE(stick.getBool("walk"));
    EXPECT_FALSE(stick.getBool("run"));
}

} // namespace
