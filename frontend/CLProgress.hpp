#pragma once
// CLProgress: level progress on the gameplay controller's object. Winning a
// level stores the next level to play and unlocks it ("SavedQuest" only
// ever grows here, except by ResetData).

#include "platform/core/GameObject.hpp"

#include <cstdint>
#include <string>

class CLProgress : public kb::Component {
public:
    // key = currentLevel + 1; "SavedQuest" is raised to the stored value when lower.
    void updateLevel(const std::string& key, std::int32_t currentLevel);
    // The same, then the value stored under key.
    std::int32_t getUpdatedLevel(const std::string& key, std::int32_t currentLevel);
    // "SavedQuest" = 0: only level 0 is unlocked.
    void ResetData();
};
