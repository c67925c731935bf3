// The traffic-clearing levels in the city. Level 6: four cars wait at the
// High Street junction's eastbound stop line and leave east, one for each
// press of Clear (then the jaywalker of the level places sets off). Level
// 11: the queue, the crashed cars and the fleeing car stand at the Market
// Street junction (the level places).
//
// The cameras that watch the release are placed over the junctions.

#include "content/gameplay/GameplayScene.hpp"
#include "content/SceneParts.hpp"

#include "actors/otherPlayer.hpp"
#include "actors/OtherVehicalManager.hpp"
#include "actors/walkingPlayer.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "mission/GameManager.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <string>

namespace kelbrook {

namespace {

using city::PlaceId;
using kb::GameObject;
using kb::Scene;

// One car length and a gap.
constexpr float kQueueStep = 7.0f;

glm::vec3 east(float metres) { return {metres, 0.0f, 0.0f}; }

// A vehicle waits at a place of the queue for this level and then drives
// to its destination of this level.
void queue(GameObject& car, int level, const glm::vec3& at, float heading, const glm::vec3& destination)
{
    car.transform().setPosition(at + glm::vec3(0.0f, 0.7f, 0.0f));
    car.transform().setEulerAngles({0.0f, heading, 0.0f});
    if (auto* manager = car.getComponent<OtherVehicalManager>(); manager && manager->Postions.length() > level)
        manager->Postions[level]->transform().placeAt(car.transform());
    if (auto* walker = car.getComponent<walkingPlayer>(); walker && walker->assignedDesti.length() > level)
        walker->assignedDesti[level]->transform().setPosition(destination);
}

void level6(GameManager& gm)
{
    const auto& junction = city::place(PlaceId::SignalJunction);
    const glm::vec3 stop = junction.bay.position;
    for (int i = 1; i <= 4; ++i)
        queue(*gm.EnemyVehical[i], 6, stop - east(kQueueStep * static_cast<float>(i - 1)), junction.bay.heading,
            stop + east(120.0f + 10.0f * static_cast<float>(i)));

    auto& root = *gm.levels[6];
    if (auto* cam = findNamed(root, "TrafficCamera")) {
        cam->transform().setPosition(stop + glm::vec3(-30.0f, 14.0f, -16.0f));
        aimAt(*cam, stop + east(-8.0f));
    }
    // The view after the release follows the jaywalker setting off.
    if (auto* view = findNamed(root, "ViewCamera")) {
        const glm::vec3 walker = gm.enemyPlayer[4]->transform().position();
        view->transform().setPosition(walker + glm::vec3(-10.0f, 7.0f, -12.0f));
        aimAt(*view, walker);
    }
}

// The queue, the crashed cars and the car that flees stand at the Market
// Street junction (the level places); the cameras watch them.
void level11(GameManager& gm)
{
    const auto& site = city::place(PlaceId::AccidentSite);
    const glm::vec3 centre = gm.Vehiclelvl12_1->transform().position();
    auto& cut = *gm.Cutcamlvl12;
    const glm::vec3 fleeing = gm.Vehiclelvl12->transform().position();
    cut.transform().setPosition(fleeing + glm::vec3(-6.0f, 6.0f, -12.0f));
    aimAt(cut, fleeing + glm::vec3(12.0f, 0.0f, 0.0f));

    auto& root = *gm.levels[11];
    if (auto* cam = findNamed(root, "TrafficCamera")) {
        cam->transform().setPosition(site.bay.position + glm::vec3(-24.0f, 14.0f, -16.0f));
        aimAt(*cam, centre);
    }
}

} // namespace

void buildClearing(Scene&, GameManager& gm, int level)
{
    if (level == 6) level6(gm);
    if (level == 11) level11(gm);
    // The accident at the Market Street junction is level 11's: in the other
    // levels its cars would block the avenue's eastbound lanes (the chase of
    // level 3 runs down them).
    if (level != 11) {
        for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i) gm.EnemyVehicallvl12[i]->setActive(false);
        for (GameObject* car : {gm.Vehiclelvl12.get(), gm.Vehiclelvl12_1.get(), gm.Vehiclelvl12_2.get()})
            if (car) car->setActive(false);
    }
}

} // namespace kelbrook
