/*
 * Loads nextScene from start; an empty name never reaches loadScene.
 */
#include "frontend/StartupScreen.hpp"

#include "platform/core/Engine.hpp"

void StartupScreen::start()
{
    if (!nextScene.empty()) engine().loadScene(nextScene);
}
