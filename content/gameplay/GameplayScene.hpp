#pragma once
// The gameplay scene: every level is played in it. Gameplay.cpp builds the
// shared part (the inspector, the patrol vehicles, the offenders, cameras,
// anchors, the HUD, the panels and pop-ups, the fade) and fills the
// GameManager's fields; LevelRoots.cpp builds each level's own content.
// (The showroom's script, the class gameplay in frontend/gameplay.hpp, only
// shares the name.)

#include "content/city/Places.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kb {
class Engine;
class GameObject;
class Scene;
} // namespace kb
class GameManager;
class TrafficSignal;

namespace kelbrook {

// The physics layers of the bodies in the street, besides the city's
// buildings and props: vehicles (the patrol vehicles' chassis, the offenders'
// cars) and people. A person on foot stops at both as at a wall; a vehicle
// stops at both as at anything solid.
inline constexpr int kVehicleLayer = 10;
inline constexpr int kPeopleLayer = 11;

// The gameplay scene's name: the one the loading scene adds.
inline constexpr const char* kGameplayScene = "Gameplay";

// Builds the whole gameplay scene.
void buildGameplayScene(kb::Scene& scene);

// The level roots' content, called by buildGameplayScene once the shared part
// is built and gm's fields are filled (levels[0..11] are the empty, inactive
// level roots). It adds each level's groups and shots under gm.levels[L]
// (the cut scenes use them up from the front; after them, level root->0 is
// the level's objective group with its next objective ->0->0, and ->1 the
// group that afterOK, sitOnCar and the scripted sequences show), adds and
// fills the CutSceenManager on gm's object, and fills what the cut scenes
// need of the level content.
//
// Written in LevelRoots.cpp (the level content).
void buildLevelRoots(kb::Scene& scene, GameManager& gm);

// The actors' scripts and what they need (Actors.cpp): the inspector's, the
// patrol vehicles' (with their lamps and sirens), the offenders' and every
// walker's destination per level. Called once the level roots are built.
void buildActors(kb::Scene& scene, GameManager& gm);
// Where each level is played in the city and the volumes its rules act on
// (LevelPlaces.cpp); called by buildActors.
void buildLevelPlaces(kb::Scene& scene, GameManager& gm);
// The car park bay an offender car waits in while its level does not use
// it: one of the bays the city leaves free of parked cars.
std::size_t quietBay(int car);
// Where the three traffic lights that a level's cut scene changes stand
// (levels 4, 5, 6 and 11; none in the others, which hide them).
std::vector<city::Anchor> cutSceneSignalPlaces(int level);

// The city's ambient traffic (AmbientTraffic.cpp), called once everything
// else is built: the lane graph, the junctions' lights (signalJunctions
// order), and the levels' people and vehicles it keeps clear of.
void buildAmbientTraffic(kb::Scene& scene, GameManager& gm, const std::vector<TrafficSignal*>& signals);

// The caption band, across the top of the view under the timer and the
// cues, clear of the minimap and the buttons: a typed caption, or any other
// short line for the player, goes there and never over the vehicle. Lays
// out `line` (on a canvas that keeps clear of the banners) in the band.
void inCaptionBand(kb::GameObject& line);

// The run's own traffic density (0 none, 1 light, 2 normal, 3 heavy), in
// place of the stored setting "Settings.Traffic"; -1 leaves the setting.
void setTrafficDensity(int density);

// The talks' part, called last: the dialogue controller (DM, on gm's object)
// with every talk's voices, the dialogue box's Next button, the talk camera
// and the people and anchors the talks and the level-scripted sequences
// reach for. It reads the level to play from "Quest" to cast the level's
// speakers.
//
// Written in Talks.cpp.
void buildTalks(kb::Scene& scene, GameManager& gm);

// Called by buildTalks for the level being played: the traffic-clearing
// levels 6 and 11 in the city (Clearing.cpp), and level 4's convoy in its
// jam with the hand-over on each vehicle (Convoy.cpp).
void buildClearing(kb::Scene& scene, GameManager& gm, int level);
void buildConvoyHandOver(kb::Scene& scene, GameManager& gm, int level);

// A run that starts in a level (the runner's --level and --vehicle, and the
// tests): stores the level under "Quest", as choosing it in the level
// selection does, and sets the vehicle index, as leaving the showroom does.
// Nothing else of the saved progress changes. False, with an error in the
// log and nothing changed, for a level outside 0 to 11 or a vehicle outside
// 0 to 3.
bool chooseLevel(kb::Engine& engine, int level, int vehicle);
// A run that starts in a free patrol shift (--patrol): the patrol mode and
// the vehicle index, nothing stored. False, logged, for a vehicle outside 0 to 3.
bool choosePatrolShift(kb::Engine& engine, int vehicle);

} // namespace kelbrook
