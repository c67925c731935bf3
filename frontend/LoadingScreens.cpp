/*
 * Fills the loading bars frame by frame and brings in the gameplay scene, switching on or off the
 * object that follows or covers it.
 */
#include "frontend/LoadingScreens.hpp"

#include "platform/core/Engine.hpp"

void LaodingTheImage::start()
{
    Loading->setFillAmount(0);
    vm = false;
    engine().setTimeScale(1);
}

void LaodingTheImage::update()
{
    // Repeated each frame because a time scale of 0 set elsewhere would stop deltaTime and with it
    // the bar.
    engine().setTimeScale(1);
    Loading->setFillAmount(Loading->fillAmount() + engine().time().deltaTime * 0.2f);
    if (Loading->fillAmount() == 1.0f) MainCanvas->setActive(true);
}

void NewLoading::start()
{
    Loading->setFillAmount(0);
    engine().setTimeScale(1);
}

void NewLoading::update()
{
    engine().setTimeScale(1);
    if (Loading->fillAmount() < 1.0f) Loading->setFillAmount(Loading->fillAmount() + engine().time().deltaTime * 0.9f);
}

void loadingscene::start() { startSequence("LoadScene", LoadScene()); }

kb::Sequence loadingscene::LoadScene()
{
    Loading->setFillAmount(Loading->fillAmount() + engine().time().deltaTime * 0.5f);
    kb::AsyncHandle load = engine().loadSceneAdditiveAsync(levelName);
    if (!load) {
        // Nothing to wait for: rather than a loading screen for ever, the
        // player goes back to the main menu.
        engine().log().error("The loading screen has no scene '" + levelName + "' to load; back to the main menu");
        engine().loadScene("MainMenu");
        co_return;
    }
    // The sequence pauses here until the load is done, so the overlay hides the scene while it is
    // coming in.
    co_await kb::waitFor(load);
    loadobj->setActive(false);
}
