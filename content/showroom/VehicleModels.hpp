#pragma once
// The showroom models of the patrol vehicles: the bike and the three cars as
// the gameplay scene drives them (the vehicle prefabs), standing on their
// wheels at the parent's origin and facing +z. The main menu parks one
// behind its buttons.

#include <string>

namespace kb {
class GameObject;
class Scene;
} // namespace kb

namespace kelbrook {

// The vehicle's display name ("Patrol Bike", ...), by vehicle index 0 to 3.
const char* vehicleName(int vehicle);

// Builds the model of a vehicle (0 the bike, 1 to 3 the cars) under parent.
kb::GameObject& buildVehicleModel(kb::Scene& s, kb::GameObject* parent, int vehicle, const std::string& name);

} // namespace kelbrook
