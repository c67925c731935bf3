/*
 * Restores or creates saved keys as a group, and does score arithmetic for callers that store the
 * result themselves; only the first two functions touch the preference store.
 */
#include "frontend/SavedProgress.hpp"

#include "frontend/SavedKeys.hpp"
#include "platform/core/Prefs.hpp"

#include <algorithm>
#include <limits>

namespace kelbrook {

void resetSavedProgress(kb::Prefs& prefs)
{
    prefs.setInt(kLevelKey, 0);
    prefs.setInt(kSavedQuest, 0);
    prefs.setInt(kToturial, 1);
    prefs.setInt(kTotalScore, 0);
    prefs.setInt(kTotalScore1, 0);
    prefs.setInt(kCar1, 0);
    prefs.setInt(kCar2, 0);
    prefs.setInt(kCar3, 0);
    prefs.setInt(kQuest, 0);
    prefs.deleteKey(kFreeModeLock);
    prefs.deleteKey(kMove);
}

void ensureTutorialFlag(kb::Prefs& prefs)
{
    if (!prefs.hasKey(kToturial)) prefs.setInt(kToturial, 1);
}

std::int32_t addToScore(std::int32_t score, std::int64_t change)
{
    // The sum is made in 64 bits before clamping: 2147483647 plus 500 fits there, and comes back
    // as 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(score) + change;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace kelbrook
