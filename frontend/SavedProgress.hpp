#pragma once
// The bulk changes of saved state: the main menu's reset and its first-start
// rule. The keys are described in frontend/SavedKeys.hpp.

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

} // namespace kelbrook
