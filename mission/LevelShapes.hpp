#pragma once
// The shapes of the level content that the scripts reach into, named once.
//
// The content builders (content/gameplay/LevelRoots.cpp, LevelPlaces.cpp)
// lay the objects out in this order and check it as they build; the scripts
// (mission/, actors/, story/) reach them through the names below instead of
// counting children themselves.
//
// A level root's children are used up from the front: the cut scene removes
// its shots as it goes, so by the time the player has control the root
// starts with the level's objective group, and its view (the camera a
// scripted moment cuts to) comes next. Level 4 is the exception: its convoy
// group stands where the objective group would, and the arrival markers
// where the view would.
//
// The offender vehicles carry the anchors a stop puts people at. Their
// driver sits in child 0 and the anchors follow him, except on the car
// level 11 stops beside (EnemyVehical[1]), whose driver is moved behind its
// anchors; kFleeingCarStop gives that car's order.

#include "mission/GameManager.hpp"
#include "platform/core/GameObject.hpp"

namespace kelbrook {

// A level root's groups once the cut scene has used up its shots.
struct LevelGroups {
    int objective = 0; // the objective group (level 4: the convoy group)
    int view = 1;      // the level's view (level 4: the arrival markers)
};
inline constexpr LevelGroups kGroup{};

// An objective group: both objectives start hidden; the level shows them.
struct ObjectiveGroup {
    int next = 0;   // where to go now; its own child 0 is its mark
    int second = 1; // where to go after that
};
inline constexpr ObjectiveGroup kObjective{};
// The next objective's mark, the part some levels take away first.
inline constexpr int kNextObjectiveMark = 0;

// Level 4's convoy group.
struct ConvoyGroup {
    int centre = 0;     // what the final view turns about
    int viewCamera = 1; // the final view's camera (its drift switched on at the win)
};
inline constexpr ConvoyGroup kConvoy{};

// The children of an offender vehicle that a stop uses.
struct StopAnchors {
    int driver;         // the driver in his seat
    int patrolSpot;     // where the patrol vehicle is parked beside it
    int driverOut;      // where the driver stands once out
    int inspectorSpot;  // where the inspector stands to talk
    int inspectorChase; // the same after the chase of level 3 (-1: none)
};
inline constexpr StopAnchors kStop{0, 1, 2, 3, 4};
inline constexpr StopAnchors kFleeingCarStop{3, 0, 2, 1, -1};

// ------------------------------------------------------------ the scripts' way in

inline kb::GameObject& objectiveGroup(const GameManager& gm) { return gm.levelRoot().child(kGroup.objective); }
inline kb::GameObject& nextObjective(const GameManager& gm) { return objectiveGroup(gm).child(kObjective.next); }
inline kb::GameObject& secondObjective(const GameManager& gm) { return objectiveGroup(gm).child(kObjective.second); }
inline kb::GameObject& levelView(const GameManager& gm) { return gm.levelRoot().child(kGroup.view); }

// Level 4.
inline kb::GameObject& convoyGroup(const GameManager& gm) { return gm.levelRoot().child(kGroup.objective); }
inline kb::GameObject& arrivalMarkers(const GameManager& gm) { return gm.levelRoot().child(kGroup.view); }

// The offenders whose stops the levels script: the car that speeds off in
// level 3, the one that runs the signal in level 5, and the one that flees
// the accident in level 11 (the patrol vehicle parks beside it).
inline kb::GameObject& speeder(const GameManager& gm) { return *gm.EnemyVehical[2]; }
inline kb::GameObject& signalRunner(const GameManager& gm) { return *gm.EnemyVehical[4]; }
inline kb::GameObject& fleeingCar(const GameManager& gm) { return *gm.EnemyVehical[1]; }

} // namespace kelbrook
