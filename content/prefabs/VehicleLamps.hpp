#pragma once
// A vehicle's lamps after dark: the head lamps throw a beam ahead on the
// road, the tail lamps a red glow behind, and both show lit, as the hour's
// Daylight says dusk has come (kb::Light::afterDark); by day they light
// nothing and look as they are made. A parked vehicle (no lamps in its
// options) stays dark.

#include "content/prefabs/Prefabs.hpp"

namespace kelbrook::prefabs {

inline constexpr float kHeadlampReach = 24.0f; // metres the beam carries
inline constexpr float kHeadlampDip = 7.0f;    // degrees it points down

// Called by buildVehicle on what it built under `parts.model`: finds its
// "Headlamp" and "TailLamp" parts and "BrakeLamp" lamps.
void addNightLamps(kb::Scene& s, VehicleParts& parts, VehicleModel model, const VehicleOptions& options);

} // namespace kelbrook::prefabs
