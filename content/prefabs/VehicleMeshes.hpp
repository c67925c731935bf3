#pragma once
// The vehicles' meshes, made once each and shared by every vehicle of a
// model: a car's body lofted along its length from its profiles (the side
// silhouette's belt line and roof line, the sill, the plan's half width) through a
// rounded cross-section that narrows over the belt (the glasshouse), with
// the wheel arches cut out of its sides round the wheels, the bonnet and
// the boot; glass where the windows are, the lamps, bumpers, grille, number
// plates and mirrors on it. A police livery paints bands or checks along the
// sides and writes POLICE above them. Wheels are tyres with treads round a
// spoked rim. The bike's tank, fairing, forks and engine are meshes too.
//
// Tints of a body mesh: 1 the paint (the shape's colour), 2 and 3 the
// livery's band and checks, 4 its lettering.

#include "content/prefabs/Prefabs.hpp"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace kb {
class Mesh;
}

namespace kelbrook::prefabs {

enum class Livery { None, Band, Checks };

struct BodyMesh {
    std::shared_ptr<const kb::Mesh> mesh;
    float roofTop = 0.0f;              // the roof's height at the light bar's place
    float lightBarZ = 0.0f;            // where a light bar sits along the roof
    float frontZ = 0.0f, rearZ = 0.0f; // the nose and the tail
    float lampY = 0.0f;                // the height of the tail lamps
    float lampX = 0.0f;                // their distance from the middle (the head lamps' too)
    float headY = 0.0f;                // the height of the head lamps
    std::vector<float> axles;          // where the wheels' hubs are along it
    glm::vec3 driverSeat{0.0f};
};

// The body of a car, van or bus model (not the two-wheelers).
const BodyMesh& bodyMesh(VehicleModel model);
// A wheel: tyre (radius, width) round its rim; the outer face at +x (and
// the inner one too, `twoFaced`, for a two-wheeler).
std::shared_ptr<const kb::Mesh> wheelMesh(float radius, float width, bool twoFaced = false);
// A rounded lamp lens (1 m across, 1 m tall, 1 m deep: scaled by the shape's size).
std::shared_ptr<const kb::Mesh> lensMesh();
// A light bar's housing, `length` long, with its feet.
std::shared_ptr<const kb::Mesh> lightBarMesh(float length);
// The patrol bike's bodywork: tank, seat base, fairing with its screen,
// forks, engine, exhaust, mudguards (tint 1 the paint).
std::shared_ptr<const kb::Mesh> bikeMesh();

} // namespace kelbrook::prefabs
