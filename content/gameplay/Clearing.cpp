// The traffic-clearing levels in the city. Level 6: four cars wait at the
// High Street junction's eastbound stop line and leave east, one for each
// press of Clear; then a pedestrian crosses High Street north of the
// junction, away from the zebra crossing, and waits on the far pavement for
// the inspector. Level 11: two cars wait west of the Market Street junction,
// where two crashed cars block the way; once they have gone the car that
// caused the accident flees east along the avenue.
//
// The cameras that watch the release are placed over the junction.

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

void aim(GameObject& camera, const glm::vec3& at)
{
    const glm::vec3 d = at - camera.transform().position();
    const float yaw = glm::degrees(std::atan2(d.x, d.z));
    const float pitch = -glm::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.transform().setEulerAngles({pitch, yaw, 0.0f});
}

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

// The named child of a level root's group (the cameras the release is watched by).
GameObject* find(GameObject& root, const std::string& name)
{
    if (root.name() == name) return &root;
    for (auto* t : root.transform().children())
        if (auto* found = find(t->gameObject(), name)) return found;
    return nullptr;
}

void level6(Scene& s, GameManager& gm)
{
    const auto& junction = city::place(PlaceId::SignalJunction);
    const glm::vec3 stop = junction.bay.position;
    for (int i = 1; i <= 4; ++i)
        queue(*gm.EnemyVehical[i], 6, stop - east(kQueueStep * static_cast<float>(i - 1)), junction.bay.heading,
            stop + east(120.0f + 10.0f * static_cast<float>(i)));

    // The jaywalker: across High Street, 20 m north of the junction.
    const glm::vec3 centre = junction.anchor.position;
    const float z = centre.z + city::kAvenueHalfWidth + 20.0f;
    const float kerb = city::kRoadHalfWidth + 1.5f;
    const glm::vec3 from{centre.x - kerb, city::kPavementTop, z};
    const glm::vec3 to{centre.x + kerb, city::kPavementTop, z};
    GameObject& walker = *gm.enemyPlayer[4];
    walker.transform().setPosition(from + glm::vec3(0.0f, 1.0f, 0.0f));
    walker.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
    if (!walker.getComponent<kb::Rigidbody>()) walker.addComponent<kb::Rigidbody>().isKinematic = true;
    if (!walker.getComponent<kb::BoxCollider>()) walker.addComponent<kb::BoxCollider>().size = {0.6f, 1.8f, 0.6f};
    if (!walker.getComponent<kb::PathMover>()) {
        auto& path = walker.addComponent<kb::PathMover>();
        path.points = {to + glm::vec3(1.5f, 1.0f, 0.0f)};
        path.speed = 1.6f;
        path.setEnabled(false);
    }
    if (!walker.getComponent<otherPlayer>()) walker.addComponent<otherPlayer>().setEnabled(false);

    // He stops on the far kerb ("cc"); where the inspector stands to talk to
    // him comes with him ("cc1", a step behind him).
    auto& kerbStop = node(s, "JaywalkerKerb", nullptr, to + glm::vec3(0.0f, 1.0f, 0.0f));
    auto& stopVolume = kerbStop.addComponent<kb::BoxCollider>();
    stopVolume.isTrigger = true;
    stopVolume.size = {1.0f, 2.0f, 3.0f};
    kerbStop.setTag("cc");
    auto& talkSpot = node(s, "TalkSpot", &walker, {0.0f, 0.0f, -1.6f});
    auto& talkVolume = talkSpot.addComponent<kb::BoxCollider>();
    talkVolume.isTrigger = true;
    talkVolume.size = {2.0f, 2.0f, 2.0f};
    talkSpot.setTag("cc1");

    auto& root = *gm.levels[6];
    if (auto* cam = find(root, "TrafficCamera")) {
        cam->transform().setPosition(stop + glm::vec3(-30.0f, 14.0f, -16.0f));
        aim(*cam, stop + east(-8.0f));
    }
    if (auto* view = find(root, "ViewCamera")) {
        view->transform().setPosition(centre + glm::vec3(-14.0f, 9.0f, z - centre.z - 14.0f));
        aim(*view, glm::vec3(centre.x, 0.0f, z));
    }
}

void level11(GameManager& gm)
{
    const auto& site = city::place(PlaceId::AccidentSite);
    const glm::vec3 stop = site.bay.position;
    const glm::vec3 centre = site.anchor.position;
    for (int i = 1; i <= 2; ++i)
        queue(*gm.EnemyVehicallvl12[i], 11, stop - east(kQueueStep * static_cast<float>(i - 1)), site.bay.heading,
            stop + east(110.0f + 10.0f * static_cast<float>(i)));
    queue(*gm.EnemyVehicallvl12[0], 11, stop - east(kQueueStep * 2.0f), site.bay.heading, stop + east(100.0f));

    // The accident: two cars across the westbound lanes of the junction.
    const float lane = city::kAvenueHalfWidth * 0.5f;
    gm.Vehiclelvl12_1->transform().setPosition(centre + glm::vec3(-2.0f, 0.7f, lane));
    gm.Vehiclelvl12_1->transform().setEulerAngles({0.0f, 60.0f, 0.0f});
    gm.Vehiclelvl12_2->transform().setPosition(centre + glm::vec3(2.5f, 0.7f, lane + 1.0f));
    gm.Vehiclelvl12_2->transform().setEulerAngles({0.0f, 200.0f, 0.0f});

    // The car that caused it waits beyond the junction, then flees east.
    const auto& end = city::place(PlaceId::ChaseEnd);
    queue(*gm.Vehiclelvl12, 11, centre + glm::vec3(city::kRoadHalfWidth + 8.0f, 0.0f, -lane), 90.0f, end.bay.position);

    auto& cut = *gm.Cutcamlvl12;
    cut.transform().setPosition(centre + glm::vec3(city::kRoadHalfWidth + 2.0f, 6.0f, -lane - 12.0f));
    aim(cut, centre + glm::vec3(city::kRoadHalfWidth + 20.0f, 0.0f, -lane));

    auto& root = *gm.levels[11];
    if (auto* cam = find(root, "TrafficCamera")) {
        cam->transform().setPosition(stop + glm::vec3(-24.0f, 14.0f, -16.0f));
        aim(*cam, centre);
    }
}

} // namespace

void buildClearing(Scene& scene, GameManager& gm, int level)
{
    if (level == 6) level6(scene, gm);
    if (level == 11) level11(gm);
}

} // namespace kelbrook
