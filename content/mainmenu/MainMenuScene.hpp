#pragma once
// The main menu ("MainMenu"): play, rate us, more games, reset and exit, over
// a patrol car parked in the evening light.

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kMainMenuScene = "MainMenu";

void buildMainMenuScene(kb::Scene& scene);

} // namespace kelbrook
