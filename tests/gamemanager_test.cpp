// The mission controller on the real gameplay scene: the level start of every
// level, the tutorial's start, a bad stored level, the countdown and its
// failure window.

#include "gameplay_fixture.hpp"

#include "actors/RotateTier.hpp"
#include "actors/walkingPlayer.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

#include <glm/glm.hpp>

#include <cmath>

using gmtest::Gameplay;

namespace {

// Compares the rotations as unit quaternions by the size of their dot product, because q and -q
// are the same rotation. 0.9999 allows about 1.6 degrees of difference; positions may differ by
// less than 0.0001.
bool samePlace(const kb::Transform& a, const kb::Transform& b)
{
    return glm::length(a.position() - b.position()) < 1e-4f && std::abs(glm::dot(a.rotation(), b.rotation())) > 0.9999f;
}

// ---------------------------------------------------------------- level start

struct LevelCase {
    int level;
    int vehicle;
    float seconds;              // the countdown
    const char* countdown;      // as shown
    bool playerShown;           // the on-foot inspector
    bool ridingShown;           // VehicalPlayer
    const char* offendersShown; // EnemyVehical[0..4], '1' shown
    bool envRemoved;
    int x;
};

// GoogleTest finds this by the type of its argument, so it has to stay in LevelCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level << " vehicle " << c.vehicle; }

class LevelStart : public Gameplay, public ::testing::WithParamInterface<LevelCase> {};

// Checks the state between the start of a level and the confirmation of its instruction: first
// what the levels have in common, then what the table row says, then the extras of single levels.
TEST_P(LevelStart, BuildsTheLevelWithTheHudHiddenAndTheCountdownHalted)
{
    const LevelCase& c = GetParam();
    engine.prefs().setInt("TotalScore", 1500);
    play(c.level, c.vehicle);

    EXPECT_TRUE(traced("level " + std::to_string(c.level) + " built"));
    EXPECT_EQ(gm->Level, c.level);
    EXPECT_FLOAT_EQ(gm->set_time, c.seconds);
    EXPECT_EQ(gm->timer_Text->text, c.countdown);
    EXPECT_EQ(gm->ScoreText->text, "1500");
    EXPECT_EQ(gm->Score, 1500);
    EXPECT_FALSE(gm->stopTimer);
    EXPECT_EQ(gm->x, c.x);

    // The start-up's common steps.
    EXPECT_TRUE(shown(gm->levels[c.level]));
    EXPECT_TRUE(gm->Vehical[c.vehicle]->activeSelf()) << "the chosen vehicle is shown again by the start-up";
    for (auto* hidden : {gm->hornon.get(), gm->hornoff.get(), gm->pausebutton.get(), gm->Infobutton.get(),
             gm->TimerBar.get(), gm->map.get(), gm->ScoreBar.get(), gm->JoyStickSpedbtn.get(),
             gm->JoyStickSpedbtnOff.get(), gm->joystick.get()})
        EXPECT_FALSE(hidden->activeSelf()) << hidden->name();
    EXPECT_FALSE(gm->RccCanvs->enabled());
    EXPECT_FALSE(gm->bikeCanvas->enabled());
    EXPECT_FALSE(gm->mainCam->activeSelf());

    // The level's own steps.
    EXPECT_EQ(gm->player->activeSelf(), c.playerShown);
    EXPECT_EQ(gm->VehicalPlayer->activeSelf(), c.ridingShown);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gm->EnemyVehical[i]->activeSelf(), c.offendersShown[i] == '1') << "EnemyVehical[" << i << "]";
    EXPECT_TRUE(samePlace(gm->player->transform(), gm->LevelPositions[c.level]->transform()));
    EXPECT_TRUE(samePlace(gm->Vehical[c.vehicle]->transform(), gm->VehicalPositions[c.level]->transform()));

    frames(1); // destroyed objects are gone from the next frame on
    // The table has this true from level 4 on: Env is destroyed there, and the reference to it
    // then reads as missing.
    EXPECT_EQ(gm->Env.missing(), c.envRemoved);

    switch (c.level) {
    case 0: EXPECT_TRUE(child(root(), 0).activeSelf()); break;
    case 2: EXPECT_EQ(gm->EnemyVehical[3]->tag(), "fill"); break;
    case 3:
        // The tag "stop" marks one car of the level: EnemyVehical[2] here and in level 4,
        // EnemyVehical[4] in level 5. Levels 3 and 5 also check that the other of the two is
        // untagged.
        EXPECT_EQ(gm->EnemyVehical[2]->tag(), "stop");
        EXPECT_EQ(gm->EnemyVehical[4]->tag(), "Untagged");
        EXPECT_TRUE(gm->bikePlayer->component<kb::Animator>().getBool("grounded"));
        EXPECT_FALSE(gm->VehicalPikups[c.vehicle]->component<kb::MinimapMarker>().enabled());
        // Index 0 is included although the table has that car hidden in this level: its set-up
        // does not depend on being shown. For EnemyVehical[2] the speed of 3 lasts until the
        // confirmation makes it 12.
        for (int i = 0; i < 5; ++i) {
            auto& agent = gm->EnemyVehical[i]->component<kb::NavMeshAgent>();
            EXPECT_TRUE(agent.enabled());
            EXPECT_FLOAT_EQ(agent.speed, 3.0f);
            EXPECT_TRUE(gm->EnemyVehical[i]->component<walkingPlayer>().enabled());
        }
        // Every tyre but the last spins.
        EXPECT_TRUE(gm->tires[0]->component<RotateTier>().enabled());
        EXPECT_TRUE(gm->tires[1]->component<RotateTier>().enabled());
        EXPECT_FALSE(gm->tires[2]->component<RotateTier>().enabled());
        break;
    case 4: EXPECT_EQ(gm->EnemyVehical[2]->tag(), "stop"); break;
    case 5:
        EXPECT_EQ(gm->EnemyVehical[4]->tag(), "stop");
        EXPECT_EQ(gm->EnemyVehical[2]->tag(), "Untagged");
        EXPECT_FALSE(gm->bikeCame->activeSelf());
        break;
    case 8: EXPECT_EQ(child(*gm->Vehical[0], 0).activeSelf(), c.vehicle == 0) << "the bike's passenger seat"; break;
    case 11:
        EXPECT_FALSE(gm->Vehiclelvl12->activeSelf());
        EXPECT_TRUE(gm->VehicalPikups[c.vehicle]->activeSelf());
        EXPECT_FALSE(gm->VehicalPikups[c.vehicle]->component<kb::MinimapMarker>().enabled());
        break;
    default: break;
    }
    // Compares two truths, so it fails both when level 4 lacks the tag and when another level has
    // it. Level 3, which has it too, was checked in the switch.
    if (c.level != 3) { EXPECT_EQ(gm->EnemyVehical[2]->tag() == "stop", c.level == 4); }

    // Until the instruction is confirmed the countdown does not move.
    run(1.0);
    EXPECT_FLOAT_EQ(gm->set_time, c.seconds);
    EXPECT_TRUE(stops().empty()) << stops().front();
}

// The first twelve rows take each level with vehicle 1. The rows for vehicles 0 and 3 repeat that
// level's values: the choice decides which vehicle is placed, not what the table expects.
INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelStart,
    ::testing::Values(LevelCase{0, 1, 180, "03:00", true, false, "11111", false, 0},
        LevelCase{1, 1, 130, "02:10", true, false, "00001", false, 0},
        LevelCase{2, 1, 180, "03:00", false, true, "01111", false, 0},
        LevelCase{3, 1, 120, "02:00", true, false, "01111", false, 0},
        LevelCase{4, 1, 120, "02:00", false, false, "00001", true, 0},
        LevelCase{5, 1, 120, "02:00", true, false, "01111", true, 0},
        LevelCase{6, 1, 120, "02:00", true, false, "01111", true, 1},
        LevelCase{7, 1, 120, "02:00", false, true, "01111", true, 0},
        LevelCase{8, 1, 120, "02:00", false, true, "00000", true, 0},
        LevelCase{9, 1, 130, "02:10", true, false, "00001", true, 0},
        LevelCase{10, 1, 120, "02:00", false, true, "00001", true, 0},
        // In level 11 EnemyVehical[1] is the car that flees the accident
        // (Vehiclelvl12), hidden until it flees.
        LevelCase{11, 1, 120, "02:00", true, false, "00111", true, 1},
        // The bike, and another car.
        LevelCase{0, 0, 180, "03:00", true, false, "11111", false, 0},
        LevelCase{3, 0, 120, "02:00", true, false, "01111", false, 0},
        LevelCase{8, 0, 120, "02:00", false, true, "00000", true, 0},
        LevelCase{11, 0, 120, "02:00", true, false, "00111", true, 1},
        LevelCase{9, 3, 130, "02:10", true, false, "00001", true, 0}),
    [](const auto& tc) {
        // Test names may hold only letters, digits and underscores and must be unique; a pair of
        // level and vehicle occurs once in the table, as in Level9_Vehicle3.
        return "Level" + std::to_string(tc.param.level) + "_Vehicle" + std::to_string(tc.param.vehicle);
    });

// ---------------------------------------------------------------- tutorial flag and stored level

TEST_F(Gameplay, TutorialFlagAtLevelZeroOpensTheTutorialAndPostponesTheLevel)
{
    play(0, 1, 1);
    EXPECT_EQ(engine.prefs().getInt("Toturial"), 0) << "consumed at once";
    EXPECT_TRUE(shown(gm->toturial));
    EXPECT_TRUE(child(*gm->toturial, 0).activeSelf());
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(child(*gm->toturial, i).activeSelf());
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_FALSE(traced("level 0 built"));
    EXPECT_FALSE(traced("cutscene"));
    // Building a level is what sets the countdown, so 0 shows that it has been put off.
    EXPECT_FLOAT_EQ(gm->set_time, 0.0f);
    // The start-up's last steps have run all the same.
    EXPECT_TRUE(shown(gm->levels[0]));
    EXPECT_TRUE(gm->Vehical[1]->activeSelf());
    EXPECT_FALSE(gm->pausebutton->activeSelf());
    // Longer than the two seconds between Instruction and its pop-up, so a call already made would
    // show by now.
    run(3.0);
    EXPECT_FALSE(shown(gm->instructionPopUp));
}

TEST_F(Gameplay, TutorialFlagAtAnotherLevelIsConsumedWithoutATutorial)
{
    play(3, 1, 1);
    EXPECT_EQ(engine.prefs().getInt("Toturial"), 0);
    EXPECT_FALSE(shown(gm->toturial));
    EXPECT_TRUE(traced("level 3 built"));

    // A later start at level 0 has no tutorial left to show.
    engine.prefs().setInt("Quest", 0);
    // boot starts again from the store as it stands, with the flag already cleared by the start at
    // level 3.
    boot();
    EXPECT_FALSE(shown(gm->toturial));
    EXPECT_TRUE(traced("level 0 built"));
}

TEST_F(Gameplay, AbsentTutorialFlagBuildsTheLevel)
{
    engine.prefs().setInt("Quest", 0);
    // The key is removed, not set to 0: a missing flag has to count as no tutorial, and reading it
    // must not create it.
    engine.prefs().deleteKey("Toturial");
    gameplay::count = 2;
    boot();
    EXPECT_FALSE(shown(gm->toturial));
    EXPECT_TRUE(traced("level 0 built"));
    EXPECT_FALSE(engine.prefs().hasKey("Toturial")) << "nothing written when there was no flag";
}

TEST_F(Gameplay, StoredLevelOutsideTheRangeIsLoggedAndAValidLevelIsPlayed)
{
    struct Case {
        int stored, played;
    };
    // Values above the range go to 11 and values below it to 0. 12 is the first one too high, 42
    // is far outside.
    for (Case c : {Case{42, 11}, Case{12, 11}, Case{-3, 0}}) {
        SCOPED_TRACE(c.stored);
        play(c.stored);
        EXPECT_EQ(gm->Level, c.played);
        EXPECT_TRUE(traced("level " + std::to_string(c.played) + " built"));
        const std::string line = "saved level \"Quest\" is " + std::to_string(c.stored) +
            ", outside 0 to 11; playing level " + std::to_string(c.played);
        EXPECT_EQ(tracedCount(line), 1) << "logged once";
        EXPECT_EQ(engine.prefs().getInt("Quest"), c.stored) << "the store is left as it is";
        EXPECT_TRUE(stops().empty());
    }
}

// ---------------------------------------------------------------- the countdown

TEST(CountdownText, MinutesAndRoundedSeconds)
{
    struct Case {
        float seconds;
        const char* text;
    };
    // The value is rounded to a whole second, with halves going to the even one: 0.5 gives 0, 1.5
    // and 2.5 both give 2, 179.5 gives 180. Rounding carries into the minutes, so 59.6 is 01:00
    // and not 00:60. Below zero nothing is cut off, and each part has its own sign.
    for (Case c : {Case{180.0f, "03:00"}, Case{130.0f, "02:10"}, Case{120.0f, "02:00"}, Case{59.6f, "01:00"},
             Case{119.6f, "02:00"}, Case{179.5f, "03:00"}, Case{60.5f, "01:00"}, Case{60.2f, "01:00"},
             Case{0.5f, "00:00"}, Case{1.5f, "00:02"}, Case{2.5f, "00:02"}, Case{9.4f, "00:09"}, Case{0.0f, "00:00"},
             Case{-0.7f, "0-1:-01"}}) {
        EXPECT_EQ(GameManager::countdownText(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(Gameplay, CountdownShowsItsTextEveryFrameAndTracesEachChange)
{
    play(1);
    ASSERT_TRUE(startPlaying());
    EXPECT_TRUE(gm->stopTimer);
    const float before = gm->set_time;
    // Drops the lines from the start of play, so the count below covers just the next 3 seconds.
    traceLines.clear();
    run(3.0);
    EXPECT_NEAR(gm->set_time, before - 3.0f, 0.05f);
    EXPECT_EQ(gm->timer_Text->text, GameManager::countdownText(gm->set_time));
    // One line per shown value: about one a second.
    int lines = tracedCount(" countdown ");
    // Three seconds cross three or four changes of the rounded value, depending on where between
    // two of them the run begins.
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 4);

    struct Case {
        float left;
        const char* text;
    };
    for (Case c : {Case{59.6f, "01:00"}, Case{119.6f, "02:00"}, Case{60.2f, "01:00"}}) {
        // The frame takes one frame time off before the text is checked, so the text belongs to
        // c.left itself.
        gm->set_time = c.left + gmtest::kFrame;
        frames(1);
        EXPECT_EQ(gm->timer_Text->text, c.text);
    }
}

TEST_F(Gameplay, TheLastHalfSecondFailsTheLevel)
{
    struct Case {
        float left;
        bool fails;
    };
    // The failing window includes both its ends: 0.5 and 0 fail, 0.51 and -0.1 do not. Each round
    // plays level 3 anew, so the failure of one round does not hold back the next.
    for (Case c : {Case{0.5f, true}, Case{0.51f, false}, Case{0.0f, true}, Case{-0.1f, false}}) {
        SCOPED_TRACE(c.left);
        play(3);
        startedCountdown(c.left); // stopTimer is false again: the value stays as set
        frames(1);
        EXPECT_EQ(shown(gm->game_fail), c.fails);
        EXPECT_EQ(tracedCount("analytics Level Failed31"), c.fails ? 1 : 0);
        EXPECT_FALSE(gm->fail) << "GameFail clears it";
        if (c.fails) {
            EXPECT_FALSE(gm->mainCanvs->enabled());
            EXPECT_FALSE(gm->joystick->activeSelf());
            EXPECT_FALSE(gm->pausebutton->activeSelf());
            EXPECT_EQ(engine.timeScale(), 1.0f) << "a failure does not stop the game";
            EXPECT_TRUE(traced("activate PopupCanvas/FailPanel"));
        }
    }
}

TEST_F(Gameplay, ARunningCountdownFailsHalfASecondBeforeZero)
{
    play(1);
    ASSERT_TRUE(startPlaying());
    gm->set_time = 1.0f;
    ASSERT_TRUE(runUntil([this] { return shown(gm->game_fail); }, 2.0));
    // Failing comes with the first frame at or below 0.5. A frame takes about 0.017 off, so the
    // value is then above 0.48; 0.47 leaves a little room.
    EXPECT_GT(gm->set_time, 0.47f);
    EXPECT_LE(gm->set_time, 0.5f);
    // Kept for comparison once the window has passed: the frames after the first failure may not
    // request a further banner.
    const int bannersAfterFirstFailure = kb::AdNetworks::of(engine).count(kb::AdKind::Banner, kb::AdState::Requested);
    // The countdown goes on below zero; the frames left in the window don't
    // report the failure again.
    run(1.0);
    // One second takes the countdown from just under 0.5 to about -0.5, through some thirty frames
    // inside the failing window.
    EXPECT_LT(gm->set_time, 0.0f);
    EXPECT_EQ(tracedCount("analytics Level Failed11"), 1);
    EXPECT_EQ(kb::AdNetworks::of(engine).count(kb::AdKind::Banner, kb::AdState::Requested), bannersAfterFirstFailure);
}

TEST_F(Gameplay, TheTutorialNeverFailsAndTheLevelAfterItFailsByTimeOnce)
{
    // The countdown stands at 0 behind the tutorial: no failure.
    play(0, 1, 1);
    // 0 lies within the failing window, so it is the countdown not having been started that keeps
    // the level from failing.
    run(1.0);
    EXPECT_FLOAT_EQ(gm->set_time, 0.0f);
    EXPECT_FALSE(shown(gm->game_fail));
    EXPECT_FALSE(sent("Level Failed01"));
    for (int press = 0; press < 5; ++press) ASSERT_TRUE(engine.pressButton("okTutorial"));
    ASSERT_TRUE(startPlaying());
    // Level 0's own countdown fails it, once, and the failure is armed again
    // by the next countdown only.
    gm->set_time = 1.0f;
    ASSERT_TRUE(runUntil([this] { return shown(gm->game_fail); }, 2.0));
    EXPECT_EQ(tracedCount("analytics Level Failed01"), 1);
    run(1.0);
    EXPECT_EQ(tracedCount("analytics Level Failed01"), 1);
}

TEST_F(Gameplay, ACountdownNeverStartedNeverFails)
{
    play(2);
    // Just above the window: a running countdown would enter it after 0.1 seconds, and here 10
    // seconds pass without a change.
    gm->set_time = 0.6f;
    run(10.0);
    EXPECT_FLOAT_EQ(gm->set_time, 0.6f);
    EXPECT_FALSE(shown(gm->game_fail));
}

} // namespace

namespace gmtest {

TEST_F(Gameplay, TheDashboardsControlSettingsSwitchTheControlMode)
{
    play(2, 1);
    auto& settings = kb::VehicleSettings::of(engine);
    // pressButton gives false for a button that cannot be pressed at the moment, so these checks
    // also tell what the dashboard offers.
    EXPECT_FALSE(engine.pressButton("ControlTypeFull.UseSteeringMode")) << "the dashboard is off while on foot";
    // Switched on by hand, because the instruction is not confirmed here and the start-up leaves
    // this canvas off.
    gm->RccCanvs->setEnabled(true);
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.Settingbtn"));
    EXPECT_FALSE(engine.pressButton("ControlTypeFull.UseTiltMode")) << "no tilt sensor, no Tilt";
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.UseSteeringMode"));
    EXPECT_EQ(settings.mobileControl, kb::MobileControl::SteeringWheel);
    EXPECT_FALSE(engine.pressButton("ControlTypeFull.UseTouchMode")) << "the panel closed with the choice";
    frames(1); // a button acts once a frame
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.Settingbtn"));
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.UseTouchMode"));
    EXPECT_EQ(settings.mobileControl, kb::MobileControl::TouchButtons);

    // A device that can tell how it is held offers Tilt too.
    engine.input().tiltSensor = true;
    // Played again with the sensor already present. The new start also leaves the dashboard off,
    // which is why it is enabled once more below.
    play(2, 1);
    gm->RccCanvs->setEnabled(true);
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.Settingbtn"));
    ASSERT_TRUE(engine.pressButton("ControlTypeFull.UseTiltMode"));
    EXPECT_EQ(settings.mobileControl, kb::MobileControl::Tilt);
}

} // namespace gmtest
