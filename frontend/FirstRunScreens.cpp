/*
 * Shows the first-run overlays and saves each dismissal; the hints wait to be called, while the
 * prompt checks its own key on waking.
 */
#include "frontend/FirstRunScreens.hpp"

#include "frontend/SavedKeys.hpp"
#include "platform/core/Engine.hpp"

void OnBoardMm::OnBoardingM() { Onboard->setActive(true); }

void OnBoardMm::hideOnbm()
{
    Onboard->setActive(false);
    engine().prefs().setInt(kelbrook::kOnBoardMm, 1);
}

void OnBoardCr::OnBoardingCr() { Onboard->setActive(true); }

void OnBoardCr::hideOnbCr()
{
    Onboard->setActive(false);
    engine().prefs().setInt(kelbrook::kOnBoardCr, 1);
}

void PrivacyPolicy::awake()
{
    // Any value but 1 keeps the prompt up, and update then watches the back key until AcceptPolicy
    // switches this object off.
    if (engine().prefs().getInt(kelbrook::kPrivacyPolicy) != 1) return;
    LoadingCanvas->setActive(true);
    gameObject().setActive(false);
}

void PrivacyPolicy::update()
{
    if (engine().input().getKey(kb::Key::Escape)) Exit();
}

void PrivacyPolicy::AcceptPolicy()
{
    engine().prefs().setInt(kelbrook::kPrivacyPolicy, 1);
    LoadingCanvas->setActive(true);
    gameObject().setActive(false);
}

void PrivacyPolicy::Exit()
{
    engine().log().info("The player declined the privacy policy; the game closes");
    engine().quit();
}
