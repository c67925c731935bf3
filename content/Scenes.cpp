#include "content/Scenes.hpp"

#include "content/demo/DemoScene.hpp"
#include "platform/Engine.hpp"

namespace kelbrook {

void registerScenes(kb::Engine& engine)
{
    engine.registerScene("Demo", buildDemoScene);
}

const char* firstScene() { return "Demo"; }

} // namespace kelbrook
