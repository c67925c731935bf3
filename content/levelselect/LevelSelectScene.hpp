#pragma once
// The level selection ("CrazyLevelScene", also loaded as "CrazylevelScene").

#include <string>

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kLevelSelectScene = "CrazyLevelScene";
inline constexpr int kLevelButtons = 12;

// The mission's short name on its button, by level 0 to 11.
const char* missionName(int level);
// The sprite of a level's button picture, and of a locked button.
std::string levelIconSprite(int level);
inline constexpr const char* kLockSprite = "level_locked";
inline constexpr const char* kPatrolSprite = "level_patrol";

void buildLevelSelectScene(kb::Scene& scene);

} // namespace kelbrook
