/*
 * Runs the main menu: start() puts the dialogs and overlay into their opening state, update()
 * polls the back key, and the remaining handlers load a scene, open an outside address, or show
 * and hide a dialog. The exit and rate-us dialogs raise an advert banner when they open and take
 * it down when they close.
 */
#include "frontend/mainmenu.hpp"

#include "frontend/FirstRunScreens.hpp"
#include "frontend/OutwardLinks.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/SavedProgress.hpp"
#include "frontend/Settings.hpp"
#include "platform/core/Engine.hpp"
#include "promotion/Constids.hpp"
#include "promotion/VidoraAdsManager.hpp"

std::string mainmenu::storePageAddress() { return Constids::storePage(); }
// The pointer belongs to MORE_APPS_URL and stays valid only while that string is unchanged.
const char* mainmenu::moreAppsAddress() { return Constids::MORE_APPS_URL.c_str(); }

void mainmenu::start()
{
    // The scene must hold a banner holder, since the exit and rate-us handlers call through this
    // reference.
    AdsObj = engine().findObjectOfType<kb::BannerHolder>();
    exitScreen->setEnabled(false);
    kelbrook::ensureTutorialFlag(engine().prefs());
    // Tests that the key exists, not its value: a stored 0 also skips the onboarding.
    if (!engine().prefs().hasKey(kelbrook::kOnBoardMm)) gameObject().component<OnBoardMm>().OnBoardingM();
    loadingGameCanvas->setActive(false);
    engine().setTimeScale(1);
}

// held() stands first in the last condition so it is polled even while the exit dialog is open.
void mainmenu::update()
{
    // The settings screen over the menu has the back key (and the press
    // that closes it is not the menu's).
    if (kelbrook::Settings::of(engine()).screenOpen) {
        back_ = kelbrook::BackKey{};
        return;
    }
    // The back key opens the exit dialog once; held on, it does nothing more.
    if (back_.held(engine().input()) && !exitScreen->enabled()) Exiitscreen();
}

void mainmenu::Play_ButtonClickSound() { gameObject().component<kb::AudioSource>().playOneShot(sound_touch, 0.7f); }

void mainmenu::PlayLevel()
{
    Play_ButtonClickSound();
    engine().customEvent("Game Play");
    engine().loadScene("Inappurchase");
}

void mainmenu::startGame() { engine().loadScene("inappurchase"); }

void mainmenu::Exiitscreen()
{
    Play_ButtonClickSound();
    AdsObj->requestBanner();
    // With no advert manager the video is skipped and the dialog still opens.
    if (auto* video = VidoraAdsManager::Instance.get()) video->ShowVidoraVideoAd();
    exitScreen->setEnabled(true);
}

void mainmenu::noexit()
{
    Play_ButtonClickSound();
    AdsObj->hideBanner();
    exitScreen->setEnabled(false);
}

void mainmenu::Exit()
{
    Play_ButtonClickSound();
    engine().customEvent("Game Exit");
    engine().log().info("The player left the game from the main menu");
    engine().quit();
}

// Only asks the question; progress is erased in Reset().
void mainmenu::Resetscreen()
{
    Play_ButtonClickSound();
    restcan->setEnabled(true);
}

void mainmenu::noResetscreen()
{
    Play_ButtonClickSound();
    restcan->setEnabled(false);
}

void mainmenu::Reset()
{
    Play_ButtonClickSound();
    kelbrook::resetSavedProgress(engine().prefs());
}

void mainmenu::Rateus()
{
    Play_ButtonClickSound();
    AdsObj->requestBanner();
    rateuscanvas->setActive(true);
    // The two panels swap places; closerateus() brings the buttons back.
    startGameCanvas->setActive(false);
    kelbrook::openAddress(engine(), storePageAddress());
}

void mainmenu::closerateus()
{
    AdsObj->hideBanner();
    rateuscanvas->setActive(false);
    startGameCanvas->setActive(true);
}

void mainmenu::more()
{
    Play_ButtonClickSound();
    kelbrook::openAddress(engine(), Constids::MORE_APPS_URL);
}

void mainmenu::fb() { Play_ButtonClickSound(); }
void mainmenu::twitter() { Play_ButtonClickSound(); }
void mainmenu::yt() {}
void mainmenu::ExitBarOpen() {}
void mainmenu::ExitBarClose() {}
