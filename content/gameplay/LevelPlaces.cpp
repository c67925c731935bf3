// Where each level is played in the city, and the volumes and anchors its
// rules act on: the inspector's and the vehicle's start per level, the
// boarding point and the leaving anchor of each vehicle (they ride with it),
// the offenders' start poses and destinations, the parking and finish
// volumes, the child, the office doors and the chief's chair, the
// pedestrian crossing of level 6, the citizen's bike of level 0, and the
// children of the offender vehicles that the stop puts people at.
//
// Every point comes from a named place of the city (content/city/Places.hpp),
// so the content moves with its place.

#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/SceneParts.hpp"

#include "actors/otherPlayer.hpp"
#include "actors/OtherVehicalManager.hpp"
#include "actors/Player.hpp"
#include "actors/walkingPlayer.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Minimap.hpp"

#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace kelbrook {

namespace {

using city::Anchor;
using city::PlaceId;
using kb::GameObject;
using kb::Scene;

const city::Place& at(PlaceId id) { return city::place(id); }

// A person's root is at the hips, this far over his soles.
constexpr float kHips = 0.9f;

// A point `ahead` metres along an anchor's heading and `right` to its right.
Anchor offset(const Anchor& a, float ahead, float right = 0.0f)
{
    const float h = glm::radians(a.heading);
    const glm::vec3 fwd{std::sin(h), 0.0f, std::cos(h)};
    const glm::vec3 rgt{std::cos(h), 0.0f, -std::sin(h)};
    return {a.position + fwd * ahead + rgt * right, a.heading};
}

// The kerb-side lane across the avenue from a bay, `ahead` metres along
// its own way (clear of a queue that waits in the bay's lane).
Anchor parkedAcross(const Anchor& bay, float ahead)
{
    const Anchor a = offset(bay, -ahead);
    const float avenue = city::street(city::Axis::EastWest, 3).at();
    return {{a.position.x, a.position.y, 2.0f * avenue - a.position.z}, std::fmod(bay.heading + 180.0f, 360.0f)};
}

void put(GameObject& go, const Anchor& a, float lift = 0.0f)
{
    go.transform().setPosition(a.position + glm::vec3(0.0f, lift, 0.0f));
    go.transform().setEulerAngles({0.0f, a.heading, 0.0f});
}

// The ground under a point: a block's pavement or lot, else the road.
float groundAt(const glm::vec3& p)
{
    for (int col = 0; col < city::kBlocks; ++col)
        for (int row = 0; row < city::kBlocks; ++row) {
            const city::Block b = city::block(col, row);
            if (p.x > b.min.x && p.x < b.max.x && p.z > b.min.y && p.z < b.max.y) return city::kPavementTop;
        }
    return 0.0f;
}

// A person stands at a point: his soles on the ground there.
void stand(GameObject& person, const Anchor& a)
{
    put(person, {{a.position.x, groundAt(a.position), a.position.z}, a.heading}, kHips);
}

GameObject& anchor(Scene& s, const std::string& name, GameObject* parent, const Anchor& a, float lift = 0.0f)
{
    auto& go = node(s, name, parent);
    put(go, a, lift);
    return go;
}

// A tagged trigger volume with a ring on the ground and a mark on the minimap.
GameObject& volume(Scene& s, const std::string& name, GameObject* parent, const Anchor& a, const char* tag,
    glm::vec3 size, kb::Color color, bool onMap = true)
{
    auto& go = anchor(s, name, parent, a, size.y * 0.5f);
    go.setTag(tag);
    auto& box = go.addComponent<kb::BoxCollider>();
    box.isTrigger = true;
    box.size = size;
    // The ring on the ground inside the volume: a car's fits its lane
    // (the volume reaches over the kerb, the ring does not).
    auto& ring = node(s, name + "Ring", &go, {0.0f, -size.y * 0.5f + 0.05f, 0.0f});
    shape(ring, kb::Shape::Kind::Cylinder, {std::min(size.x, 3.0f), 0.04f, std::min(size.z, 6.0f)}, color);
    if (onMap) go.addComponent<kb::MinimapMarker>().color = color;
    return go;
}

// The vehicle's mark on the minimap, shown while the walking inspector can
// board it (its boarding box is on); and the green boarding mark beside its
// door laid flat on the ground there, whatever the vehicle's lean or pitch
// (a bike on its stand, a car on a kerb), its edge never up.
class BoardingMark : public kb::Component {
public:
    kb::Ref<kb::BoxCollider> box;
    kb::Ref<kb::MinimapMarker> mark;
    kb::Ref<GameObject> inspector;
    kb::Ref<GameObject> pickup;
    float beside = 0.0f; // the mark's place along the vehicle's right (negative: its left, the door's side)
    void lateUpdate() override
    {
        const bool on = box->enabled() && inspector->activeInHierarchy();
        if (mark->enabled() != on) mark->setEnabled(on);
        GameObject* p = pickup.get();
        if (!p || !p->activeInHierarchy()) return;
        const kb::Transform& t = transform();
        glm::vec3 right = t.right(), forward = t.forward();
        right.y = forward.y = 0.0f;
        if (glm::length(right) < 1e-3f || glm::length(forward) < 1e-3f) return;
        glm::vec3 at = t.position() + glm::normalize(right) * beside;
        const auto ground = kb::Physics::raycast(engine(), at + glm::vec3(0.0f, 1.5f, 0.0f), {0.0f, -1.0f, 0.0f}, 4.0f,
            kb::LayerMask::all(), kb::TriggerHits::Ignore);
        if (ground) at.y = ground->point.y + 0.03f;
        p->transform().setPosition(at);
        p->transform().setEulerAngles({0.0f, glm::degrees(std::atan2(forward.x, forward.z)), 0.0f});
    }
};

} // namespace

std::size_t quietBay(int car)
{
    const std::size_t n = city::parkingBays().size();
    return (1 + 3 * static_cast<std::size_t>(car < 0 ? 0 : car)) % n;
}

namespace {

const kb::Color kGoal{1.0f, 0.85f, 0.1f, 0.7f};
const kb::Color kFinish{0.2f, 1.0f, 0.4f, 0.7f};
const kb::Color kQuiet{0.6f, 0.6f, 0.9f, 0.35f};
const glm::vec3 kCarVolume{5.0f, 3.0f, 7.0f};
const glm::vec3 kFootVolume{2.0f, 2.2f, 2.0f};

// ---------------------------------------------------------------- per level starts

void starts(GameManager& gm)
{
    struct Start {
        Anchor inspector;
        Anchor vehicle;
    };
    const Anchor office = at(PlaceId::Office).bay;
    const Start table[12] = {
        {at(PlaceId::Parking).kerb, city::parkingBays()[0]},                     // 0: from the car park to the office
        {at(PlaceId::PoliceStation).kerb, at(PlaceId::Office).bay},              // 1: on foot to the chief
        {at(PlaceId::Office).kerb, office},                                      // 2: to the fuel station
        {at(PlaceId::ChaseStart).kerb, offset(at(PlaceId::ChaseStart).bay, -6)}, // 3: the chase
        {at(PlaceId::TrafficJam).kerb, at(PlaceId::TrafficJam).bay},             // 4: the jam
        {offset(at(PlaceId::SignalJunction).kerb, 0, 3),
            offset(at(PlaceId::SignalJunction).bay, -10)}, // 5: clear of the tree
        {at(PlaceId::SignalJunction).kerb,
            parkedAcross(at(PlaceId::SignalJunction).bay, -6.0f)},                    // 6: off his talk's volume
        {at(PlaceId::Office).kerb, office},                                           // 7: to the park
        {at(PlaceId::Park).kerb, at(PlaceId::Park).bay},                              // 8: the child home
        {at(PlaceId::Office).kerb, at(PlaceId::Office).bay},                          // 9: back to the chief
        {at(PlaceId::Office).kerb, office},                                           // 10: to the market
        {at(PlaceId::AccidentSite).kerb, offset(at(PlaceId::AccidentSite).bay, -34)}, // 11: behind the queue
    };
    for (int l = 0; l < 12; ++l) {
        // On foot he faces where he walks to: the station's door in levels 1
        // and 9, down the avenue in level 3 (the camera behind him then
        // stands on the pavement, not in the building line).
        Anchor inspector = table[l].inspector;
        if (l == 1 || l == 9) inspector.heading = at(PlaceId::PoliceStation).door.heading;
        if (l == 3) inspector.heading = city::chaseRoute().front().heading;
        stand(*gm.LevelPositions[l], inspector);
        put(*gm.VehicalPositions[l], table[l].vehicle, 0.8f);
    }
    stand(*gm.newLeave[0], offset(at(PlaceId::Park).kerb, 0.0f, 2.0f));
    stand(*gm.newLeave[1], offset(at(PlaceId::ChildHome).kerb, 0.0f, 2.0f));
    stand(*gm.newLeave[2], offset(at(PlaceId::Market).kerb, 0.0f, 2.0f));
    stand(*gm.PlayerPos1, offset(at(PlaceId::Market).kerb, 2.0f, -1.0f));
    stand(*gm.PlayerPos2, offset(at(PlaceId::Market).kerb, 2.0f, 1.5f));
    // The two drivers of level 10 quarrel face to face, fists up, until the
    // inspector steps between them (waitL10 calls the fight off).
    Anchor quarrel[2] = {offset(at(PlaceId::Market).kerb, 3.0f, -0.8f), offset(at(PlaceId::Market).kerb, 3.0f, 0.8f)};
    quarrel[0].heading += 90.0f;
    quarrel[1].heading -= 90.0f;
    stand(*gm.Person1, quarrel[0]);
    stand(*gm.Person2, quarrel[1]);
    for (GameObject* p : {gm.Person1.get(), gm.Person2.get()}) p->component<kb::Animator>().setBool("Fight", true);
}

// A person's solid body, the width of his shoulders: the inspector walks
// round him, a vehicle stops at him. Kinematic, as whatever walks him
// (his navigation agent, a path, a script's placing) moves it.
void solidPerson(GameObject& person)
{
    person.layer = kPeopleLayer;
    if (!person.getComponent<kb::Rigidbody>()) person.addComponent<kb::Rigidbody>().isKinematic = true;
    auto& body = person.addComponent<kb::BoxCollider>();
    body.size = {0.5f, 1.7f, 0.5f};
    body.center = {0.0f, -0.05f, 0.0f};
}

// An offender vehicle's solid body: a child after the counted ones, a little
// inside its trigger box, so that a patrol vehicle driven into it enters
// the trigger (a stop, a ticket) before the body holds it.
void solidVehicle(Scene& s, GameObject& car)
{
    auto& body = node(s, car.name() + "Body", &car);
    body.layer = kVehicleLayer;
    const auto& box = car.component<kb::BoxCollider>();
    auto& solid = body.addComponent<kb::BoxCollider>();
    solid.size = box.size * glm::vec3(0.85f, 0.9f, 0.93f);
    solid.center = box.center;
}

// The offenders on foot wait where their levels need them, not in a row at
// the High Street junction: the drivers stay out of sight in their cars
// until a stop (or, in level 2, the talk) shows them beside it; the warden
// keeps to the junction's corner (level 4 takes him to the jam).
void people(GameManager& gm)
{
    // Level 2: the driver gets out on the side away from the pump, facing
    // where the inspector comes to talk (his TalkSpot, ahead of him).
    const Anchor pump = city::fuelPumps()[1];
    stand(*gm.enemyPlayer[0], {offset(pump, 0.4f, -1.8f).position, pump.heading - 90.0f});
    for (int i : {0, 1, 3, 5}) gm.enemyPlayer[i]->setActive(false);
    const auto& corner = city::signalJunctions().front().heads[2];
    stand(*gm.enemyPlayer[2], {corner.position + glm::vec3(-2.5f, 0.0f, -2.0f), 45.0f});
    for (int i = 0; i < gm.enemyPlayer.length(); ++i) solidPerson(*gm.enemyPlayer[i]);
    solidPerson(*gm.Person1);
    solidPerson(*gm.Person2);
}

// The boarding point (the marker beside the driver's door) and the leaving
// anchor ride with their vehicle. The vehicle's own box collider, a trigger
// tagged "bike", is what the inspector boards at: off until a level lets
// him board (afterOK, "cc", "otherbike", the small instruction of level 3).
void vehicles(GameManager& gm)
{
    for (int v = 0; v < gm.Vehical.length(); ++v) {
        GameObject& car = *gm.Vehical[v];
        car.setTag("bike");
        // The same box as the chassis: the two enter a volume in the same
        // physics step, so a volume that changes what it holds (the level 0
        // parking) sees the vehicle once.
        auto& box = car.component<kb::BoxCollider>();
        const auto& chassis = car.child(1).component<kb::BoxCollider>();
        box.isTrigger = true;
        box.size = chassis.size;
        box.center = chassis.center;
        // The green mark beside the door is where he boards, as the
        // tutorial says: tagged as the box, a trigger of its own (its own
        // body, so the vehicle's volumes never feel it) that the inspector
        // stands in.
        GameObject& pickup = *gm.VehicalPikups[v];
        pickup.setTag("bike");
        pickup.addComponent<kb::Rigidbody>().isKinematic = true;
        pickup.transform().setParent(&car.transform(), false);
        pickup.transform().setLocalPosition({v == 0 ? -1.2f : -2.0f, -0.4f, 0.0f});
        pickup.component<kb::MinimapMarker>().color = {0.2f, 0.9f, 0.3f, 1.0f};
        // Shown when the level lets him board (the instruction of levels 5
        // and 11, "cc", the end of level 0's talk); riding, it is not there.
        pickup.setActive(false);
        // While it can be boarded, the vehicle is on the minimap for the
        // walking inspector (the boarding mark's own one is off in some levels).
        auto& mark = car.addComponent<kb::MinimapMarker>();
        mark.color = {0.3f, 0.6f, 1.0f, 1.0f};
        mark.size = 14.0f;
        mark.setEnabled(false);
        auto& shows = car.addComponent<BoardingMark>();
        shows.box = &box;
        shows.mark = &mark;
        shows.inspector = gm.player;
        shows.pickup = &pickup;
        shows.beside = v == 0 ? -1.2f : -2.0f;
        GameObject& leave = *gm.LeavePostions[v];
        leave.transform().setParent(&car.transform(), false);
        leave.transform().setLocalPosition({v == 0 ? -1.4f : -2.2f, 0.3f, 0.5f});
        leave.transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

// The offender vehicles: triggers (the patrol vehicle drives up to them and
// the inspector walks up to them), with the anchors the stop uses, in the
// order mission/LevelShapes.hpp names (kStop; kFleeingCarStop for
// EnemyVehical[1], the one level 11 stops beside, whose driver goes last).
void offenders(Scene& s, GameManager& gm)
{
    auto addStops = [&s](GameObject& car) {
        expectChild(car, kStop.patrolSpot, node(s, car.name() + "PatrolPlace", &car, {-3.0f, 0.0f, -7.0f}));
        expectChild(car, kStop.driverOut, node(s, car.name() + "DriverOut", &car, {-1.8f, 0.3f, 0.8f}, 90.0f));
        expectChild(car, kStop.inspectorSpot, node(s, car.name() + "InspectorPlace", &car, {-3.2f, 0.3f, 0.8f}, 90.0f));
        expectChild(
            car, kStop.inspectorChase, node(s, car.name() + "InspectorChase", &car, {-3.2f, 0.3f, 1.6f}, 90.0f));
    };
    for (int i = 0; i < gm.EnemyVehical.length(); ++i) {
        GameObject& car = *gm.EnemyVehical[i];
        car.component<kb::BoxCollider>().isTrigger = true;
        if (i == 1) {
            GameObject& driver = car.child(0);
            auto& patrol = node(s, car.name() + "PatrolPlace", &car, {-3.0f, 0.0f, -7.0f});
            auto& inspector = node(s, car.name() + "InspectorPlace", &car, {-3.2f, 0.3f, 0.8f}, 90.0f);
            auto& out = node(s, car.name() + "DriverOut", &car, {-1.8f, 0.3f, 0.8f}, 90.0f);
            driver.transform().setParent(nullptr, true);
            driver.transform().setParent(&car.transform(), true);
            expectChild(car, kFleeingCarStop.patrolSpot, patrol);
            expectChild(car, kFleeingCarStop.inspectorSpot, inspector);
            expectChild(car, kFleeingCarStop.driverOut, out);
            expectChild(car, kFleeingCarStop.driver, driver);
        } else {
            addStops(car);
        }
    }
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i)
        gm.EnemyVehicallvl12[i]->component<kb::BoxCollider>().isTrigger = true;
    gm.Vehiclelvl12->component<kb::BoxCollider>().isTrigger = true;
    // Solid inside their triggers; the citizen's bike of level 0 (a car's
    // box round a bike) only as a trigger, which his ticket is issued at.
    for (int i = 1; i < gm.EnemyVehical.length(); ++i) solidVehicle(s, *gm.EnemyVehical[i]);
    gm.EnemyVehical[0]->setTag("otherbike"); // level 0's citizen with his bike

    // Start poses and destinations per level (others keep to a quiet corner).
    auto pose = [&gm](int car, int level, const Anchor& start, const Anchor& goal) {
        put(*gm.EnemyVehical[car]->component<OtherVehicalManager>().Postions[level], start, 0.7f);
        put(*gm.EnemyVehical[car]->component<walkingPlayer>().assignedDesti[level], goal);
    };
    // The quiet corner is the car park's free bays (every third one from
    // bay 1: the city parks its own cars in the others).
    for (int l = 0; l < 12; ++l)
        for (int c = 0; c < gm.EnemyVehical.length(); ++c) {
            const Anchor p = offset(city::parkingBays()[quietBay(c)], 0);
            pose(c, l, p, p);
        }
    const auto route = city::chaseRoute();
    const auto queue = city::jamQueue();
    // Level 0: the citizen stands in the road by the office with his bike.
    pose(0, 0, offset(at(PlaceId::Office).bay, 16.0f), offset(at(PlaceId::Office).bay, 60.0f));
    // Level 2: the driver at the pump.
    pose(3, 2, city::fuelPumps()[1], city::fuelPumps()[1]);
    // Level 3: the speeding car down the avenue; the others drive along it too.
    pose(2, 3, route[1], route.back());
    for (int c : {0, 1, 3, 4})
        pose(c, 3, offset(route[std::min<std::size_t>(3 + static_cast<std::size_t>(c), route.size() - 1)], 0, 3.5f),
            offset(route.back(), 0, 3.5f));
    // Level 5: the car that runs the signal, and the traffic that follows.
    const Anchor junction = at(PlaceId::SignalJunction).bay;
    pose(4, 5, junction, offset(junction, 140.0f));
    // The traffic that follows waits in the inner lane beside the patrol vehicle.
    const city::Street& avenue = city::street(city::Axis::EastWest, 3);
    const float inner = avenue.innerLane() - avenue.kerbLane();
    for (int c = 1; c <= 3; ++c)
        pose(c, 5, offset(junction, -8.0f * static_cast<float>(c), inner), offset(junction, 60.0f, 3.5f));
    // Levels 6 and 9..11: the queue that the clearing releases.
    for (int c = 1; c <= 4 && c - 1 < static_cast<int>(queue.size()); ++c)
        pose(c, 6, queue[static_cast<std::size_t>(c - 1)], offset(queue.front(), 120.0f));
    // Level 11: the car the stop parks beside, by the accident.
    pose(1, 11, offset(at(PlaceId::AccidentSite).bay, 40.0f, 3.5f), offset(at(PlaceId::AccidentSite).bay, 40.0f, 3.5f));

    // Level 11's traffic: the two released cars and the one that flees.
    auto go = [](GameObject& car, const Anchor& start, const Anchor& goal) {
        put(car, start, 0.7f);
        for (int l = 0; l < car.component<walkingPlayer>().assignedDesti.length(); ++l)
            put(*car.component<walkingPlayer>().assignedDesti[l], goal);
    };
    const Anchor site = at(PlaceId::AccidentSite).bay;
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i)
        go(*gm.EnemyVehicallvl12[i], offset(site, -8.0f - 7.0f * static_cast<float>(i)), offset(site, 100.0f));
    go(*gm.Vehiclelvl12, offset(site, 4.0f), offset(site, 38.0f, 3.5f));
    put(*gm.Vehiclelvl12_1, offset(site, 6.0f, 2.0f), 0.7f);
    put(*gm.Vehiclelvl12_2, offset(site, 9.0f, -1.0f), 0.7f);
}

// The spinning tyres are the front wheels of the offenders that drive off
// together (EnemyVehical[1] to [3]), their axles along the wheel's X.
void tyres(Scene& s, GameManager& gm)
{
    for (int i = 0; i < gm.tires.length() && i + 1 < gm.EnemyVehical.length(); ++i) {
        GameObject& tyre = *gm.tires[i];
        if (auto* drawn = tyre.getComponent<kb::Shape>()) drawn->setEnabled(false);
        tyre.transform().setParent(&gm.EnemyVehical[i + 1]->transform(), false);
        tyre.transform().setLocalPosition({-0.95f, -0.35f, 1.3f});
        tyre.transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        auto& wheel = node(s, tyre.name() + "Wheel", &tyre);
        wheel.transform().setLocalEulerAngles({0.0f, 0.0f, 90.0f});
        shape(wheel, kb::Shape::Kind::Cylinder, {0.7f, 0.12f, 0.7f}, {0.05f, 0.05f, 0.05f, 1.0f});
        auto& spoke = node(s, tyre.name() + "Spoke", &tyre, {-0.13f, 0.0f, 0.0f});
        shape(spoke, kb::Shape::Kind::Box, {0.02f, 0.5f, 0.1f}, {0.7f, 0.7f, 0.7f, 1.0f});
    }
}

// The citizen's bike of level 0 rides off along the road when his talk ends.
void citizenBike(GameManager& gm)
{
    auto& mover = gm.EnemyVehical[0]->addComponent<kb::PathMover>();
    const Anchor from = offset(at(PlaceId::Office).bay, 16.0f);
    for (float d : {20.0f, 40.0f, 70.0f}) mover.points.push_back(offset(from, d).position + glm::vec3(0, 0.7f, 0));
    mover.speed = 6.0f;
    mover.setEnabled(false);
}

// Level 6's jaywalker crosses the avenue off the zebra and stops at the far
// kerb ("cc"); the inspector's talk place ("cc1") is beside him.
void jaywalker(Scene& s, GameManager& gm, GameObject& extras)
{
    GameObject& walker = *gm.enemyPlayer[4];
    const Anchor crossing = at(PlaceId::Crossing).kerb;
    const Anchor start = offset(crossing, -2.0f, 14.0f);
    stand(walker, start);
    auto& script = walker.addComponent<otherPlayer>();
    script.setEnabled(false);
    // A body the path moves (his solid one's), and a trigger round it, so
    // that the kerb's "cc" volume feels him.
    auto& body = walker.addComponent<kb::BoxCollider>();
    body.isTrigger = true;
    body.size = {0.6f, 1.8f, 0.6f};
    auto& mover = walker.addComponent<kb::PathMover>();
    // Off the kerb, across the road and up the far kerb, his soles on the ground.
    for (float d : {8.0f, 18.0f, 26.0f}) {
        glm::vec3 q = offset(start, d).position;
        q.y = groundAt(q) + kHips;
        mover.points.push_back(q);
    }
    mover.speed = 1.6f;
    mover.setEnabled(false);
    volume(s, "JaywalkerKerb", &extras, offset(start, 24.0f), "cc", {3.0f, 2.0f, 3.0f}, kQuiet, false);
    Anchor talk = offset(start, 24.0f, -1.8f);
    talk.heading += 90.0f;
    volume(s, "JaywalkerTalk", &extras, talk, "cc1", kFootVolume, kGoal);
}

// The office doors: the two leaves at the station's door and the two
// volumes in the doorway ("on" enables the leaves' animators, "off" swings
// them), and inside the volume that swaps the two volumes' roles.
//
// The two leaves are the city's station doors (the front door and the
// chief's room's, hinges that swing while "open" or "close" is on); the two
// volumes stand either side of the front door's threshold, so the door
// swings as he steps through it, in and (their roles swapped) out.
GameObject* named(Scene& s, const std::string& name)
{
    for (auto& o : s.objects())
        if (o->name() == name) return o.get();
    return nullptr;
}

void doors(Scene& s, GameManager& gm, GameObject& extras)
{
    const Anchor door = at(PlaceId::PoliceStation).door;
    GameObject* front = named(s, "StationDoor");
    GameObject* chief = named(s, "ChiefDoor");
    if (front && chief) {
        gm.Doors[0]->setActive(false); // the stand-in leaves
        gm.Doors[1]->setActive(false);
        gm.Doors.slot(0) = front;
        gm.Doors.slot(1) = chief;
    } else {
        put(*gm.Doors[0], offset(door, 0.0f, -0.75f), 1.1f);
        put(*gm.Doors[1], offset(door, 0.0f, 0.75f), 1.1f);
    }
    gm.Doors[0]->component<kb::Animator>().setEnabled(false);
    gm.Doors[1]->component<kb::Animator>().setEnabled(false);
    put(*gm.Doors[2], offset(door, -0.9f), 1.0f);
    put(*gm.Doors[3], offset(door, 0.9f), 1.0f);
    gm.Doors[2]->component<kb::BoxCollider>().size = {3.0f, 2.0f, 1.4f};
    gm.Doors[3]->component<kb::BoxCollider>().size = {3.0f, 2.0f, 1.4f};
    gm.Doors[2]->setTag("on");
    gm.Doors[3]->setTag("off");
    volume(s, "DoorsSwap", &extras, offset(door, 3.5f), "chng1", {3.0f, 2.2f, 1.0f}, kQuiet, false);
}

// The levels' own volumes, level by level. A level root holds the cut
// scene's shots first, then its objective group ("Objective", whose child 0
// is the next objective and child 1 the second), then its views; what is
// added here comes after those (a group "Places" at the end), or inside the
// objective group after its two children.
void levels(Scene& s, GameManager& gm)
{
    auto objective = [&gm](int l) -> GameObject& { return childNamed(*gm.levels[l], "Objective"); };
    auto extras = [&s, &gm](int l) -> GameObject& { return node(s, "Places", gm.levels[l].get()); };
    auto next = [&](int l) -> GameObject& { return objective(l).child(kObjective.next); };

    // 0: park at the office (the next objective is the parking volume, its
    // child 0 the ring taken away, child 1 the sign shown), get out, ticket
    // the citizen, and get back in.
    {
        GameObject& parking = next(0);
        // Its disc on the road in the kerb's lane, the volume over it.
        put(parking, at(PlaceId::Office).bay, 0.05f);
        parking.setTag("wpark");
        auto& box = parking.addComponent<kb::BoxCollider>();
        box.isTrigger = true;
        box.size = kCarVolume;
        box.center = {0.0f, kCarVolume.y * 0.5f, 0.0f};
        parking.addComponent<kb::MinimapMarker>().color = kGoal;
        auto& sign = node(s, "GetOutSign", &parking, {0.0f, 3.0f, 0.0f});
        shape(sign, kb::Shape::Kind::Box, {0.4f, 0.8f, 0.1f}, kFinish);
        sign.setActive(false);
        // The view of the citizen riding off, shown when his talk ends.
        auto& ride = node(s, "CitizenView", gm.levels[0].get());
        auto& camera = node(s, "CitizenViewCamera", &ride);
        put(camera, offset(at(PlaceId::Office).bay, 8.0f, -10.0f), 4.0f);
        camera.addComponent<kb::Camera>().depth = 3.0f;
        ride.setActive(false);
        extras(0);
    }
    // 1 and 9: the doors and the chief's chair; the sit volume at the
    // visitor's place. Level 1's next objective, shown when the chief's talk
    // ends, is the way out: a finish volume at the station's front.
    for (int l : {1, 9}) {
        GameObject& places = extras(l);
        volume(s, "SitDown", &places, at(PlaceId::ChiefRoom).kerb, "sit", kFootVolume, kGoal);
        if (l == 1) doors(s, gm, places);
        GameObject& out = next(l);
        put(out, offset(at(PlaceId::PoliceStation).anchor, -2.0f), 1.1f);
        out.setTag("Finish");
        auto& box = out.addComponent<kb::BoxCollider>();
        box.isTrigger = true;
        box.size = kFootVolume;
        out.addComponent<kb::MinimapMarker>().color = kFinish;
    }
    // The visitor's chair before the chief's desk, facing it: the inspector
    // sits down from standing there (his hips at standing height; "sit"
    // lowers him onto the seat).
    put(*gm.player->component<Player>().sitPostion, at(PlaceId::ChiefRoom).kerb, kHips);
    // 2: the fuel station's bay; the car is parked at the pump (next
    // objective); the second objective, which the caption shows, marks the
    // driver at the other pump.
    put(objective(2).child(kObjective.second), city::fuelPumps()[1], 0.5f);
    put(next(2), city::fuelPumps()[0], 0.8f);
    volume(s, "FuelStation", &objective(2), at(PlaceId::FuelStation).bay, "wpark", kCarVolume, kGoal);
    // 7: the lost child in the park ("kid": child 0 is her marker); the
    // vehicle is parked at the next objective.
    put(next(7), offset(at(PlaceId::Park).bay, 4.0f), 0.8f);
    {
        auto& kid = volume(s, "LostChild", &objective(7), at(PlaceId::Park).bay, "kid", kCarVolume, kGoal);
        kid.child(0).setName("LostChildMark");
        // On the pavement beside the volume, her soles on it.
        auto& girl = node(s, "LostChildFigure", &kid, {3.0f, city::kPavementTop + kHips - kCarVolume.y * 0.5f, 0.0f});
        shape(girl, kb::Shape::Kind::Capsule, {0.45f, 0.6f, 0.45f}, {0.9f, 0.5f, 0.7f, 1.0f});
    }
    // 8: her home; 10: the market where the fight is.
    put(next(8), offset(at(PlaceId::ChildHome).bay, 4.0f), 0.8f);
    volume(s, "ChildHome", &objective(8), at(PlaceId::ChildHome).bay, "wpark", kCarVolume, kGoal);
    put(next(10), offset(at(PlaceId::Market).bay, 4.0f), 0.8f);
    volume(s, "Market", &objective(10), at(PlaceId::Market).bay, "wpark", kCarVolume, kGoal);
    // 3: the "cc" volume on the avenue ahead of the speeding car: when it
    // passes, the chosen vehicle can be boarded and the run button shows.
    // The car creeps along from the level's start, about 42 m by the time
    // the instruction stops the game, so the volume stands beyond that: the
    // cut scene hands out nothing, and the car, sent off fast when the
    // instruction is confirmed, reaches it a moment later. Narrow enough
    // that the traffic in the next lane passes it by.
    volume(s, "ChaseBoarding", &extras(3), city::chaseRoute()[4], "cc", {3.0f, 3.0f, 3.0f}, kQuiet, false);
    // 5 and 11 need no volume of their own: the offender carries "stop".
    // Boarding in levels 3 and 5 shows the next objective; the offender's
    // own mark is the target there, so it shows nothing else.
    for (int l : {3, 5}) {
        GameObject& shownAtBoarding = next(l);
        shownAtBoarding.component<kb::MinimapMarker>().setEnabled(false);
        shownAtBoarding.component<kb::Shape>().setEnabled(false);
        shownAtBoarding.child(kNextObjectiveMark).setActive(false);
    }
    jaywalker(s, gm, extras(6));
}

} // namespace

void buildLevelPlaces(Scene& s, GameManager& gm)
{
    starts(gm);
    people(gm);
    vehicles(gm);
    offenders(s, gm);
    citizenBike(gm);
    tyres(s, gm);
    levels(s, gm);
}

} // namespace kelbrook
