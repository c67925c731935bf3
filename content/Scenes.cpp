#include "content/Scenes.hpp"

#include "content/demo/DemoScene.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/startup/StartupScene.hpp"
#include "platform/core/Engine.hpp"

namespace kelbrook {

void registerScenes(kb::Engine& engine)
{
    engine.registerScene("Demo", buildDemoScene);
    engine.registerScene(kGameplayScene, buildGameplayScene);
    // Until the main menu is built, the first screen goes straight on to the
    // gameplay scene, which plays the stored level.
    engine.registerScene(kStartupScene, [](kb::Scene& s) { buildStartupScene(s, kGameplayScene); });
}

const char* firstScene() { return kStartupScene; }

} // namespace kelbrook
