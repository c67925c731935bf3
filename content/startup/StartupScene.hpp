#pragma once
// The first scene of a run: the two ad managers, which persist across every
// later load, the holders their start-up looks for, and the screen that goes
// on to the next scene.

#include <string>

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kStartupScene = "Startup";

// nextScene empty: the scene stays (tests load what they need themselves).
void buildStartupScene(kb::Scene& scene, const std::string& nextScene);

} // namespace kelbrook
