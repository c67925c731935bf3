#pragma once
// The light a street lamp throws on the street after dark: a wide cone
// down from its head, lit as the hour's Daylight says dusk has come
// (kb::Light::afterDark). By day the lamp's lens still shows, unlit.

#include <glm/vec3.hpp>

namespace kb {
class GameObject;
class Light;
class Scene;
} // namespace kb

namespace kelbrook::city {

// Where the lens of a street lamp is, from the foot of its pole (the arm
// reaches over the road along the lamp's forward).
inline constexpr glm::vec3 kStreetLampHead{0.0f, 5.83f, 1.35f};
inline constexpr float kStreetLampReach = 15.0f; // metres the light carries

// Adds the lamp's beam ("Beam", a child of `lamp`, the object at the foot
// of its pole) and returns its light.
kb::Light& lightStreetLamp(kb::Scene& s, kb::GameObject& lamp);

} // namespace kelbrook::city
