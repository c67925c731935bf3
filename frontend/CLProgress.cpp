#include "frontend/CLProgress.hpp"

#include "frontend/SavedKeys.hpp"
#include "platform/core/Engine.hpp"

#include <limits>

void CLProgress::updateLevel(const std::string& key, std::int32_t currentLevel)
{
    auto& prefs = engine().prefs();
    // The stored value is a 32-bit integer: the last level number stays put
    // rather than wrapping round to a negative one.
    const std::int32_t next =
        currentLevel == std::numeric_limits<std::int32_t>::max() ? currentLevel : currentLevel + 1;
    prefs.setInt(key, next);
    const std::int32_t stored = prefs.getInt(key);
    if (prefs.getInt(kelbrook::kSavedQuest) < stored) prefs.setInt(kelbrook::kSavedQuest, stored);
}

std::int32_t CLProgress::getUpdatedLevel(const std::string& key, std::int32_t currentLevel)
{
    updateLevel(key, currentLevel);
    return engine().prefs().getInt(key);
}

void CLProgress::ResetData() { engine().prefs().setInt(kelbrook::kSavedQuest, 0); }
