// Kelbrook built from its layout: every block is a raised slab (its
// pavements round a lot), the streets are the asphalt ground between them,
// and what stands on each lot follows the block's use.

#include "content/city/City.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/Lettering.hpp"
#include "content/city/StreetLights.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"

#include "actors/BrakeLights.hpp"
#include "actors/Poses.hpp"
#include "actors/RoomLights.hpp"
#include "actors/TrafficSignal.hpp"

#include "platform/core/Scene.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Pose.hpp"
#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook::city {

namespace {

using kb::GameObject;
using kb::Scene;
using Kind = kb::Shape::Kind;

// ---------------------------------------------------------------- colours

constexpr kb::Color kAsphalt{0.27f, 0.28f, 0.3f, 1.0f};
constexpr kb::Color kPavement{0.62f, 0.6f, 0.56f, 1.0f};
constexpr kb::Color kKerb{0.75f, 0.74f, 0.7f, 1.0f};
constexpr kb::Color kGrass{0.32f, 0.55f, 0.25f, 1.0f};
constexpr kb::Color kLine{0.95f, 0.95f, 0.9f, 1.0f};
constexpr kb::Color kYellowLine{0.95f, 0.8f, 0.15f, 1.0f};
constexpr kb::Color kRoof{0.35f, 0.3f, 0.3f, 1.0f};
constexpr kb::Color kWall{0.62f, 0.36f, 0.28f, 1.0f};
constexpr kb::Color kGlass{0.35f, 0.5f, 0.65f, 1.0f};

const kb::Color kFacades[] = {
    {0.78f, 0.62f, 0.48f, 1.0f}, // sandstone
    {0.7f, 0.4f, 0.32f, 1.0f},   // brick
    {0.85f, 0.82f, 0.74f, 1.0f}, // render
    {0.55f, 0.6f, 0.66f, 1.0f},  // grey panels
    {0.82f, 0.72f, 0.55f, 1.0f}, // ochre
    {0.6f, 0.45f, 0.4f, 1.0f},   // dark brick
};

kb::Color facade(int i) { return kFacades[static_cast<std::size_t>(i) % std::size(kFacades)]; }

// ---------------------------------------------------------------- helpers

// A drawn box (centre, size) without a collider.
GameObject& deco(Scene& s, const std::string& name, GameObject* parent, glm::vec3 center, glm::vec3 size,
    kb::Color color, float yaw = 0.0f, Kind kind = Kind::Box)
{
    auto& go = node(s, name, parent, center, yaw);
    shape(go, kind, size, color);
    return go;
}

using Surface = kb::Shape::Surface;

// The surface texture of an object's shape.
GameObject& surface(GameObject& go, Surface sf)
{
    go.component<kb::Shape>().surface = sf;
    return go;
}

// A drawn, solid box: a wall, a building, a slab.
GameObject& solid(Scene& s, const std::string& name, GameObject* parent, glm::vec3 center, glm::vec3 size,
    kb::Color color, float yaw = 0.0f)
{
    auto& go = deco(s, name, parent, center, size, color, yaw);
    go.addComponent<kb::BoxCollider>().size = size;
    return go;
}

// A solid piece of street furniture: on the props' layer, which stops a
// walker but not the camera's view.
GameObject& prop(GameObject& go)
{
    go.layer = kPropLayer;
    return go;
}

// A fence panel (a thin box, `size` as drawn) that stops walkers and
// vehicles: its collider is a little thicker than the panel, so that a car
// driven at it cannot pass through in one physics step.
GameObject& fence(
    Scene& s, const std::string& name, GameObject* parent, glm::vec3 center, glm::vec3 size, kb::Color color)
{
    auto& panel = prop(deco(s, name, parent, center, size, color));
    constexpr float kThick = 0.25f;
    panel.addComponent<kb::BoxCollider>().size = {std::max(size.x, kThick), size.y, std::max(size.z, kThick)};
    return panel;
}

// A flat mark on the ground at height y (lines, bays, zebra stripes): a
// plane, so it has no sides to flicker against the road.
GameObject& mark(Scene& s, const std::string& name, GameObject* parent, glm::vec3 center, float width, float length,
    kb::Color color, float yaw = 0.0f)
{
    return deco(s, name, parent, center, {width / 10.0f, 1.0f, length / 10.0f}, color, yaw, Kind::Plane);
}

// A building on a lot: one solid box, the facade's texture giving it windows
// and a roof.
GameObject& building(Scene& s, const std::string& name, GameObject* parent, glm::vec2 center, glm::vec2 size,
    float height, kb::Color color, float base = kPavementTop)
{
    auto& b = solid(s, name, parent, {center.x, base + height * 0.5f, center.y}, {size.x, height, size.y}, color);
    surface(b, Surface::Facade); // its windows and its roof come with the facade's texture
    b.layer = kBuildingLayer;
    return b;
}

// ---------------------------------------------------------------- ground and streets

void buildGround(Scene& s, GameObject& city)
{
    // The asphalt under everything: the streets are the ground between the blocks.
    auto& ground = node(s, "Ground", &city);
    shape(ground, Kind::Plane, {2.0f * kWorldHalf / 10.0f, 1.0f, 2.0f * kWorldHalf / 10.0f}, kAsphalt).surface =
        Surface::Asphalt;
    auto& floor = ground.addComponent<kb::BoxCollider>();
    floor.size = {2.0f * kWorldHalf + 40.0f, 2.0f, 2.0f * kWorldHalf + 40.0f};
    floor.center = {0.0f, -1.0f, 0.0f};
    // For the navigation mesh: the floor at street level is road (the
    // pavements, lots and buildings stand on slabs and stay ground).
    ground.addComponent<kb::NavMeshArea>().area = kb::NavArea::Road;
}

constexpr float kMarkY = 0.03f;

// The markings of one street: a dashed centre line (a solid double line on
// the avenue's median), lane lines on the avenue, stop lines and zebra
// crossings at the junctions with lights.
void buildStreetMarks(Scene& s, GameObject& parent, const Street& st)
{
    const auto lines = streetLines();
    const bool ns = st.axis == Axis::NorthSouth;
    auto at = [&](float along, float across) {
        return ns ? glm::vec3(st.at() + across, kMarkY, along) : glm::vec3(along, kMarkY, st.at() + across);
    };
    const float yaw = ns ? 0.0f : 90.0f;
    auto& g = node(s, std::string(st.name), &parent);
    for (int seg = 0; seg + 1 < kLines; ++seg) {
        // The stretch between two junctions, clear of the crossing street.
        const Street& a = street(ns ? Axis::EastWest : Axis::NorthSouth, seg);
        const Street& b = street(ns ? Axis::EastWest : Axis::NorthSouth, seg + 1);
        const float from = lines[static_cast<std::size_t>(seg)] + a.halfWidth + 5.5f;
        const float to = lines[static_cast<std::size_t>(seg) + 1] - b.halfWidth - 5.5f;
        const std::string tag = std::to_string(seg);
        if (st.median) {
            // The median: a raised strip with two yellow edges.
            const float mid = 0.5f * (from + to), len = to - from;
            auto& m = deco(s, "Median" + tag, &g, at(mid, 0.0f) + glm::vec3(0.0f, 0.06f, 0.0f),
                {2.0f * kMedianHalfWidth - 0.2f, 0.16f, len}, kKerb, yaw);
            (void)m;
            mark(s, "MedianGrass" + tag, &g, at(mid, 0.0f) + glm::vec3(0.0f, 0.15f, 0.0f),
                2.0f * kMedianHalfWidth - 0.5f, len - 0.4f, kGrass, yaw);
            const float lane = st.innerLane() + (st.kerbLane() - st.innerLane()) * 0.5f;
            for (float side : {-1.0f, 1.0f})
                for (float d = from + 1.0f; d + 4.0f < to; d += 12.0f)
                    mark(s, "LaneDash" + tag, &g, at(d + 2.0f, side * lane), 0.15f, 4.0f, kLine, yaw);
        } else {
            for (float d = from + 1.0f; d + 4.0f < to; d += 10.0f)
                mark(s, "CentreDash" + tag, &g, at(d + 2.0f, 0.0f), 0.15f, 4.0f, kLine, yaw);
        }
        // Edge lines along both kerbs.
        for (float side : {-1.0f, 1.0f})
            mark(s, "Edge" + tag, &g, at(0.5f * (from + to), side * (st.halfWidth - 0.35f)), 0.12f, to - from, kLine,
                yaw);
    }
}

// A crossing area over a road (for the navigation mesh).
void crossingArea(Scene& s, GameObject& parent, glm::vec3 mid, glm::vec3 size)
{
    auto& crossing = node(s, "CrossingArea", &parent, {mid.x, -0.1f, mid.z});
    auto& area = crossing.addComponent<kb::NavMeshArea>();
    area.area = kb::NavArea::Crossing;
    area.size = {size.x, 0.8f, size.z};
}

// The four crossings of a junction, 2.5 m out from the crossing street's kerbs.
void junctionCrossings(Scene& s, GameObject& parent, glm::vec3 c, float nsHalf, float ewHalf)
{
    crossingArea(s, parent, c + glm::vec3(0.0f, 0.0f, ewHalf + 2.5f), {2.0f * nsHalf, 0.0f, 3.0f});
    crossingArea(s, parent, c + glm::vec3(0.0f, 0.0f, -ewHalf - 2.5f), {2.0f * nsHalf, 0.0f, 3.0f});
    crossingArea(s, parent, c + glm::vec3(nsHalf + 2.5f, 0.0f, 0.0f), {3.0f, 0.0f, 2.0f * ewHalf});
    crossingArea(s, parent, c + glm::vec3(-nsHalf - 2.5f, 0.0f, 0.0f), {3.0f, 0.0f, 2.0f * ewHalf});
}

// Zebra crossings and stop lines on the four arms of a junction with lights.
void buildJunctionMarks(Scene& s, GameObject& parent, const SignalJunction& j, int index)
{
    auto& g = node(s, "Junction" + std::to_string(index), &parent);
    const glm::vec3 c = j.center;
    // Which streets cross here.
    float nsHalf = kRoadHalfWidth, ewHalf = kRoadHalfWidth;
    for (const Street& st : streets()) {
        if (st.axis == Axis::NorthSouth && std::abs(st.at() - c.x) < 0.5f) nsHalf = st.halfWidth;
        if (st.axis == Axis::EastWest && std::abs(st.at() - c.z) < 0.5f) ewHalf = st.halfWidth;
    }
    auto zebra = [&](glm::vec3 mid, float roadHalf, bool alongX, const std::string& name) {
        // People cross the road here.
        crossingArea(
            s, g, mid, alongX ? glm::vec3(2.0f * roadHalf, 0.0f, 3.0f) : glm::vec3(3.0f, 0.0f, 2.0f * roadHalf));
        // Stripes 0.5 m wide, 0.5 m apart, across the whole road.
        for (float d = -roadHalf + 0.6f; d < roadHalf - 0.3f; d += 1.0f) {
            glm::vec3 p = mid + (alongX ? glm::vec3(d, kMarkY, 0.0f) : glm::vec3(0.0f, kMarkY, d));
            mark(s, name, &g, p, alongX ? 0.5f : 3.0f, alongX ? 3.0f : 0.5f, kLine);
        }
    };
    // North and south arms cross the north-south street; east and west the other.
    zebra(c + glm::vec3(0.0f, 0.0f, ewHalf + 2.5f), nsHalf, true, "ZebraN");
    zebra(c + glm::vec3(0.0f, 0.0f, -ewHalf - 2.5f), nsHalf, true, "ZebraS");
    zebra(c + glm::vec3(nsHalf + 2.5f, 0.0f, 0.0f), ewHalf, false, "ZebraE");
    zebra(c + glm::vec3(-nsHalf - 2.5f, 0.0f, 0.0f), ewHalf, false, "ZebraW");
    // Stop lines across the incoming lanes, before the zebras.
    mark(s, "StopS", &g, c + glm::vec3(nsHalf * 0.5f, kMarkY, -ewHalf - 4.6f), nsHalf, 0.4f, kLine);
    mark(s, "StopN", &g, c + glm::vec3(-nsHalf * 0.5f, kMarkY, ewHalf + 4.6f), nsHalf, 0.4f, kLine);
    mark(s, "StopW", &g, c + glm::vec3(-nsHalf - 4.6f, kMarkY, -ewHalf * 0.5f), 0.4f, ewHalf, kLine);
    mark(s, "StopE", &g, c + glm::vec3(nsHalf + 4.6f, kMarkY, ewHalf * 0.5f), 0.4f, ewHalf, kLine);
}

// A traffic light head on its pole at a corner: red, amber and green lamps
// (children 0, 1, 2 of the head, each a Light: lit while enabled) facing
// the traffic it stops.
TrafficSignal::Head signalHead(
    Scene& s, GameObject& parent, const Anchor& a, const std::string& name, std::vector<GameObject*>& heads)
{
    auto& pole = node(s, name, &parent, a.position, a.heading);
    auto& post = deco(s, name + "Pole", &pole, {0.0f, 1.6f, 0.0f}, {0.16f, 1.6f, 0.16f}, {0.2f, 0.2f, 0.22f, 1.0f},
        0.0f, Kind::Cylinder);
    prop(post).addComponent<kb::BoxCollider>().size = {0.2f, 3.2f, 0.2f};
    auto& head = deco(s, name + "Head", &pole, {0.0f, 3.6f, 0.0f}, {0.4f, 1.1f, 0.3f}, {0.1f, 0.1f, 0.1f, 1.0f});
    heads.push_back(&head);
    const kb::Color lamps[3] = {{1.0f, 0.12f, 0.1f, 1.0f}, {1.0f, 0.65f, 0.1f, 1.0f}, {0.15f, 1.0f, 0.35f, 1.0f}};
    const char* names[3] = {"Red", "Amber", "Green"};
    kb::Light* lights[3] = {};
    for (int i = 0; i < 3; ++i) {
        auto& lamp = deco(s, name + names[i], &head, {0.0f, 0.34f - 0.34f * static_cast<float>(i), 0.16f},
            {0.24f, 0.24f, 0.06f}, lamps[i], 0.0f, Kind::Sphere);
        auto& light = lamp.addComponent<kb::Light>();
        light.color = lamps[i];
        light.range = 3.0f;
        light.intensity = 0.6f;
        light.setEnabled(i == 0);
        lights[i] = &light;
    }
    return {lights[0], lights[1], lights[2]};
}

// ---------------------------------------------------------------- blocks

// The slab of a block: its lot and pavements, raised a kerb's height over the
// street. The block's group sits at the origin, so what stands on it is
// placed in world coordinates.
GameObject& slab(Scene& s, GameObject& parent, const Block& b)
{
    const glm::vec2 c = 0.5f * (b.min + b.max), size = b.max - b.min;
    const std::string name = "Block" + std::to_string(b.col) + std::to_string(b.row);
    auto& g = node(s, name, &parent);
    surface(solid(s, name + "Slab", &g, {c.x, kPavementTop * 0.5f, c.y}, {size.x, kPavementTop, size.y}, kPavement),
        Surface::Pavement);
    return g;
}

glm::vec2 lotCenter(const Block& b) { return 0.5f * (b.lotMin + b.lotMax); }
glm::vec2 lotSize(const Block& b) { return b.lotMax - b.lotMin; }

constexpr float kLawnY = kPavementTop + 0.03f;

void lawn(Scene& s, GameObject& parent, const std::string& name, glm::vec2 center, glm::vec2 size)
{
    surface(mark(s, name, &parent, {center.x, kLawnY, center.y}, size.x, size.y, kGrass), Surface::Grass);
}

GameObject& tree(Scene& s, GameObject& parent, glm::vec2 at, float scale = 1.0f)
{
    auto& t = node(s, "Tree", &parent, {at.x, kPavementTop, at.y});
    auto& trunk = deco(s, "Trunk", &t, {0.0f, 1.4f * scale, 0.0f}, {0.3f * scale, 1.4f * scale, 0.3f * scale},
        {0.4f, 0.28f, 0.18f, 1.0f}, 0.0f, Kind::Cylinder);
    trunk.addComponent<kb::BoxCollider>().size = {0.4f, 2.0f, 0.4f};
    prop(trunk);
    auto& crown = deco(s, "Crown", &t, {0.0f, 3.6f * scale, 0.0f}, glm::vec3(3.0f * scale), {0.2f, 0.45f, 0.2f, 1.0f},
        0.0f, Kind::Sphere);
    // The leaves are solid to the camera (which stops short of them) and to
    // a bus passing under: a box inside the ball, clear of anyone walking.
    prop(crown).addComponent<kb::BoxCollider>().size = glm::vec3(2.2f * scale);
    return t;
}

void houses(Scene& s, GameObject& g, const Block& b, int seed)
{
    // Four houses along the north and the south sides, front gardens to the street.
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i) {
            const float x = c.x - size.x * 0.5f + size.x * (static_cast<float>(i) + 0.5f) / 4.0f;
            const float z = c.y + sign * (size.y * 0.5f - 12.0f);
            building(s, "House", &g, {x, z}, {10.0f, 9.0f}, 6.0f + static_cast<float>((i + seed) % 2) * 1.5f,
                facade(i + seed + side));
            lawn(s, g, "Garden", {x, c.y + sign * (size.y * 0.5f - 3.5f)}, {12.0f, 6.0f});
        }
    }
    lawn(s, g, "BackGardens", c, {size.x - 2.0f, size.y - 36.0f});
    tree(s, g, c + glm::vec2(-10.0f, 0.0f));
    tree(s, g, c + glm::vec2(12.0f, 2.0f));
}

void shops(Scene& s, GameObject& g, const Block& b, int seed)
{
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    // A ring of shop buildings round a yard.
    for (int i = 0; i < 3; ++i) {
        const float x = c.x - size.x * 0.5f + size.x * (static_cast<float>(i) + 0.5f) / 3.0f;
        for (float sign : {-1.0f, 1.0f}) {
            auto& shop = building(s, "Shops", &g, {x, c.y + sign * (size.y * 0.5f - 7.0f)},
                {size.x / 3.0f - 1.0f, 14.0f}, 10.0f + 3.0f * static_cast<float>((i + seed) % 3), facade(i + seed));
            // An awning over the shop fronts.
            deco(s, "Awning", &shop, {0.0f, -shop.component<kb::Shape>().size.y * 0.5f + 3.0f, sign * 7.6f},
                {size.x / 3.0f - 2.0f, 0.15f, 1.4f}, facade(i + seed + 3));
        }
    }
}

void towers(Scene& s, GameObject& g, const Block& b, int seed)
{
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    for (int i = 0; i < 2; ++i) {
        const float x = c.x + (i == 0 ? -1.0f : 1.0f) * size.x * 0.25f;
        building(s, "Tower", &g, {x, c.y}, {size.x * 0.4f, size.y * 0.55f},
            22.0f + 8.0f * static_cast<float>((i + seed) % 3), facade(3 + i + seed));
    }
    lawn(s, g, "Plaza", {c.x, c.y - size.y * 0.38f}, {size.x - 4.0f, 8.0f});
}

// What the inside of a hollow building looks like: painted walls (plain, no
// facade windows), a skirting board, a ceiling, a tiled floor, windows in
// the side and back walls and a frame round the doorway.
//
// Lamps hang from the ceiling on cords (at most four to a building: the
// renderer lights a place with the four lamps nearest the eye), lit while
// the camera is inside (RoomLights). The light is worked out at the corners
// of what it falls on, so over the linings, the ceiling and the floor lie
// sheets cut into panels with a corner at each lamp (and on a ring round
// it): the light pools under it and fades towards the room's ends instead
// of lying flat over a whole wall. Sheets are flat planes: four corners
// each, lit on their front only, casting no shadow, so from the street they
// cost next to nothing.
struct Interior {
    kb::Color paint{0.9f, 0.88f, 0.82f, 1.0f};
    kb::Color skirting{0.36f, 0.28f, 0.22f, 1.0f};
    kb::Color floor{0.78f, 0.68f, 0.54f, 1.0f};
    kb::Color frame{0.42f, 0.3f, 0.2f, 1.0f};
    std::vector<glm::vec2> lamps; // where they hang: x, z in the building
    float lampDrop = 2.3f;        // how far under the ceiling the lamps' bulbs are
    float lampRing = 3.5f;        // the panels' lines round a lamp
    // The ceiling's second ring, nearer: right over a lamp the light on the
    // ceiling changes fastest (it is as far under it as the drop).
    float ceilingRing = 1.5f;
};

constexpr kb::Color kLampLight{1.0f, 0.9f, 0.74f, 1.0f};
constexpr kb::Color kLampShade{0.22f, 0.32f, 0.27f, 1.0f};
constexpr float kLampRange = 16.0f;
constexpr float kLampIntensity = 0.7f;

// A box cut into panels along the lines given for each axis (in its
// parent's coordinates; lines outside it are left out), the panels meeting
// edge to edge.
void panelled(const std::function<GameObject&(const std::string&, glm::vec3, glm::vec3)>& paint,
    const std::string& name, glm::vec3 center, glm::vec3 size, const std::array<std::vector<float>, 3>& lines)
{
    std::array<std::vector<float>, 3> edges;
    for (int a = 0; a < 3; ++a) {
        const float lo = center[a] - 0.5f * size[a], hi = center[a] + 0.5f * size[a];
        auto& e = edges[static_cast<std::size_t>(a)];
        e.push_back(lo);
        std::vector<float> inside;
        for (float l : lines[static_cast<std::size_t>(a)])
            if (l > lo + 0.5f && l < hi - 0.5f) inside.push_back(l);
        std::sort(inside.begin(), inside.end());
        for (float l : inside)
            if (l > e.back() + 0.5f) e.push_back(l); // no sliver panels where two lines nearly meet
        e.push_back(hi);
    }
    for (std::size_t i = 0; i + 1 < edges[0].size(); ++i)
        for (std::size_t j = 0; j + 1 < edges[1].size(); ++j)
            for (std::size_t k = 0; k + 1 < edges[2].size(); ++k) {
                const glm::vec3 lo{edges[0][i], edges[1][j], edges[2][k]};
                const glm::vec3 hi{edges[0][i + 1], edges[1][j + 1], edges[2][k + 1]};
                paint(name, 0.5f * (lo + hi), hi - lo);
            }
}

// The lines to cut lit sheets along (see Interior), in the building's
// coordinates: through each lamp, and for the walls and the ceiling also
// round it, midway between lamps and at the lamps' height; for the ceiling
// on a second ring.
enum class Cuts { Floor, Walls, Ceiling };
std::array<std::vector<float>, 3> lampLines(const Interior& in, float lampY, Cuts cuts)
{
    std::array<std::vector<float>, 3> lines;
    if (cuts != Cuts::Floor) lines[1].push_back(lampY);
    std::vector<float> offsets{0.0f};
    if (cuts != Cuts::Floor) offsets.insert(offsets.end(), {-in.lampRing, in.lampRing});
    if (cuts == Cuts::Ceiling) offsets.insert(offsets.end(), {-in.ceilingRing, in.ceilingRing});
    for (glm::vec2 l : in.lamps)
        for (float d : offsets) {
            lines[0].push_back(l.x + d);
            lines[2].push_back(l.y + d);
        }
    // Midway between two lamps their light dips: a line there too.
    if (cuts != Cuts::Floor)
        for (glm::vec2 a : in.lamps)
            for (glm::vec2 b : in.lamps) {
                if (a.x < b.x) lines[0].push_back(0.5f * (a.x + b.x));
                if (a.y < b.y) lines[2].push_back(0.5f * (a.y + b.y));
            }
    return lines;
}

// The lamps' light on a surface facing `normal` at `p` (in the building's
// coordinates), worked out as the window does at a corner: only to cut the
// sheets by, so the lamps' colour and strength are left out.
float lampLightAt(const Interior& in, float lampY, glm::vec3 p, glm::vec3 normal)
{
    float sum = 0.0f;
    for (glm::vec2 l : in.lamps) {
        const glm::vec3 d = glm::vec3(l.x, lampY, l.y) - p;
        const float dist = glm::length(d);
        const float fall = std::clamp(1.0f - dist / kLampRange, 0.0f, 1.0f);
        sum += fall * fall * std::max(glm::dot(normal, d / std::max(dist, 1e-4f)), 0.0f);
    }
    return sum;
}

// How bright a lit surface is at a point; empty for a surface nobody lights.
using LightAt = std::function<float(glm::vec3)>;

// A flat sheet (a plane, lit on its front only) over the face of a box of
// this centre and size whose face looks along `normal` (an axis), facing
// the same way. With `light`, the sheet's two triangles meet along the
// diagonal that follows the light (see below).
GameObject& sheet(Scene& s, const std::string& name, GameObject* parent, glm::vec3 center, glm::vec3 size,
    glm::vec3 normal, kb::Color color, const LightAt& light = {})
{
    auto& go = node(s, name, parent, center);
    // The plane faces +y and spans x and z (10 m a side): turn it to the
    // normal, and size it by the face's two sides.
    const float quarter = glm::radians(90.0f);
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 span{size.x, 1.0f, size.z};
    if (normal.z != 0.0f) { // its z along the height
        turn = glm::angleAxis(normal.z > 0.0f ? quarter : -quarter, glm::vec3(1, 0, 0));
        span = {size.x, 1.0f, size.y};
    } else if (normal.x != 0.0f) { // its x along the height
        turn = glm::angleAxis(normal.x > 0.0f ? -quarter : quarter, glm::vec3(0, 0, 1));
        span = {size.y, 1.0f, size.z};
    } else if (normal.y < 0.0f) {
        turn = glm::angleAxis(2.0f * quarter, glm::vec3(1, 0, 0));
    }
    if (light) {
        // The light is worked out at the corners and carried straight across
        // each triangle, so the middle of the sheet gets the mean of the two
        // corners its diagonal joins. The plane's diagonal runs from its -x -z
        // corner to its +x +z one; a quarter turn about its normal lays it on
        // the other pair when their mean is nearer the light in the middle.
        // Otherwise half the panels round a lamp cut its pool across and the
        // ceiling shows streaks along one diagonal.
        auto corner = [&](float u, float v) {
            return light(center + turn * glm::vec3(0.5f * u * span.x, 0.0f, 0.5f * v * span.z));
        };
        const float mid = light(center);
        const float mine = 0.5f * (corner(-1.0f, -1.0f) + corner(1.0f, 1.0f));
        const float other = 0.5f * (corner(1.0f, -1.0f) + corner(-1.0f, 1.0f));
        if (std::abs(other - mid) < std::abs(mine - mid)) {
            turn = turn * glm::angleAxis(quarter, glm::vec3(0, 1, 0));
            span = {span.z, 1.0f, span.x};
        }
    }
    go.transform().setLocalRotation(turn);
    shape(go, Kind::Plane, {span.x / 10.0f, 1.0f, span.z / 10.0f}, color);
    return go;
}

constexpr kb::Color kWindowPane{0.62f, 0.78f, 0.92f, 1.0f};
constexpr kb::Color kWindowFrame{0.95f, 0.95f, 0.93f, 1.0f};
constexpr kb::Color kCeiling{0.95f, 0.95f, 0.93f, 1.0f};

// A hollow building with a doorway in its front wall (the front faces
// south): walls, floor, roof, and its inside (see Interior). Returns the
// building; `doorWidth` wide gap at the front's middle.
GameObject& hollow(Scene& s, GameObject& g, const std::string& name, glm::vec2 frontMid, glm::vec2 size, float height,
    kb::Color color, const Interior& in = {}, float doorWidth = 2.0f)
{
    const float t = 0.4f; // wall thickness
    const float base = kPavementTop;
    const float doorHeight = 2.6f;
    auto& b = node(s, name, &g, {frontMid.x, base, frontMid.y + size.y * 0.5f});
    const float hw = size.x * 0.5f, hd = size.y * 0.5f;
    auto wall = [&](const std::string& n, glm::vec3 c, glm::vec3 sz) {
        surface(solid(s, name + n, &b, c, sz, color), Surface::Facade).layer = kBuildingLayer;
    };
    wall("Back", {0.0f, height * 0.5f, hd - t * 0.5f}, {size.x, height, t});
    wall("WestWall", {-hw + t * 0.5f, height * 0.5f, 0.0f}, {t, height, size.y});
    wall("EastWall", {hw - t * 0.5f, height * 0.5f, 0.0f}, {t, height, size.y});
    const float side = (size.x - doorWidth) * 0.5f;
    wall("FrontWest", {-hw + side * 0.5f, height * 0.5f, -hd + t * 0.5f}, {side, height, t});
    wall("FrontEast", {hw - side * 0.5f, height * 0.5f, -hd + t * 0.5f}, {side, height, t});
    wall("Lintel", {0.0f, height - 0.5f * (height - doorHeight), -hd + t * 0.5f}, {doorWidth, height - doorHeight, t});
    surface(deco(s, name + "Roof", &b, {0.0f, height + 0.15f, 0.0f}, {size.x + 0.4f, 0.3f, size.y + 0.4f}, kRoof),
        Surface::Roof);

    // The inside: a thin painted lining on each wall's inner face (the
    // walls' own boxes carry the facade on every side), a hand's breadth off
    // it so the two never fight for the same pixels.
    const float lining = 0.03f, gap = 0.02f;
    const float ix = hw - t - gap - lining * 0.5f; // the side linings' centres
    const float iz = hd - t - gap - lining * 0.5f; // the back's and the front's
    const float innerW = 2.0f * (hw - t), innerD = 2.0f * (hd - t);
    auto paint = [&](const std::string& n, glm::vec3 c, glm::vec3 sz, kb::Color col) -> GameObject& {
        return surface(deco(s, name + n, &b, c, sz, col), Surface::Plain);
    };
    // The panels' lines: through each lamp and a ring round it where its
    // light fades (the ceiling's a second one nearer), and at the lamps'
    // height on the walls; the floor's only through the lamps (they hang
    // high over it, where their light changes slowly, and its tiles'
    // texture is on it).
    const float lampY = height - in.lampDrop;
    const std::array<std::vector<float>, 3> lines = lampLines(in, lampY, Cuts::Walls);
    const std::array<std::vector<float>, 3> ceilingLines = lampLines(in, lampY, Cuts::Ceiling);
    const std::array<std::vector<float>, 3> floorLines = lampLines(in, lampY, Cuts::Floor);
    paint("InnerBack", {0.0f, height * 0.5f, iz}, {innerW, height, lining}, in.paint);
    paint("InnerWest", {-ix, height * 0.5f, 0.0f}, {lining, height, innerD}, in.paint);
    paint("InnerEast", {ix, height * 0.5f, 0.0f}, {lining, height, innerD}, in.paint);
    const float innerSide = hw - t - doorWidth * 0.5f; // each front lining beside the doorway
    paint("InnerFrontWest", {-hw + t + innerSide * 0.5f, height * 0.5f, -iz}, {innerSide, height, lining}, in.paint);
    paint("InnerFrontEast", {hw - t - innerSide * 0.5f, height * 0.5f, -iz}, {innerSide, height, lining}, in.paint);
    paint("InnerLintel", {0.0f, 0.5f * (height + doorHeight), -iz}, {doorWidth, height - doorHeight, lining}, in.paint);
    paint("Ceiling", {0.0f, height - 0.02f, 0.0f}, {innerW, lining, innerD}, kCeiling);
    // Over the linings and the ceiling, the panels the lamps light: flat
    // sheets facing the room just in front of them (from outside their backs
    // are culled, and they cast no shadow), cut along the lines.
    const float proud = lining * 0.5f + 0.008f;
    auto sheets = [&](const std::string& n, glm::vec3 c, glm::vec3 sz, glm::vec3 normal, kb::Color col,
                      const std::array<std::vector<float>, 3>& cuts, Surface sf) {
        const LightAt light = [&in, lampY, normal](glm::vec3 at) { return lampLightAt(in, lampY, at, normal); };
        panelled([&](const std::string& pn, glm::vec3 pc,
                     glm::vec3 ps) -> GameObject& { return surface(sheet(s, pn, &b, pc, ps, normal, col, light), sf); },
            n, c + normal * proud, sz, cuts);
    };
    const glm::vec3 north{0, 0, 1}, south{0, 0, -1}, east{1, 0, 0}, west{-1, 0, 0}, up{0, 1, 0}, down{0, -1, 0};
    sheets(name + "LitBack", {0.0f, height * 0.5f, iz}, {innerW, height, 0.0f}, south, in.paint, lines, Surface::Plain);
    sheets(name + "LitWest", {-ix, height * 0.5f, 0.0f}, {0.0f, height, innerD}, east, in.paint, lines, Surface::Plain);
    sheets(name + "LitEast", {ix, height * 0.5f, 0.0f}, {0.0f, height, innerD}, west, in.paint, lines, Surface::Plain);
    sheets(name + "LitFrontWest", {-hw + t + innerSide * 0.5f, height * 0.5f, -iz}, {innerSide, height, 0.0f}, north,
        in.paint, lines, Surface::Plain);
    sheets(name + "LitFrontEast", {hw - t - innerSide * 0.5f, height * 0.5f, -iz}, {innerSide, height, 0.0f}, north,
        in.paint, lines, Surface::Plain);
    sheets(name + "LitLintel", {0.0f, 0.5f * (height + doorHeight), -iz}, {doorWidth, height - doorHeight, 0.0f}, north,
        in.paint, lines, Surface::Plain);
    sheets(name + "LitCeiling", {0.0f, height - 0.02f, 0.0f}, {innerW, 0.0f, innerD}, down, kCeiling, ceilingLines,
        Surface::Plain);
    // Skirting boards along the foot of the walls.
    const float sk = 0.14f, skT = 0.05f;
    const float sx = ix - lining * 0.5f - skT * 0.5f, sz = iz - lining * 0.5f - skT * 0.5f;
    paint("SkirtingBack", {0.0f, sk * 0.5f, sz}, {innerW, sk, skT}, in.skirting);
    paint("SkirtingWest", {-sx, sk * 0.5f, 0.0f}, {skT, sk, innerD}, in.skirting);
    paint("SkirtingEast", {sx, sk * 0.5f, 0.0f}, {skT, sk, innerD}, in.skirting);
    paint("SkirtingFrontWest", {-hw + t + innerSide * 0.5f, sk * 0.5f, -sz}, {innerSide, sk, skT}, in.skirting);
    paint("SkirtingFrontEast", {hw - t - innerSide * 0.5f, sk * 0.5f, -sz}, {innerSide, sk, skT}, in.skirting);
    // The floor: square tiles (the pavement's slabs, in a warmer stone).
    surface(deco(s, name + "Floor", &b, {0.0f, 0.01f, 0.0f}, {innerW, 0.02f, innerD}, in.floor), Surface::Pavement);
    sheets(name + "LitFloor", {0.0f, 0.02f - proud + 0.006f, 0.0f}, {innerW, 0.0f, innerD}, up, in.floor, floorLines,
        Surface::Pavement);
    // Under the roof the sun does not reach, shadows on or off: the room
    // inside the walls, floor to ceiling (the walls, their facades and the
    // roof stay out in it).
    node(s, name + "Indoors", &b, {0.0f, 0.5f * height - 0.05f, 0.0f}).addComponent<kb::Indoors>().size = {
        innerW, height + 0.1f, innerD};
    // The lamps: a cord from the ceiling, a shade, and under it the bulb's
    // glass, which is the light (a shape on a lit light glows).
    auto& lights = b.addComponent<RoomLights>();
    const glm::vec3 where = b.transform().position();
    lights.min = where + glm::vec3(-hw, 0.0f, -hd);
    lights.max = where + glm::vec3(hw, height, hd);
    for (glm::vec2 l : in.lamps) {
        auto& lamp = node(s, name + "Lamp", &b, {l.x, lampY, l.y});
        const float cord = in.lampDrop - 0.2f;
        // Few corners: on the street they are drawn too, behind the walls.
        deco(s, "Cord", &lamp, {0.0f, 0.2f + cord * 0.5f, 0.0f}, {0.025f, cord, 0.025f}, kLampShade);
        deco(s, "Shade", &lamp, {0.0f, 0.11f, 0.0f}, {0.95f, 0.09f, 0.95f}, kLampShade, 0.0f, Kind::Cylinder);
        auto& bulb =
            deco(s, "Bulb", &lamp, {0.0f, 0.0f, 0.0f}, {0.66f, 0.06f, 0.66f}, kLampLight, 0.0f, Kind::Cylinder);
        auto& light = bulb.addComponent<kb::Light>();
        light.color = kLampLight;
        light.range = kLampRange;
        light.intensity = kLampIntensity;
        light.setEnabled(false);
        lights.lamps.push_back(&light);
    }
    // Windows: a pane in a white frame on the lining, at a standing
    // person's eye height; two in each side wall, three in the back.
    const float winY = 1.8f, winH = 1.6f, winW = 2.2f;
    const float face = lining * 0.5f + 0.015f; // just proud of the lining
    auto window = [&](const std::string& n, glm::vec3 c, bool alongX) {
        const glm::vec3 frame =
            alongX ? glm::vec3(winW + 0.16f, winH + 0.16f, 0.02f) : glm::vec3(0.02f, winH + 0.16f, winW + 0.16f);
        const glm::vec3 pane = alongX ? glm::vec3(winW, winH, 0.03f) : glm::vec3(0.03f, winH, winW);
        paint(n + "Frame", c, frame, kWindowFrame);
        paint(n, c, pane, kWindowPane);
        paint(n + "Sill", c + glm::vec3(0.0f, -winH * 0.5f - 0.1f, 0.0f),
            alongX ? glm::vec3(winW + 0.3f, 0.06f, 0.12f) : glm::vec3(0.12f, 0.06f, winW + 0.3f), kWindowFrame);
    };
    for (float f : {-0.25f, 0.25f}) {
        window("WindowWest" + std::string(f < 0 ? "0" : "1"), {-ix + face, winY, f * innerD}, false);
        window("WindowEast" + std::string(f < 0 ? "0" : "1"), {ix - face, winY, f * innerD}, false);
    }
    for (float f : {-0.3f, 0.0f, 0.3f})
        window("WindowBack" + std::to_string(static_cast<int>(f * 10.0f + 3.0f)), {f * innerW, winY, iz - face}, true);
    // A frame round the doorway, inside and out.
    for (float zf : {-hd - 0.04f, -hd + t + 0.04f}) {
        const std::string at = zf < -hd ? "Out" : "In";
        paint("DoorPostWest" + at, {-doorWidth * 0.5f - 0.06f, doorHeight * 0.5f, zf}, {0.12f, doorHeight, 0.08f},
            in.frame);
        paint("DoorPostEast" + at, {doorWidth * 0.5f + 0.06f, doorHeight * 0.5f, zf}, {0.12f, doorHeight, 0.08f},
            in.frame);
        paint("DoorHead" + at, {0.0f, doorHeight + 0.06f, zf}, {doorWidth + 0.24f, 0.12f, 0.08f}, in.frame);
    }
    return b;
}

// A door leaf on its hinge: the hinge object swings (PosePart door, with the
// Animator its "open" switch drives); the leaf is its child.
GameObject& door(Scene& s, GameObject& parent, const std::string& name, glm::vec3 hingePos, float width)
{
    auto& hinge = node(s, name, &parent, hingePos);
    hinge.addComponent<kb::PosePart>(kb::PosePart::Role::Door).doorAngle = -95.0f;
    hinge.addComponent<kb::Animator>().controller = "door";
    deco(s, name + "Leaf", &hinge, {width * 0.5f, 1.25f, 0.0f}, {width, 2.5f, 0.08f}, {0.45f, 0.3f, 0.2f, 1.0f});
    return hinge;
}

// A chair facing `yaw` (its sitter's forward): the seat as high as a seated
// person's thighs rest (the hips come down 0.45 m to 0.45 m over the floor),
// the back behind him.
void chair(Scene& s, GameObject& parent, glm::vec3 at, float yaw, const std::string& name)
{
    const kb::Color seat{0.15f, 0.15f, 0.18f, 1.0f};
    auto& c = node(s, name, &parent, at, yaw);
    deco(s, "Seat", &c, {0.0f, 0.32f, 0.0f}, {0.55f, 0.08f, 0.55f}, seat);
    deco(s, "Back", &c, {0.0f, 0.72f, -0.26f}, {0.55f, 0.72f, 0.08f}, seat);
    deco(s, "Leg", &c, {0.0f, 0.14f, 0.0f}, {0.08f, 0.28f, 0.08f}, {0.3f, 0.3f, 0.3f, 1.0f}, 0.0f, Kind::Cylinder);
    deco(s, "Foot", &c, {0.0f, 0.02f, 0.0f}, {0.5f, 0.04f, 0.5f}, {0.3f, 0.3f, 0.3f, 1.0f}, 0.0f, Kind::Cylinder);
    // Solid to a walker, seat and back; one who sits on it was put there
    // and walks off it freely (his feel for walls starts inside it).
    auto& body = prop(c).addComponent<kb::BoxCollider>();
    body.size = {0.55f, 1.08f, 0.6f};
    body.center = {0.0f, 0.54f, -0.02f};
}

void desk(Scene& s, GameObject& parent, glm::vec3 at, const std::string& name)
{
    // The desk faces south; its owner's chair is behind it (north), facing
    // south, and the visitor's before it, facing north.
    prop(solid(
        s, name + "Desk", &parent, at + glm::vec3(0.0f, 0.38f, 0.0f), {2.0f, 0.76f, 0.9f}, {0.45f, 0.3f, 0.18f, 1.0f}));
    chair(s, parent, at + glm::vec3(0.0f, 0.0f, 1.1f), 180.0f, name + "Chair");
    chair(s, parent, at - glm::vec3(0.0f, 0.0f, 1.9f), 0.0f, name + "VisitorChair");
}

GameObject& sign(Scene& s, GameObject& parent, glm::vec3 at, glm::vec2 size, kb::Color color)
{
    return deco(s, "Sign", &parent, at, {size.x, size.y, 0.12f}, color);
}

constexpr kb::Color kSignWhite{0.97f, 0.97f, 0.97f, 1.0f};

// A place's name plate: the word in block letters on the face towards
// `readFrom` (the pavement before the door), `cap` metres high; white
// letters read white in the shade too, dark ink is printed (see LetterStyle).
GameObject& namePlate(Scene& s, GameObject& parent, glm::vec3 at, glm::vec2 size, kb::Color color,
    std::string_view word, glm::vec3 readFrom, float cap, kb::Color ink = kSignWhite,
    float selfLit = LetterStyle{}.selfLit)
{
    auto& plate = sign(s, parent, at, size, color);
    LetterStyle style;
    style.capHeight = cap;
    style.color = ink;
    style.selfLit = selfLit;
    writeOnPlate(s, plate, word, readFrom, style);
    return plate;
}

void office(Scene& s, GameObject& g, const Block& b, CityParts& parts)
{
    const Place& p = place(PlaceId::Office);
    // Four lamps over the room, the desk between them.
    Interior in;
    in.lamps = {{-5.8f, -3.3f}, {5.8f, -3.3f}, {-5.8f, 3.3f}, {5.8f, 3.3f}};
    auto& o = hollow(s, g, "TrafficOffice", {p.door.position.x, p.door.position.z}, {24.0f, 14.0f}, 7.0f,
        {0.86f, 0.84f, 0.78f, 1.0f}, in);
    namePlate(
        s, o, {0.0f, 3.6f, -7.15f}, {10.0f, 1.1f}, {0.1f, 0.3f, 0.7f, 1.0f}, "TRAFFIC OFFICE", p.anchor.position, 0.7f);
    parts.officeDoor = &door(s, o, "OfficeDoor", {-1.0f, 0.0f, -6.8f}, 2.0f);
    desk(s, o, p.inside.position - o.transform().position(), "Office");
    // Staff cars park beside the office.
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    lawn(s, g, "OfficeLawn", {c.x, c.y + size.y * 0.25f}, {size.x - 4.0f, size.y * 0.4f});
    tree(s, g, {c.x - 20.0f, c.y + 15.0f});
    tree(s, g, {c.x + 20.0f, c.y + 15.0f});
}

constexpr float kStationHeight = 8.0f;

void police(Scene& s, GameObject& g, const Block& b, CityParts& parts)
{
    const Place& p = place(PlaceId::PoliceStation);
    const Place& chief = place(PlaceId::ChiefRoom);
    const kb::Color blue{0.3f, 0.4f, 0.62f, 1.0f};
    // Two lamps over the hall, two either side of the chief's desk.
    Interior in;
    in.lamps = {{-5.5f, -5.8f}, {5.5f, -5.8f}, {-5.5f, 4.5f}, {5.5f, 4.5f}};
    in.lampDrop = 2.6f;
    auto& st =
        hollow(s, g, "PoliceStation", {p.door.position.x, p.door.position.z}, {26.0f, 22.0f}, kStationHeight, blue, in);
    // Over the door, clear of the blue lamp under it.
    namePlate(s, st, {0.0f, 3.6f, -11.15f}, {7.0f, 1.0f}, {0.05f, 0.1f, 0.4f, 1.0f}, "POLICE", p.anchor.position, 0.7f);
    parts.stationDoor = &door(s, st, "StationDoor", {-1.0f, 0.0f, -10.8f}, 2.0f);
    // The hall and the chief's room behind a wall with its own door.
    const float wallZ = chief.door.position.z - st.transform().position().z;
    const float t = 0.3f;
    solid(s, "ChiefWallWest", &st, {-7.0f, 1.6f, wallZ}, {12.0f - 0.4f, 3.2f, t}, {0.8f, 0.78f, 0.72f, 1.0f}).layer =
        kBuildingLayer;
    solid(s, "ChiefWallEast", &st, {7.0f, 1.6f, wallZ}, {12.0f - 0.4f, 3.2f, t}, {0.8f, 0.78f, 0.72f, 1.0f}).layer =
        kBuildingLayer;
    // Both its faces lit by the lamps as the linings are.
    const float lampY = kStationHeight - in.lampDrop;
    const auto cuts = lampLines(in, lampY, Cuts::Walls);
    for (float x : {-7.0f, 7.0f})
        for (float side : {-1.0f, 1.0f}) {
            const glm::vec3 normal{0.0f, 0.0f, side};
            const LightAt light = [&in, lampY, normal](glm::vec3 at) { return lampLightAt(in, lampY, at, normal); };
            panelled(
                [&](const std::string& n, glm::vec3 c, glm::vec3 size3) -> GameObject& {
                    return surface(
                        sheet(s, n, &st, c, size3, normal, {0.8f, 0.78f, 0.72f, 1.0f}, light), Surface::Plain);
                },
                "ChiefWallLit", {x, 1.6f, wallZ + side * (t * 0.5f + 0.008f)}, {12.0f - 0.4f, 3.2f, 0.0f}, cuts);
        }
    parts.chiefDoor = &door(s, st, "ChiefDoor", {-1.0f, 0.0f, wallZ}, 2.0f);
    // Its frame, on both faces of the wall.
    const kb::Color frame = Interior{}.frame;
    for (float zf : {wallZ - t * 0.5f - 0.03f, wallZ + t * 0.5f + 0.03f}) {
        deco(s, "ChiefDoorPost", &st, {-1.06f, 1.3f, zf}, {0.12f, 2.6f, 0.06f}, frame);
        deco(s, "ChiefDoorPost", &st, {1.06f, 1.3f, zf}, {0.12f, 2.6f, 0.06f}, frame);
        deco(s, "ChiefDoorHead", &st, {0.0f, 2.66f, zf}, {2.24f, 0.12f, 0.06f}, frame);
    }
    deco(s, "ChiefDoorLintel", &st, {0.0f, 2.9f, wallZ}, {2.0f, 0.6f, t}, {0.8f, 0.78f, 0.72f, 1.0f});
    desk(s, st, chief.inside.position - st.transform().position() - glm::vec3(0.0f, 0.0f, 1.1f), "Chief");
    // A flag and the blue lamp over the door.
    deco(s, "BlueLamp", &st, {0.0f, 2.9f, -11.3f}, {0.35f, 0.35f, 0.35f}, {0.2f, 0.4f, 1.0f, 1.0f}, 0.0f, Kind::Sphere);
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    lawn(s, g, "StationYard", {c.x + size.x * 0.38f, c.y}, {size.x * 0.2f, size.y - 4.0f});
}

// A pump stands on its island to the right of the car at its anchor.
glm::vec3 pumpAt(const Anchor& a)
{
    const float h = glm::radians(a.heading);
    return a.position + 1.7f * glm::vec3(std::cos(h), 0.0f, -std::sin(h));
}

void fuel(Scene& s, GameObject& g, const Block& b)
{
    const Place& p = place(PlaceId::FuelStation);
    // The shop at the back, the canopy over the pumps, the forecourt.
    const glm::vec3 d = p.door.position;
    building(s, "FuelShop", &g, {d.x, d.z - 5.0f}, {18.0f, 10.0f}, 4.5f, {0.9f, 0.9f, 0.88f, 1.0f});
    namePlate(
        s, g, {d.x, 3.75f, d.z + 0.05f}, {10.0f, 1.2f}, {0.85f, 0.15f, 0.1f, 1.0f}, "FUEL", p.anchor.position, 0.9f);
    const float cz = fuelPumps()[0].position.z;
    auto& canopy = deco(s, "Canopy", &g, {d.x, 5.2f, cz}, {28.0f, 0.6f, 12.0f}, {0.95f, 0.95f, 0.95f, 1.0f});
    deco(s, "CanopyBand", &canopy, {0.0f, 0.0f, 0.0f}, {28.1f, 0.3f, 12.1f}, {0.85f, 0.15f, 0.1f, 1.0f});
    // A board on the canopy's street edge, in the sun, read from the road.
    namePlate(
        s, g, {d.x, 5.5f + 0.7f, cz + 5.9f}, {8.0f, 1.4f}, {0.85f, 0.15f, 0.1f, 1.0f}, "FUEL", p.kerb.position, 1.1f);
    for (float x : {-12.0f, 12.0f})
        for (float z : {-4.5f, 4.5f})
            prop(solid(
                s, "Pillar", &g, {d.x + x, kPavementTop + 2.5f, cz + z}, {0.4f, 5.0f, 0.4f}, {0.8f, 0.8f, 0.8f, 1.0f}));
    for (const Anchor& a : fuelPumps()) {
        auto& pump = prop(solid(
            s, "Pump", &g, pumpAt(a) + glm::vec3(0.0f, 0.8f, 0.0f), {0.7f, 1.6f, 0.5f}, {0.85f, 0.15f, 0.1f, 1.0f}));
        deco(s, "PumpScreen", &pump, {0.0f, 0.3f, -0.26f}, {0.4f, 0.3f, 0.02f}, {0.2f, 0.3f, 0.3f, 1.0f});
        deco(s, "PumpScreenBack", &pump, {0.0f, 0.3f, 0.26f}, {0.4f, 0.3f, 0.02f}, {0.2f, 0.3f, 0.3f, 1.0f});
    }
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    lawn(s, g, "FuelVerge", {c.x, c.y - size.y * 0.38f}, {size.x - 4.0f, size.y * 0.2f});
}

void parking(Scene& s, GameObject& g, const Block& b)
{
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    mark(s, "ParkingTarmac", &g, {c.x, kLawnY, c.y + size.y * 0.12f}, size.x - 2.0f, size.y * 0.7f, kAsphalt);
    for (const Anchor& a : parkingBays()) {
        // The two side lines of each bay and the end line.
        // Over the tarmac (not at its height, where the two would fight).
        const glm::vec3 at{a.position.x, kLawnY + kMarkY, a.position.z};
        for (float dx : {-1.3f, 1.3f}) mark(s, "BayLine", &g, at + glm::vec3(dx, 0.0f, 0.0f), 0.12f, 5.0f, kLine);
        const float end = a.heading == 0.0f ? 2.5f : -2.5f;
        mark(s, "BayEnd", &g, at + glm::vec3(0.0f, 0.0f, end), 2.6f, 0.12f, kLine);
    }
    // A pay machine and a sign.
    prop(solid(s, "PayMachine", &g, {c.x - size.x * 0.45f, kPavementTop + 0.8f, b.lotMax.y - 2.0f}, {0.6f, 1.6f, 0.5f},
        {0.2f, 0.4f, 0.8f, 1.0f}));
    // The car park's sign on its post: a white P on blue, facing the street.
    {
        const glm::vec3 at{c.x + size.x * 0.45f, kPavementTop, b.lotMax.y - 1.0f};
        auto& post = deco(s, "SignPost", &g, at + glm::vec3(0.0f, 1.25f, 0.0f), {0.1f, 1.25f, 0.1f},
            {0.3f, 0.32f, 0.35f, 1.0f}, 0.0f, Kind::Cylinder);
        prop(post).addComponent<kb::BoxCollider>().size = {0.12f, 2.5f, 0.12f};
        auto& plate = sign(s, g, at + glm::vec3(0.0f, 2.9f, 0.0f), {1.2f, 1.2f}, {0.15f, 0.35f, 0.85f, 1.0f});
        const kb::Color white{0.97f, 0.97f, 0.97f, 1.0f};
        for (float face : {-1.0f, 1.0f}) {
            // Seen from its own side, each face's bowl is on the right.
            const float z = face * 0.07f, x = -face * 0.2f;
            deco(s, "SignP", &plate, {-x, 0.0f, z}, {0.14f, 0.8f, 0.02f}, white);
            deco(s, "SignP", &plate, {0.0f, 0.33f, z}, {0.4f, 0.14f, 0.02f}, white);
            deco(s, "SignP", &plate, {0.0f, 0.03f, z}, {0.4f, 0.14f, 0.02f}, white);
            deco(s, "SignP", &plate, {x, 0.18f, z}, {0.14f, 0.44f, 0.02f}, white);
        }
    }
    lawn(s, g, "ParkingVerge", {c.x, c.y - size.y * 0.38f}, {size.x - 4.0f, size.y * 0.18f});
    for (int i = 0; i < 4; ++i) tree(s, g, {c.x - 21.0f + 14.0f * static_cast<float>(i), c.y - size.y * 0.38f});
}

void school(Scene& s, GameObject& g, const Block& b)
{
    const Place& p = place(PlaceId::School);
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    const kb::Color brick{0.72f, 0.42f, 0.3f, 1.0f};
    const float z = p.door.position.z;
    building(s, "SchoolMain", &g, {c.x, z + 7.0f}, {40.0f, 14.0f}, 9.0f, brick);
    building(s, "SchoolWingW", &g, {c.x - 22.0f, z + 22.0f}, {12.0f, 30.0f}, 7.0f, brick);
    building(s, "SchoolWingE", &g, {c.x + 22.0f, z + 22.0f}, {12.0f, 30.0f}, 7.0f, brick);
    namePlate(s, g, {c.x, 6.2f, z - 0.1f}, {10.0f, 1.3f}, {0.95f, 0.8f, 0.15f, 1.0f}, "SCHOOL", p.anchor.position, 1.0f,
        {0.08f, 0.1f, 0.25f, 1.0f}, 0.0f);
    // The yard in front with its fence, the playing field behind.
    mark(s, "SchoolYard", &g, {c.x, kLawnY, b.lotMin.y + 6.0f}, size.x - 4.0f, 10.0f, {0.5f, 0.35f, 0.3f, 1.0f});
    lawn(s, g, "PlayingField", {c.x, c.y + size.y * 0.35f}, {24.0f, 16.0f});
    // The yard's fence along the street, the gate (10 m) before the door open.
    for (float x : {-1.0f, 1.0f})
        fence(s, "Fence", &g, {c.x + x * (size.x * 0.25f + 2.0f), kPavementTop + 0.6f, b.lotMin.y + 0.5f},
            {size.x * 0.5f - 6.0f, 1.2f, 0.08f}, {0.2f, 0.4f, 0.25f, 1.0f});
}

void hospital(Scene& s, GameObject& g, const Block& b)
{
    const Place& p = place(PlaceId::Hospital);
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    const float z = p.door.position.z;
    auto& h = building(s, "Hospital", &g, {c.x, z + 14.0f}, {44.0f, 28.0f}, 18.0f, {0.92f, 0.92f, 0.95f, 1.0f});
    (void)h;
    // The red cross over the entrance, on the front.
    deco(s, "CrossV", &g, {c.x, 15.5f, z - 0.1f}, {1.0f, 3.0f, 0.1f}, {0.85f, 0.1f, 0.1f, 1.0f});
    deco(s, "CrossH", &g, {c.x, 15.5f, z - 0.12f}, {3.0f, 1.0f, 0.1f}, {0.85f, 0.1f, 0.1f, 1.0f});
    deco(s, "EntranceCanopy", &g, {c.x, 3.2f, z - 2.5f}, {10.0f, 0.3f, 5.0f}, {0.85f, 0.85f, 0.9f, 1.0f});
    // Its name over the canopy, high enough to be seen over it from the road.
    namePlate(
        s, g, {c.x, 5.6f, z - 0.06f}, {8.0f, 1.1f}, {0.8f, 0.1f, 0.1f, 1.0f}, "HOSPITAL", p.anchor.position, 0.8f);
    mark(s, "AmbulanceBay", &g, {c.x + 14.0f, kLawnY, b.lotMin.y + 4.0f}, 4.0f, 8.0f, {0.9f, 0.8f, 0.15f, 1.0f});
    lawn(s, g, "HospitalLawn", {c.x, c.y + size.y * 0.4f}, {size.x - 4.0f, size.y * 0.15f});
}

void park(Scene& s, GameObject& g, const Block& b)
{
    const glm::vec2 c = lotCenter(b), size = lotSize(b);
    lawn(s, g, "ParkLawn", c, size);
    // Paths crossing the park, a pond, trees round it.
    mark(s, "PathNS", &g, {c.x, kLawnY + 0.03f, c.y}, 3.0f, size.y, {0.72f, 0.66f, 0.5f, 1.0f});
    // A little higher than the other path where they cross.
    mark(s, "PathEW", &g, {c.x, kLawnY + 0.045f, c.y}, size.x, 3.0f, {0.72f, 0.66f, 0.5f, 1.0f});
    deco(s, "Pond", &g, {c.x + 14.0f, kLawnY + 0.02f, c.y + 14.0f}, {14.0f, 0.04f, 10.0f}, {0.25f, 0.45f, 0.7f, 1.0f},
        0.0f, Kind::Cylinder);
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) * 1.047f;
        tree(s, g, c + glm::vec2(std::cos(a), std::sin(a)) * 22.0f, 1.1f);
    }
    tree(s, g, c + glm::vec2(-18.0f, 18.0f), 1.3f);
    tree(s, g, c + glm::vec2(-18.0f, -18.0f), 1.2f);
}

void home(Scene& s, GameObject& g, const Block& b)
{
    // The lost child's home: a house with a fenced front garden, among
    // the other houses of the block.
    houses(s, g, b, 2);
    const Place& p = place(PlaceId::ChildHome);
    const glm::vec3 d = p.door.position;
    // Its sides from the house's front to the street, and the front with
    // the gate's gap (3 m) before the door open.
    const kb::Color white{0.95f, 0.95f, 0.95f, 1.0f};
    for (float x : {-6.5f, 6.5f})
        fence(s, "GardenFence", &g, {d.x + x, kPavementTop + 0.5f, d.z + 3.5f}, {0.08f, 1.0f, 7.0f}, white);
    for (float x : {-4.0f, 4.0f})
        fence(s, "GardenFenceFront", &g, {d.x + x, kPavementTop + 0.5f, d.z + 7.0f}, {5.0f, 1.0f, 0.08f}, white);
    deco(s, "FrontDoor", &g, {d.x, kPavementTop + 1.1f, d.z + 0.06f}, {1.1f, 2.2f, 0.1f}, {0.75f, 0.15f, 0.15f, 1.0f});
    tree(s, g, {d.x + 4.5f, d.z + 5.0f}, 0.7f);
}

void buildBlock(Scene& s, GameObject& parent, const Block& b, CityParts& parts)
{
    auto& g = slab(s, parent, b);
    const int seed = b.col * 7 + b.row * 3;
    switch (b.use) {
    case Use::Houses: houses(s, g, b, seed); break;
    case Use::Shops: shops(s, g, b, seed); break;
    case Use::Towers: towers(s, g, b, seed); break;
    case Use::Office: office(s, g, b, parts); break;
    case Use::Police: police(s, g, b, parts); break;
    case Use::Fuel: fuel(s, g, b); break;
    case Use::Parking: parking(s, g, b); break;
    case Use::School: school(s, g, b); break;
    case Use::Hospital: hospital(s, g, b); break;
    case Use::Park: park(s, g, b); break;
    case Use::Home: home(s, g, b); break;
    }
}

// ---------------------------------------------------------------- the edge

// Outside the ring roads: a pavement, a continuous row of buildings and a
// wall behind them, on all four sides.
void buildEdge(Scene& s, GameObject& city)
{
    auto& edge = node(s, "Edge", &city);
    const float ring = streetLines().back() + kRoadHalfWidth; // the ring's outer kerb
    const float depth = kWorldHalf - ring;
    for (int side = 0; side < 4; ++side) {
        const bool alongX = side < 2;
        const float sign = side % 2 == 0 ? -1.0f : 1.0f;
        const float mid = sign * (ring + depth * 0.5f);
        // North and south run the whole width; east and west fit between them.
        const float len = alongX ? 2.0f * kWorldHalf : 2.0f * ring;
        const std::string n = "Edge" + std::to_string(side);
        glm::vec3 c = alongX ? glm::vec3(0.0f, kPavementTop * 0.5f, mid) : glm::vec3(mid, kPavementTop * 0.5f, 0.0f);
        solid(s, n + "Slab", &edge, c,
            alongX ? glm::vec3(len, kPavementTop, depth) : glm::vec3(depth, kPavementTop, len), kPavement);
        // The row of buildings, about 40 m each, set 5 m back from the kerb.
        const int count = static_cast<int>(len / 40.0f);
        const float pitch = len / static_cast<float>(count);
        for (int i = 0; i < count; ++i) {
            const float along = -0.5f * len + pitch * (static_cast<float>(i) + 0.5f);
            const float across = sign * (ring + 5.0f + (depth - 7.0f) * 0.5f);
            const glm::vec2 at = alongX ? glm::vec2(along, across) : glm::vec2(across, along);
            const glm::vec2 size =
                alongX ? glm::vec2(pitch - 1.0f, depth - 7.0f) : glm::vec2(depth - 7.0f, pitch - 1.0f);
            building(s, n + "Building" + std::to_string(i), &edge, at, size,
                9.0f + 4.0f * static_cast<float>((i * 5 + side) % 4), facade(i + side));
        }
        // The wall at the world's edge, higher than anything can jump.
        glm::vec3 w = alongX ? glm::vec3(0.0f, 6.0f, sign * (kWorldHalf - 0.5f))
                             : glm::vec3(sign * (kWorldHalf - 0.5f), 6.0f, 0.0f);
        const float wallLen = alongX ? 2.0f * kWorldHalf : 2.0f * kWorldHalf - 2.0f;
        solid(
            s, n + "Wall", &edge, w, alongX ? glm::vec3(wallLen, 12.0f, 1.0f) : glm::vec3(1.0f, 12.0f, wallLen), kWall)
            .layer = kBuildingLayer;
    }
}

// ---------------------------------------------------------------- decoration (Env)

// What the early levels show and the later ones lose: flower tubs and
// bunting along the avenue for the town's festival week.
void buildDecoration(Scene& s, GameObject& env)
{
    const float z = kAvenueHalfWidth + 1.5f;
    for (int i = 0; i < 12; ++i) {
        const float x = -220.0f + 40.0f * static_cast<float>(i);
        if (std::fmod(std::abs(x), 80.0f) < 20.0f) continue; // clear of the junctions
        for (float side : {-1.0f, 1.0f}) {
            auto& tub = deco(s, "FlowerTub", &env, {x, kPavementTop + 0.35f, side * z}, {1.2f, 0.35f, 1.2f},
                {0.5f, 0.35f, 0.25f, 1.0f}, 0.0f, Kind::Cylinder);
            // Solid up to the flowers' top: a box a little inside the round tub.
            auto& body = prop(tub).addComponent<kb::BoxCollider>();
            body.size = {1.1f, 1.0f, 1.1f};
            body.center = {0.0f, 0.15f, 0.0f};
            deco(s, "Flowers", &tub, {0.0f, 0.45f, 0.0f}, {1.1f, 0.5f, 1.1f}, {0.9f, 0.3f, 0.5f, 1.0f}, 0.0f,
                Kind::Sphere);
        }
    }
}

// ---------------------------------------------------------------- street furniture

// A street lamp on the pavement, its arm over the road (`heading` faces the road).
void streetLamp(Scene& s, GameObject& parent, glm::vec3 at, float heading)
{
    auto& lamp = node(s, "StreetLamp", &parent, at, heading);
    auto& pole = deco(
        s, "Pole", &lamp, {0.0f, 3.0f, 0.0f}, {0.16f, 3.0f, 0.16f}, {0.25f, 0.27f, 0.3f, 1.0f}, 0.0f, Kind::Cylinder);
    // The whole pole, from the pavement up to the arm.
    prop(pole).addComponent<kb::BoxCollider>().size = {0.2f, 6.0f, 0.2f};
    auto& arm = deco(s, "Arm", &lamp, {0.0f, 5.9f, 0.7f}, {0.1f, 0.1f, 1.5f}, {0.25f, 0.27f, 0.3f, 1.0f});
    // The arm and the head at its end, as one box: the camera keeps out of them.
    auto& head = prop(arm).addComponent<kb::BoxCollider>();
    head.size = {0.45f, 0.3f, 1.9f};
    head.center = {0.0f, 0.0f, 0.2f};
    // The head: a dark hood over a lit lens. The lens is a lamp (a shape on
    // a lit light glows) whose own light is too faint to light anything;
    // after dark the lamp's beam lights the street (StreetLights.hpp).
    deco(s, "Hood", &lamp, {0.0f, 5.93f, 1.35f}, {0.42f, 0.14f, 0.7f}, {0.2f, 0.22f, 0.25f, 1.0f});
    auto& lens = deco(s, "Light", &lamp, {0.0f, 5.83f, 1.35f}, {0.34f, 0.08f, 0.58f}, {1.0f, 0.9f, 0.65f, 1.0f});
    auto& glow = lens.addComponent<kb::Light>();
    glow.color = {1.0f, 0.9f, 0.65f, 1.0f};
    glow.intensity = 0.01f;
    glow.range = 0.01f;
    lightStreetLamp(s, lamp);
}

void bench(Scene& s, GameObject& parent, glm::vec3 at, float heading)
{
    auto& b = node(s, "Bench", &parent, at, heading);
    const kb::Color wood{0.55f, 0.36f, 0.2f, 1.0f}, iron{0.15f, 0.15f, 0.16f, 1.0f};
    deco(s, "Seat", &b, {0.0f, 0.45f, 0.0f}, {1.8f, 0.06f, 0.45f}, wood);
    deco(s, "Back", &b, {0.0f, 0.75f, -0.22f}, {1.8f, 0.4f, 0.05f}, wood);
    for (float x : {-0.8f, 0.8f}) deco(s, "Leg", &b, {x, 0.22f, 0.0f}, {0.06f, 0.45f, 0.4f}, iron);
    // From the ground up to the top of its back.
    auto& body = prop(b).addComponent<kb::BoxCollider>();
    body.size = {1.8f, 0.95f, 0.5f};
    body.center = {0.0f, 0.475f, 0.0f};
}

// A bus stop: a shelter open to the road with a bench, and the stop's sign.
void busStop(Scene& s, GameObject& parent, glm::vec3 at, float heading)
{
    auto& stop = node(s, "BusStop", &parent, at, heading);
    const kb::Color frame{0.2f, 0.3f, 0.45f, 1.0f};
    deco(s, "Roof", &stop, {0.0f, 2.5f, 0.0f}, {3.6f, 0.08f, 1.5f}, frame);
    deco(s, "BackPane", &stop, {0.0f, 1.3f, -0.7f}, {3.6f, 2.2f, 0.04f}, {0.6f, 0.75f, 0.85f, 0.45f});
    for (float x : {-1.75f, 1.75f}) deco(s, "Post", &stop, {x, 1.25f, -0.7f}, {0.08f, 2.5f, 0.08f}, frame);
    bench(s, stop, {0.0f, 0.0f, -0.35f}, 0.0f);
    // The stop's pole, towards the kerb, and its flag at the top, over the
    // shelter's roof and beside the pole on the road side, edge on to the
    // kerb: "BUS" on both faces, for the people walking up the pavement from
    // either way and for the bus coming along the kerb.
    auto& sign = deco(s, "SignPole", &stop, {2.4f, 1.6f, 0.6f}, {0.08f, 3.2f, 0.08f}, frame);
    auto& plate =
        deco(s, "SignPlate", &sign, {0.0f, 1.35f, 0.43f}, {0.7f, 0.42f, 0.04f}, {0.95f, 0.8f, 0.1f, 1.0f}, 90.0f);
    LetterStyle ink;
    ink.capHeight = 0.26f;
    ink.margin = 0.06f;
    ink.color = {0.08f, 0.14f, 0.3f, 1.0f};
    ink.selfLit = 0.0f; // printed
    const glm::vec3 across = plate.transform().forward() * 8.0f;
    for (float side : {-1.0f, 1.0f})
        writeOnPlate(s, plate, "BUS", plate.transform().position() + side * across - glm::vec3(0.0f, 1.0f, 0.0f), ink);
    prop(sign).addComponent<kb::BoxCollider>().size = {0.12f, 3.2f, 0.12f};
    // The shelter, from its front (the face the road sees) back to the back
    // pane, so nobody walks in through the glass.
    auto& shelter = prop(stop).addComponent<kb::BoxCollider>();
    // From the ground up to its roof, which the camera keeps out of.
    shelter.size = {3.6f, 2.55f, 0.87f};
    shelter.center = {0.0f, 1.275f, -0.285f};
}

void parkedCar(Scene& s, GameObject& parent, const Anchor& a, prefabs::VehicleModel model, kb::Color paint)
{
    auto& car = node(s, "ParkedCar", &parent, a.position, a.heading);
    prefabs::VehicleOptions o;
    o.usualPaint = false;
    o.paint = paint;
    o.lamps = false;
    o.rollingWheels = false;
    prefabs::buildVehicle(s, car, model, o);
    const prefabs::VehicleLook sp = prefabs::look(model);
    auto& body = prop(car).addComponent<kb::BoxCollider>();
    body.size = sp.size;
    body.center = {0.0f, sp.size.y * 0.5f, 0.0f};
}

// A bus standing at a stop on the avenue, in the kerb-side lane: its door
// (on its right, the kerb's side) at the shelter, its wheels on the road,
// its side clear of the kerb. The avenue's pavements are too narrow for a
// lay-by beside a shelter, but the inner lane stays free for the traffic
// that passes it. Solid, so traffic steers round it and nobody walks
// through it.
void busAtStop(Scene& s, GameObject& parent, glm::vec3 stop, float heading, std::string_view destination)
{
    const prefabs::VehicleLook sp = prefabs::look(prefabs::VehicleModel::Bus);
    const float h = glm::radians(heading);
    const glm::vec3 fwd{std::sin(h), 0.0f, std::cos(h)};
    // Its door (0.38 of its length ahead of its centre) beside the shelter,
    // its side a hand's width off the avenue's kerb on the stop's side.
    constexpr float kFromKerb = 0.35f;
    glm::vec3 at = stop - fwd * (sp.size.z * 0.38f);
    const float side = stop.z > 0.0f ? 1.0f : -1.0f;
    at.z = side * (kAvenueHalfWidth - kFromKerb - 0.5f * sp.size.x);
    at.y = 0.0f;
    auto& bus = node(s, "ParkedBus", &parent, at, heading);
    prefabs::VehicleOptions o;
    o.lamps = false;
    o.rollingWheels = false;
    o.destination = destination;
    prefabs::buildVehicle(s, bus, prefabs::VehicleModel::Bus, o);
    auto& body = prop(bus).addComponent<kb::BoxCollider>();
    body.size = sp.size;
    body.center = {0.0f, sp.size.y * 0.5f, 0.0f};
}

// Lamps at the corners of every block and along the avenue, trees along
// the avenue, bus stops on it with benches, a bus at one of them, a few
// parked cars.
void buildFurniture(Scene& s, GameObject& city, GameObject& env)
{
    auto& g = node(s, "StreetFurniture", &city);
    const float inset = 0.8f; // from the kerb
    for (int row = 0; row < kBlocks; ++row)
        for (int col = 0; col < kBlocks; ++col) {
            const Block b = block(col, row);
            // A lamp at the middle of the block's north and south kerbs, clear
            // of the corners where people and vehicles cut across.
            const float mx = 0.5f * (b.min.x + b.max.x) + 6.0f;
            streetLamp(s, g, {mx, kPavementTop, b.min.y + inset}, 180.0f);
            streetLamp(s, g, {mx, kPavementTop, b.max.y - inset}, 0.0f);
        }
    // The avenue: lamps, trees between them, bus stops and benches.
    const float aw = kAvenueHalfWidth + inset;
    const float aTree = kAvenueHalfWidth + 2.2f;
    const auto lines = streetLines();
    for (int seg = 0; seg + 1 < kLines; ++seg) {
        const float from = lines[static_cast<std::size_t>(seg)] + kRoadHalfWidth + 8.0f;
        const float to = lines[static_cast<std::size_t>(seg) + 1] - kRoadHalfWidth - 8.0f;
        const float mid = 0.5f * (from + to);
        for (float side : {-1.0f, 1.0f}) {
            // Between the trees west of the middle: the blocks' own lamps
            // stand east of it, and the office's and the station's doors,
            // where people wait at the kerb, are at the middle.
            streetLamp(s, g, {mid - 18.5f, kPavementTop, side * aw}, side > 0 ? 180.0f : 0.0f);
            for (float x : {from + 4.0f, mid - 14.0f, mid + 14.0f, to - 4.0f}) tree(s, g, {x, side * aTree}, 0.9f);
        }
        // Bus stops on alternate stretches, on the side of the way the bus goes.
        if (seg % 2 == 0) {
            busStop(s, g, {mid + 8.0f, kPavementTop, -(kAvenueHalfWidth + 2.6f)}, 0.0f);
            busStop(s, g, {mid - 8.0f, kPavementTop, kAvenueHalfWidth + 2.6f}, 180.0f);
        }
        // The bus at the westbound stop near the West Ring, in sight of the
        // chase's start across the median: the westbound lanes there carry
        // none of the levels' own traffic, and the eastbound ones stay clear.
        if (seg == 0) busAtStop(s, g, {mid - 8.0f, 0.0f, kAvenueHalfWidth + 2.6f}, 270.0f, "5 WEST RING");
    }
    // Benches on the park's paths and by the school.
    const Place& park = place(PlaceId::Park);
    const glm::vec3 pc = park.inside.position;
    for (float dx : {-8.0f, 8.0f}) bench(s, g, {pc.x + dx, kPavementTop + 0.03f, pc.z + 3.0f}, 180.0f);
    bench(s, g, {pc.x - 3.0f, kPavementTop + 0.03f, pc.z - 8.0f}, 90.0f);
    const Place& school = place(PlaceId::School);
    bench(s, g, school.anchor.position + glm::vec3(6.0f, 0.0f, -2.0f), 180.0f);

    // Parked cars: the car park half full, one at a pump, more on the festival
    // week's extra spaces (decoration the later levels lose).
    const prefabs::VehicleModel models[] = {prefabs::VehicleModel::Sedan, prefabs::VehicleModel::Hatchback,
        prefabs::VehicleModel::Estate, prefabs::VehicleModel::Hatchback};
    const kb::Color paints[] = {{0.7f, 0.12f, 0.1f, 1.0f}, {0.2f, 0.4f, 0.7f, 1.0f}, {0.85f, 0.85f, 0.82f, 1.0f},
        {0.15f, 0.15f, 0.17f, 1.0f}, {0.3f, 0.55f, 0.3f, 1.0f}, {0.9f, 0.7f, 0.2f, 1.0f}};
    const auto bays = parkingBays();
    for (std::size_t i = 0; i < bays.size(); ++i) {
        if (i % 3 == 1 || i < 2) continue; // bays 0 and 1 stay free for the levels
        GameObject& parent = i % 2 ? env : g;
        parkedCar(s, parent, {bays[i].position - glm::vec3(0.0f, kPavementTop - 0.12f, 0.0f), bays[i].heading},
            models[i % std::size(models)], paints[i % std::size(paints)]);
    }
}

} // namespace

CityParts buildCity(Scene& s)
{
    CityParts parts;
    kb::setPoseSwitches(poses::switches()); // its doors swing by the game's switches
    auto& city = node(s, "City");
    city.isStatic = true; // the window batches it; its lamps and doors stay drawn one by one
    parts.root = &city;
    buildGround(s, city);

    auto& marks = node(s, "Streets", &city);
    for (const Street& st : streets()) buildStreetMarks(s, marks, st);
    auto& signals = node(s, "TrafficLights", &city);
    int j = 0;
    for (const SignalJunction& junction : signalJunctions()) {
        buildJunctionMarks(s, marks, junction, j);
        auto& g = node(s, "Junction" + std::to_string(j), &signals);
        auto& cycle = g.addComponent<TrafficSignal>();
        cycle.offset = 3.7f * static_cast<float>(j); // neighbouring junctions out of step
        for (int h = 0; h < 4; ++h)
            cycle.heads.push_back(signalHead(
                s, g, junction.heads[h], "Signal" + std::to_string(j) + "_" + std::to_string(h), parts.signalHeads));
        parts.signals.push_back(&cycle);
        ++j;
    }

    // Every junction without lights has its crossings too, unpainted, where
    // people step off the kerb at the corner.
    auto& corners = node(s, "Crossings", &city);
    const auto lines = streetLines();
    for (int i = 0; i < kLines; ++i)
        for (int k = 0; k < kLines; ++k) {
            const glm::vec3 c{lines[static_cast<std::size_t>(i)], 0.0f, lines[static_cast<std::size_t>(k)]};
            bool lit = false;
            for (const SignalJunction& jn : signalJunctions()) lit = lit || glm::length(jn.center - c) < 1.0f;
            if (!lit)
                junctionCrossings(
                    s, corners, c, street(Axis::NorthSouth, i).halfWidth, street(Axis::EastWest, k).halfWidth);
        }

    auto& blocks = node(s, "Blocks", &city);
    for (int row = 0; row < kBlocks; ++row)
        for (int col = 0; col < kBlocks; ++col) buildBlock(s, blocks, block(col, row), parts);
    buildEdge(s, city);

    auto& env = node(s, "Environment");
    env.isStatic = true;
    buildDecoration(s, env);
    buildFurniture(s, city, env);
    parts.decoration = &env;
    return parts;
}

} // namespace kelbrook::city
