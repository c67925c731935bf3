#include "content/Scenes.hpp"

#include "actors/Poses.hpp"
#include "content/demo/DemoScene.hpp"
#include "content/gallery/PosesScene.hpp"
#include "content/gallery/VehiclesScene.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/levelselect/LevelSelectScene.hpp"
#include "content/loading/LoadingScene.hpp"
#include "content/mainmenu/MainMenuScene.hpp"
#include "content/showroom/ShowroomScene.hpp"
#include "content/startup/StartupScene.hpp"
#include "platform/core/Engine.hpp"

namespace kelbrook {

void registerScenes(kb::Engine& engine)
{
    // The window poses people and doors by the game's own switches.
    kb::setPoseSwitches(poses::switches());
    engine.registerScene("Demo", buildDemoScene);
    // The gallery's row of people in every pose (tools/gallery.sh).
    engine.registerScene(kPosesScene, buildPosesScene);
    // And the city's own vehicles side by side.
    engine.registerScene(kVehiclesScene, buildVehiclesScene);
    engine.registerScene(kGameplayScene, buildGameplayScene);
    // The first screen: the privacy prompt on the first start, the bar, then the menu.
    engine.registerScene(kStartupScene, [](kb::Scene& s) { buildStartupScene(s, kMainMenuScene, true); });
    // Straight into the stored level (--level).
    engine.registerScene(kLevelRunScene, [](kb::Scene& s) { buildStartupScene(s, kGameplayScene); });
    // Names are matched without regard to case: "inappurchase" and
    // "CrazylevelScene" reach these too.
    engine.registerScene(kMainMenuScene, buildMainMenuScene);
    engine.registerScene(kShowroomScene, buildShowroomScene);
    engine.registerScene(kLevelSelectScene, buildLevelSelectScene);
    engine.registerScene(kLoadingScene, buildLoadingScene);
}

const char* firstScene() { return kStartupScene; }

} // namespace kelbrook
