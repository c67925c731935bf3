#pragma once
// Builds Kelbrook into a scene: the ground, the streets and their markings,
// the blocks with their buildings and the named places, the street
// furniture and the closed edge of the world. Everything is static (colliders
// without bodies), so the physics and the navigation mesh see it as ground
// and walls.

#include <vector>

namespace kb {
class GameObject;
class Scene;
} // namespace kb

class TrafficSignal;

namespace kelbrook::city {

// The physics layer of the buildings and the walls: what the chase camera
// does not look through (it pulls in in front of them).
constexpr int kBuildingLayer = 8;
// The physics layer of the solid street furniture and the like (lamp posts,
// the traffic lights' poles, trees, benches, bus stops, parked cars and the
// bus, pumps, the car park's pay machine and sign, desks, the garden and
// school fences, the avenue's flower tubs): a walker stops at it as at a
// wall, but the chase camera looks past it. Vehicles hit it as they hit
// anything solid.
constexpr int kPropLayer = 9;

struct CityParts {
    kb::GameObject* root = nullptr; // the whole city
    // Decoration that the early levels show and the later ones may lose (the
    // gameplay scene's Env): nothing the later levels are played among.
    kb::GameObject* decoration = nullptr;
    // The traffic light heads, junction by junction, four each (see
    // signalJunctions in Places.hpp), each with its red, amber and green
    // lamps as children 0, 1, 2.
    std::vector<kb::GameObject*> signalHeads;
    // The cycle of each junction's lights, in signalJunctions order.
    std::vector<TrafficSignal*> signals;
    // The doors of the police station: the front door's hinge, the chief's
    // room's hinge (each a PosePart door with an Animator).
    kb::GameObject* stationDoor = nullptr;
    kb::GameObject* chiefDoor = nullptr;
    kb::GameObject* officeDoor = nullptr;
};

CityParts buildCity(kb::Scene& scene);

} // namespace kelbrook::city
