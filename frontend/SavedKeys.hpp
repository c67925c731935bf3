#pragma once
// Every key the game keeps in the preference store, in one place. All values
// are 32-bit integers; an absent key reads 0. Keys marked "presence" are only
// tested for existence, whatever their value (a stored 0 counts as set).

namespace kelbrook {

// Level to play next: the 0-based level index the gameplay scene builds
// (GameManager::Level). 0 up to the last level index. Absent: 0, the first
// level. Written by CLManager::setLevel (through its levelKey), by
// CLProgress::updateLevel/getUpdatedLevel (finished level + 1) and by the
// reset (0).
inline constexpr const char* kQuest = "Quest";

// Highest unlocked level: levels 0 to this value may be chosen. 0 or more,
// never lowered except by a reset (and CLProgress::ResetData). Absent: 0, only
// level 0 unlocked. Raised by CLProgress to the new "Quest" when larger.
inline constexpr const char* kSavedQuest = "SavedQuest";

// The score balance: +500 per level success, minus the price of a bought
// vehicle, 0 after a reset. 0 or more. Absent: 0.
inline constexpr const char* kTotalScore = "TotalScore";

// The first-play tutorial is still to be shown: 1 pending, 0 done. Created
// with 1 by the main menu when absent; GameManager consumes the 1 (writes 0)
// when the gameplay scene starts; the reset writes 1.
inline constexpr const char* kToturial = "Toturial";

// Patrol cars 1 to 3 are owned: 1 owned, 0 not. Absent: not owned. Written
// by gameplay (BUYCAR, ifVideoWatched, ifVideoNotWatched) for the vehicle
// shown, and 0 by the reset. Vehicle 0, the patrol bike, has no key: it is
// always available.
inline constexpr const char* kCar1 = "car1";
inline constexpr const char* kCar2 = "car2";
inline constexpr const char* kCar3 = "car3";

// Presence: the main-menu first-run hint was dismissed (written 1 by
// OnBoardMm::hideOnbm). Absent: the hint opens when the main menu starts.
// Kept by the reset.
inline constexpr const char* kOnBoardMm = "OnBoardMm";

// Presence: the vehicle-selection hint was dismissed (written 1 by
// gameplay::hidethis). Absent: the hint opens. Kept by the reset.
inline constexpr const char* kOnBoardInAp = "OnBoardInAp";

// Presence: the level-selection hint was dismissed (written 1 by
// OnBoardCr::hideOnbCr). Absent: the hint opens. Kept by the reset.
inline constexpr const char* kOnBoardCr = "OnBoardCr";

// The privacy policy was accepted: only the value 1 counts as accepted
// (written by PrivacyPolicy::AcceptPolicy). Absent or any other value: the
// prompt is shown. Kept by the reset.
inline constexpr const char* kPrivacyPolicy = "PrivacyPolicy";

// Presence: the walking-joystick lesson is done (written 1 by JoystickEvent
// when the joystick is released after the first move). Absent: the lesson is
// still open. Deleted by the reset, so the lesson comes back.
inline constexpr const char* kMove = "move";

// Presence: the first joystick move of the open lesson has happened and its
// release is awaited (written 1 by JoystickEvent on a move while "move" is
// absent; deleted at the release that completes the lesson). Kept by the
// reset, so one left over from an earlier run completes the lesson at the
// next release.
inline constexpr const char* kMoveEnd = "moveEnd";

// Written 0 by the reset only; nothing reads it.
inline constexpr const char* kLevelKey = "LevelKey";

// Written 0 by the reset only; nothing reads it.
inline constexpr const char* kTotalScore1 = "TotalScore1";

// Deleted by the reset only; nothing writes or reads it.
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
