#pragma once
// The bulk changes of saved state: the main menu's reset and its first-start
// rule. The keys are described in frontend/SavedKeys.hpp.

#include <cstdint>

namespace kb {
class Prefs;
}

namespace kelbrook {

// The main menu's reset (mainmenu::Reset, after its click): progress, score,
// vehicles, the tutorial and the walking lesson start over. The dismissed
// hints, the privacy acceptance and "moveEnd" are left as they are. Nothing
// on screen changes.
void resetSavedProgress(kb::Prefs& prefs);

// First start of the main menu: "Toturial" is created with 1 when absent; an
// existing value (0 or 1) is left unchanged.
void ensureTutorialFlag(kb::Prefs& prefs);

// The score after a change (+500 for a won level, minus a price), held within
// the stored 32 bits: a balance at the top stays at the top instead of
// wrapping round to a debt, and one at the bottom stays there.
std::int32_t addToScore(std::int32_t score, std::int64_t change);

} // namespace kelbrook
