// The mission controller's end of a level on the real gameplay scene: the
// success sequence and its advert, the exits of the success panel with score
// and progress, pause and resume, restart and the walk/run toggle.

#include "gameplay_fixture.hpp"

#include "actors/VehicleCamera.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "story/Cameraaa.hpp"

using gmtest::Gameplay;

namespace {

// ---------------------------------------------------------------- success

TEST_F(Gameplay, SuccessRunsTheWinViewThenAdvertPanelAndFreezeOnGameTime)
{
    play(3, 1);
    ASSERT_TRUE(startPlaying());
    run(5.5); // the interstitial shown at the confirmation has closed
    // Advert counts keep adding up over a run, so the test compares against a count taken just
    // before the win rather than with a fixed number.
    const int videosBefore = shownAds(kb::AdKind::Video);

    gm->Success = true;
    // Taken before the frame that notices the win, so the times below count from the moment the
    // flag was set.
    const double won = engine.time().time;
    frames(1);
    EXPECT_TRUE(sent("Level Success31"));
    // The flag is a one-shot request: the controller clears it in the frame that acts on it, so
    // later frames do not start the sequence again.
    EXPECT_FALSE(gm->Success);
    EXPECT_TRUE(gm->run_fast) << "the inspector is put into running mode";
    EXPECT_FALSE(gm->JoyStickSpedbtn->activeSelf());
    EXPECT_FALSE(gm->JoyStickSpedbtnOff->activeSelf());
    EXPECT_FALSE(gm->pausebutton->activeSelf());
    // The win view is a swap between two components on the same camera object: the driving camera
    // goes off and the orbit comes on in the same frame.
    EXPECT_FALSE(gm->mainCam->component<VehicleCamera>().enabled());
    EXPECT_TRUE(gm->mainCam->component<Cameraaa>().enabled());

    // Measured on the game clock, which the running time scale drives. The steps add up: the panel
    // at 4.0 plus 1.2 seconds gives the freeze at 5.2.
    auto since = [&] { return engine.time().time - won; };
    ASSERT_TRUE(runUntil([&] { return shownAds(kb::AdKind::Video) > videosBefore; }, 3.0));
    EXPECT_NEAR(since(), 1.5, 0.05) << "a video advert 1.5 seconds after the success";

    ASSERT_TRUE(runUntil([&] { return shown(gm->game_Success); }, 5.0));
    EXPECT_NEAR(since(), 4.0, 0.05);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    ASSERT_TRUE(runUntil([&] { return engine.timeScale() == 0.0f; }, 3.0));
    EXPECT_NEAR(since(), 5.2, 0.05) << "the game stops 1.2 seconds after the panel";
    EXPECT_TRUE(traced("activate PopupCanvas/SuccessPanel"));
    EXPECT_TRUE(traced("timescale 0"));
}

TEST_F(Gameplay, EachLevelShowsTheAdvertOfTheSuccessTable)
{
    // Video: levels 0, 3, 5, 8, 10; first network's interstitial: 1, 6, 11;
    // second network's: 2, 4, 7, 9.
    const char kinds[] = "VIsVsVIsVsVI";
    // The level is the index into `kinds`. For level 2 the letter is 's', so the second network's
    // count must rise by 1 while the video and first network's counts stay as they were.
    for (int level = 0; level < 12; ++level) {
        SCOPED_TRACE(level);
        play(level, 1);
        run(0.5);
        // Taken anew for each level, half a second after it starts, so adverts from earlier levels
        // or from the start of this one do not count towards the win.
        const int video = shownAds(kb::AdKind::Video), first = shownAds(kb::AdKind::Interstitial),
                  second = shownAds(kb::AdKind::SecondInterstitial);
        gm->Success = true;
        run(1.4);
        EXPECT_EQ(
            shownAds(kb::AdKind::Video) + shownAds(kb::AdKind::Interstitial) + shownAds(kb::AdKind::SecondInterstitial),
            video + first + second)
            << "nothing before 1.5 seconds";
        // 1.4 and 0.2 seconds make 1.6, so the two sets of checks stand just before and just after
        // the advert's moment at 1.5.
        run(0.2);
        EXPECT_EQ(shownAds(kb::AdKind::Video) - video, kinds[level] == 'V' ? 1 : 0);
        EXPECT_EQ(shownAds(kb::AdKind::Interstitial) - first, kinds[level] == 'I' ? 1 : 0);
        EXPECT_EQ(shownAds(kb::AdKind::SecondInterstitial) - second, kinds[level] == 's' ? 1 : 0);
        EXPECT_TRUE(sent("Level Success" + std::to_string(level) + "1"));
        // GoogleTest evaluates the streamed message only when the check fails, so `front()` is not
        // called on an empty list.
        EXPECT_TRUE(stops().empty()) << stops().front();
        run(6.0); // the advert ends before the next level
    }
}

TEST_F(Gameplay, ALevelAboveElevenShowsNoLevelEndAdvertAndNoSuccess)
{
    // The scene is set up and started as level 3; only the number is changed later, so the win
    // step meets a level beyond the table's last entry, 11.
    play(3, 1);
    ASSERT_TRUE(startPlaying());
    run(6.0); // the instruction's own advert ends
    const int before =
        shownAds(kb::AdKind::Video) + shownAds(kb::AdKind::Interstitial) + shownAds(kb::AdKind::SecondInterstitial);
    gm->Level = 12; // no writer stores it, but the step must not act on it
    gm->Success = true;
    // Long enough to pass both the advert's moment at 1.5 seconds and the panel's at 4.0, so their
    // absence means they were not merely late.
    run(6.0);
    EXPECT_EQ(
        shownAds(kb::AdKind::Video) + shownAds(kb::AdKind::Interstitial) + shownAds(kb::AdKind::SecondInterstitial),
        before);
    EXPECT_FALSE(shown(gm->game_Success));
    EXPECT_FALSE(sent("Level Success121"));
    EXPECT_TRUE(stops().empty()) << stops().front();
}

TEST_F(Gameplay, LevelZeroWinCircleTheChosenVehicle)
{
    play(0, 2);
    gm->Success = true;
    frames(1);
    EXPECT_FALSE(gm->mainCam->component<VehicleCamera>().enabled());
    auto& orbit = gm->mainCam->component<Cameraaa>();
    EXPECT_TRUE(orbit.enabled());
    // Compares addresses: the orbit has to hold the transform of the chosen vehicle itself, here
    // index 2, not one at the same place.
    EXPECT_EQ(orbit.Target.get(), &gm->Vehical[2]->transform());
    EXPECT_FALSE(gm->RccCanvs->enabled());
    EXPECT_FALSE(gm->hornon->activeSelf());
    EXPECT_FALSE(gm->hornoff->activeSelf());

    // On the bike its own camera circles.
    play(0, 0);
    // Switched on by hand, so that finding it off below shows the win has hidden it.
    gm->bikeCanvas->setEnabled(true);
    gm->Success = true;
    frames(1);
    EXPECT_FALSE(gm->bikeCame->component<kb::BikeFollowCamera>().enabled());
    EXPECT_TRUE(gm->bikeCame->component<Cameraaa>().enabled());
    EXPECT_EQ(gm->bikeCame->component<Cameraaa>().Target.get(), &gm->Vehical[0]->transform()) << "it circles the bike";
    EXPECT_FALSE(gm->bikeCanvas->enabled());
}

TEST_F(Gameplay, LevelFourWinTakesTheDrivingCameraAway)
{
    play(4, 1);
    // Made active first, or the check after the win would also pass for a camera that had been
    // inactive all along.
    gm->mainCam->setActive(true);
    gm->Success = true;
    frames(1);
    EXPECT_FALSE(gm->mainCam->activeSelf());
    // A component's enabled flag is separate from its object's active flag, so the driving camera
    // can still read as enabled on an object that is switched off.
    EXPECT_TRUE(gm->mainCam->component<VehicleCamera>().enabled()) << "the orbit is not used in level 4";
    run(4.1);
    EXPECT_TRUE(shown(gm->game_Success));
}

// ---------------------------------------------------------------- leaving the success panel

struct ExitCase {
    int level;
    const char* button;
    const char* scene;
    int quest;      // "Quest" afterwards (stored before: the level)
    int savedQuest; // "SavedQuest" afterwards (before: the level)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ExitCase`. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << "level " << c.level << " " << c.button; }

// `TEST_P` needs both a fixture and a parameter source; joining them here lets the parameterised
// cases use the same helpers as the `TEST_F` tests.
class SuccessExit : public Gameplay, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SuccessExit, AddsTheRewardAndUnlocksTheNextLevelWhereDue)
{
    const ExitCase& c = GetParam();
    // The starting score makes the reward visible as a sum: 1000 stored plus 500 for the win gives
    // the 1500 expected below, whatever the level or button.
    engine.prefs().setInt("TotalScore", 1000);
    engine.prefs().setInt("SavedQuest", c.level);
    play(c.level, 1);
    gm->Success = true;
    ASSERT_TRUE(runUntil([&] { return shown(gm->game_Success); }, 6.0));
    run(2.0); // frozen behind the panel by now
    ASSERT_EQ(engine.timeScale(), 0.0f);

    // Pressed while the time scale is 0, so the panel's buttons have to work in a stopped game.
    ASSERT_TRUE(engine.pressButton(c.button));
    // Read before another frame runs: the button's handler itself must have stored the score and
    // progress. The scene change is looked for one frame later.
    EXPECT_EQ(engine.prefs().getInt("TotalScore"), 1500);
    EXPECT_EQ(gm->Score, 1500);
    EXPECT_EQ(engine.prefs().getInt("Quest"), c.quest);
    EXPECT_EQ(engine.prefs().getInt("SavedQuest"), c.savedQuest);
    frames(1);
    EXPECT_EQ(scene(), c.scene);
    // `button` is a `const char*`; without the `std::string` the comparison would be between
    // addresses, not text.
    if (std::string(c.button) == "nextLevel") { EXPECT_EQ(engine.timeScale(), 1.0f); }
}

// "nextLevel" moves both keys on by one from 3 and 9 but holds at 11, the last level.
// "HomeSuccess" moves them on from 8 to 9 and leaves 9 and 11 alone. The last argument builds test
// names such as "Level9_nextLevel"; they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, SuccessExit,
    ::testing::Values(ExitCase{9, "nextLevel", "CrazyLevelScene", 10, 10}, ExitCase{9, "HomeSuccess", "MainMenu", 9, 9},
        ExitCase{11, "nextLevel", "CrazyLevelScene", 11, 11}, ExitCase{11, "HomeSuccess", "MainMenu", 11, 11},
        ExitCase{8, "HomeSuccess", "MainMenu", 9, 9}, ExitCase{3, "nextLevel", "CrazyLevelScene", 4, 4}),
    [](const auto& tc) { return "Level" + std::to_string(tc.param.level) + "_" + tc.param.button; });

TEST_F(Gameplay, HomeWithoutARewardWritesNothing)
{
    engine.prefs().setInt("TotalScore", 700);
    play(5, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(engine.pressButton("PauseMenue"));
    // This is the pause panel's way home, not the success panel's "HomeSuccess", so neither the
    // reward nor the next level may be written.
    ASSERT_TRUE(engine.pressButton("Home"));
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(engine.prefs().getInt("TotalScore"), 700);
    EXPECT_EQ(engine.prefs().getInt("Quest"), 5);
}

// ---------------------------------------------------------------- pause, resume, restart

TEST_F(Gameplay, PauseStopsTheGameAfterAMomentAndResumeOnFootBringsBackTheJoystick)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    ASSERT_TRUE(gm->joystick->activeSelf());
    const int banners = kb::AdNetworks::of(engine).count(kb::AdKind::Banner, kb::AdState::Requested);

    ASSERT_TRUE(engine.pressButton("PauseMenue"));
    EXPECT_TRUE(shown(gm->pausePoup));
    EXPECT_FALSE(gm->joystick->activeSelf());
    EXPECT_EQ(kb::AdNetworks::of(engine).count(kb::AdKind::Banner, kb::AdState::Requested), banners + 1);
    // Still running at 1.1 seconds and stopped at 1.3: the two checks close in on the delay
    // between opening the panel and the freeze.
    run(1.1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    run(0.2);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    const float left = gm->set_time;
    run(2.0);
    EXPECT_FLOAT_EQ(gm->set_time, left) << "the countdown stands still";

    ASSERT_TRUE(engine.pressButton("Resume"));
    EXPECT_FALSE(shown(gm->pausePoup));
    EXPECT_TRUE(gm->joystick->activeSelf());
    EXPECT_EQ(engine.timeScale(), 1.0f);
    auto* click = gm->gameObject().component<kb::AudioSource>().lastPlayed();
    // An assertion rather than an expectation, because the lines after it dereference the pointer.
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->name(), "click");
    EXPECT_FLOAT_EQ(click->volume, 0.7f);
}

TEST_F(Gameplay, ResumeWhileDrivingKeepsTheJoystickHidden)
{
    // Vehicle 1 is driven with the car's canvas and vehicle 0 with the bike's; resuming must leave
    // the joystick hidden for both.
    for (int vehicle : {1, 0}) {
        SCOPED_TRACE(vehicle);
        play(2, vehicle); // played in the vehicle from the start
        ASSERT_TRUE(startPlaying());
        EXPECT_TRUE(vehicle ? gm->RccCanvs->enabled() : gm->bikeCanvas->enabled());
        ASSERT_TRUE(engine.pressButton("PauseMenue"));
        run(1.5);
        ASSERT_TRUE(engine.pressButton("Resume"));
        EXPECT_FALSE(gm->joystick->activeSelf());
        EXPECT_EQ(engine.timeScale(), 1.0f);
    }
}

TEST_F(Gameplay, APanelClosedBeforeItsFreezeNeverStopsTheGameAfterwards)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());

    ASSERT_TRUE(engine.pressButton("PauseMenue"));
    // Shorter than the freeze delay, so the freeze is still pending when Resume is pressed. The 3
    // seconds afterwards would let it strike if Resume had not called it off.
    run(0.5);
    ASSERT_TRUE(engine.pressButton("Resume"));
    run(3.0);
    EXPECT_EQ(engine.timeScale(), 1.0f);

    // The back key held for a while asks for a freeze every frame.
    engine.input().keyDown(kb::Key::Escape);
    // Several frames each ask for their own freeze, so Resume has to cancel all of them; one left
    // over would stop the game during the next 3 seconds.
    run(0.25);
    engine.input().keyUp(kb::Key::Escape);
    EXPECT_TRUE(shown(gm->pausePoup));
    ASSERT_TRUE(engine.pressButton("Resume"));
    run(3.0);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    // The trace also catches a freeze that came and went between the checks. This has to stand
    // before the last pause, which does stop the game.
    EXPECT_FALSE(traced("timescale 0"));

    // A pause that is left open still stops the game.
    ASSERT_TRUE(engine.pressButton("PauseMenue"));
    run(1.3);
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

TEST_F(Gameplay, HoldingTheBackKeyPausesOnEveryFrame)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    auto& ads = kb::AdNetworks::of(engine);
    const int banners = ads.count(kb::AdKind::Banner, kb::AdState::Requested);
    engine.input().keyDown(kb::Key::Escape);
    frames(10);
    engine.input().keyUp(kb::Key::Escape);
    // One banner request for each of the ten held frames: the panel already being open does not
    // hold back the later ones.
    EXPECT_EQ(ads.count(kb::AdKind::Banner, kb::AdState::Requested), banners + 10);
    run(1.3);
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

TEST_F(Gameplay, RestartClosesTheResultPanelAndReloadsThroughTheLoadingScene)
{
    play(6, 1);
    run(0.5);
    const int second = shownAds(kb::AdKind::SecondInterstitial);
    startedCountdown(0.4f);
    frames(1);
    ASSERT_TRUE(shown(gm->game_fail));
    ASSERT_TRUE(engine.pressButton("ReStart"));
    // `temp` tells the two restarts apart: 2 from the failure panel, 1 from the success panel
    // below.
    EXPECT_EQ(gm->temp, 2);
    EXPECT_FALSE(shown(gm->game_fail));
    EXPECT_EQ(shownAds(kb::AdKind::SecondInterstitial), second + 1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    frames(1);
    EXPECT_EQ(scene(), "Loading");

    // From the success panel, frozen.
    play(6, 1);
    gm->Success = true;
    // Past the freeze, which comes 5.2 seconds after the win.
    run(6.0);
    ASSERT_EQ(engine.timeScale(), 0.0f);
    ASSERT_TRUE(engine.pressButton("ReStart"));
    EXPECT_EQ(gm->temp, 1);
    EXPECT_FALSE(shown(gm->game_Success));
    // Checked before the next frame, so it is the button that sets time going again and not the
    // change of scene.
    EXPECT_EQ(engine.timeScale(), 1.0f);
    frames(1);
    EXPECT_EQ(scene(), "Loading");
}

TEST_F(Gameplay, RateUsPanelTakesThePlaceOfTheFailurePanel)
{
    play(2, 1);
    startedCountdown(0.2f);
    frames(1);
    // The two panels trade places: opening one hides the failure panel, and closing it must bring
    // that back, or the player would be left without its buttons.
    ASSERT_TRUE(engine.pressButton("openrateus"));
    EXPECT_TRUE(shown(gm->rateuscanvas));
    EXPECT_FALSE(shown(gm->game_fail));
    ASSERT_TRUE(engine.pressButton("closerateus"));
    EXPECT_FALSE(shown(gm->rateuscanvas));
    EXPECT_TRUE(shown(gm->game_fail));
}

TEST_F(Gameplay, CheatingOkHandsTheCarControlsBack)
{
    play(1, 1);
    // Stopped by hand, so the 1 expected below can only come from the call.
    engine.setTimeScale(0);
    gm->cheatingOK();
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(gm->hornon->activeSelf());
    EXPECT_TRUE(gm->RccCanvs->enabled());
}

// ---------------------------------------------------------------- walk and run

TEST_F(Gameplay, WalkRunToggleSwitchesSpeedsAndButtonFaces)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    // The toggle works on two objects at once: the stick's forward speed goes between 3 and 6 and
    // the animation's between 1 and 1.5, so the steps keep pace with the movement.
    auto& stick = gm->joystick->component<kb::VirtualJoystick>();
    auto& anim = gm->player->component<kb::Animator>();
    ASSERT_TRUE(gm->JoyStickSpedbtn->activeSelf());

    ASSERT_TRUE(engine.pressButton("fast"));
    EXPECT_TRUE(gm->run_fast);
    EXPECT_FLOAT_EQ(stick.speed.y, 6.0f);
    EXPECT_FLOAT_EQ(anim.speed, 1.5f);
    EXPECT_FALSE(gm->JoyStickSpedbtn->activeSelf());
    EXPECT_TRUE(gm->JoyStickSpedbtnOff->activeSelf());

    ASSERT_TRUE(engine.pressButton("fast"));
    EXPECT_FALSE(gm->run_fast);
    EXPECT_FLOAT_EQ(stick.speed.y, 3.0f);
    EXPECT_FLOAT_EQ(anim.speed, 1.0f);
    EXPECT_TRUE(gm->JoyStickSpedbtn->activeSelf());
    EXPECT_FALSE(gm->JoyStickSpedbtnOff->activeSelf());

    // The run control held and let go: the same speeds, the faces untouched.
    gm->pointerDown();
    EXPECT_FLOAT_EQ(stick.speed.y, 6.0f);
    EXPECT_FLOAT_EQ(anim.speed, 1.5f);
    gm->pointerUp();
    EXPECT_FLOAT_EQ(stick.speed.y, 3.0f);
    EXPECT_FLOAT_EQ(anim.speed, 1.0f);
    // Holding the control changes the speeds without leaving the toggle set, so the next press of
    // "fast" still means run.
    EXPECT_FALSE(gm->run_fast);
}

} // namespace

namespace {

TEST_F(Gameplay, AFullScreenAdvertSuspendsTheGameWithoutTouchingTheTimeScale)
{
    // Set before the advert is shown. It lasts 2 seconds, so the 1.5 second run below falls inside
    // it and the rest fits within the 2 second limit of the wait.
    kb::AdNetworks::of(engine).settings().ending = {kb::AdEnding::Mode::Finish, 2.0f};
    play(1, 1);
    ASSERT_TRUE(waitForInstruction());
    ASSERT_TRUE(engine.pressButton("StartOk")); // shows the first network's interstitial
    frames(2);
    ASSERT_TRUE(kb::AdNetworks::of(engine).fullscreen().has_value());
    ASSERT_TRUE(engine.suspended());
    EXPECT_TRUE(traced("app suspended"));
    const float left = gm->set_time;
    const double gameTime = engine.time().time;
    run(1.5);
    EXPECT_FLOAT_EQ(gm->set_time, left) << "the countdown holds behind the advert";
    // Exact equality: not one frame may reach the game clock while suspended. This is a different
    // stop from the panels' freeze, which sets the time scale to 0.
    EXPECT_DOUBLE_EQ(engine.time().time, gameTime);
    EXPECT_EQ(engine.timeScale(), 1.0f) << "the rules' time scale is not touched";
    // The advert closes: the game goes on where it stood.
    ASSERT_TRUE(runUntil([this] { return !engine.suspended(); }, 2.0));
    EXPECT_TRUE(traced("app resumed"));
    run(1.0);
    // One second of play costs one second of countdown; the time spent behind the advert is not
    // taken off afterwards.
    EXPECT_NEAR(gm->set_time, left - 1.0f, 0.05f);
}

} // namespace
