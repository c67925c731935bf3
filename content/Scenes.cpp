#include "content/Scenes.hpp"

#include "content/demo/DemoScene.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "platform/Engine.hpp"

namespace kelbrook {

void registerScenes(kb::Engine& engine)
{
    engine.registerScene("Demo", buildDemoScene);
    engine.registerScene(kGameplayScene, buildGameplayScene);
}

const char* firstScene() { return "Demo"; }

} // namespace kelbrook
