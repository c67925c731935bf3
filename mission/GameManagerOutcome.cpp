// GameManager: the per-frame step (back key, countdown, failure, success), the
// result and pause panels, the scene exits, the walk/run toggle and the click.

#include "mission/Cues.hpp"
#include "mission/GameManager.hpp"
#include "mission/PatrolShift.hpp"

#include "mission/GameManagerLinks.hpp"

#include "actors/VehicleCamera.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/SavedProgress.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "story/Cameraaa.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <string>

std::string GameManager::countdownText(float seconds)
{
    // "0" + whole minutes + ":" + the remainder rounded half to even, two digits at least.
    int minutes = static_cast<int>(std::floor(seconds / 60.0f));
    const float remainder = std::fmod(seconds, 60.0f);
    int rest = static_cast<int>(std::nearbyint(static_cast<double>(remainder)));
    // A remainder that rounds up to a whole minute is shown as that minute:
    // 119.6 s left reads 02:00, never 01:60.
    if (rest == 60) {
        ++minutes;
        rest = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, rest < 0 ? "0%d:-%02d" : "0%d:%02d", minutes, rest < 0 ? -rest : rest);
    return text;
}

void GameManager::setTime(float scale)
{
    // Resuming the game drops every freeze asked for before.
    if (scale > 0) ++freezeEpoch_;
    engine().setTimeScale(scale);
}

void GameManager::update()
{
    // Over a shift's report panel the back key pauses nothing: the panel's
    // Again and Home are the ways on.
    if (backKey_.held(engine().input()) && !(patrol && shift->ended())) PauseMenue();

    // Behind the pause panel or the info pop-up nothing wins or fails: a
    // success raised there waits for the game to go on, and the countdown
    // holds. A script that shows the joystick meanwhile gets it when the
    // panel closes.
    if (controlsHeld_ && joystick->activeSelf()) {
        joystickWasShown_ = true;
        joystick->setActive(false);
    }
    // One outcome a level: a failure shown is never turned into a win, and a
    // won level is not won again.
    if (Success && (outcome_ != Outcome::Open || patrol)) Success = false;
    const bool winning = Success && Level >= 0 && Level <= 11 && !controlsHeld_;

    if (winning) {
        const AdvertAfterWin ad = advertAfterWin(Level);
        startSequence(ad.sequence, showAdvertAfterWin(ad.advert));
    }

    if (stopTimer && !controlsHeld_) set_time -= engine().time().deltaTime;

    std::string shown = countdownText(set_time);
    timer_Text->text = shown;
    if (shown != shownCountdown_) {
        shownCountdown_ = shown;
        engine().trace("countdown", shown);
    }

    // The last half second fails the level, once per countdown: the failure
    // is armed when the countdown starts running (a countdown that never
    // started, as behind the tutorial, fails nothing), and the frames still
    // inside the window don't report the same failure again. A win in the
    // same frame stands.
    if (stopTimer && !countdownWasRunning_) timeUpArmed_ = true;
    countdownWasRunning_ = stopTimer;
    if (set_time >= 0 && set_time <= 0.5f && timeUpArmed_ && !controlsHeld_ && !winning) {
        timeUpArmed_ = false;
        fail = true;
    }

    // A shift is not won or lost: its time up ends it with the report.
    if (patrol) {
        if (fail) {
            fail = false;
            outcome_ = Outcome::Won;
            shift->endShift();
        }
        return;
    }

    if (fail && outcome_ == Outcome::Won) fail = false;
    if (fail) {
        GUIOF();
        GameFail();
    }

    if (winning) LevelComplete();
}

void GameManager::GameFail()
{
    kelbrook::gm_links::requestBanner(*this);
    joystick->setActive(false);
    mainCanvs->setEnabled(false);
    game_fail->setActive(true);
    fail = false;
    outcome_ = Outcome::Lost;
    if (cues) cues->show(Cues::Kind::Failed);
    engine().customEvent("Level Failed" + std::to_string(Level) + "1");
}

void GameManager::LevelComplete()
{
    GUIOF();
    engine().customEvent("Level Success" + std::to_string(Level) + "1");
    // The last level won opens the free patrol for good.
    if (Level == 11) engine().prefs().setInt(kelbrook::kPatrolUnlocked, 1);
    Success = false;
    outcome_ = Outcome::Won;
    if (cues) cues->show(Cues::Kind::Won);
    stopTimer = false; // the countdown stops with the win
    run_fast = false;
    fast();
    JoyStickSpedbtnOff->setActive(false);
    JoyStickSpedbtn->setActive(false);

    if (Level == 4) {
        startSequence("SuccessWait", SuccessWait());
        mainCam->setActive(false);
        return;
    }

    if (Level == 0) {
        if (!kelbrook::ridingTheBike()) {
            mainCam->component<VehicleCamera>().setEnabled(false);
            auto& orbit = mainCam->component<Cameraaa>();
            orbit.setEnabled(true);
            orbit.Target = &chosenVehicle().transform();
            RccCanvs->setEnabled(false);
        } else {
            bikeCame->component<kb::BikeFollowCamera>().setEnabled(false);
            auto& orbit = bikeCame->component<Cameraaa>();
            orbit.setEnabled(true);
            orbit.Target = &chosenVehicle().transform(); // it circles the bike
            bikeCanvas->setEnabled(false);
        }
        hornon->setActive(false);
        hornoff->setActive(false);
    } else {
        mainCam->component<VehicleCamera>().setEnabled(false);
        mainCam->component<Cameraaa>().setEnabled(true);
    }

    startSequence("SuccessWait", SuccessWait());
}

kb::Sequence GameManager::SuccessWait()
{
    co_await kb::waitSeconds(4.0f);
    kelbrook::gm_links::requestBanner(*this);
    game_Success->setActive(true);
    startSequence("scale0", scale0());
}

kb::Sequence GameManager::scale0()
{
    const std::uint32_t askedAt = freezeEpoch_;
    co_await kb::waitSeconds(1.2f);
    // The panel that asked for the freeze was closed in the meantime.
    if (askedAt != freezeEpoch_) co_return;
    setTime(0);
}

GameManager::AdvertAfterWin GameManager::advertAfterWin(int level)
{
    using enum WinAdvert;
    // By level: the five sequences take turns.
    static constexpr AdvertAfterWin kAfterWin[12] = {
        {"Add1", Video},              // 0
        {"Add2", FirstInterstitial},  // 1
        {"Add3", SecondInterstitial}, // 2
        {"Add4", Video},              // 3
        {"Add5", SecondInterstitial}, // 4
        {"Add1", Video},              // 5
        {"Add2", FirstInterstitial},  // 6
        {"Add3", SecondInterstitial}, // 7
        {"Add4", Video},              // 8
        {"Add5", SecondInterstitial}, // 9
        {"Add1", Video},              // 10
        {"Add2", FirstInterstitial},  // 11
    };
    return kAfterWin[static_cast<std::size_t>(std::clamp(level, 0, 11))];
}

kb::Sequence GameManager::showAdvertAfterWin(WinAdvert advert)
{
    co_await kb::waitSeconds(1.5f);
    switch (advert) {
    case WinAdvert::Video: kelbrook::gm_links::showVideoAd(*this); break;
    case WinAdvert::FirstInterstitial: kelbrook::gm_links::showFirstInterstitial(*this); break;
    case WinAdvert::SecondInterstitial: kelbrook::gm_links::showSecondInterstitial(*this); break;
    }
}

void GameManager::holdControls()
{
    if (!controlsHeld_) joystickWasShown_ = joystick->activeSelf();
    controlsHeld_ = true;
    joystick->setActive(false);
}

void GameManager::giveControlsBack()
{
    if (pausePoup->activeSelf() || InfoPoups->activeSelf()) return; // the other is still up
    controlsHeld_ = false;
    joystick->setActive(joystickWasShown_);
}

void GameManager::PauseMenue()
{
    kelbrook::gm_links::requestBanner(*this);
    holdControls();
    pausePoup->setActive(true);
    startSequence("scale0", scale0());
}

void GameManager::Resume()
{
    Play_ButtonClickSound();
    kelbrook::gm_links::hideBanner(*this);
    pausePoup->setActive(false);
    giveControlsBack();
    setTime(1);
}

// The scene exits ask for the next scene first (it replaces this one at the
// end of the frame, so the steps after the request still run): a scene that
// can't be loaded leaves the panel as it was, still usable, and nothing is
// awarded twice.
bool GameManager::leaveFor(const char* sceneName)
{
    if (engine().loadScene(sceneName)) return true;
    engine().log().error(
        std::string("GameManager: the player stays on this screen; '") + sceneName + "' couldn't be loaded");
    return false;
}

void GameManager::ReStart()
{
    Play_ButtonClickSound();
    if (!leaveFor("Loading")) return;
    kelbrook::gm_links::hideBanner(*this);
    setTime(1);
    if (temp == 2)
        game_fail->setActive(false);
    else if (temp == 1)
        game_Success->setActive(false);
    kelbrook::gm_links::showSecondInterstitial(*this);
}

void GameManager::Home()
{
    Play_ButtonClickSound();
    if (!leaveFor("MainMenu")) return;
    if (patrol) kelbrook::choosePatrol(false);
    kelbrook::gm_links::hideBanner(*this);
}

void GameManager::HomeSuccess()
{
    if (!leaveFor("MainMenu")) return;
    kelbrook::gm_links::hideBanner(*this);
    Score = kelbrook::addToScore(Score, 500);
    engine().prefs().setInt(kelbrook::kTotalScore, Score);
    if (Level <= 8) kelbrook::gm_links::updateProgress(*this);
}

void GameManager::nextLevel()
{
    Play_ButtonClickSound();
    if (!leaveFor("CrazyLevelScene")) return;
    kelbrook::gm_links::hideBanner(*this);
    if (Level <= 10) kelbrook::gm_links::updateProgress(*this);
    Score = kelbrook::addToScore(Score, 500);
    engine().prefs().setInt(kelbrook::kTotalScore, Score);
    game_Success->setActive(false);
    mainCam->setActive(true);
    setTime(1);
}

void GameManager::openrateus()
{
    kelbrook::gm_links::hideBanner(*this);
    Play_ButtonClickSound();
    kelbrook::gm_links::requestBanner(*this);
    rateuscanvas->setActive(true);
    game_fail->setActive(false);
}

void GameManager::closerateus()
{
    kelbrook::gm_links::hideBanner(*this);
    game_fail->setActive(true);
    rateuscanvas->setActive(false);
}

void GameManager::RateUs() {}

void GameManager::WatchVideo() { kelbrook::gm_links::watchVideo(*this); }

void GameManager::cheatingOK()
{
    setTime(1);
    hornon->setActive(true);
    RccCanvs->setEnabled(true);
}

void GameManager::StopScale() { startSequence("scale0", scale0()); }

void GameManager::fast()
{
    run_fast = !run_fast;
    auto& stick = joystick->component<kb::VirtualJoystick>();
    if (run_fast) {
        JoyStickSpedbtn->setActive(false);
        JoyStickSpedbtnOff->setActive(true);
        stick.speed.y = 6;
        player->component<kb::Animator>().speed = 1.5f;
    } else {
        JoyStickSpedbtn->setActive(true);
        JoyStickSpedbtnOff->setActive(false);
        stick.speed.y = 3;
        player->component<kb::Animator>().speed = 1;
    }
}

void GameManager::speedwalk()
{
    if (running) okTutorial();
}

void GameManager::Play_ButtonClickSound() { gameObject().component<kb::AudioSource>().playOneShot(sound_touch, 0.7f); }
