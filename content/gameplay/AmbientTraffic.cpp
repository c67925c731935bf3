// The gameplay scene's ambient traffic: the CityTraffic script on the city's
// lane graph, the vehicles it dresses (the city's own shapes and colours),
// the people and vehicles of the levels it keeps clear of, and what each
// level keeps for itself (its volumes, its scripted vehicles' ways, the
// streets its cut scenes show).

#include "content/city/City.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/LaneGraph.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"

#include "actors/AmbientTraffic.hpp"
#include "actors/AmbientWalkers.hpp"
#include "actors/Offences.hpp"
#include "actors/TrafficSignal.hpp"
#include "actors/walkingPlayer.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Pose.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <string>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

// The colours of the city's cars.
const kb::Color kPaints[] = {{0.7f, 0.12f, 0.1f, 1.0f}, {0.2f, 0.4f, 0.7f, 1.0f}, {0.85f, 0.85f, 0.82f, 1.0f},
    {0.15f, 0.15f, 0.17f, 1.0f}, {0.3f, 0.55f, 0.3f, 1.0f}, {0.9f, 0.7f, 0.2f, 1.0f}, {0.55f, 0.55f, 0.6f, 1.0f},
    {0.45f, 0.2f, 0.45f, 1.0f}};
const prefabs::VehicleModel kCars[] = {
    prefabs::VehicleModel::Sedan, prefabs::VehicleModel::Hatchback, prefabs::VehicleModel::Estate};
const char* const kBusLines[] = {"5 WEST RING", "12 CENTRE", "7 EAST RING", "3 HOSPITAL"};

GameObject& makeVehicle(Scene& s, GameObject& root, traffic::Kind kind, int variant)
{
    prefabs::VehicleModel model = kCars[static_cast<std::size_t>(variant) % std::size(kCars)];
    if (kind == traffic::Kind::Van) model = prefabs::VehicleModel::Van;
    if (kind == traffic::Kind::Bus) model = prefabs::VehicleModel::Bus;
    auto& go = node(s, "Traffic" + std::to_string(variant), &root);
    go.setActive(false);
    prefabs::VehicleOptions o;
    if (kind != traffic::Kind::Bus) {
        o.usualPaint = false;
        o.paint = kPaints[static_cast<std::size_t>(variant * 5 + variant / 3) % std::size(kPaints)];
    }
    o.destination = kBusLines[static_cast<std::size_t>(variant) % std::size(kBusLines)];
    const prefabs::VehicleParts parts = prefabs::buildVehicle(s, go, model, o);
    const prefabs::VehicleLook look = prefabs::look(model);
    auto& box = go.addComponent<kb::BoxCollider>();
    box.size = look.size;
    box.center = {0.0f, look.size.y * 0.5f, 0.0f};
    auto& body = go.addComponent<kb::Rigidbody>();
    body.isKinematic = true;
    body.mass = kind == traffic::Kind::Bus ? 9000.0f : 1300.0f;
    body.drag = 1.5f;
    body.angularDrag = 2.0f;
    auto& horn = go.addComponent<kb::AudioSource>();
    horn.playOnAwake = false;
    horn.setClip(kb::AudioClips::of(s.engine()).load("horn"));
    auto& v = go.addComponent<AmbientVehicle>();
    v.kind = kind;
    v.horn = &horn;
    v.body = &body;
    for (int i = 0; i < parts.brakeLamps.length(); ++i) v.brakeLamps.push_back(parts.brakeLamps[i].get());
    // Indicators at the four corners, amber, lit while they blink.
    const glm::vec3 half = look.size * 0.5f;
    for (float side : {-1.0f, 1.0f})
        for (float end : {-1.0f, 1.0f}) {
            auto& lamp = node(s, side < 0 ? "IndicatorLeft" : "IndicatorRight", parts.model ? parts.model : &go,
                {side * (half.x - 0.08f), look.size.y * 0.42f, end * (half.z + 0.02f)});
            shape(lamp, kb::Shape::Kind::Box, {0.12f, 0.1f, 0.05f}, {1.0f, 0.55f, 0.05f, 1.0f});
            auto& light = lamp.addComponent<kb::Light>();
            light.color = {1.0f, 0.6f, 0.1f, 1.0f};
            light.range = 2.0f;
            light.setEnabled(false);
            // Seen from the driver's seat, +x is the right-hand side.
            (side < 0 ? v.leftIndicators : v.rightIndicators).push_back(&light);
        }
    return go;
}

// A person for the pavements, his origin at his soles (his path's points
// are on the ground).
GameObject& makePerson(Scene& s, GameObject& root, int variant)
{
    auto& go = node(s, "Walker" + std::to_string(variant), &root);
    go.setActive(false);
    go.addComponent<kb::Animator>();
    prefabs::buildPerson(s, go, prefabs::Outfit::Pedestrian, variant, 0.0f);
    return go;
}

// The street a point of the road is on, running along `along`.
std::string streetAt(glm::vec2 at, glm::vec2 along)
{
    const bool northSouth = std::abs(along.y) >= std::abs(along.x);
    const float coord = northSouth ? at.x : at.y;
    const auto lines = city::streetLines();
    std::size_t best = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (std::abs(lines[i] - coord) < std::abs(lines[best] - coord)) best = i;
    return std::string(
        city::street(northSouth ? city::Axis::NorthSouth : city::Axis::EastWest, static_cast<int>(best)).name);
}

// The unbelted driver's sign over a car: a red plate with a white band
// across it, on a post above the roof, seen from all round when close.
void beltSign(Scene& s, GameObject& vehicle, bool shown)
{
    GameObject* sign = nullptr;
    const kb::Transform& t = vehicle.transform();
    for (int i = 0; i < t.childCount() && !sign; ++i)
        if (t.child(i).gameObject().name() == "SeatBeltSign") sign = &t.child(i).gameObject();
    if (!sign && shown) {
        sign = &node(s, "SeatBeltSign", &vehicle, {0.0f, 2.35f, 0.0f});
        shape(*sign, kb::Shape::Kind::Cylinder, {0.7f, 0.06f, 0.7f}, {0.85f, 0.1f, 0.08f, 1.0f});
        auto& band = node(s, "Band", sign, {0.0f, 0.04f, 0.0f});
        shape(band, kb::Shape::Kind::Box, {0.5f, 0.03f, 0.12f}, {0.95f, 0.95f, 0.95f, 1.0f});
    }
    if (sign) sign->setActive(shown);
}

// A box collider's footprint on the ground.
void footprint(const kb::BoxCollider& box, glm::vec2& lo, glm::vec2& hi)
{
    const glm::vec3 c = box.worldCenter(), h = box.worldHalfExtents();
    const kb::Transform& t = box.gameObject().transform();
    const glm::vec3 ax = t.rotation() * glm::vec3(h.x, 0, 0), az = t.rotation() * glm::vec3(0, 0, h.z);
    const glm::vec2 e{std::abs(ax.x) + std::abs(az.x), std::abs(ax.z) + std::abs(az.z)};
    lo = glm::vec2(c.x, c.z) - e;
    hi = glm::vec2(c.x, c.z) + e;
}

void closeVolumes(traffic::Network& net, const GameObject& root)
{
    for (const auto& c : root.components())
        if (auto* box = dynamic_cast<const kb::BoxCollider*>(c.get()); box && box->isTrigger) {
            glm::vec2 lo, hi;
            footprint(*box, lo, hi);
            net.closeNear(lo, hi, 2.0f);
        }
    const kb::Transform& t = root.transform();
    for (int i = 0; i < t.childCount(); ++i) closeVolumes(net, t.child(i).gameObject());
}

glm::vec2 flat(glm::vec3 p) { return {p.x, p.z}; }

void closeAround(traffic::Network& net, glm::vec2 p, float r)
{
    net.closeNear(p - glm::vec2(r), p + glm::vec2(r), 0.5f);
}

// What a level keeps for itself.
void levelRules(GameManager& gm, const std::vector<kb::Ref<GameObject>>& props, traffic::Network& net, int level)
{
    using city::PlaceId;
    // Solid things standing in a lane (the bus at its stop).
    for (const auto& p : props)
        if (p)
            if (auto* box = p->getComponent<kb::BoxCollider>()) {
                glm::vec2 lo, hi;
                footprint(*box, lo, hi);
                net.closeNear(lo, hi, 1.0f);
            }
    if (level < 0 || level >= gm.levels.length()) return;
    // Its volumes.
    if (GameObject* root = gm.levels[level].get()) closeVolumes(net, *root);
    // Where the inspector and the patrol vehicle start.
    if (level < gm.VehicalPositions.length() && gm.VehicalPositions[level])
        closeAround(net, flat(gm.VehicalPositions[level]->transform().position()), 5.0f);
    if (level < gm.LevelPositions.length() && gm.LevelPositions[level])
        closeAround(net, flat(gm.LevelPositions[level]->transform().position()), 3.0f);
    // Its vehicles and people: where they stand and the way they go.
    // A vehicle's way is its street, start to destination; a person's
    // walker keeps to the pavements and crossings (the traffic stops short
    // of him), so only a path drawn for him across a road is kept clear.
    auto scripted = [&](GameObject* go, bool vehicle) {
        if (!go || !go->activeInHierarchy()) return;
        const glm::vec2 at = flat(go->transform().position());
        closeAround(net, at, 3.5f);
        if (auto* walker = go->getComponent<walkingPlayer>();
            vehicle && walker && level < walker->assignedDesti.length())
            if (GameObject* goal = walker->assignedDesti[level].get())
                // Both ways of the street it drives along: the patrol
                // vehicle that follows it keeps to no side.
                net.closeAlong(at, flat(goal->transform().position()), 7.0f);
        if (auto* mover = go->getComponent<kb::PathMover>()) {
            glm::vec2 from = at;
            for (const glm::vec3& q : mover->points) {
                net.closeAlong(from, flat(q), 2.5f);
                from = flat(q);
            }
        }
    };
    for (int i = 0; i < gm.EnemyVehical.length(); ++i) scripted(gm.EnemyVehical[i].get(), true);
    for (int i = 0; i < gm.enemyPlayer.length(); ++i) scripted(gm.enemyPlayer[i].get(), false);
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i) scripted(gm.EnemyVehicallvl12[i].get(), true);
    for (GameObject* go : {gm.Vehiclelvl12.get(), gm.Vehiclelvl12_1.get(), gm.Vehiclelvl12_2.get()}) scripted(go, true);
    for (GameObject* go : {gm.Person1.get(), gm.Person2.get()}) scripted(go, false);
    // The streets its cut scenes show.
    auto closePlace = [&](PlaceId id, float grow) {
        const city::Place& p = city::place(id);
        net.closeNear(p.min, p.max, grow);
    };
    // The jam's convoy drives on up to the Bridge Street junction: its
    // crossing lanes too.
    if (level == 4) closePlace(PlaceId::TrafficJam, 20.0f);
    if (level == 5 || level == 6) closePlace(PlaceId::SignalJunction, 2.0f);
    if (level == 6) closePlace(PlaceId::Crossing, 2.0f);
    if (level == 11) closePlace(PlaceId::AccidentSite, 4.0f);
    if (level == 10) closePlace(PlaceId::Market, 2.0f);
}

} // namespace

void setTrafficDensity(int density) { CityTraffic::setRunDensity(density); }

void buildAmbientTraffic(Scene& s, GameManager& gm, const std::vector<TrafficSignal*>& signals)
{
    auto& root = node(s, "AmbientTraffic");
    auto& traffic = root.addComponent<CityTraffic>();
    traffic.GM = &gm;
    for (TrafficSignal* signal : signals) traffic.signals.emplace_back(signal);
    traffic.setNetwork(city::buildLaneGraph());
    kb::Ref<GameObject> rootRef(&root);
    Scene* scene = &s;
    traffic.makeVehicle = [scene, rootRef](traffic::Kind kind, int variant) -> GameObject& {
        return makeVehicle(*scene, *rootRef, kind, variant);
    };
    // The solid props standing on the road.
    std::vector<kb::Ref<GameObject>> props;
    for (auto& o : s.objects())
        if (o->name() == "ParkedBus") props.emplace_back(o.get());
    // The people on the pavements.
    auto& walkers = root.addComponent<CityWalkers>();
    walkers.traffic = &traffic;
    for (int c = 0; c < city::kBlocks; ++c)
        for (int r = 0; r < city::kBlocks; ++r) {
            const city::Block b = city::block(c, r);
            const float in = 0.8f, out = city::kPavementWidth - 0.8f; // clear of the kerb and the lot's edge
            walkers.pavements.push_back({{b.min.x + in, b.min.y + in}, {b.max.x - in, b.min.y + out}});
            walkers.pavements.push_back({{b.min.x + in, b.max.y - out}, {b.max.x - in, b.max.y - in}});
            walkers.pavements.push_back({{b.min.x + in, b.min.y + in}, {b.min.x + out, b.max.y - in}});
            walkers.pavements.push_back({{b.max.x - out, b.min.y + in}, {b.max.x - in, b.max.y - in}});
        }
    for (auto& o : s.objects())
        if (o->name() == "BusStop") {
            // In front of the shelter, between it and the kerb.
            glm::vec3 at = o->transform().position();
            at.z += at.z > 0.0f ? -1.5f : 1.5f;
            walkers.busStops.push_back(at);
        }
    kb::Ref<CityWalkers> walkersRef(&walkers);
    traffic.walkingPeople = [walkersRef] { return walkersRef ? walkersRef->walking() : 0; };
    walkers.makePerson = [scene, rootRef](int variant) -> GameObject& { return makePerson(*scene, *rootRef, variant); };
    // The offences of a free patrol shift (idle until one begins).
    auto& offences = root.addComponent<Offences>();
    offences.traffic = &traffic;
    offences.walkers = &walkers;
    offences.inspector = gm.player.get();
    offences.streetAt = streetAt;
    offences.beltSign = [scene](GameObject& vehicle, bool shown) { beltSign(*scene, vehicle, shown); };

    kb::Ref<GameManager> ref(&gm);
    traffic.levelRules = [ref, props](traffic::Network& net, int level) {
        if (ref) levelRules(*ref, props, net, level);
    };
    // Everyone and everything of the levels that moves, or stands where
    // traffic could come: people (their animators) and vehicles (their
    // bodies), the city's own doors and lamps aside.
    auto watch = [&traffic](GameObject* go, float radius, float length) {
        if (go) traffic.watched.push_back({go, radius, length});
    };
    for (int v = 0; v < gm.Vehical.length(); ++v)
        watch(gm.Vehical[v].get(), v == 0 ? 0.6f : 1.1f, v == 0 ? 2.2f : 4.6f);
    traffic.inspector = static_cast<int>(traffic.watched.size());
    watch(gm.player.get(), 0.5f, 0.0f);
    for (int i = 0; i < gm.EnemyVehical.length(); ++i) watch(gm.EnemyVehical[i].get(), 1.1f, i == 0 ? 2.0f : 4.6f);
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i) watch(gm.EnemyVehicallvl12[i].get(), 1.1f, 4.6f);
    for (GameObject* go : {gm.Vehiclelvl12.get(), gm.Vehiclelvl12_1.get(), gm.Vehiclelvl12_2.get()})
        watch(go, 1.1f, 4.6f);
    for (int i = 0; i < gm.enemyPlayer.length(); ++i) watch(gm.enemyPlayer[i].get(), 0.5f, 0.0f);
    for (GameObject* go : {gm.Person1.get(), gm.Person2.get()}) watch(go, 0.5f, 0.0f);
    // The levels' other people (the chief, the child, the warden, ...).
    for (auto& o : s.objects()) {
        GameObject* go = o.get();
        if (!go->getComponent<kb::Animator>() || go->getComponent<kb::PosePart>()) continue;
        bool known = false;
        for (const auto& w : traffic.watched) known = known || w.object.get() == go;
        if (!known) watch(go, 0.5f, 0.0f);
    }
}

} // namespace kelbrook
