/*
 * Sets out the light, camera and ground, then builds one vehicle for each entry of a small table
 * of models and x positions, all under one root object.
 */
#include "content/gallery/VehiclesScene.hpp"

#include "content/gameplay/Daylight.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"

#include <array>

namespace kelbrook {

void buildVehiclesScene(kb::Scene& s)
{
    auto& root = s.create("Vehicles");
    lightTheHour(root, 2); // late morning, the sun high and to the side

    auto& cam = s.create("Camera", &root);
    cam.transform().setPosition({0.5f, 2.6f, 21.0f});
    // Turned to look along -z, so +x is on the picture's left: the bus stands at the left end and
    // the sedan at the right.
    cam.transform().setEulerAngles({6.0f, 180.0f, 0.0f});
    cam.addComponent<kb::Camera>().fieldOfView = 50.0f;

    auto& ground = s.create("Ground", &root);
    ground.transform().setPosition({0.0f, -0.05f, 0.0f});
    auto& slab = ground.addComponent<kb::Shape>();
    slab.size = {60.0f, 0.1f, 40.0f};
    slab.color = {0.42f, 0.42f, 0.43f, 1.0f};
    slab.surface = kb::Shape::Surface::Asphalt;

    using M = prefabs::VehicleModel;
    // Nose to tail along x, their sides to the camera.
    struct Spot {
        M model;
        float x;
    };
    // The x values are the vehicles' origins, spaced by hand: 4.7 from sedan to hatchback, but 8.4
    // from van to bus to leave room for the longer body.
    const std::array<Spot, 5> row{
        {{M::Sedan, -13.0f}, {M::Hatchback, -8.3f}, {M::Estate, -3.4f}, {M::Van, 1.8f}, {M::Bus, 10.2f}}};
    for (const Spot& spot : row) {
        auto& v = s.create(std::string(prefabs::look(spot.model).name), &root);
        v.transform().setPosition({spot.x, 0.0f, 0.0f});
        v.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
        prefabs::VehicleOptions o;
        o.lamps = false;
        o.rollingWheels = false;
        prefabs::buildVehicle(s, v, spot.model, o);
    }
}

} // namespace kelbrook
