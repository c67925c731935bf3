/*
 * Sets out the light, camera and ground, then a row of people driven by one table, and last a bike
 * with its rider, all under one root object. Each person's pose comes from at most one animator
 * flag, named in the table.
 */
#include "content/gallery/PosesScene.hpp"

#include "actors/Poses.hpp"
#include "content/gameplay/Daylight.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"

#include <array>
#include <string_view>

namespace kelbrook {

void buildPosesScene(kb::Scene& s)
{
    auto& root = s.create("Poses");
    lightTheHour(root, 2); // late morning: the sun high and to the side

    auto& cam = s.create("Camera", &root);
    cam.transform().setPosition({1.0f, 1.4f, -12.0f});
    cam.transform().setEulerAngles({3.0f, 0.0f, 0.0f});
    cam.addComponent<kb::Camera>().fieldOfView = 42.0f;

    // The slab is 0.1 thick and centred at -0.05, so its top lies at y = 0.
    auto& ground = s.create("Ground", &root);
    ground.transform().setPosition({0.0f, -0.05f, 0.0f});
    auto& slab = ground.addComponent<kb::Shape>();
    slab.size = {40.0f, 0.1f, 30.0f};
    slab.color = {0.78f, 0.77f, 0.74f, 1.0f};
    slab.surface = kb::Shape::Surface::Pavement;

    struct Pose {
        std::string_view name, pose; // "" stands
        prefabs::Outfit outfit;
    };
    const std::array<Pose, 8> row{{
        {"Standing", "", prefabs::Outfit::Inspector},
        {"Idle", poses::kIdel, prefabs::Outfit::Citizen},
        {"Walking", poses::kWalk, prefabs::Outfit::Pedestrian},
        {"Running", poses::kRun, prefabs::Outfit::Driver},
        {"Talking", poses::kTalk, prefabs::Outfit::Chief},
        {"Fighting", poses::kFight, prefabs::Outfit::QuarrelA},
        {"Stopping", poses::kStop, prefabs::Outfit::Inspector},
        {"Sitting", poses::kSit, prefabs::Outfit::Father},
    }};
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Spreads the row evenly from -6 to 6: eight entries give steps of 12 / 7, about 1.71, so
        // i = 3 stands near -0.86. The division needs at least two entries.
        const float x = -6.0f + 12.0f * static_cast<float>(i) / static_cast<float>(row.size() - 1);
        if (row[i].pose == poses::kSit) {
            auto& bench = s.create("Bench", &root);
            // Half the seat's height of 0.44, so the bench rests on the ground.
            bench.transform().setPosition({x, 0.22f, 0.2f});
            auto& seat = bench.addComponent<kb::Shape>();
            seat.size = {0.9f, 0.44f, 0.5f};
            seat.color = {0.45f, 0.3f, 0.18f, 1.0f};
        }
        auto& person = s.create(std::string(row[i].name), &root);
        person.transform().setPosition({x, 0.9f, 0.0f});
        person.transform().setEulerAngles({0.0f, 180.0f, 0.0f}); // facing the camera
        prefabs::buildPerson(s, person, row[i].outfit, static_cast<int>(i));
        // Comes after buildPerson, as nothing here adds the animator itself; an empty pose sets no
        // flag.
        if (!row[i].pose.empty()) person.component<kb::Animator>().setBool(row[i].pose, true);
    }

    auto& bike = s.create("PatrolBike", &root);
    bike.transform().setPosition({8.0f, 0.0f, 0.5f});
    bike.transform().setEulerAngles({0.0f, 225.0f, 0.0f});
    // The parts are kept because ride needs them to seat the rider, who is given no position here.
    auto parts = prefabs::buildVehicle(s, bike, prefabs::VehicleModel::PatrolBike,
        prefabs::VehicleOptions{.ground = 0.0f, .lamps = false, .rollingWheels = false});
    auto& rider = s.create("Rider", &root);
    auto person = prefabs::buildPerson(s, rider, prefabs::Outfit::Inspector);
    prefabs::ride(rider, person, bike, parts);
}

} // namespace kelbrook
