// The gameplay scene's shared part: the controller and its services, the
// inspector, the patrol vehicles, offenders and props, the cameras, the
// anchors of every level and vehicle, the HUD, the panels and pop-ups and the
// fade. The level roots' own content comes from buildLevelRoots.
//
// The streets and buildings are the city's (content/city/); the people and
// vehicles are dressed from content/prefabs/.

#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/Daylight.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/promotion/Promotion.hpp"
#include "content/SceneParts.hpp"
#include "content/settings/SettingsScreen.hpp"

#include "actors/AmbientTraffic.hpp"
#include "actors/BrakeLights.hpp"
#include "actors/ControlTypeFull.hpp"
#include "actors/HotKeys.hpp"
#include "actors/JoystickEvent.hpp"
#include "actors/LooaAudio.hpp"
#include "actors/Offences.hpp"
#include "actors/PoliceLights.hpp"
#include "actors/RotateTier.hpp"
#include "actors/VehicleCamera.hpp"
#include "actors/VehicleEffects.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/CLProgress.hpp"
#include "frontend/gameplay.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/ScaledText.hpp"
#include "frontend/watchvideo.hpp"
#include "mission/Cues.hpp"
#include "mission/GameManager.hpp"
#include "mission/PatrolShift.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/WorldSounds.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Grounding.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "promotion/AdIds.hpp"
#include "story/Cameraaa.hpp"
#include "story/CutSceenManager.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

// Level indices run from 0 to 11, so names ending in lvl12 belong to index 11. The lists levels,
// LevelPositions and VehicalPositions each get this many entries and are read by level index.
// Actors.cpp has its own constant of the same value, and chooseLevel spells the last index out as
// 11; a change here has to reach both.
constexpr int kLevels = 12;
// Sizes the patrol models, the colours in buildVehicles, the pickup marks and the leaving places,
// which share one vehicle index. Index 0 is the bike, and several places test for v == 0 to treat
// it differently, so the order matters as much as the count.
constexpr int kVehicles = 4;

// The patrol vehicles by vehicle index: the bike, then three cars.
constexpr prefabs::VehicleModel kPatrolModels[kVehicles] = {prefabs::VehicleModel::PatrolBike,
    prefabs::VehicleModel::PatrolSedan, prefabs::VehicleModel::PatrolSuv, prefabs::VehicleModel::PatrolHatchback};

// ---------------------------------------------------------------- world helpers


GameObject& box(Scene& s, const std::string& name, GameObject* parent, glm::vec3 pos, glm::vec3 size, kb::Color color,
    float yaw = 0.0f)
{
    // A visible box and nothing more: no collider or body comes with it, so a caller that needs
    // touch or physics adds its own. The origin is the middle of the box, which is why callers
    // place a box of height 1.4 at y = 0.7 to stand it on the ground.
    auto& go = node(s, name, parent, pos, yaw);
    shape(go, kb::Shape::Kind::Box, size, color);
    return go;
}

GameObject& person(Scene& s, const std::string& name, GameObject* parent, glm::vec3 pos, kb::Color color)
{
    // The figure's origin is at its middle, so those that walk use a foot offset of 0.9. The
    // Animator has a second use: dressCar takes a vehicle's child 0 for a driver when it finds one
    // on it.
    auto& go = node(s, name, parent, pos);
    shape(go, kb::Shape::Kind::Capsule, {0.6f, 0.9f, 0.6f}, color);
    go.addComponent<kb::Animator>();
    return go;
}

// A vehicle that drives itself: navigation agent, walker script and minimap
// marker, all off until a level or a sequence switches them on.
GameObject& trafficVehicle(
    Scene& s, GameManager& gm, const std::string& name, GameObject* parent, glm::vec3 pos, kb::Color color)
{
    // The driver has to stay the first child made here, since dressCar and dressWorld reach the
    // driver as child 0. The walker is switched off but already knows the controller; its
    // destinations come later, from buildActors.
    auto& go = box(s, name, parent, pos, {1.8f, 1.4f, 4.2f}, color);
    go.setTag("Traffic"); // plain traffic until a level makes it the one to stop
    // Kinematic, so the agent and the scripts that place the car decide where it goes, not forces
    // or collisions.
    go.addComponent<kb::Rigidbody>().isKinematic = true;
    go.addComponent<kb::BoxCollider>().size = {1.8f, 1.4f, 4.2f};
    auto& agent = go.addComponent<kb::NavMeshAgent>();
    agent.areaMask = kb::kVehicleNavAreas;                   // keeps to the roads
    // Half the body's height of 1.4, which puts its underside on the ground. dressCar's default
    // ground of -0.7 is the same distance, so the model's wheels meet the road too; the two values
    // change together.
    go.addComponent<kb::GroundFollower>().footOffset = 0.7f; // on its wheels, not sunk to the mesh
    agent.setEnabled(false);
    auto& walker = go.addComponent<walkingPlayer>();
    walker.GM = &gm;
    walker.setEnabled(false);
    go.addComponent<kb::MinimapMarker>().setEnabled(false);
    // Child 0: the driver (or the passenger some levels show).
    person(s, name + "Driver", &go, {0.0f, 0.5f, 0.3f}, {0.9f, 0.8f, 0.6f, 1.0f}).setActive(false);
    return go;
}

// ---------------------------------------------------------------- UI helpers

kb::RectTransform& layout(GameObject& go, glm::vec2 anchor, glm::vec2 center, glm::vec2 size)
{
    // Both anchors are set to one point, so the size delta is the plain size and `center` is the
    // offset from that point. With anchor {0, 1} and center {60, -40} the middle lies 60 right of
    // and 40 below the parent's top left corner. withIcon relies on the joined anchors when it
    // measures a button.
    auto& rt = go.addComponent<kb::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(center);
    return rt;
}

// The order decides what covers what: the HUD is at 0, the vehicles' controls at 1, the pop-ups at
// 10 and the fade at 100. A new canvas needs a number that fits between them.
kb::Canvas& canvas(Scene& s, const std::string& name, int order)
{
    auto& go = s.create(name);
    auto& c = go.addComponent<kb::Canvas>();
    c.sortingOrder = order;
    return c;
}

// The text fills its parent and is centred there, so it follows the parent's size when that
// changes later. A caller that wants it elsewhere resets the rectangle, as the title of the rating
// panel does.
kb::Text& label(Scene& s, const std::string& name, GameObject& parent, const std::string& text, int size = 22)
{
    auto& go = s.create(name, &parent);
    go.addComponent<kb::RectTransform>().stretch();
    auto& t = go.addComponent<kb::Text>();
    t.text = text;
    t.fontSize = size;
    t.alignment = kb::TextAnchor::MiddleCenter;
    // The text covers the whole button, so without this it would take the presses meant for the
    // button underneath.
    t.raycastTarget = false;
    return t;
}

GameObject& panel(Scene& s, const std::string& name, GameObject& parent, glm::vec2 size, bool traced = true)
{
    auto& go = s.create(name, &parent);
    layout(go, {0.5f, 0.5f}, {0.0f, 0.0f}, size);
    auto& backing = go.addComponent<kb::Image>();
    backing.color = {0.08f, 0.1f, 0.16f, 1.0f}; // opaque: no caption or title behind reads through
    backing.shadow = true;
    go.traced = traced;
    go.setActive(false);
    return go;
}

// The button comes back without an action: the caller binds one, or keeps its object for another
// part of the scene to bind, as with the sit-down button.
kb::Button& button(Scene& s, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 center,
    const std::string& text, glm::vec2 size = {160.0f, 56.0f})
{
    auto& go = s.create(name, &parent);
    layout(go, anchor, center, size);
    go.addComponent<kb::Image>().color = {0.95f, 0.7f, 0.1f, 1.0f};
    // The label must be the button's first child, because withIcon looks for the text at child 0.
    label(s, name + "Label", go, text, 20);
    return go.addComponent<kb::Button>();
}

// An icon on a button: alone on a small square button (its text goes), on
// the left of a wide one (the text moves over).
GameObject& withIcon(GameObject& b, kb::Image::Icon icon)
{
    b.component<kb::Image>().icon = icon;
    if (b.transform().childCount() == 0) return b;
    GameObject& label = b.child(0);
    auto* text = label.getComponent<kb::Text>();
    auto& rt = b.component<kb::RectTransform>();
    const glm::vec2 size = rt.offsetMax - rt.offsetMin;
    if (text && size.x <= 1.6f * size.y)
        text->text.clear();
    else if (auto* lr = label.getComponent<kb::RectTransform>())
        lr->offsetMin.x = size.y * 0.8f;
    return b;
}

// A button bound to an operation of the controller.
GameObject& gmButton(Scene& s, GameManager& gm, const std::string& name, GameObject& parent, glm::vec2 anchor,
    glm::vec2 center, const std::string& text, const std::string& op, void (GameManager::*fn)())
{
    // `op` is the name the binding carries beside the function; nothing checks that the two agree,
    // so rename them together.
    auto& b = button(s, name, parent, anchor, center, text);
    b.bind(gm, op, fn);
    return b.gameObject();
}

// ---------------------------------------------------------------- the parts

void buildWorld(Scene& s, GameManager& gm, std::vector<TrafficSignal*>& signals)
{
    // The city: streets, blocks, buildings, the named places and the closed
    // edge (content/city). Its decoration is the environment group that
    // levels 4 to 11 remove; the streets and buildings stay.
    const city::CityParts parts = city::buildCity(s);
    gm.Env = parts.decoration;
    signals = parts.signals;

    auto& sun = node(s, "Sun", nullptr, {0.0f, 50.0f, 0.0f});
    sun.transform().setEulerAngles({50.0f, -30.0f, 0.0f});
    sun.addComponent<kb::Light>().type = kb::Light::Type::Directional;
}

void buildCameras(Scene& s, GameManager& gm)
{
    auto& main = node(s, "MainCamera", nullptr, {0.0f, 4.0f, -8.0f});
    main.addComponent<kb::Camera>().depth = 0.0f;
    // It pulls in short of anything solid (buildings, room walls, doors,
    // props, bodies) rather than look through it.
    main.addComponent<VehicleCamera>().lineOfSightMask = kb::LayerMask::all();
    auto& orbit = main.addComponent<Cameraaa>();
    orbit.GM = &gm;
    orbit.setEnabled(false);
    gm.mainCam = &main;

    auto& bike = node(s, "BikeCamera", nullptr, {0.0f, 3.0f, -6.0f});
    bike.addComponent<kb::Camera>().depth = 1.0f;
    bike.addComponent<kb::BikeFollowCamera>();
    auto& bikeOrbit = bike.addComponent<Cameraaa>();
    bikeOrbit.GM = &gm;
    bikeOrbit.setEnabled(false);
    bike.setActive(false);
    gm.bikeCame = &bike;

    auto& cut12 = node(s, "CutCameraLevel11", nullptr, {10.0f, 12.0f, -20.0f});
    cut12.addComponent<kb::Camera>().depth = 2.0f;
    cut12.setActive(false);
    gm.Cutcamlvl12 = &cut12;
}

void buildCharacters(Scene& s, GameManager& gm)
{
    auto& inspector = person(s, "Inspector", nullptr, {0.0f, 1.0f, 0.0f}, {0.15f, 0.25f, 0.6f, 1.0f});
    // Walked by the joystick (kinematic), touching the level's trigger volumes.
    // He shoves no vehicle: his walk stops at one as at a wall.
    auto& body = inspector.addComponent<kb::Rigidbody>();
    body.isKinematic = true;
    body.pushesBodies = false;
    auto& feet = inspector.addComponent<kb::BoxCollider>();
    // A little wider than his walk keeps him from a wall or a vehicle, so
    // that he still touches the vehicle's boarding box when his walk stops at it.
    feet.size = {0.8f, 1.8f, 0.8f};
    auto& ground = inspector.addComponent<kb::GroundFollower>();
    ground.footOffset = 0.9f; // his origin is at his hips
    // He walks along a wall, round a lamp post or a bench, not through them.
    ground.walls = kb::LayerMask::layer(city::kBuildingLayer) | kb::LayerMask::layer(city::kPropLayer) |
        kb::LayerMask::layer(kVehicleLayer) | kb::LayerMask::layer(kPeopleLayer);
    auto& stick = inspector.addComponent<JoystickEvent>();
    stick.GM = &gm.gameObject();
    // Child 0: a prop the inspector holds in some cut scenes.
    box(s, "InspectorProp", &inspector, {0.3f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.1f}, {0.9f, 0.9f, 0.9f, 1.0f})
        .setActive(false);
    gm.player = &inspector;
    // His steps, by the ground under his feet.
    auto& stepSource = inspector.addComponent<kb::AudioSource>();
    stepSource.playOnAwake = false;
    auto& steps = inspector.addComponent<kb::Footsteps>();
    steps.source = &stepSource;
    // In step with his legs: two steps a swing of the walk the window draws
    // (1.6 swings a second walking, 2.7 running, at the animator's speed).
    steps.cadence = [anim = kb::Ref<kb::Animator>(&inspector.component<kb::Animator>())] {
        if (!anim) return 0.0f;
        return 2.0f * (anim->getBool("run") ? 2.7f : 1.6f) * anim->speed;
    };
    steps.feetBelow = ground.footOffset;
    auto& clips = kb::AudioClips::of(s.engine());
    steps.stepAt = [engine = &s.engine(), indoor = clips.load("step_indoor"), grass = clips.load("step_grass"),
                       pavement = clips.load("step_pavement"), road = clips.load("step_road")](const glm::vec3& at) {
        if (kb::insideRoom(*engine, at + glm::vec3(0.0f, 0.5f, 0.0f))) return indoor;
        for (city::PlaceId green : {city::PlaceId::Park, city::PlaceId::ChildHome}) {
            const city::Place& p = city::place(green);
            if (at.x >= p.min.x && at.x <= p.max.x && at.z >= p.min.y && at.z <= p.max.y) return grass;
        }
        return at.y > 0.5f * city::kPavementTop ? pavement : road;
    };

    auto& riding = person(s, "RidingInspector", nullptr, {0.0f, 1.2f, 0.0f}, {0.15f, 0.25f, 0.6f, 1.0f});
    riding.setActive(false);
    gm.VehicalPlayer = &riding;

    auto& rider = person(s, "BikeRider", nullptr, {0.0f, 1.2f, 0.0f}, {0.15f, 0.25f, 0.6f, 1.0f});
    gm.bikePlayer = &rider;

    auto& people = node(s, "People");
    const kb::Color offender{0.7f, 0.2f, 0.2f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        auto& p = person(
            s, "Offender" + std::to_string(i), &people, {-10.0f + 4.0f * static_cast<float>(i), 1.0f, 12.0f}, offender);
        p.addComponent<kb::MinimapMarker>().setEnabled(false);
        auto& walker = p.addComponent<walkingPlayer>();
        walker.GM = &gm;
        walker.setEnabled(false);
        auto& agent = p.addComponent<kb::NavMeshAgent>();
        agent.areaMask = kb::kPedestrianNavAreas; // pavements and crossings
        p.addComponent<kb::GroundFollower>().footOffset = 0.9f;
        agent.setEnabled(false);
        gm.enemyPlayer.push_back(&p);
    }
    auto& p1 = person(s, "FighterA", &people, {14.0f, 1.0f, 20.0f}, offender);
    auto& p2 = person(s, "FighterB", &people, {15.0f, 1.0f, 20.0f}, offender);
    gm.Person1 = &p1;
    gm.Person2 = &p2;
}

// The driving camera's fixed views of a car, after its counted children
// (the key C): close behind it, and from the driver's seat.
void addCameraViews(Scene& s, GameObject& car, const GameObject* seat, glm::vec3 size)
{
    auto& near = node(s, car.name() + "NearView", &car, {0.0f, size.y * 0.5f + 1.1f, -size.z * 0.5f - 2.4f});
    near.transform().setLocalEulerAngles({14.0f, 0.0f, 0.0f});
    // The driver's eyes over his seat, a little forward of his head.
    glm::vec3 eye{-0.38f, 0.45f, 0.0f};
    if (seat) eye = seat->transform().position() - car.transform().position() + glm::vec3(0.0f, 0.72f, 0.22f);
    auto& driver = node(s, car.name() + "DriverView", &car, eye);
    driver.transform().setLocalEulerAngles({6.0f, 0.0f, 0.0f});
    car.addComponent<CameraViews>().views = {&near.transform(), &driver.transform()};
}

void buildVehicles(Scene& s, GameManager& gm, prefabs::VehicleParts& bikeParts)
{
    auto& patrol = node(s, "PatrolVehicles");
    const kb::Color colors[kVehicles] = {
        {0.1f, 0.1f, 0.12f, 1.0f}, {0.95f, 0.95f, 0.95f, 1.0f}, {0.2f, 0.3f, 0.8f, 1.0f}, {0.1f, 0.5f, 0.3f, 1.0f}};
    for (int v = 0; v < kVehicles; ++v) {
        const bool bike = v == 0;
        glm::vec3 size = bike ? glm::vec3(0.6f, 1.2f, 2.0f) : glm::vec3(1.9f, 1.5f, 4.5f);
        auto& car = box(s, bike ? "PatrolBike" : "PatrolCar" + std::to_string(v), &patrol,
            {4.0f * static_cast<float>(v), size.y * 0.5f, 6.0f}, size, colors[v]);
        car.addComponent<kb::Rigidbody>().mass = bike ? 200.0f : 1400.0f;
        auto& collider = car.addComponent<kb::BoxCollider>();
        collider.size = size;
        collider.setEnabled(false); // switched on when the inspector may board
        // The siren, heard from the vehicle as it drives.
        auto& siren = car.addComponent<kb::AudioSource>();
        siren.playOnAwake = false;
        siren.kind = kb::AudioKind::Siren;
        if (bike) {
            auto& ctl = car.addComponent<kb::BikeController>();
            ctl.setEnabled(false);
        } else {
            car.addComponent<kb::VehicleController>();
        }
        car.addComponent<PoliceLights>().setEnabled(false);
        // Child 0: the passenger seat (the child of levels 7 and 8 rides there).
        person(s, car.name() + "Passenger", &car, {0.0f, 0.6f, -0.4f}, {0.9f, 0.5f, 0.7f, 1.0f}).setActive(false);
        // Child 1: the chassis the vehicle physics stands on its wheels.
        auto& chassis = node(s, car.name() + "Chassis", &car);
        chassis.addComponent<kb::BoxCollider>().size = size * glm::vec3(0.9f, 0.6f, 0.95f);
        chassis.layer = kVehicleLayer; // a wall to the inspector on foot
        // Child 2: the model, its light bar the lamps PoliceLights flashes.
        car.component<kb::Shape>().setEnabled(false);
        const prefabs::VehicleParts parts = prefabs::buildVehicle(s, car, kPatrolModels[v], {-size.y * 0.5f});
        auto& lights = car.component<PoliceLights>();
        lights.RedLights = parts.redLamps;
        lights.BlueLights = parts.blueLamps;
        car.addComponent<BrakeLights>().lamps = parts.brakeLamps;
        prefabs::addVehicleSounds(s, car, kPatrolModels[v]); // after the counted children
        // Exhaust puffs, tyre smoke and kerb dust while it is driven.
        auto& fx = car.addComponent<VehicleEffects>();
        const glm::vec3 half = size * 0.5f;
        fx.exhaust = {bike ? 0.12f : half.x * 0.6f, -half.y + (bike ? 0.35f : 0.3f), -half.z - 0.05f};
        fx.rearTyre = {bike ? 0.0f : half.x * 0.8f, -half.y, -half.z * 0.62f};
        fx.wheelBase = size.z * 0.62f;
        if (bike && parts.seat) {
            // The inspector shown riding sits on the bike's seat (not at the
            // middle of the High Street junction); the other rider figure
            // rides along, hidden. Both take the riding pose when dressed.
            bikeParts = parts;
            auto seat = [&](GameObject& rider) {
                rider.transform().setParent(&parts.seat->transform(), false);
                rider.transform().setLocalPosition({0.0f, 0.0f, 0.0f});
                rider.transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            };
            seat(gm.riderFigure());
            gm.riderFigure().component<kb::Animator>().setBool("sit", true);
            seat(*gm.bikePlayer);
            gm.bikePlayer->component<kb::Animator>().setBool("sit", true);
            gm.bikePlayer->setActive(false);
        }
        if (!bike) addCameraViews(s, car, parts.seat, size);
        car.setActive(false);
        gm.Vehical.push_back(&car);
    }

    auto& traffic = node(s, "Offenders");
    for (int i = 0; i < 5; ++i) {
        auto& car = trafficVehicle(s, gm, "OffenderCar" + std::to_string(i), &traffic,
            {-12.0f + 6.0f * static_cast<float>(i), 0.7f, 18.0f}, {0.8f, 0.3f, 0.1f, 1.0f});
        if (i == 0) car.setActive(false); // level 0 shows it
        gm.EnemyVehical.push_back(&car);
    }
    auto& jam = node(s, "AccidentTraffic");
    for (int i = 0; i < 3; ++i) {
        auto& car = trafficVehicle(s, gm, "AccidentCar" + std::to_string(i), &jam,
            {-8.0f + 6.0f * static_cast<float>(i), 0.7f, -24.0f}, {0.6f, 0.6f, 0.2f, 1.0f});
        gm.EnemyVehicallvl12.push_back(&car);
    }
    auto& fleeing = trafficVehicle(s, gm, "FleeingCar", &jam, {12.0f, 0.7f, -24.0f}, {0.9f, 0.1f, 0.1f, 1.0f});
    gm.Vehiclelvl12 = &fleeing;
    gm.Vehiclelvl12_1 =
        &box(s, "CrashedCarA", &jam, {16.0f, 0.7f, -24.0f}, {1.8f, 1.4f, 4.2f}, {0.4f, 0.4f, 0.4f, 1.0f});
    gm.Vehiclelvl12_2 =
        &box(s, "CrashedCarB", &jam, {20.0f, 0.7f, -24.0f}, {1.8f, 1.4f, 4.2f}, {0.4f, 0.4f, 0.4f, 1.0f});

    auto& tyres = node(s, "Tyres");
    for (int i = 0; i < 3; ++i) {
        // A tyre dealer's display by the fuel station's shop.
        const glm::vec3 shop = city::place(city::PlaceId::FuelStation).anchor.position;
        auto& t = node(
            s, "Tyre" + std::to_string(i), &tyres, shop + glm::vec3(12.0f + 1.0f * static_cast<float>(i), 0.4f, 0.0f));
        shape(t, kb::Shape::Kind::Cylinder, {0.8f, 0.15f, 0.8f}, {0.05f, 0.05f, 0.05f, 1.0f});
        t.addComponent<RotateTier>().setEnabled(false);
        gm.tires.push_back(&t);
    }

    auto& doors = node(s, "Office");
    for (int i = 0; i < 4; ++i) {
        auto& d = node(s, "Door" + std::to_string(i), &doors, {30.0f + 1.5f * static_cast<float>(i), 1.0f, 0.0f});
        if (i < 2) {
            shape(d, kb::Shape::Kind::Box, {1.4f, 2.2f, 0.1f}, {0.5f, 0.3f, 0.2f, 1.0f});
            d.addComponent<kb::Animator>().setEnabled(false);
        } else {
            auto& trigger = d.addComponent<kb::BoxCollider>();
            trigger.isTrigger = true;
            trigger.size = {2.0f, 2.0f, 1.0f};
        }
        gm.Doors.push_back(&d);
    }
    gm.Doors[2]->setTag("chng1");
    gm.Doors[3]->setTag("on");
    gm.newdestination = &node(s, "NewDestination", nullptr, {0.0f, 0.0f, 60.0f});
}

void buildAnchors(Scene& s, GameManager& gm)
{
    auto& anchors = node(s, "Anchors");
    auto& levelPos = node(s, "LevelPositions", &anchors);
    auto& vehiclePos = node(s, "VehicalPositions", &anchors);
    for (int l = 0; l < kLevels; ++l) {
        // Twelve anchors from x = -33 to x = 33, 6 metres apart, each turned 15 degrees further
        // than the last: level 4 gets x = -9 and heading 60. They are starting values that a level
        // may overwrite; Convoy.cpp moves the vehicle anchor of level 4, for one.
        float x = -33.0f + 6.0f * static_cast<float>(l);
        gm.LevelPositions.push_back(
            &node(s, "Level" + std::to_string(l), &levelPos, {x, 1.0f, -2.0f}, 15.0f * static_cast<float>(l)));
        gm.VehicalPositions.push_back(
            &node(s, "Level" + std::to_string(l), &vehiclePos, {x, 0.7f, 3.0f}, 15.0f * static_cast<float>(l)));
    }
    auto& pickups = node(s, "VehicalPikups", &anchors);
    auto& leave = node(s, "LeavePostions", &anchors);
    for (int v = 0; v < kVehicles; ++v) {
        // Mark v lies 2 metres west of patrol vehicle v, which buildVehicles puts at x = 4v, so
        // changing the spacing there means changing it here and in the leaving places below.
        auto& p = node(s, "Pickup" + std::to_string(v), &pickups, {4.0f * static_cast<float>(v) - 2.0f, 0.5f, 6.0f});
        // The tag is the same on all four marks, the cars' included, so it says that this is a
        // pickup and not which vehicle it belongs to; that comes from the index.
        p.setTag("bike");
        auto& trigger = p.addComponent<kb::BoxCollider>();
        trigger.isTrigger = true;
        // At 1.5 wide the trigger keeps 0.3 metres clear of the 1.9 wide cars on both sides, in
        // the row as it is built.
        trigger.size = {1.5f, 2.0f, 1.5f};
        p.addComponent<kb::MinimapMarker>();
        shape(p, kb::Shape::Kind::Cylinder, {1.2f, 0.02f, 1.2f}, {0.2f, 0.9f, 0.3f, 0.8f});
        gm.VehicalPikups.push_back(&p);
        gm.LeavePostions.push_back(
            &node(s, "Leave" + std::to_string(v), &leave, {4.0f * static_cast<float>(v) - 2.0f, 1.0f, 4.0f}));
    }
    auto& newLeave = node(s, "newLeave", &anchors);
    // The index is what other code has to go by: 0, 1 and 2 in this order. A new name goes at the
    // end, with the array and the loop made longer.
    const char* names[3] = {"LostChild", "ChildHome", "Fight"};
    for (int i = 0; i < 3; ++i)
        gm.newLeave.push_back(&node(s, names[i], &newLeave, {10.0f * static_cast<float>(i), 1.0f, 30.0f}));
    // The fighters' places are 5 metres apart, while the figures themselves are built 1 metre
    // apart.
    gm.PlayerPos1 = &node(s, "FighterAPlace", &anchors, {12.0f, 1.0f, 22.0f});
    gm.PlayerPos2 = &node(s, "FighterBPlace", &anchors, {17.0f, 1.0f, 22.0f});
}

void buildLevelRootObjects(Scene& s, GameManager& gm)
{
    auto& all = node(s, "Levels");
    for (int l = 0; l < kLevels; ++l) {
        auto& root = node(s, "Level" + std::to_string(l), &all);
        root.setActive(false);
        lightTheHour(root, l); // the level's hour of the day
        gm.levels.push_back(&root);
    }
}

// The control settings on the car's dashboard, in one group left of the
// minimap: the button that opens the control modes (Tilt only where the
// device has a tilt sensor) and the two gear modes; the gear-shift button
// that the semi-automatic mode shows sits by the pedals. The modes' panel
// opens beside the group, over neither. Nothing of it is saved.
void buildControlSettings(Scene& s, GameObject& dashboard)
{
    auto& settings = node(s, "ControlSettings", &dashboard);
    auto& ctl = settings.addComponent<ControlTypeFull>();
    auto bind = [&](kb::Button& b, const char* op, void (ControlTypeFull::*fn)()) { b.bind(ctl, op, fn); };
    auto& group = s.create("DrivingSettings", &dashboard);
    layout(group, {1.0f, 1.0f}, {-380.0f, -222.0f}, {184.0f, 236.0f});
    auto& groupBacking = group.addComponent<kb::Image>();
    groupBacking.color = {0.05f, 0.07f, 0.12f, 0.75f};
    groupBacking.shadow = true;
    const glm::vec2 top{0.5f, 1.0f};
    auto& settingsButton = button(s, "SettingsButton", group, top, {0.0f, -40.0f}, "Controls");
    bind(settingsButton, "Settingbtn", &ControlTypeFull::Settingbtn);
    withIcon(settingsButton.gameObject(), kb::Image::Icon::Settings);
    bind(button(s, "AutoGear", group, top, {0.0f, -118.0f}, "Auto gear"), "UseAutoGear", &ControlTypeFull::UseAutoGear);
    bind(button(s, "SemiAutoGear", group, top, {0.0f, -190.0f}, "Semi-auto"), "UseSemiAutoGear",
        &ControlTypeFull::UseSemiAutoGear);

    auto& modes = panel(s, "ControlTypePanel", dashboard, {560.0f, 200.0f}, false);
    auto& modesRect = modes.component<kb::RectTransform>();
    modesRect.anchorMin = modesRect.anchorMax = {1.0f, 1.0f};
    modesRect.setAnchoredPosition({-380.0f - 92.0f - 16.0f - 280.0f, -222.0f});
    const bool tilt = s.engine().input().tiltSensor;
    const float apart = tilt ? 180.0f : 100.0f;
    bind(button(s, "TouchMode", modes, {0.5f, 0.5f}, {-apart, 0.0f}, "Buttons"), "UseTouchMode",
        &ControlTypeFull::UseTouchMode);
    if (tilt)
        bind(button(s, "TiltMode", modes, {0.5f, 0.5f}, {0.0f, 0.0f}, "Tilt"), "UseTiltMode",
            &ControlTypeFull::UseTiltMode);
    bind(button(s, "SteeringMode", modes, {0.5f, 0.5f}, {apart, 0.0f}, "Wheel"), "UseSteeringMode",
        &ControlTypeFull::UseSteeringMode);
    // Left of the pedals and the speedometer.
    auto& gear = button(s, "Gear", dashboard, {1.0f, 0.0f}, {-520.0f, 120.0f}, "Gear");
    kb::Engine* engine = &s.engine();
    gear.bind("VehicleController.gearUp", [engine] {
        kb::Ref<kb::VehicleController> car = kb::VehicleSettings::of(*engine).activePlayerVehicle();
        car->gearUp();
    });
    ctl.controltypepanel = &modes;
    ctl.Gear = &gear.gameObject();
}

// The city's traffic on the minimap: every ambient vehicle a small dot,
// looked up a few times a second.
constexpr kb::Color kTrafficDot{0.55f, 0.62f, 0.72f, 0.95f};
class TrafficOnTheMap : public kb::Component {
public:
    void lateUpdate() override
    {
        since_ += engine().time().unscaledDeltaTime;
        if (since_ < 0.2f) return;
        since_ = 0.0f;
        auto& map = gameObject().component<kb::Minimap>();
        map.dots.clear();
        for (const AmbientVehicle* v : engine().findObjectsOfType<AmbientVehicle>())
            if (v->gameObject().activeInHierarchy()) map.dots.push_back({v->transform().position(), kTrafficDot});
    }

private:
    float since_ = 1.0f;
};

} // namespace

void inCaptionBand(GameObject& line)
{
    // Under the cues' band (which ends 144 px down), a line of 26 px text.
    layout(line, {0.5f, 1.0f}, {0.0f, -192.0f}, {720.0f, 60.0f});
}

namespace {

void buildHud(Scene& s, GameManager& gm)
{
    auto& main = canvas(s, "MainCanvas", 0);
    main.keepClearOfBanners = true;
    gm.mainCanvs = &main;
    GameObject& hud = main.gameObject();

    auto& timerBar = s.create("TimerBar", &hud);
    layout(timerBar, {0.5f, 1.0f}, {0.0f, -40.0f}, {220.0f, 56.0f});
    timerBar.addComponent<kb::Image>().color = {0.0f, 0.0f, 0.0f, 0.6f};
    gm.TimerBar = &timerBar;
    gm.timer_Text = &label(s, "TimerText", timerBar, "00:00", 30);

    auto& scoreBar = s.create("ScoreBar", &hud);
    layout(scoreBar, {1.0f, 1.0f}, {-140.0f, -40.0f}, {220.0f, 56.0f});
    scoreBar.addComponent<kb::Image>().color = {0.0f, 0.0f, 0.0f, 0.6f};
    gm.ScoreBar = &scoreBar;
    gm.ScoreText = &label(s, "ScoreText", scoreBar, "0", 26);

    gm.pausebutton = &gmButton(
        s, gm, "PauseButton", hud, {0.0f, 1.0f}, {60.0f, -40.0f}, "II", "PauseMenue", &GameManager::PauseMenue);
    gm.Infobutton = &gmButton(s, gm, "InfoButton", hud, {0.0f, 1.0f}, {240.0f, -40.0f}, "i", "InfoInstruction",
        &GameManager::InfoInstruction);

    auto& stickObj = s.create("Joystick", &hud);
    layout(stickObj, {0.0f, 0.0f}, {150.0f, 150.0f}, {220.0f, 220.0f});
    stickObj.addComponent<kb::Image>().color = {1.0f, 1.0f, 1.0f, 0.3f};
    auto& stick = stickObj.addComponent<kb::VirtualJoystick>();
    stick.target = &gm.player->transform();
    gm.joystick = &stickObj;

    gm.JoyStickSpedbtn =
        &gmButton(s, gm, "RunButton", hud, {1.0f, 0.0f}, {-120.0f, 120.0f}, "Run", "fast", &GameManager::fast);
    gm.JoyStickSpedbtnOff =
        &gmButton(s, gm, "WalkButton", hud, {1.0f, 0.0f}, {-120.0f, 120.0f}, "Walk", "fast", &GameManager::fast);
    // The horn of the vehicle he is in.
    // Above the GAS pedal, with room to spare on any shape of screen (the
    // pedals scale with the shorter side, the HUD with both).
    auto& horn = button(s, "HornOn", hud, {1.0f, 0.0f}, {-120.0f, 270.0f}, "Horn");
    horn.bind("VehicleSounds.honk", [gmRef = kb::Ref<GameManager>(&gm)] {
        if (auto* sounds = gmRef->chosenVehicle().getComponent<kb::VehicleSounds>()) sounds->honk();
    });
    gm.hornon = &horn.gameObject();
    gm.hornoff = &button(s, "HornOff", hud, {1.0f, 0.0f}, {-120.0f, 270.0f}, "Horn off").gameObject();
    auto& hotKeys = s.create("HotKeys").addComponent<HotKeys>();
    hotKeys.hornOn = &gm.hornon->component<kb::Button>();
    hotKeys.hornOff = &gm.hornoff->component<kb::Button>();
    hotKeys.bikeCamera = gm.bikeCame;

    auto& mapObj = s.create("Minimap", &hud);
    layout(mapObj, {1.0f, 1.0f}, {-130.0f, -190.0f}, {220.0f, 220.0f});
    mapObj.addComponent<kb::Image>().color = {0.1f, 0.2f, 0.1f, 0.8f};
    auto& minimap = mapObj.addComponent<kb::Minimap>();
    minimap.target = &gm.player->transform();
    // What its markers' colours stand for (the markers of LevelPlaces and
    // LevelRoots), and the city's traffic as small grey dots.
    minimap.legend = {{{1.0f, 0.85f, 0.1f, 1.0f}, "Go here"}, {{0.3f, 0.6f, 1.0f, 1.0f}, "Your vehicle"},
        {{0.2f, 0.9f, 0.3f, 1.0f}, "Get in, finish"}, {kb::colors::white, "Offender"}, {kTrafficDot, "Traffic"}};
    mapObj.addComponent<TrafficOnTheMap>();
    auto& overlay = s.create("MarkerOverlay", &mapObj);
    overlay.addComponent<kb::RectTransform>().stretch();
    overlay.addComponent<kb::Image>().color = {1.0f, 0.9f, 0.2f, 0.4f};
    overlay.setActive(false);
    gm.map = &mapObj;

    gm.sitCarbtn = &gmButton(
        s, gm, "SitCarButton", hud, {0.5f, 0.0f}, {0.0f, 120.0f}, "Get in", "sitOnCar", &GameManager::sitOnCar);
    gm.sitbikebtn = &gmButton(
        s, gm, "SitBikeButton", hud, {0.5f, 0.0f}, {0.0f, 120.0f}, "Ride", "sitOnCar", &GameManager::sitOnCar);
    gm.LeavCarbtn = &gmButton(
        s, gm, "LeaveCarButton", hud, {0.5f, 0.0f}, {0.0f, 120.0f}, "Get out", "LeavtheCar", &GameManager::LeavtheCar);
    gm.Leavbikebtn = &gmButton(
        s, gm, "LeaveBikeButton", hud, {0.5f, 0.0f}, {0.0f, 120.0f}, "Get off", "LeavtheCar", &GameManager::LeavtheCar);
    // The sit-down button's action belongs to the inspector's script.
    gm.sitbutton = &button(s, "SitButton", hud, {0.5f, 0.0f}, {0.0f, 200.0f}, "Sit").gameObject();
    gm.chalanbutton = &gmButton(
        s, gm, "TicketButton", hud, {0.5f, 0.0f}, {200.0f, 120.0f}, "Ticket", "makeChalan", &GameManager::makeChalan);
    gm.clearTraficbtn = &gmButton(s, gm, "ClearTrafficButton", hud, {0.5f, 0.0f}, {-200.0f, 120.0f}, "Clear",
        "clearTrafic", &GameManager::clearTrafic);
    for (GameObject* b : {gm.sitCarbtn.get(), gm.sitbikebtn.get(), gm.LeavCarbtn.get(), gm.Leavbikebtn.get(),
             gm.sitbutton.get(), gm.chalanbutton.get(), gm.clearTraficbtn.get()})
        b->setActive(false);

    // Icons: the pause, info and horn buttons are square and show only
    // theirs; the others keep their word beside it.
    using Icon = kb::Image::Icon;
    for (GameObject* b : {gm.pausebutton.get(), gm.Infobutton.get()}) {
        b->component<kb::RectTransform>().setSizeDelta({72.0f, 72.0f});
        b->component<kb::Image>().shadow = true;
    }
    gm.Infobutton->component<kb::RectTransform>().setAnchoredPosition({150.0f, -46.0f});
    gm.pausebutton->component<kb::RectTransform>().setAnchoredPosition({60.0f, -46.0f});
    withIcon(*gm.pausebutton, Icon::Pause);
    withIcon(*gm.Infobutton, Icon::Info);
    for (GameObject* b : {gm.hornon.get(), gm.hornoff.get()}) {
        b->component<kb::RectTransform>().setSizeDelta({84.0f, 84.0f});
        withIcon(*b, Icon::Horn);
    }
    gm.hornoff->component<kb::Image>().color = {0.55f, 0.55f, 0.55f, 1.0f};
    withIcon(*gm.JoyStickSpedbtn, Icon::Run);
    withIcon(*gm.JoyStickSpedbtnOff, Icon::Walk);
    withIcon(*gm.sitCarbtn, Icon::Car);
    withIcon(*gm.sitbikebtn, Icon::Car);
    withIcon(*gm.LeavCarbtn, Icon::Exit);
    withIcon(*gm.Leavbikebtn, Icon::Exit);
    withIcon(*gm.sitbutton, Icon::Sit);
    withIcon(*gm.chalanbutton, Icon::Ticket);
    timerBar.component<kb::Image>().shadow = true;
    scoreBar.component<kb::Image>().shadow = true;

    auto& dialog = s.create("DialogBox", &hud);
    layout(dialog, {0.5f, 0.0f}, {0.0f, 260.0f}, {900.0f, 140.0f});
    auto& dialogBacking = dialog.addComponent<kb::Image>();
    dialogBacking.color = {0.05f, 0.07f, 0.12f, 0.88f};
    dialogBacking.shadow = true;
    auto& dialogText = label(s, "DialogText", dialog, "", 22);
    gm.dialog_Text = &dialogText;
    dialogText.gameObject().addComponent<ScaledText>().text = &dialogText;
    dialog.traced = true;
    dialog.setActive(false);
    gm.DialogBox = &dialog;

    auto& cover = s.create("ProtectBackground", &hud);
    cover.addComponent<kb::RectTransform>().stretch();
    cover.addComponent<kb::Image>().color = {0.0f, 0.0f, 0.0f, 0.0f};
    gm.protectBackground = &cover;

    // The vehicles' control canvases, off until the inspector drives.
    auto& car = canvas(s, "CarControls", 1);
    car.keepClearOfBanners = true;
    car.setEnabled(false);
    gm.RccCanvs = &car;
    auto& bike = canvas(s, "BikeControls", 1);
    bike.keepClearOfBanners = true;
    bike.setEnabled(false);
    gm.bikeCanvas = &bike;
    for (auto* v : {gm.Vehical[1].get(), gm.Vehical[2].get(), gm.Vehical[3].get()})
        v->component<kb::VehicleController>().dashboard = &car;
    buildControlSettings(s, car.gameObject());
    auto& bikeCtl = gm.Vehical[0]->component<kb::BikeController>();
    bikeCtl.canvas = &bike;
    bikeCtl.followCamera = &gm.bikeCame->component<kb::BikeFollowCamera>();
    auto& bikeView = gm.bikeCame->component<kb::BikeFollowCamera>();
    bikeView.target = &gm.Vehical[0]->transform();
    // The key C: close behind the rider, then from his seat over the bars.
    bikeView.views = {{2.4f, 1.45f, 1.0f, 0.0f}, {-0.32f, 1.12f, 0.85f, 12.0f}};
}

void buildPanels(Scene& s, GameManager& gm)
{
    // A canvas of their own: the failure panel stays up when the HUD canvas goes off.
    auto& popups = canvas(s, "PopupCanvas", 10);
    popups.keepClearOfBanners = true;
    popups.dimBehind = {0.0f, 0.0f, 0.0f, 0.5f}; // the world waits behind a pop-up
    GameObject& top = popups.gameObject();
    const glm::vec2 mid{0.5f, 0.5f}, low{0.5f, 0.0f};

    auto& inst = panel(s, "InstructionPopup", top, {760.0f, 360.0f});
    gm.inst_Text = &label(s, "InstructionText", inst, "", 26);
    gmButton(s, gm, "InstructionOk", inst, low, {0.0f, 50.0f}, "OK", "StartOk", &GameManager::StartOk);
    gm.instructionPopUp = &inst;

    auto& info = panel(s, "InfoPopup", top, {760.0f, 360.0f});
    gm.info_Text = &label(s, "InfoText", info, "", 26);
    gmButton(s, gm, "InfoOk", info, low, {0.0f, 50.0f}, "OK", "InfoOk", &GameManager::InfoOk);
    gm.InfoPoups = &info;

    auto& small = panel(s, "SmallInstruction", top, {600.0f, 240.0f});
    label(s, "SmallInstructionText", small, "Follow the marker on the map", 24);
    gmButton(s, gm, "SmallInstructionOk", small, low, {0.0f, 40.0f}, "OK", "SIOk", &GameManager::SIOk);
    gm.smallIns = &small;

    auto& tut = panel(s, "Tutorial", top, {900.0f, 420.0f});
    const char* steps[5] = {"Move the joystick to walk", "Tap Run to run, tap it again to walk",
        "Watch the minimap: it shows where to go", "Get into your vehicle at the green mark",
        "Drive to the target before the time runs out"};
    for (int i = 0; i < 5; ++i) {
        auto& step = s.create("Step" + std::to_string(i), &tut);
        step.addComponent<kb::RectTransform>().stretch();
        label(s, "Step" + std::to_string(i) + "Text", step, steps[i], 26);
        gmButton(s, gm, "Step" + std::to_string(i) + "Next", step, low, {0.0f, 50.0f}, "Next", "okTutorial",
            &GameManager::okTutorial);
        step.traced = true;
        step.setActive(false);
    }
    gmButton(
        s, gm, "TutorialSkip", tut, {1.0f, 1.0f}, {-100.0f, -40.0f}, "Skip", "nottoturial", &GameManager::nottoturial);
    gm.toturial = &tut;

    auto& pause = panel(s, "PausePopup", top, {600.0f, 360.0f});
    label(s, "PauseTitle", pause, "Paused", 32);
    gmButton(s, gm, "PauseResume", pause, low, {-190.0f, 50.0f}, "Resume", "Resume", &GameManager::Resume);
    gmButton(s, gm, "PauseHome", pause, low, {190.0f, 50.0f}, "Home", "Home", &GameManager::Home);
    auto& pauseRestart = button(s, "PauseRestart", pause, low, {0.0f, 50.0f}, "Restart");
    pauseRestart.bind(gm, "ReStart", &GameManager::ReStart);
    gm.pausePoup = &pause;
    // The settings, over the pause panel.
    kb::Ref<SettingsScreen> settings(&buildSettingsScreen(s, 60));
    button(s, "PauseSettings", pause, low, {0.0f, 122.0f}, "Settings", {220.0f, 52.0f})
        .bind("SettingsScreen.Settings", [settings] { settings->Settings(); });

    auto& skip = panel(s, "SkipPopup", top, {600.0f, 280.0f});
    label(s, "SkipText", skip, "Skip this level?", 28);
    gmButton(s, gm, "SkipOk", skip, low, {0.0f, 50.0f}, "OK", "skipOk", &GameManager::skipOk);
    gm.skipPopup = &skip;

    // The restart buttons of the two result panels say which panel they close.
    kb::Ref<GameManager> gmRef(&gm);
    auto& success = panel(s, "SuccessPanel", top, {760.0f, 420.0f});
    label(s, "SuccessTitle", success, "Mission complete! +500", 32);
    gmButton(s, gm, "SuccessNext", success, low, {190.0f, 50.0f}, "Next", "nextLevel", &GameManager::nextLevel);
    gmButton(s, gm, "SuccessHome", success, low, {-190.0f, 50.0f}, "Home", "HomeSuccess", &GameManager::HomeSuccess);
    button(s, "SuccessRestart", success, low, {0.0f, 50.0f}, "Restart").bind("GameManager.ReStart", [gmRef] {
        gmRef->temp = 1;
        gmRef->ReStart();
    });
    gm.game_Success = &success;

    auto& failed = panel(s, "FailPanel", top, {760.0f, 420.0f});
    label(s, "FailTitle", failed, "Mission failed", 32);
    button(s, "FailRestart", failed, low, {0.0f, 50.0f}, "Restart").bind("GameManager.ReStart", [gmRef] {
        gmRef->temp = 2;
        gmRef->ReStart();
    });
    gmButton(s, gm, "FailHome", failed, low, {-250.0f, 50.0f}, "Home", "Home", &GameManager::Home);
    gmButton(s, gm, "FailRateUs", failed, low, {250.0f, 50.0f}, "Rate us", "openrateus", &GameManager::openrateus);
    // A finished video goes on to the next level, a skipped one replays this one.
    auto& watch = gmButton(s, gm, "FailWatchVideo", failed, mid, {0.0f, -60.0f}, "Watch a video to go on", "WatchVideo",
        &GameManager::WatchVideo);
    watch.component<kb::RectTransform>().setSizeDelta({460.0f, 56.0f});
    label(s, "FailWatchVideoNote", failed, "Skip the video and the level starts again", 18)
        .gameObject()
        .component<kb::RectTransform>()
        .setAnchoredPosition({0.0f, -112.0f});
    gm.game_fail = &failed;

    auto& rate = panel(s, "RateUsPanel", top, {700.0f, 380.0f});
    auto& title = label(s, "RateUsTitle", rate, "Enjoying the game? Rate us!", 28);
    auto& titleRect = *title.gameObject().getComponent<kb::RectTransform>();
    titleRect.anchorMin = titleRect.anchorMax = {0.5f, 1.0f};
    titleRect.setSizeDelta({520.0f, 60.0f});
    titleRect.setAnchoredPosition({0.0f, -60.0f});
    buildRateUsStars(s, rate);
    gmButton(s, gm, "RateUsClose", rate, low, {-140.0f, 60.0f}, "Close", "closerateus", &GameManager::closerateus);
    gm.rateuscanvas = &rate;

    // The cues' band, at the top of the view under the timer, over the
    // panels and under the fade.
    auto& cueCanvas = canvas(s, "CueCanvas", 20);
    cueCanvas.keepClearOfBanners = true;
    auto& band = s.create("CueBand", &cueCanvas.gameObject());
    layout(band, {0.5f, 1.0f}, {0.0f, -112.0f}, {520.0f, 64.0f});
    auto& bandBacking = band.addComponent<kb::Image>();
    bandBacking.color = {0.05f, 0.07f, 0.12f, 0.92f};
    bandBacking.raycastTarget = false;
    bandBacking.shadow = true;
    band.traced = true;
    auto& cues = gm.gameObject().addComponent<Cues>();
    cues.band = &band;
    cues.text = &label(s, "CueText", band, "", 30);
    band.setActive(false);
    gm.cues = &cues;

    // The fade, over everything.
    auto& fadeCanvas = canvas(s, "FadeCanvas", 100);
    auto& fade = s.create("ImageFade", &fadeCanvas.gameObject());
    fade.addComponent<kb::RectTransform>().stretch();
    auto& image = fade.addComponent<kb::Image>();
    image.color = kb::colors::black;
    image.raycastTarget = false;
    fade.addComponent<kb::CanvasGroup>().setAlpha(0);
    fade.setActive(false);
    gm.imageFade = &image;
}

void buildServices(Scene& s, GameManager& gm)
{
    auto& ads = node(s, "AdHolders");
    node(s, "BannerHolder", &ads).addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;
    node(s, "SecondInterstitialHolder", &ads).addComponent<kb::SecondInterstitialHolder>().placementId =
        kAdSecondPlacement;

    auto& clips = kb::AudioClips::of(s.engine());

    // The music of the driving screens, played from the start.
    auto& music = node(s, "Music");
    auto& musicSource = music.addComponent<kb::AudioSource>();
    musicSource.loop = true;
    musicSource.kind = kb::AudioKind::Music;
    musicSource.volume = 0.6f; // under the driving
    music.addComponent<LooaAudio>();

    // The bed of the place the camera is in: the avenue's traffic anywhere
    // outside, the park's birds in the park, a room's hum indoors.
    auto& ambience = node(s, "Ambience");
    auto bed = [&](const char* name, const char* clip) {
        auto& src = node(s, name, &ambience).addComponent<kb::AudioSource>();
        src.playOnAwake = false;
        src.loop = true;
        src.kind = kb::AudioKind::Ambience;
        src.setClip(clips.load(clip));
        return &src;
    };
    auto& beds = ambience.addComponent<kb::AmbientBeds>();
    const city::Place& park = city::place(city::PlaceId::Park);
    beds.areas.push_back({bed("ParkBed", "ambience_park"), park.min, park.max, 0.8f});
    beds.indoors = {bed("RoomBed", "ambience_room"), {}, {}, 0.7f};
    beds.outside = {bed("AvenueBed", "ambience_avenue"), {}, {}, 0.5f};

    auto& cue = node(s, "CaptionSound");
    auto& cueSource = cue.addComponent<kb::AudioSource>();
    cueSource.playOnAwake = false;
    cueSource.kind = kb::AudioKind::Ui;
    gm.AudioPlayer = &cue;
    gm.Clip = clips.load("click");
    gm.sound_touch = clips.load("click");
    gm.walksound = clips.load("footsteps");

    auto& cueSounds = node(s, "CueSound");
    auto& cueSoundSource = cueSounds.addComponent<kb::AudioSource>();
    cueSoundSource.playOnAwake = false;
    cueSoundSource.kind = kb::AudioKind::Ui;
    gm.cues->source = &cueSoundSource;
    gm.cues->parked = clips.load("cue_parked");
    gm.cues->ticket = clips.load("cue_ticket");
    gm.cues->won = clips.load("cue_win");
    gm.cues->failed = clips.load("cue_fail");
}

// ---------------------------------------------------------------- models

// The stand-in shape on an object gives way to a model made of parts
// (appended as its last child).
prefabs::PersonParts dressPerson(Scene& s, GameObject* go, prefabs::Outfit outfit, int variant = 0)
{
    if (!go) return {};
    if (auto* sh = go->getComponent<kb::Shape>()) sh->setEnabled(false);
    return prefabs::buildPerson(s, *go, outfit, variant);
}

// Returns the vehicle's parts (none when `go` is missing); its driver (child
// 0, when it has one) wears `driver`.
prefabs::VehicleParts dressCar(Scene& s, GameObject* go, prefabs::VehicleModel model, kb::Color paint,
    float ground = -0.7f, prefabs::Outfit driver = prefabs::Outfit::Driver, prefabs::PersonParts* driverParts = nullptr)
{
    if (!go) return {};
    if (auto* sh = go->getComponent<kb::Shape>()) sh->setEnabled(false);
    prefabs::VehicleOptions o;
    o.ground = ground;
    o.usualPaint = false;
    o.paint = paint;
    const prefabs::VehicleParts parts = prefabs::buildVehicle(s, *go, model, o);
    if (parts.brakeLamps.length() > 0) go->addComponent<BrakeLights>().lamps = parts.brakeLamps;
    // The driver (child 0, when the vehicle has one).
    if (go->transform().childCount() > 1) {
        GameObject& person = go->child(0);
        if (person.getComponent<kb::Animator>()) {
            const prefabs::PersonParts dressed = dressPerson(s, &person, driver);
            if (driverParts) *driverParts = dressed;
        }
    }
    prefabs::addVehicleSounds(s, *go, model); // after the children that are counted
    return parts;
}

void dressWorld(Scene& s, GameManager& gm, const prefabs::VehicleParts& bikeParts)
{
    using prefabs::Outfit;
    using prefabs::VehicleModel;
    dressPerson(s, gm.player.get(), Outfit::Inspector);
    // The two figures on the patrol bike's seat ride it (not as on a chair).
    for (GameObject* rider : {gm.VehicalPlayer.get(), gm.bikePlayer.get()})
        if (rider && bikeParts.seat)
            prefabs::ride(*rider, dressPerson(s, rider, Outfit::Inspector), *gm.Vehical[0], bikeParts);
    // In clothes of their own: none of them in the citizen's of level 0 or
    // the father's of level 8.
    const Outfit offenders[] = {
        Outfit::Driver, Outfit::Driver, Outfit::Driver, Outfit::Pedestrian, Outfit::Pedestrian, Outfit::Pedestrian};
    for (int i = 0; i < gm.enemyPlayer.length(); ++i)
        dressPerson(s, gm.enemyPlayer[i].get(), offenders[static_cast<std::size_t>(i) % std::size(offenders)], i);
    dressPerson(s, gm.Person1.get(), Outfit::QuarrelA);
    dressPerson(s, gm.Person2.get(), Outfit::QuarrelB);
    for (int v = 0; v < gm.Vehical.length(); ++v)
        if (gm.Vehical[v]->transform().childCount() > 0) {
            GameObject& passenger = gm.Vehical[v]->child(0);
            const prefabs::PersonParts child = dressPerson(s, &passenger, Outfit::Child);
            // On the bike she rides pillion, behind the inspector.
            if (v == 0 && bikeParts.pillionSeat)
                prefabs::ride(passenger, child, *gm.Vehical[0], prefabs::pillion(bikeParts));
        }

    const VehicleModel models[] = {
        VehicleModel::Hatchback, VehicleModel::Estate, VehicleModel::Sedan, VehicleModel::Van, VehicleModel::Hatchback};
    const kb::Color paints[] = {{0.2f, 0.45f, 0.75f, 1.0f}, {0.3f, 0.32f, 0.34f, 1.0f}, {0.75f, 0.1f, 0.1f, 1.0f},
        {0.92f, 0.92f, 0.9f, 1.0f}, {0.95f, 0.75f, 0.2f, 1.0f}, {0.15f, 0.5f, 0.35f, 1.0f}};
    // The first of them is only ever out in level 0: the citizen's bicycle.
    // He stands beside it for his talk and gets on when it sets off.
    prefabs::PersonParts citizen;
    const prefabs::VehicleParts bicycle =
        dressCar(s, gm.EnemyVehical[0].get(), VehicleModel::Bicycle, paints[5], -0.7f, Outfit::Citizen, &citizen);
    if (citizen.model && bicycle.seat)
        prefabs::ride(gm.EnemyVehical[0]->child(0), citizen, *gm.EnemyVehical[0], bicycle, true);
    for (int i = 1; i < gm.EnemyVehical.length(); ++i)
        dressCar(s, gm.EnemyVehical[i].get(), models[static_cast<std::size_t>(i) % std::size(models)],
            paints[static_cast<std::size_t>(i) % std::size(paints)]);
    for (int i = 0; i < gm.EnemyVehicallvl12.length(); ++i)
        dressCar(s, gm.EnemyVehicallvl12[i].get(), i == 1 ? VehicleModel::Van : VehicleModel::Sedan,
            paints[static_cast<std::size_t>(i + 3) % std::size(paints)]);
    dressCar(s, gm.Vehiclelvl12.get(), VehicleModel::Sedan, {0.85f, 0.1f, 0.1f, 1.0f});
    // Level 4's convoy, queued in the jam.
    if (auto* director = gm.gameObject().getComponent<CutSceenManager>())
        for (int i = 0; i < director->L5Vehicals.length(); ++i)
            dressCar(s, director->L5Vehicals[i].get(), models[static_cast<std::size_t>(i + 1) % std::size(models)],
                paints[static_cast<std::size_t>(i + 2) % std::size(paints)]);
    dressCar(s, gm.Vehiclelvl12_1.get(), VehicleModel::Estate, {0.35f, 0.4f, 0.45f, 1.0f});
    dressCar(s, gm.Vehiclelvl12_2.get(), VehicleModel::Hatchback, {0.6f, 0.55f, 0.5f, 1.0f});
}

// The free patrol's shift: its report in the captions' place, its
// end-of-shift report panel, and the hour of the day it is played at (no
// level root is shown in a shift, so none lights it).
void buildPatrol(Scene& s, GameManager& gm)
{
    auto& shift = gm.gameObject().addComponent<PatrolShift>();
    shift.GM = &gm;
    gm.shift = &shift;

    auto& hour = node(s, "PatrolHour");
    lightTheHour(hour, 5);
    hour.setActive(patrolChosen());

    auto& reports = canvas(s, "PatrolReportCanvas", 5);
    reports.keepClearOfBanners = true;
    auto& band = s.create("PatrolReport", &reports.gameObject());
    // In the captions' band at the top, clear of the vehicle.
    inCaptionBand(band);
    auto& backing = band.addComponent<kb::Image>();
    backing.color = {0.03f, 0.05f, 0.1f, 0.72f};
    backing.shadow = true;
    backing.raycastTarget = false;
    auto& text = label(s, "PatrolReportText", band, "", 26);
    text.outline = {0.0f, 0.0f, 0.0f, 0.9f};
    text.gameObject().addComponent<ScaledText>().text = &text;
    band.traced = true;
    band.setActive(false);
    shift.reportBand = &band;
    shift.reportText = &text;

    auto& top = canvas(s, "PatrolPanelCanvas", 11);
    top.keepClearOfBanners = true;
    top.dimBehind = {0.0f, 0.0f, 0.0f, 0.5f};
    auto& report = panel(s, "PatrolReportPanel", top.gameObject(), {760.0f, 520.0f});
    auto row = [&](const std::string& name, float y, int size) -> kb::Text& {
        auto& t = label(s, name, report, "", size);
        auto& r = t.gameObject().component<kb::RectTransform>();
        r.anchorMin = r.anchorMax = {0.5f, 1.0f};
        r.setSizeDelta({700.0f, 44.0f});
        r.setAnchoredPosition({0.0f, y});
        return t;
    };
    shift.titleText = &row("PatrolTitle", -50.0f, 34);
    shift.seenText = &row("PatrolSeen", -110.0f, 24);
    shift.caughtText = &row("PatrolCaught", -150.0f, 24);
    shift.missedText = &row("PatrolMissed", -190.0f, 24);
    shift.finesText = &row("PatrolFines", -230.0f, 24);
    shift.scoreText = &row("PatrolScore", -280.0f, 28);
    shift.bestText = &row("PatrolBest", -330.0f, 24);
    const glm::vec2 low{0.5f, 0.0f};
    button(s, "PatrolAgain", report, low, {150.0f, 60.0f}, "Again").bind(shift, "Again", &PatrolShift::Again);
    button(s, "PatrolHome", report, low, {-150.0f, 60.0f}, "Home").bind(shift, "Home", &PatrolShift::Home);
    shift.panel = &report;
}

} // namespace

void buildGameplayScene(Scene& scene)
{
    auto& controller = scene.create("GameManager");
    auto& gm = controller.addComponent<GameManager>();
    // Clicks, the inspector's steps and (their clips say so) the talks' voices:
    // heard as the player's own, not from the controller's place.
    auto& own = controller.addComponent<kb::AudioSource>();
    own.playOnAwake = false;
    own.kind = kb::AudioKind::Ui;
    controller.addComponent<CLProgress>();
    controller.addComponent<watchvideo>();

    std::vector<TrafficSignal*> signals;
    buildWorld(scene, gm, signals);
    buildCameras(scene, gm);
    buildCharacters(scene, gm);
    prefabs::VehicleParts bikeParts;
    buildVehicles(scene, gm, bikeParts);
    buildAnchors(scene, gm);
    buildLevelRootObjects(scene, gm);
    buildHud(scene, gm);
    buildPanels(scene, gm);
    buildPatrol(scene, gm);
    buildServices(scene, gm);

    buildLevelRoots(scene, gm);
    buildActors(scene, gm);
    buildTalks(scene, gm);
    dressWorld(scene, gm, bikeParts);
    buildAmbientTraffic(scene, gm, signals);
    gm.shift->offences = Offences::of(scene);
}

bool chooseLevel(kb::Engine& engine, int level, int vehicle)
{
    if (level < 0 || level > 11 || vehicle < 0 || vehicle > 3) {
        engine.log().error("A level run needs a level from 0 to 11 and a vehicle from 0 to 3, not level " +
            std::to_string(level) + " and vehicle " + std::to_string(vehicle));
        return false;
    }
    engine.prefs().setInt(kQuest, level);
    gameplay::count = vehicle;
    choosePatrol(false);
    return true;
}

bool choosePatrolShift(kb::Engine& engine, int vehicle)
{
    if (vehicle < 0 || vehicle > 3) {
        engine.log().error("A patrol shift needs a vehicle from 0 to 3, not " + std::to_string(vehicle));
        return false;
    }
    gameplay::count = vehicle;
    choosePatrol(true);
    return true;
}

} // namespace kelbrook
