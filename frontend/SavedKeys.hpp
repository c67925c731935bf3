#pragma once
// The keys of everything the game saves, in one place, so that whoever
// writes a key and whoever reads it always spell it the same way. The names
// are the ones already in players' saved games, odd spellings included:
// they never change.
//
// Every value is an int, and a key that was never written reads 0. A few
// keys count only by being there: for those any stored value, 0 included,
// means "done".

namespace kelbrook {

// The level the gameplay scene builds next (0 to 11). The level selection
// writes it when the player picks a level, a win moves it on to the next
// one, and a reset puts it back to 0.
inline constexpr const char* kQuest = "Quest";

// How far the player has got: every level up to this one can be picked.
// It only ever grows (a win beyond it raises it) until he resets his
// progress.
inline constexpr const char* kSavedQuest = "SavedQuest";

// The player's score: 500 for each win, less what he spent on cars. Never
// below 0; a reset empties it.
inline constexpr const char* kTotalScore = "TotalScore";

// 1 while the first-play tutorial is still owed. The main menu sets it on
// the very first run and a reset sets it again; the gameplay scene clears
// it the first time it starts, whichever level that is.
inline constexpr const char* kToturial = "Toturial";

// The patrol cars the player owns (1 owned), bought in the showroom or
// unlocked with a rewarded video; a reset takes them back. The bike has no
// key: everyone has it.
inline constexpr const char* kCar1 = "car1";
inline constexpr const char* kCar2 = "car2";
inline constexpr const char* kCar3 = "car3";

// The first-run hints of the main menu, the showroom and the level
// selection: there once the player has closed the hint, which then stays
// away. A reset keeps them, since he has seen them already.
inline constexpr const char* kOnBoardMm = "OnBoardMm";
inline constexpr const char* kOnBoardInAp = "OnBoardInAp";
inline constexpr const char* kOnBoardCr = "OnBoardCr";

// 1 once the player has accepted the privacy policy; any other value and
// the prompt comes up. A reset keeps it.
inline constexpr const char* kPrivacyPolicy = "PrivacyPolicy";

// The joystick lesson of the tutorial, which is done when the player moves
// the stick and then lets go. "moveEnd" is there from the first move until
// that letting go, "move" once the lesson is done. A reset removes "move",
// so the lesson comes back, but leaves "moveEnd": one left over finishes
// the lesson at the next release.
inline constexpr const char* kMove = "move";
inline constexpr const char* kMoveEnd = "moveEnd";

// Keys only the reset still touches (it writes the first two as 0 and
// deletes the third); nothing reads them.
inline constexpr const char* kLevelKey = "LevelKey";
inline constexpr const char* kTotalScore1 = "TotalScore1";
inline constexpr const char* kFreeModeLock = "FreeModeLock";

// The ownership key of a patrol vehicle by vehicle index (1 to 3), or nullptr
// for the bike (0) and any other index.
constexpr const char* carKey(int vehicleIndex)
{
    switch (vehicleIndex) {
    case 1: return kCar1;
    case 2: return kCar2;
    case 3: return kCar3;
    default: return nullptr;
    }
}

} // namespace kelbrook
