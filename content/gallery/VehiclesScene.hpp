#pragma once
// The city's own vehicles side by side on a square of asphalt in the late
// morning's light: the saloon, the hatchback, the estate, the van and the
// bus, each in its usual paint, for the gallery (tools/gallery.sh) and for
// judging their shapes against each other.

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kVehiclesScene = "Vehicles";

// In a row along x from -15 to 16 at z = 0, all facing +x, the camera
// looking at their sides from z = 21.
void buildVehiclesScene(kb::Scene& scene);

} // namespace kelbrook
