#include "frontend/StartupScreen.hpp"

#include "platform/Engine.hpp"

void StartupScreen::start()
{
    if (!nextScene.empty()) engine().loadScene(nextScene);
}
