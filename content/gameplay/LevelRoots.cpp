// The level roots' own content: each level's cut-scene shots, its objective
// group and the group shown later in the level, and the cut-scene director
// with what its cut scenes need (the signals, level 4's convoy, the level 10
// bystander).
//
// A level root's children are used up from the front. At the level start:
//
//   level      shots (cut scene)            then
//   0          0: cut-scene group, shots    1 objective, 2 view
//                 0->0 (shown), 0->1, 0->2
//   1, 9       0, 1, 2                      3 objective, 4 view
//   2, 3, 10   0, 1                         2 objective, 3 view
//   4          0, 1, 2                      3 convoy group (shown; ->0 the
//                                           final view's centre, ->1 the view
//                                           camera with L3CUt off), 4 arrival
//                                           markers "car1".."car4"
//   5          0, 1, 2                      3 objective, 4 view
//   6, 11      0 (a camera with L3CUt off)  1 objective with the traffic
//                                           camera, 2 view
//   7, 8       0                            1 objective, 2 view
//
// Group 0 is shown from the start, the later groups hidden (level 4's convoy
// group is shown too, so that the cut scene's look from inside it is seen).
// A shot is a group holding its camera (child 0, with the camera mover) and
// the prop the camera looks at (child 1). An objective group holds its next
// objective (->0, with a child of its own) and its second objective (->1),
// both hidden; levels 2, 3, 6 and 11 add a typed caption after them. A view
// group holds a camera and what it looks at.
//
// Cut-scene cameras draw over the driving cameras (depth 5); the later views
// draw over them too (depth 3) while shown.

#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"

#include "frontend/gameplay.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/ScaledText.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "story/bikeLook.hpp"
#include "story/Cameraaa.hpp"
#include "story/CutSceenManager.hpp"
#include "story/CutSceneCameras.hpp"
#include "story/showText.hpp"

#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;

constexpr float kShotDepth = 5.0f;
constexpr float kViewDepth = 3.0f;


// Where a level's scenes are staged: the place in the city its mission is
// about, in a frame of its own: +z towards the place (into the building,
// along the lane), -z out in front of it where the cameras stand, +x to
// the right as one looks at it.
struct Stage {
    glm::vec3 at{0.0f};
    float heading = 0.0f;
    glm::vec3 goal{0.0f}; // where the level's target marker stands: on the street before the place
    // A point given in the stage's frame.
    glm::vec3 operator()(glm::vec3 local) const
    {
        const float h = glm::radians(heading);
        const float c = std::cos(h), sn = std::sin(h);
        return at + glm::vec3(local.x * c + local.z * sn, local.y, -local.x * sn + local.z * c);
    }
};

Stage stage(int level)
{
    using city::PlaceId;
    // 0 reach the office, 1 the chief, 2 refuel, 3 the chase, 4 the jam, 5
    // the red light, 6 the waiting traffic and the jaywalker, 7 the lost
    // child (who waits outside the police station), 8 her home, 9 the
    // office, 10 the quarrel, 11 the accident.
    static constexpr PlaceId kPlaces[12] = {PlaceId::Office, PlaceId::PoliceStation, PlaceId::FuelStation,
        PlaceId::ChaseStart, PlaceId::TrafficJam, PlaceId::SignalJunction, PlaceId::Crossing, PlaceId::PoliceStation,
        PlaceId::ChildHome, PlaceId::Office, PlaceId::Market, PlaceId::AccidentSite};
    const city::Place& p = city::place(kPlaces[static_cast<std::size_t>(std::clamp(level, 0, 11))]);
    const bool building = p.door.position != p.anchor.position;
    const glm::vec3 goal = building ? p.kerb.position : p.bay.position;
    switch (p.id) {
    case PlaceId::FuelStation: // the pumps, seen from the avenue
        return {city::fuelPumps()[1].position, 180.0f, city::fuelPumps()[1].position};
    case PlaceId::ChaseStart:
    case PlaceId::TrafficJam: return {p.bay.position, p.bay.heading, goal}; // down the lane
    default: return {p.anchor.position, p.anchor.heading, goal};
    }
}

// How a shot's camera moves.
using Mover = std::function<void(GameObject& camera, kb::Transform& focus)>;

template <class Script> Mover drift()
{
    return [](GameObject& camera, kb::Transform& focus) { camera.addComponent<Script>().Target = &focus; };
}

Mover orbit(GameManager& gm)
{
    return [&gm](GameObject& camera, kb::Transform& focus) {
        auto& o = camera.addComponent<Cameraaa>();
        o.GM = &gm;
        o.Target = &focus;
    };
}

Mover spin()
{
    return [](GameObject& camera, kb::Transform&) { camera.addComponent<cameLooking>(); };
}

Mover lookAtVehicle(GameManager& gm)
{
    return [&gm](GameObject& camera, kb::Transform&) { camera.addComponent<bikeLook>().GM = &gm; };
}

// A shot: its camera (child 0) and the point of the place it looks at
// (child 1), both given in the stage's frame.
GameObject& shot(Scene& s, const std::string& name, GameObject& parent, const Stage& st, glm::vec3 subject,
    glm::vec3 cameraAt, const Mover& mover, bool shown)
{
    auto& g = node(s, name, &parent);
    auto& camera = node(s, name + "Camera", &g, st(cameraAt));
    auto& focus = node(s, name + "Focus", &g, st(subject));
    camera.addComponent<kb::Camera>().depth = kShotDepth;
    aimAt(camera, focus.transform().position());
    mover(camera, focus.transform());
    g.setActive(shown);
    return g;
}

// A view shown later in the level: a camera over the stage.
GameObject& view(Scene& s, const std::string& name, GameObject& parent, const Stage& st)
{
    auto& g = node(s, name, &parent);
    auto& camera = node(s, name + "Camera", &g, st({6.0f, 7.0f, -14.0f}));
    camera.addComponent<kb::Camera>().depth = kViewDepth;
    aimAt(camera, st({0.0f, 1.0f, 0.0f}));
    g.setActive(false);
    return g;
}

// What follows a caption once it is typed: the caption stays up long enough
// to be read, then goes, so that it does not sit over the play (the chase of
// level 3, the driving of levels 2 and 11).
class CaptionRead : public kb::Component {
public:
    static constexpr float kReadSeconds = 4.0f;
    kb::Ref<GameObject> caption;
    void update() override
    {
        since_ += engine().time().deltaTime;
        if (since_ >= kReadSeconds && caption) caption->setActive(false);
    }

private:
    float since_ = 0.0f;
};

// The typed caption: a canvas with the text it types into (child 1) and what
// follows the caption (child 0, shown when the typing is done; it takes the
// caption down a few seconds later).
GameObject& caption(Scene& s, GameManager& gm, GameObject& parent)
{
    auto& go = node(s, "Caption", &parent);
    auto& captionCanvas = go.addComponent<kb::Canvas>();
    captionCanvas.sortingOrder = 5;
    captionCanvas.keepClearOfBanners = true;
    auto& after = node(s, "CaptionDone", &go);
    auto& hint = after.addComponent<kb::RectTransform>();
    hint.anchorMin = hint.anchorMax = {0.5f, 0.12f};
    hint.setSizeDelta({48.0f, 48.0f});
    after.addComponent<kb::Image>().color = {1.0f, 0.85f, 0.1f, 0.9f};
    after.addComponent<CaptionRead>().caption = &go;
    after.setActive(false);
    auto& line = node(s, "CaptionText", &go);
    inCaptionBand(line);
    // A backed caption: a dark panel behind the letters, and an outline.
    auto& backing = line.addComponent<kb::Image>();
    backing.color = {0.03f, 0.05f, 0.1f, 0.72f};
    backing.shadow = true;
    backing.raycastTarget = false;
    auto& text = line.addComponent<kb::Text>();
    text.outline = {0.0f, 0.0f, 0.0f, 0.9f};
    text.fontSize = 26;
    line.addComponent<ScaledText>().text = &text;
    text.alignment = kb::TextAnchor::MiddleCenter;
    text.raycastTarget = false;
    auto& typing = go.addComponent<showText>();
    typing.GM = &gm;
    typing.Result = &text;
    return go;
}

// The objective group: the next objective (with a child of its own, the
// part a level removes first) and the second objective.
GameObject& objective(Scene& s, GameObject& root, const Stage& st)
{
    auto& g = node(s, "Objective", &root);
    auto& next = node(s, "NextObjective", &g, st.goal + glm::vec3(0.0f, 0.05f, 0.0f));
    shape(next, kb::Shape::Kind::Cylinder, {3.0f, 0.05f, 3.0f}, {1.0f, 0.85f, 0.1f, 0.8f});
    auto& mark = node(s, "NextObjectiveMark", &next, {0.0f, 2.0f, 0.0f});
    shape(mark, kb::Shape::Kind::Sphere, {0.6f, 0.6f, 0.6f}, {1.0f, 0.85f, 0.1f, 0.8f});
    // The target on the minimap (held at its edge while far away).
    auto& target = next.addComponent<kb::MinimapMarker>();
    target.color = {1.0f, 0.85f, 0.1f, 1.0f};
    target.size = 18.0f;
    next.setActive(false);
    auto& second = node(s, "SecondObjective", &g, st.goal + st({0.0f, 0.05f, -4.0f}) - st.at);
    shape(second, kb::Shape::Kind::Cylinder, {3.0f, 0.05f, 3.0f}, {0.2f, 0.8f, 1.0f, 0.8f});
    auto& then = second.addComponent<kb::MinimapMarker>();
    then.color = {0.2f, 0.8f, 1.0f, 1.0f};
    then.size = 16.0f;
    second.setActive(false);
    expectChild(g, kObjective.next, next);
    expectChild(next, kNextObjectiveMark, mark);
    expectChild(g, kObjective.second, second);
    g.setActive(false);
    return g;
}

// Levels 6 and 11: the single shot is the camera itself; its L3CUt waits
// for the cut scene to switch it on.
GameObject& driftingShot(Scene& s, GameObject& root, const Stage& st, kb::Transform& target, glm::vec3 from)
{
    auto& camera = node(s, "SignalShot", &root, st(from));
    camera.addComponent<kb::Camera>().depth = kShotDepth;
    aimAt(camera, target.position());
    auto& drift = camera.addComponent<L3CUt>();
    drift.Target = &target;
    drift.setEnabled(false);
    return camera;
}

// Levels 6 and 11: the objective group also holds the camera that watches
// the traffic being released (no camera is switched at the cut scene's end).
void trafficCamera(Scene& s, GameObject& group, const Stage& st)
{
    auto& camera = node(s, "TrafficCamera", &group, st({0.0f, 14.0f, -18.0f}));
    camera.addComponent<kb::Camera>().depth = kViewDepth;
    aimAt(camera, st({0.0f, 0.0f, 0.0f}));
}

// ---------------------------------------------------------------- the world part

// The cut scenes' own traffic lights: three heads on poles on the kerb
// beside the queue their level holds, red until the cut scene starts each
// (its Animator switched on), then amber for a moment and green.
class CutSceneSignal : public kb::Component {
public:
    kb::Ref<kb::Animator> switch_;
    kb::Ref<kb::Light> red, amber, green;
    void update() override
    {
        const bool on = switch_ && switch_->enabled();
        if (on) since_ += engine().time().deltaTime;
        const bool going = on && since_ >= kAmber;
        set(red, !on);
        set(amber, on && !going);
        set(green, going);
    }
    static constexpr float kAmber = 1.0f;

private:
    static void set(kb::Ref<kb::Light>& l, bool lit)
    {
        if (kb::Light* p = l.get(); p && p->enabled() != lit) p->setEnabled(lit);
    }
    float since_ = 0.0f;
};

} // namespace

std::vector<city::Anchor> cutSceneSignalPlaces(int level)
{
    // The lane where the level's first car waits, and how far ahead of it
    // (metres, negative behind) each light stands, clear of the trees,
    // lamps and bus stops of that kerb.
    city::Anchor lane;
    std::vector<float> along;
    switch (level) {
    case 4:
        lane = city::jamQueue().front();
        along = {1.0f, -13.0f, -27.0f};
        break;
    case 5:
    case 6:
        lane = city::place(city::PlaceId::SignalJunction).bay;
        along = {10.0f, -4.0f, -18.0f};
        break;
    case 11:
        lane = city::place(city::PlaceId::AccidentSite).bay;
        along = {11.0f, -3.0f, -17.0f};
        break;
    default: return {};
    }
    // On the pavement to the lane's right, a metre in from the kerb, facing
    // the traffic it holds.
    constexpr float kToPavement = 3.7f;
    const float h = glm::radians(lane.heading);
    const glm::vec3 fwd{std::sin(h), 0.0f, std::cos(h)}, right{std::cos(h), 0.0f, -std::sin(h)};
    std::vector<city::Anchor> out;
    for (float d : along)
        out.push_back({lane.position + fwd * d + right * kToPavement + glm::vec3(0.0f, city::kPavementTop, 0.0f),
            std::fmod(lane.heading + 180.0f, 360.0f)});
    return out;
}

namespace {

void buildSignals(Scene& s, CutSceenManager& director, int level)
{
    auto& signals = node(s, "Signals");
    const std::vector<city::Anchor> places = cutSceneSignalPlaces(level);
    const kb::Color lamps[3] = {{1.0f, 0.12f, 0.1f, 1.0f}, {1.0f, 0.65f, 0.1f, 1.0f}, {0.15f, 1.0f, 0.35f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Signal" + std::to_string(i);
        const city::Anchor at = places.empty() ? city::Anchor{} : places[static_cast<std::size_t>(i)];
        auto& light = node(s, name, &signals, at.position, at.heading);
        auto& pole = node(s, name + "Pole", &light, {0.0f, 1.6f, 0.0f});
        shape(pole, kb::Shape::Kind::Cylinder, {0.16f, 1.6f, 0.16f}, {0.2f, 0.2f, 0.22f, 1.0f});
        pole.layer = city::kPropLayer; // solid, as the junctions' own poles are
        pole.addComponent<kb::BoxCollider>().size = {0.2f, 3.2f, 0.2f};
        auto& head = node(s, name + "Head", &light, {0.0f, 3.6f, 0.0f});
        shape(head, kb::Shape::Kind::Box, {0.4f, 1.1f, 0.3f}, {0.1f, 0.1f, 0.1f, 1.0f});
        auto& anim = light.addComponent<kb::Animator>();
        anim.controller = "signal";
        anim.setEnabled(false); // the cut scenes start them
        auto& cycle = light.addComponent<CutSceneSignal>();
        cycle.switch_ = &anim;
        kb::Light* lit[3] = {};
        for (int k = 0; k < 3; ++k) {
            auto& lamp = node(s,
                name +
                    (k == 0          ? "Red"
                            : k == 1 ? "Amber"
                                     : "Green"),
                &head, {0.0f, 0.34f - 0.34f * static_cast<float>(k), 0.16f});
            shape(lamp, kb::Shape::Kind::Sphere, {0.24f, 0.24f, 0.06f}, lamps[k]);
            auto& l = lamp.addComponent<kb::Light>();
            l.color = lamps[k];
            l.range = 3.0f;
            l.intensity = 0.6f;
            l.setEnabled(k == 0);
            lit[k] = &l;
        }
        cycle.red = lit[0];
        cycle.amber = lit[1];
        cycle.green = lit[2];
        // Only the levels whose cut scenes change them show them.
        light.setActive(!places.empty());
        director.lights.push_back(&light);
    }
}

// Level 4's convoy: parked, controls off and bodies kinematic until the
// level hands each one to the player.
void buildConvoy(Scene& s, CutSceenManager& director)
{
    // Queued on the jam's street, front first.
    auto& convoy = node(s, "Convoy");
    const glm::vec3 size{1.8f, 1.4f, 4.2f};
    for (int i = 0; i < 4; ++i) {
        const city::Anchor& q = city::jamQueue()[static_cast<std::size_t>(i)];
        auto& car =
            node(s, "ConvoyCar" + std::to_string(i), &convoy, q.position + glm::vec3(0.0f, 0.7f, 0.0f), q.heading);
        shape(car, kb::Shape::Kind::Box, size, {0.75f, 0.75f, 0.2f, 1.0f});
        car.addComponent<kb::Rigidbody>().isKinematic = true;
        car.addComponent<kb::BoxCollider>().size = size;
        car.addComponent<kb::VehicleController>().setEnabled(false);
        director.L5Vehicals.push_back(&car);
    }
}

// A passer-by who stops on the pavement to watch the quarrel of level 10.
GameObject& buildBystander(Scene& s)
{
    const Stage market = stage(10);
    auto& p = node(s, "Bystander", nullptr, market({3.0f, 0.9f, -1.5f}), market.heading + 200.0f);
    p.addComponent<kb::Animator>();
    prefabs::buildPerson(s, p, prefabs::Outfit::Pedestrian, 2);
    p.setActive(false);
    return p;
}

// ---------------------------------------------------------------- the levels

void level0(Scene& s, GameManager& gm, GameObject& root)
{
    const Stage at = stage(0);
    auto& cut = node(s, "CutScene", &root);
    // The traffic on the avenue, the office's front, the vehicle.
    shot(s, "Street", cut, at, {0.0f, 1.0f, -11.0f}, {-16.0f, 3.0f, -9.5f}, drift<LookTrafic>(), true);
    shot(
        s, "Office", cut, at, {0.0f, 3.0f, 1.5f}, {-7.0f, 2.5f, -9.0f}, drift<OtherCame>(), false); // clear of the lamp
    // The vehicle waits in the car park, across the avenue: the shot stands
    // beside it there (it turns to the chosen vehicle as it rises).
    auto& vehicle = shot(s, "Vehicle", cut, at, {0.0f, 1.0f, -8.0f}, {4.0f, 2.0f, -14.0f}, lookAtVehicle(gm), false);
    {
        const city::Anchor& bay = city::parkingBays()[0];
        GameObject& camera = vehicle.child(0);
        GameObject& focus = vehicle.child(1);
        camera.transform().setPosition(bay.position + glm::vec3(-4.5f, 2.4f, 6.5f));
        focus.transform().setPosition(bay.position + glm::vec3(0.0f, 0.8f, 0.0f));
        aimAt(camera, focus.transform().position());
    }
    objective(s, root, at);
    view(s, "RideOffView", root, at);
}

// Levels 1 and 9: the building from the street, its door, and the room inside.
void officeLevel(Scene& s, GameObject& root, const Stage& at, glm::vec3 room)
{
    shot(s, "Shot0", root, at, {0.0f, 4.0f, 4.0f}, {-10.0f, 3.0f, -14.0f}, drift<L2C2>(), true);
    shot(s, "Shot1", root, at, {0.0f, 1.6f, 1.5f}, {4.0f, 2.0f, -5.0f}, drift<L32>(), false);
    shot(s, "Shot2", root, at, room + glm::vec3(0.0f, 1.2f, 0.0f), room + glm::vec3(1.5f, 2.0f, -5.0f),
        drift<cutScene>(), false);
    objective(s, root, at);
    view(s, "View", root, at);
}

void level2(Scene& s, GameManager& gm, GameObject& root)
{
    const Stage at = stage(2);
    shot(s, "Shot0", root, at, {0.0f, 1.0f, 0.0f}, {-8.0f, 3.0f, -12.0f}, drift<Lookup>(), true);
    // Flies in fast from down the avenue.
    // Flies in fast from down the avenue, rising, and stops short of the
    // canopy with the forecourt below (it closes 10 m a second for the shot's
    // 6 s, so it starts well down the road).
    shot(s, "Shot1", root, at, {0.0f, 1.0f, 0.0f}, {-85.0f, 4.0f, -28.0f}, drift<FawordCame>(), false);
    auto& goal = objective(s, root, at);
    caption(s, gm, goal);
    view(s, "View", root, at);
}

void level3(Scene& s, GameManager& gm, GameObject& root)
{
    const Stage at = stage(3);
    // Down the long road the offender takes.
    shot(s, "Shot0", root, at, {0.0f, 1.0f, 8.0f}, {-6.0f, 3.0f, -8.0f}, drift<LookTrafic>(), true);
    shot(s, "Shot1", root, at, {0.0f, 1.0f, 24.0f}, {-3.0f, 4.0f, 6.0f}, drift<OtherCame>(),
        false); // clear of the trees
    auto& goal = objective(s, root, at);
    caption(s, gm, goal);
    view(s, "View", root, at);
}

void level4(Scene& s, GameObject& root, kb::Transform& jam)
{
    const Stage at = stage(4);
    // The queue from its front, from above, from its back.
    shot(s, "Shot0", root, at, {0.0f, 1.0f, -4.0f}, {-7.0f, 4.0f, 8.0f}, drift<L2C2>(), true);
    // Nearly straight down, so that the queue stays in the picture as it spins.
    shot(s, "Shot1", root, at, {0.0f, 1.0f, -12.0f}, {0.0f, 18.0f, -9.0f}, spin(), false);
    shot(s, "Shot2", root, at, {0.0f, 1.0f, -20.0f}, {6.0f, 4.0f, -34.0f}, drift<L32>(), false);
    // The convoy group: what the final view centres on, and the view camera.
    auto& group = node(s, "ConvoyGroup", &root);
    auto& centre = node(s, "ConvoyCentre", &group, jam.position() - glm::vec3(0.0f, 0.0f, 9.0f));
    auto& camera = node(s, "ConvoyView", &group, centre.transform().position() + glm::vec3(-10.0f, 6.0f, -8.0f));
    camera.addComponent<kb::Camera>().depth = kViewDepth;
    aimAt(camera, centre.transform().position());
    auto& drift = camera.addComponent<L3CUt>();
    drift.Target = &centre.transform();
    drift.setEnabled(false);
    camera.setActive(false);
    expectChild(group, kConvoy.centre, centre);
    expectChild(group, kConvoy.viewCamera, camera);
    // The arrival markers up the street ahead of the queue, front first.
    auto& markers = node(s, "ArrivalMarkers", &root);
    for (int i = 0; i < 4; ++i) {
        auto& m = node(
            s, "Arrival" + std::to_string(i + 1), &markers, at({0.0f, 0.5f, 30.0f + 8.0f * static_cast<float>(i)}));
        m.setTag("car" + std::to_string(i + 1));
        auto& volume = m.addComponent<kb::BoxCollider>();
        volume.isTrigger = true;
        volume.size = {4.0f, 3.0f, 4.0f};
        shape(m, kb::Shape::Kind::Cylinder, {4.0f, 0.05f, 4.0f}, {0.2f, 1.0f, 0.4f, 0.8f});
        m.addComponent<kb::MinimapMarker>().color = {0.2f, 1.0f, 0.4f, 1.0f}; // where to drive the car
        if (i > 0) m.setActive(false);
    }
    markers.setActive(false);
}

void level5(Scene& s, GameObject& root)
{
    const Stage at = stage(5);
    // The junction, its lights, the way the car ran.
    shot(s, "Shot0", root, at, {0.0f, 2.0f, 0.0f}, {-6.0f, 3.0f, -24.0f}, drift<Lookup>(), true);
    // From the junction back down the queue at the lights that change.
    shot(s, "Shot1", root, at, {10.0f, 2.5f, -18.0f}, {2.0f, 3.5f, -4.0f}, drift<L2C2>(), false);
    shot(s, "Shot2", root, at, {0.0f, 1.0f, 30.0f}, {0.0f, 8.0f, 6.0f}, drift<cutScene>(), false);
    objective(s, root, at);
    view(s, "View", root, at);
}

// Levels 6 and 11: the signals change while the camera rises over the road.
void trafficLevel(Scene& s, GameManager& gm, GameObject& root, const Stage& at, kb::Transform& watched, glm::vec3 from)
{
    driftingShot(s, root, at, watched, from);
    auto& goal = objective(s, root, at);
    trafficCamera(s, goal, at);
    caption(s, gm, goal);
    view(s, "View", root, at);
}

// Levels 7 and 8: the lost child, and taking her home.
void childLevel(Scene& s, GameManager& gm, GameObject& root, const Stage& at)
{
    // Circling over the street in front, clear of the houses.
    // (round a point near the road's middle, so that it reaches no further
    // than the front of the lots, low enough to see the houses)
    shot(s, "Shot0", root, at, {0.0f, 1.5f, -14.0f}, {0.0f, 2.5f, -22.0f}, orbit(gm), true);
    objective(s, root, at);
    view(s, "View", root, at);
}

void level10(Scene& s, GameObject& root)
{
    const Stage at = stage(10);
    // The shop fronts where the drivers quarrel.
    shot(s, "Shot0", root, at, {0.0f, 1.0f, -2.0f}, {-8.0f, 3.0f, -12.0f}, drift<L2C2>(), true);
    shot(s, "Shot1", root, at, {0.0f, 1.0f, -6.0f}, {6.0f, 4.0f, -14.0f}, drift<LookTrafic>(), false);
    objective(s, root, at);
    view(s, "View", root, at);
}

} // namespace

void buildLevelRoots(kb::Scene& scene, GameManager& gm)
{
    auto& director = gm.gameObject().addComponent<CutSceenManager>();
    director.GM = &gm;
    buildSignals(scene, director, levelToBuild(scene.engine()));
    buildConvoy(scene, director);
    director.PersonModel = &buildBystander(scene);

    level0(scene, gm, *gm.levels[0]);
    // Level 1 ends in the chief's room, level 9 at the inspector's desk.
    const Stage station = stage(1), office = stage(9);
    const glm::vec3 chief = city::place(city::PlaceId::ChiefRoom).inside.position;
    const glm::vec3 desk = city::place(city::PlaceId::Office).inside.position;
    auto local = [](const Stage& st, glm::vec3 world) {
        const float h = glm::radians(st.heading);
        const glm::vec3 d = world - st.at;
        return glm::vec3(d.x * std::cos(h) - d.z * std::sin(h), d.y, d.x * std::sin(h) + d.z * std::cos(h));
    };
    officeLevel(scene, *gm.levels[1], station, local(station, chief));
    level2(scene, gm, *gm.levels[2]);
    level3(scene, gm, *gm.levels[3]);
    level4(scene, *gm.levels[4], director.L5Vehicals[0]->transform());
    level5(scene, *gm.levels[5]);
    // Level 6 from the avenue by the junction, down the kerb at its lights.
    trafficLevel(scene, gm, *gm.levels[6], stage(6), director.lights[1]->transform(), {1.5f, 4.0f, 7.0f});
    childLevel(scene, gm, *gm.levels[7], stage(7));
    childLevel(scene, gm, *gm.levels[8], stage(8));
    officeLevel(scene, *gm.levels[9], office, local(office, desk));
    level10(scene, *gm.levels[10]);
    trafficLevel(scene, gm, *gm.levels[11], stage(11), gm.Vehiclelvl12_1->transform(), {-4.0f, 3.0f, -14.0f});
}

} // namespace kelbrook
