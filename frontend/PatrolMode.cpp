/*
 * Works out a shift's length and the level to build from the settings, the patrol flag and the
 * prefs.
 */
#include "frontend/PatrolMode.hpp"

#include "frontend/SavedKeys.hpp"
#include "frontend/Settings.hpp"

namespace kelbrook {

int patrolMinutes(kb::Engine& engine)
{
    const int stored = Settings::of(engine).get(Setting::PatrolMinutes);
    // Rounds up: 7 gives 10.
    for (int minutes : kPatrolLengths)
        if (stored <= minutes) return minutes;
    return kPatrolLengths[2];
}

int levelToBuild(kb::Engine& engine) { return patrolChosen() ? kPatrolBaseLevel : engine.prefs().getInt(kQuest); }

} // namespace kelbrook
