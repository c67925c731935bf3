// Level 4's convoy in the city: four cars stuck in the jam on Mill Street,
// nose to tail at the front of the queue with more traffic stuck behind
// them, each carrying the hand-over (ReachedPoint). The player drives them
// out one after the other, north along the street past the Bridge Street
// junction, each to its arrival marker by the kerb; the traffic warden at
// the junction raises his hand while the view shows the street.

#include "content/gameplay/GameplayScene.hpp"
#include "content/SceneParts.hpp"

#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "mission/GameManager.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "story/CutSceenManager.hpp"
#include "story/ReachedPoint.hpp"

#include <glm/trigonometric.hpp>

#include <cmath>
#include <iterator>
#include <string>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

// How far up the street past the front of the jam the last arrival is, and
// the spacing of the ones before it.
constexpr float kFirstArrival = 28.0f;
constexpr float kArrivalStep = 13.0f;

glm::vec3 forwardOf(float heading)
{
    const float r = glm::radians(heading);
    return {std::sin(r), 0.0f, std::cos(r)};
}

} // namespace

void buildConvoyHandOver(Scene& s, GameManager& gm, int level)
{
    auto& director = gm.gameObject().component<CutSceenManager>();
    for (const auto& car : director.L5Vehicals) {
        car->addComponent<ReachedPoint>().GM = &gm;
        // Its controls are the car's touch controls: hidden with them at an
        // arrival, and under the fade like every canvas but the fade's own.
        if (auto* ctl = car->getComponent<kb::VehicleController>()) ctl->dashboard = gm.RccCanvs;
    }
    if (level != 4) return;

    const auto queue = city::jamQueue();
    const float heading = queue[0].heading;
    const glm::vec3 ahead = forwardOf(heading);
    const glm::vec3 right{ahead.z, 0.0f, -ahead.x};
    for (int i = 0; i < director.L5Vehicals.length(); ++i) {
        auto& car = *director.L5Vehicals[i];
        car.transform().setPosition(queue[static_cast<std::size_t>(i)].position + glm::vec3(0.0f, 0.7f, 0.0f));
        car.transform().setEulerAngles({0.0f, heading, 0.0f});
    }
    // The traffic stuck behind the convoy.
    auto& stuck = node(s, "JamTraffic");
    for (std::size_t i = 4; i < queue.size(); ++i) {
        auto& car =
            node(s, "JamCar" + std::to_string(i), &stuck, queue[i].position + glm::vec3(0.0f, 0.7f, 0.0f), heading);
        // Cars of several shapes and colours, not boxes: the cut scene's
        // last shot looks down the queue at them.
        const prefabs::VehicleModel models[] = {prefabs::VehicleModel::Estate, prefabs::VehicleModel::Van,
            prefabs::VehicleModel::Sedan, prefabs::VehicleModel::Hatchback};
        const kb::Color paints[] = {{0.3f, 0.35f, 0.5f, 1.0f}, {0.9f, 0.9f, 0.88f, 1.0f}, {0.55f, 0.15f, 0.15f, 1.0f},
            {0.2f, 0.45f, 0.3f, 1.0f}};
        prefabs::VehicleOptions o;
        o.ground = -0.7f;
        o.usualPaint = false;
        o.paint = paints[i % std::size(paints)];
        o.lamps = false;
        o.rollingWheels = false;
        const prefabs::VehicleModel model = models[i % std::size(models)];
        prefabs::buildVehicle(s, car, model, o);
        auto& body = car.addComponent<kb::BoxCollider>();
        body.size = prefabs::look(model).size;
        body.center = {0.0f, body.size.y * 0.5f + o.ground, 0.0f};
    }

    // The arrivals up the street, by the kerb.
    const glm::vec3 front = queue[0].position;
    auto& root = *gm.levels[4];
    for (int n = 1; n <= 4; ++n) {
        if (auto* marker = findNamed(root, "Arrival" + std::to_string(n))) {
            // The lead car goes furthest; each next one pulls up behind it.
            const float along = kFirstArrival + kArrivalStep * static_cast<float>(4 - n);
            marker->transform().setPosition(front + ahead * along + right * 0.4f + glm::vec3(0.0f, 0.5f, 0.0f));
            marker->transform().setEulerAngles({0.0f, heading, 0.0f});
        }
    }
    // The final view looks down the street at the cleared jam.
    const glm::vec3 middle = front + ahead * (kFirstArrival + 1.5f * kArrivalStep);
    if (auto* centre = findNamed(root, "ConvoyCentre")) {
        centre->transform().setPosition(middle + glm::vec3(0, 0.5f, 0));
        if (auto* mark = centre->getComponent<kb::Shape>()) mark->setEnabled(false); // a point, not a prop
    }
    if (auto* view = findNamed(root, "ConvoyView")) {
        view->transform().setPosition(middle - ahead * 30.0f - right * 8.0f + glm::vec3(0.0f, 9.0f, 0.0f));
        aimAt(*view, middle);
    }
    // The inspector's own car (shown but not driven in this level) waits
    // beyond the last marker on the other side of the street, out of the
    // convoy's way.
    gm.VehicalPositions[4]->transform().setPosition(
        front + ahead * (kFirstArrival + 4.0f * kArrivalStep + 20.0f) - right * 2.5f + glm::vec3(0.0f, 0.7f, 0.0f));
    gm.VehicalPositions[4]->transform().setEulerAngles({0.0f, heading + 180.0f, 0.0f});
    // The warden who waves the convoy through, on the corner by the junction.
    auto& warden = *gm.enemyPlayer[2];
    // On the pavement's corner, past the cut scene's lights.
    warden.transform().setPosition(
        front + ahead * 4.5f + right * 4.8f + glm::vec3(0.0f, city::kPavementTop + 0.9f, 0.0f));
    warden.transform().setEulerAngles({0.0f, heading - 90.0f, 0.0f});
}

} // namespace kelbrook
