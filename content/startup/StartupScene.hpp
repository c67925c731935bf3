#pragma once
// The first scene of a run: the two ad managers, which persist across every
// later load, the holders their start-up looks for, and the screen that goes
// on to the next scene.
//
// The game's first start (firstRunScreens) goes on through the privacy
// prompt, until it was accepted once, and a 5-second bar:
//   PrivacyCanvas/PrivacyPrompt   PrivacyPolicy ("AcceptPolicy", "PrivacyPolicy.Exit")
//   PrivacyCanvas/SplashLoading   the bar (LaodingTheImage), shown once accepted
//   PrivacyCanvas/SplashDone      StartupScreen: shown by the full bar, goes on

#include <string>

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kStartupScene = "Startup";
// A run straight into a level (--level): the managers, then the gameplay scene.
inline constexpr const char* kLevelRunScene = "LevelRun";

// nextScene empty: the scene stays (tests load what they need themselves).
void buildStartupScene(kb::Scene& scene, const std::string& nextScene, bool firstRunScreens = false);

} // namespace kelbrook
