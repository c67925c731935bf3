#pragma once
// The free patrol: a shift in the city's own traffic once the story is over.
// It is a mode of the gameplay scene, not a thirteenth level: the level
// selection's patrol entry (or --patrol) sets the mode, which lives, like the
// chosen vehicle, in a static value that outlives the scene loads, and the
// gameplay scene builds a shift instead of the level under "Quest". The saved
// level, the unlocked levels and the twelve levels themselves are untouched.
//
// What the shift keeps between runs is under keys of its own (none of them
// the progress keys, so the levels never read them).

#include "platform/core/Engine.hpp"

#include <cstdint>

namespace kelbrook {

class PatrolMode {
public:
    // The next gameplay scene plays a patrol shift.
    static inline bool chosen = false;
};

inline bool patrolChosen() { return PatrolMode::chosen; }
inline void choosePatrol(bool on) { PatrolMode::chosen = on; }

// 1 once the last level (11) has been won: the level selection opens the
// free patrol from then on. A win of level 11 leaves no other trace in the
// store ("SavedQuest" stops at 11), hence a key of its own.
inline constexpr const char* kPatrolUnlocked = "PatrolUnlocked";
// The best shift's score so far.
inline constexpr const char* kPatrolBestShift = "PatrolBestShift";

inline bool patrolUnlocked(kb::Engine& engine) { return engine.prefs().getInt(kPatrolUnlocked) == 1; }

// The shift's length in minutes, as the setting "Settings.PatrolMinutes"
// says: 5, 10 or 20 (a stored value between them counts as the next one up).
int patrolMinutes(kb::Engine& engine);
// The lengths offered, in order.
inline constexpr int kPatrolLengths[3] = {5, 10, 20};

// The gameplay scene builds this level's shared content for a shift (it
// starts in the vehicle and its own volumes stay off); its talk, volumes and
// cut scene are never used.
inline constexpr int kPatrolBaseLevel = 2;

// The level the gameplay scene builds its content for: the base level in a
// shift, else the stored "Quest".
int levelToBuild(kb::Engine& engine);

} // namespace kelbrook
