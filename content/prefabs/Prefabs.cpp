// The vehicles and people of Kelbrook: bodies, wheels and bodywork as meshes
// made at start (VehicleMeshes.hpp), the moving and lit parts on objects of
// their own.

#include "content/prefabs/Prefabs.hpp"
#include "content/city/Lettering.hpp"
#include "content/prefabs/PersonMesh.hpp"
#include "content/prefabs/VehicleLamps.hpp"
#include "content/prefabs/VehicleMeshes.hpp"
#include "content/SceneParts.hpp"

#include "actors/Poses.hpp"
#include "actors/Riding.hpp"

#include "platform/audio/Audio.hpp"
#include "platform/audio/EngineSound.hpp"
#include "platform/audio/WorldSounds.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Pose.hpp"
#include "platform/render/Render.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <string>

namespace kelbrook::prefabs {

namespace {

using kb::GameObject;
using kb::Scene;
using Kind = kb::Shape::Kind;

constexpr kb::Color kRim{0.72f, 0.74f, 0.78f, 1.0f};
constexpr kb::Color kTrim{0.12f, 0.12f, 0.13f, 1.0f};
constexpr kb::Color kBrake{0.95f, 0.08f, 0.06f, 1.0f};
constexpr kb::Color kRed{1.0f, 0.1f, 0.1f, 1.0f};
// How strongly the patrol bike's beacons light what is round them.
constexpr float kBikeBeaconIntensity = 0.3f;
constexpr kb::Color kBlue{0.15f, 0.35f, 1.0f, 1.0f};
constexpr kb::Color kWhite{0.95f, 0.95f, 0.95f, 1.0f};
constexpr kb::Color kNavy{0.1f, 0.14f, 0.32f, 1.0f};
constexpr kb::Color kYellow{0.98f, 0.85f, 0.1f, 1.0f};

GameObject& part(Scene& s, GameObject& parent, const std::string& name, glm::vec3 at, glm::vec3 size, kb::Color c,
    Kind kind = Kind::Box)
{
    auto& go = node(s, name, &parent, at);
    shape(go, kind, size, c);
    return go;
}

// A lamp: a shape that glows while its Light is enabled.
kb::Light& lamp(Scene& s, GameObject& parent, const std::string& name, glm::vec3 at, glm::vec3 size, kb::Color c,
    float range, Kind kind = Kind::Box)
{
    auto& go = part(s, parent, name, at, size, c, kind);
    if (kind == Kind::Box) {
        // A rounded lens rather than a block.
        auto& sh = go.component<kb::Shape>();
        sh.kind = Kind::Mesh;
        sh.mesh = lensMesh();
    }
    auto& light = go.addComponent<kb::Light>();
    light.color = c;
    light.range = range;
    light.setEnabled(false);
    return light;
}

// A wheel: a hub (the pose joint) with its tyre round its rim, axle along
// x, the rim's face outwards (+x on the right, -x on the left).
GameObject& wheel(Scene& s, GameObject& parent, const std::string& name, glm::vec3 hub, float r, float width,
    bool steered, bool rolling)
{
    auto& h = node(s, name, &parent, hub);
    if (rolling) {
        auto& pp = h.addComponent<kb::PosePart>(steered ? kb::PosePart::Role::SteeredWheel : kb::PosePart::Role::Wheel);
        pp.radius = r;
    }
    auto& tyre = node(s, name + "Tyre", &h);
    if (hub.x < 0.0f) tyre.transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
    auto& sh = tyre.addComponent<kb::Shape>();
    sh.kind = Kind::Mesh;
    sh.mesh = wheelMesh(r, width, hub.x == 0.0f);
    sh.size = glm::vec3(1.0f);
    return h;
}

// A livery's colours: the band, the checks, the lettering.
struct Colours {
    kb::Color band{0, 0, 0, 0}, checks{0, 0, 0, 0}, letters{0, 0, 0, 0};
};

// A car's, a van's or a bus's body as its mesh, its wheels under the arches
// and its brake lamps on the tail; returns the body's measures.
const BodyMesh& carBody(Scene& s, GameObject& m, VehicleModel model, kb::Color paint, const Colours& livery,
    const VehicleOptions& o, VehicleParts& out)
{
    const BodyMesh& b = bodyMesh(model);
    auto& body = node(s, "Body", &m);
    auto& sh = body.addComponent<kb::Shape>();
    sh.kind = Kind::Mesh;
    sh.mesh = b.mesh;
    sh.color = paint;
    sh.tints[1] = livery.band;
    sh.tints[2] = livery.checks;
    sh.tints[3] = livery.letters;
    for (float x : {-1.0f, 1.0f})
        if (o.lamps)
            out.brakeLamps.push_back(&lamp(s, m, "BrakeLamp", {x * (b.lampX - 0.06f), b.lampY + 0.1f, b.rearZ - 0.03f},
                {0.16f, 0.06f, 0.03f}, kBrake, 3.0f));
    const VehicleLook lk = look(model);
    const float wx = lk.size.x * 0.5f - (model == VehicleModel::Bus ? 0.12f : 0.14f);
    const float width = model == VehicleModel::Bus ? 0.3f : 0.24f;
    for (float z : b.axles)
        for (float x : {-wx, wx})
            out.wheels.push_back(&wheel(s, m, z > 0 ? "FrontWheel" : "RearWheel", {x, lk.wheelRadius, z},
                lk.wheelRadius, width, z > 0, o.rollingWheels));
    // Where the head lamps are, for their light after dark.
    for (float x : {-b.lampX, b.lampX}) node(s, "Headlamp", &m, {x, b.headY + 0.12f, b.frontZ + 0.04f});
    out.seat = &node(s, "DriverSeat", &m, b.driverSeat);
    return b;
}

// A light bar's housing on the roof, its lamps to go on it.
GameObject& lightBarHousing(Scene& s, GameObject& m, glm::vec3 at, float length)
{
    auto& bar = node(s, "LightBar", &m, at);
    auto& sh = bar.addComponent<kb::Shape>();
    sh.kind = Kind::Mesh;
    sh.mesh = lightBarMesh(length);
    return bar;
}

// The light bar's lamps, left half red, right half blue.
void lightBar(Scene& s, GameObject& bar, float length, VehicleParts& out)
{
    // Each lamp has a slot of w, and the 0.95 below leaves a thin gap between neighbours. On a 1.3
    // bar w is 0.286, and the centres come out at 0.234 and 0.52 from the middle, mirrored for the
    // two colours.
    const float w = length * 0.22f;
    for (int i = 0; i < 2; ++i) {
        const float off = length * 0.13f + w * static_cast<float>(i);
        out.redLamps.push_back(&lamp(s, bar, "RedLamp" + std::to_string(i),
            {-off - w * 0.5f + length * 0.06f, 0.1f, 0.0f}, {w * 0.95f, 0.12f, 0.26f}, kRed, 6.0f));
        out.blueLamps.push_back(&lamp(s, bar, "BlueLamp" + std::to_string(i),
            {off + w * 0.5f - length * 0.06f, 0.1f, 0.0f}, {w * 0.95f, 0.12f, 0.26f}, kBlue, 6.0f));
    }
}

void bike(Scene& s, GameObject& m, const VehicleOptions& o, VehicleParts& out, kb::Color paint)
{
    const float r = 0.32f;
    out.wheels.push_back(&wheel(s, m, "FrontWheel", {0.0f, r, 0.72f}, r, 0.14f, true, o.rollingWheels));
    out.wheels.push_back(&wheel(s, m, "RearWheel", {0.0f, r, -0.68f}, r, 0.16f, false, o.rollingWheels));
    // The tank, fairing and screen, forks, engine, exhaust, mudguards and panniers.
    auto& bodywork = node(s, "Bodywork", &m);
    auto& sh = bodywork.addComponent<kb::Shape>();
    sh.kind = Kind::Mesh;
    sh.mesh = bikeMesh();
    sh.color = paint;
    node(s, "Headlamp", &m, {0.0f, 0.98f, 0.76f}); // the lens in the fairing, for its light after dark
    // Tall touring bars on risers, so the rider sits up; the grips are where
    // his hands go.
    part(s, m, "Risers", {0.0f, 1.03f, 0.46f}, {0.08f, 0.16f, 0.05f}, kTrim);
    part(s, m, "Handlebars", {0.0f, 1.1f, 0.42f}, {0.64f, 0.04f, 0.04f}, kTrim);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.29f : -0.29f; // the left is +x
        auto& grip = part(s, m, side == 0 ? "GripLeft" : "GripRight", {x, 1.1f, 0.42f}, {0.11f, 0.05f, 0.05f},
            {0.05f, 0.05f, 0.05f, 1.0f});
        out.grips[side] = &grip;
    }
    part(s, m, "Seat", {0.0f, 0.86f, -0.2f}, {0.3f, 0.1f, 0.6f}, kTrim);
    // The rider's foot pegs, either side of the engine under his knees; the
    // footrest is the top of each.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.25f : -0.25f;
        auto& peg =
            part(s, m, side == 0 ? "FootPegLeft" : "FootPegRight", {x, 0.36f, 0.0f}, {0.16f, 0.035f, 0.06f}, kRim);
        out.footrests[side] = &node(s, "Footrest", &peg, {0.0f, 0.0175f, 0.0f});
    }
    if (o.lamps)
        out.brakeLamps.push_back(&lamp(s, m, "BrakeLamp", {0.0f, 0.72f, -0.77f}, {0.16f, 0.08f, 0.04f}, kBrake, 2.0f));
    // The light bar on a mast behind the seat.
    part(s, m, "Mast", {0.0f, 1.05f, -0.62f}, {0.04f, 0.4f, 0.04f}, kTrim);
    auto& bar = part(s, m, "LightBar", {0.0f, 1.27f, -0.62f}, {0.5f, 0.06f, 0.1f}, kTrim);
    // The beacons sit a hand's breadth behind the rider's back: at full
    // strength every flash would dye him red or blue, so they light the
    // street around the bike more softly than a car's roof bar.
    auto& red = lamp(s, bar, "RedLamp", {-0.14f, 0.07f, 0.0f}, {0.18f, 0.1f, 0.12f}, kRed, 5.0f);
    auto& blue = lamp(s, bar, "BlueLamp", {0.14f, 0.07f, 0.0f}, {0.18f, 0.1f, 0.12f}, kBlue, 5.0f);
    red.intensity = blue.intensity = kBikeBeaconIntensity;
    out.redLamps.push_back(&red);
    out.blueLamps.push_back(&blue);
    // The top of the saddle.
    out.seat = &node(s, "RiderSeat", &m, {0.0f, 0.91f, -0.2f});
    // A passenger behind him (the child of level 8): the back of the saddle,
    // pegs under it, her hands at his sides.
    out.pillionSeat = &node(s, "PillionSeat", &m, {0.0f, 0.91f, -0.47f});
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 1.0f : -1.0f;
        auto& peg = part(s, m, side == 0 ? "PillionPegLeft" : "PillionPegRight", {0.2f * x, 0.56f, -0.36f},
            {0.1f, 0.03f, 0.05f}, kRim);
        out.pillionFootrests[side] = &node(s, "Footrest", &peg, {0.0f, 0.015f, 0.0f});
        out.pillionHolds[side] =
            &node(s, side == 0 ? "PillionHoldLeft" : "PillionHoldRight", &m, {0.2f * x, 1.04f, -0.3f});
    }
}

// A tube of a frame, from one point to another.
GameObject& tube(
    Scene& s, GameObject& parent, const std::string& name, glm::vec3 from, glm::vec3 to, float thick, kb::Color c)
{
    // The box is made as long as the distance and centred halfway, then tipped about x only, so
    // both points must have the same x. The chain stay runs from (0.3, -0.06) to (0.34, -0.52) in
    // y and z, so d is (0.04, -0.46) and the angle about -85 degrees: the tube lies nearly flat,
    // pointing back.
    const glm::vec3 d = to - from;
    auto& go = part(s, parent, name, (from + to) * 0.5f, {thick, glm::length(d), thick}, c);
    // The box's y axis along the tube (in the bicycle's y-z plane).
    go.transform().setLocalRotation(glm::angleAxis(std::atan2(d.z, d.y), glm::vec3(1.0f, 0.0f, 0.0f)));
    return go;
}

// A citizen's bicycle: thin wheels, a diamond frame, saddle, bars and a
// basket; the crank at the bottom bracket carries the pedals (see Riding).
void bicycle(Scene& s, GameObject& m, const VehicleOptions& o, VehicleParts& out, kb::Color paint)
{
    // The same radius as in look's entry for the bicycle, kept here as a separate number. The
    // o.lamps option has no effect on this model: it has no lamps, and the lists in out stay
    // empty.
    const float r = 0.34f;
    out.wheels.push_back(&wheel(s, m, "FrontWheel", {0.0f, r, 0.52f}, r, 0.05f, true, o.rollingWheels));
    out.wheels.push_back(&wheel(s, m, "RearWheel", {0.0f, r, -0.52f}, r, 0.05f, false, o.rollingWheels));
    // The corners of the frame, all at x 0 as tube needs. The points rear and front repeat the
    // wheels' hubs, so the stays and the fork end on the axles; moving a wheel means moving its
    // point too.
    const glm::vec3 bracket{0.0f, 0.3f, -0.06f}, seatTop{0.0f, 0.8f, -0.22f}, headTop{0.0f, 0.84f, 0.4f},
        headFoot{0.0f, 0.68f, 0.43f}, rear{0.0f, r, -0.52f}, front{0.0f, r, 0.52f};
    const float t = 0.04f;
    tube(s, m, "SeatTube", bracket, seatTop, t, paint);
    tube(s, m, "TopTube", seatTop, headTop, t, paint);
    tube(s, m, "DownTube", bracket, headFoot, t + 0.01f, paint);
    tube(s, m, "HeadTube", headFoot, headTop, t + 0.01f, paint);
    tube(s, m, "ChainStay", bracket, rear, t * 0.8f, paint);
    tube(s, m, "SeatStay", seatTop, rear, t * 0.7f, paint);
    tube(s, m, "Fork", headFoot, front, t, kRim);
    tube(s, m, "Seatpost", seatTop, {0.0f, 0.86f, -0.25f}, 0.025f, kRim);
    tube(s, m, "Stem", headTop, {0.0f, 1.04f, 0.35f}, 0.03f, kRim);
    part(s, m, "Handlebars", {0.0f, 1.04f, 0.34f}, {0.5f, 0.03f, 0.03f}, kTrim);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.24f : -0.24f; // the left is +x
        out.grips[side] = &part(s, m, side == 0 ? "GripLeft" : "GripRight", {x, 1.04f, 0.34f}, {0.1f, 0.04f, 0.04f},
            {0.08f, 0.06f, 0.05f, 1.0f});
    }
    // The saddle's centre is at 0.86 and it is 0.06 high, so its top is at 0.89, the height given
    // to RiderSeat below. Both have to change together.
    part(s, m, "Saddle", {0.0f, 0.86f, -0.26f}, {0.14f, 0.06f, 0.26f}, kTrim);
    part(s, m, "Basket", {0.0f, 0.88f, 0.62f}, {0.32f, 0.2f, 0.24f}, {0.55f, 0.4f, 0.22f, 1.0f});
    // The chainring on the right, and the crank: the left arm down, the right
    // one up, a pedal at the end of each whose top is where the sole goes.
    auto& ring = node(s, "Chainring", &m, bracket + glm::vec3(-0.05f, 0.0f, 0.0f));
    // Turned like the wheels, so that the flat ring faces sideways.
    ring.transform().setLocalEulerAngles({0.0f, 0.0f, 90.0f});
    shape(ring, Kind::Cylinder, {0.2f, 0.01f, 0.2f}, kRim);
    // The origin is the bottom bracket itself, and the axle, arms and pedals are children. Turning
    // this one node about x therefore swings both pedals round together.
    auto& crank = node(s, "Crank", &m, bracket);
    part(s, crank, "Axle", {0.0f, 0.0f, 0.0f}, {0.16f, 0.03f, 0.03f}, kRim);
    const float arm = 0.17f;
    for (int side = 0; side < 2; ++side) {
        // The left arm points down and the right one up. With the bracket at 0.3 and an arm of
        // 0.17, the left pedal starts at 0.13 over the ground and the right one at 0.47.
        const float x = side == 0 ? 1.0f : -1.0f, y = side == 0 ? -1.0f : 1.0f;
        part(s, crank, side == 0 ? "CrankLeft" : "CrankRight", {0.075f * x, 0.5f * arm * y, 0.0f},
            {0.02f, arm + 0.03f, 0.03f}, kRim);
        auto& pedal = node(s, side == 0 ? "PedalLeft" : "PedalRight", &crank, {0.13f * x, arm * y, 0.0f});
        // Lowered by half its thickness, so the tread's top is exactly at the pedal node, which
        // serves as the footrest.
        part(s, pedal, "Tread", {0.0f, -0.0125f, 0.0f}, {0.09f, 0.025f, 0.07f}, kTrim);
        out.footrests[side] = &pedal;
    }
    // This pointer also marks the vehicle as a bicycle: ride picks the cyclist's lean when it is
    // set.
    out.crank = &crank;
    // The top of the saddle.
    out.seat = &node(s, "RiderSeat", &m, {0.0f, 0.89f, -0.26f});
}

} // namespace

// The one table of each model's size (x wide, y high, z long), wheel radius, usual paint and name.
// buildVehicle derives the cars, the van, the bus and every shadow from it, while the two bikes
// have their own fixed measures and need to be kept in step by hand.
VehicleLook look(VehicleModel model)
{
    switch (model) {
    case VehicleModel::PatrolBike: return {{0.75f, 1.35f, 2.1f}, 0.32f, kWhite, "Patrol bike"};
    case VehicleModel::Bicycle: return {{0.56f, 1.0f, 1.75f}, 0.34f, {0.1f, 0.45f, 0.3f, 1.0f}, "Bicycle"};
    case VehicleModel::PatrolSedan: return {{1.85f, 1.5f, 4.6f}, 0.33f, kWhite, "Patrol saloon"};
    case VehicleModel::PatrolSuv: return {{1.95f, 1.8f, 4.7f}, 0.38f, kNavy, "Patrol four-by-four"};
    case VehicleModel::PatrolHatchback: return {{1.78f, 1.55f, 4.0f}, 0.32f, kYellow, "Patrol hatchback"};
    case VehicleModel::Sedan: return {{1.8f, 1.45f, 4.5f}, 0.32f, {0.6f, 0.1f, 0.12f, 1.0f}, "Saloon"};
    case VehicleModel::Hatchback: return {{1.74f, 1.5f, 3.9f}, 0.31f, {0.2f, 0.45f, 0.75f, 1.0f}, "Hatchback"};
    case VehicleModel::Estate: return {{1.82f, 1.55f, 4.7f}, 0.33f, {0.3f, 0.32f, 0.34f, 1.0f}, "Estate"};
    case VehicleModel::Van: return {{2.0f, 2.3f, 5.2f}, 0.36f, {0.92f, 0.92f, 0.9f, 1.0f}, "Van"};
    case VehicleModel::Bus: return {{2.5f, 3.1f, 11.0f}, 0.5f, {0.85f, 0.2f, 0.15f, 1.0f}, "Bus"};
    }
    // Reached only by a value that is none of the enumerators above.
    return {{1.8f, 1.5f, 4.5f}, 0.33f, kWhite, "Car"};
}

// The soft shadow on the ground under a vehicle or a person, for when the
// sun casts none (the renderer leaves it out otherwise).
static void shadowPatch(Scene& s, GameObject& parent, glm::vec3 at, glm::vec2 size)
{
    // A very thin disc, stretched to an oval by its two sizes. The surface kind set below is what
    // marks it as a shadow for the renderer.
    auto& patch = node(s, "ShadowPatch", &parent, at);
    auto& sh = shape(patch, Kind::Cylinder, {size.x, 0.004f, size.y}, {0.0f, 0.0f, 0.0f, 0.38f});
    sh.surface = kb::Shape::Surface::Shadow;
}

// The vehicle's shapes and parts; buildVehicle adds the lamps' light after dark.
static VehicleParts shapeVehicle(Scene& s, GameObject& root, VehicleModel model, const VehicleOptions& o)
{
    VehicleParts out;
    auto& m = node(s, "Model", &root, {0.0f, o.ground, 0.0f});
    out.model = &m;
    const VehicleLook sp = look(model);
    shadowPatch(s, m, {0.0f, 0.03f, 0.0f}, {sp.size.x * 1.15f, sp.size.z * 1.05f});
    const kb::Color paint = o.usualPaint ? sp.paint : o.paint;
    const float w = sp.size.x, h = sp.size.y, len = sp.size.z;
    switch (model) {
    case VehicleModel::PatrolBike: bike(s, m, o, out, paint); return out;
    case VehicleModel::Bicycle: bicycle(s, m, o, out, paint); return out;
    case VehicleModel::PatrolSedan: {
        // White, blue and yellow checks along the sides, navy letters.
        const BodyMesh& b = carBody(s, m, model, paint, {kBlue, kYellow, kNavy}, o, out);
        auto& bar = lightBarHousing(s, m, {0.0f, b.roofTop, b.lightBarZ}, 1.3f);
        lightBar(s, bar, 1.3f, out);
        return out;
    }
    case VehicleModel::PatrolSuv: {
        const BodyMesh& b = carBody(s, m, model, paint, {kWhite, kWhite, kWhite}, o, out);
        auto& bar = lightBarHousing(s, m, {0.0f, b.roofTop, b.lightBarZ}, 1.4f);
        lightBar(s, bar, 1.4f, out);
        return out;
    }
    case VehicleModel::PatrolHatchback: {
        const BodyMesh& b = carBody(s, m, model, paint, {kBlue, kWhite, kNavy}, o, out);
        auto& bar = lightBarHousing(s, m, {0.0f, b.roofTop, b.lightBarZ}, 1.1f);
        lightBar(s, bar, 1.1f, out);
        return out;
    }
    case VehicleModel::Sedan:
    case VehicleModel::Hatchback:
    case VehicleModel::Estate:
    case VehicleModel::Van: carBody(s, m, model, paint, {}, o, out); return out;
    case VehicleModel::Bus: {
        carBody(s, m, model, paint, {}, o, out);
        part(s, m, "Roof", {0.0f, h + 0.02f, 0.0f}, {w * 0.8f, 0.06f, len * 0.9f}, kWhite);
        // The destination display over the windscreen: amber letters on black.
        auto& sign = part(
            s, m, "Sign", {0.0f, h - 0.32f, len * 0.5f + 0.02f}, {w * 0.72f, 0.4f, 0.04f}, {0.06f, 0.06f, 0.07f, 1.0f});
        city::LetterStyle ink;
        ink.capHeight = 0.26f;
        ink.margin = 0.05f;
        ink.color = {1.0f, 0.68f, 0.12f, 1.0f};
        ink.selfLit = 1.0f; // lit from inside, in the sun and the shade alike
        city::writeOnPlate(s, sign, o.destination, sign.transform().transformPoint({0.0f, 0.0f, 10.0f}), ink);
        return out;
    }
    }
    return out;
}

// ---------------------------------------------------------------- people

namespace {

// The colours and shape of one person. lookOf fills it by position, so the order of the fields
// matters, and whatever is left out keeps its default: a transparent hat, vest or band is not
// built at all.
struct Look {
    kb::Color skin, shirt, trousers, shoes, hair;
    kb::Color hat{0, 0, 0, 0};  // none when transparent
    kb::Color vest{0, 0, 0, 0}; // a vest over the shirt
    kb::Color hatBand{0, 0, 0, 0};
    bool dress = false;
    float scale = 1.0f;
};

// The named people take fixed entries of this table, so a change of order changes their faces as
// well as the pedestrians'.
const kb::Color kSkins[] = {
    {0.93f, 0.76f, 0.62f, 1.0f}, {0.78f, 0.57f, 0.42f, 1.0f}, {0.55f, 0.38f, 0.26f, 1.0f}, {0.98f, 0.84f, 0.72f, 1.0f}};
const kb::Color kShirts[] = {{0.8f, 0.3f, 0.25f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}, {0.9f, 0.85f, 0.4f, 1.0f},
    {0.35f, 0.6f, 0.4f, 1.0f}, {0.6f, 0.35f, 0.65f, 1.0f}, {0.9f, 0.9f, 0.88f, 1.0f}};
const kb::Color kTrousers[] = {{0.2f, 0.25f, 0.4f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.45f, 0.35f, 0.25f, 1.0f}};

// Picks an entry for any variant number by wrapping round the table's length, which the compiler
// takes from the array itself. With the four skins, 6 and -6 both give entry 2. Tables can grow
// without a change here.
template <class T, std::size_t N> const T& pick(const T (&a)[N], int i)
{
    return a[static_cast<std::size_t>(i < 0 ? -i : i) % N];
}

// Gives the colours for an outfit. v matters to pedestrians only; the other outfits look the same
// whatever it is.
Look lookOf(Outfit o, int v)
{
    const kb::Color shoe{0.1f, 0.08f, 0.06f, 1.0f};
    const kb::Color darkHair{0.15f, 0.1f, 0.06f, 1.0f};
    switch (o) {
    case Outfit::Inspector:
        return {
            kSkins[0], {0.6f, 0.75f, 0.92f, 1.0f}, kNavy, shoe, darkHair, kWhite, {0.95f, 0.85f, 0.1f, 1.0f}, kNavy};
    case Outfit::Chief:
        return {kSkins[1], {0.12f, 0.14f, 0.22f, 1.0f}, {0.1f, 0.12f, 0.2f, 1.0f}, shoe, {0.5f, 0.5f, 0.5f, 1.0f},
            {0.1f, 0.12f, 0.2f, 1.0f}, {0, 0, 0, 0}, {0.9f, 0.75f, 0.2f, 1.0f}};
    case Outfit::Citizen: return {kSkins[2], {0.2f, 0.5f, 0.3f, 1.0f}, {0.25f, 0.35f, 0.6f, 1.0f}, shoe, darkHair};
    case Outfit::Driver:
        return {kSkins[3], {0.8f, 0.15f, 0.15f, 1.0f}, {0.4f, 0.4f, 0.42f, 1.0f}, shoe, {0.35f, 0.2f, 0.1f, 1.0f}};
    case Outfit::Child: {
        Look l{kSkins[0], {0.95f, 0.5f, 0.7f, 1.0f}, {0.95f, 0.5f, 0.7f, 1.0f}, {0.9f, 0.9f, 0.9f, 1.0f},
            {0.75f, 0.5f, 0.2f, 1.0f}};
        l.dress = true;
        l.scale = 0.62f;
        return l;
    }
    case Outfit::Father:
        return {kSkins[0], {0.5f, 0.32f, 0.18f, 1.0f}, {0.2f, 0.2f, 0.25f, 1.0f}, shoe, {0.75f, 0.5f, 0.2f, 1.0f}};
    case Outfit::QuarrelA: return {kSkins[1], {0.95f, 0.5f, 0.1f, 1.0f}, {0.2f, 0.25f, 0.4f, 1.0f}, shoe, darkHair};
    case Outfit::QuarrelB:
        return {kSkins[3], {0.5f, 0.2f, 0.6f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, shoe, {0.1f, 0.1f, 0.1f, 1.0f}};
    case Outfit::Pedestrian: {
        // The look depends on v alone, so the same number always gives the same person. For v = 5
        // the skin is entry 1, the shirt is entry 26 % 6 = 2, the hair is the lighter one, and 5 %
        // 4 == 1 makes it a dress.
        Look l{pick(kSkins, v), pick(kShirts, v * 5 + 1), pick(kTrousers, v * 3), shoe,
            v % 3 == 0 ? darkHair : kb::Color{0.6f, 0.45f, 0.25f, 1.0f}};
        l.dress = v % 4 == 1;
        // buildPerson paints the legs in the trousers' colour, so under a dress they take the
        // dress's own.
        if (l.dress) l.trousers = l.shirt;
        return l;
    }
    }
    return {kSkins[0], kWhite, kNavy, shoe, darkHair};
}

} // namespace

PersonParts buildPerson(Scene& s, GameObject& root, Outfit outfit, int variant, float ground)
{
    const Look l = lookOf(outfit, variant);
    if (!root.getComponent<kb::Animator>()) root.addComponent<kb::Animator>();
    kb::setPoseSwitches(poses::switches()); // what the animator's switches mean to the window
    PersonParts out;
    // The model's origin is at the hips, 0.9 m over the ground (scaled for a child).
    auto& m = node(s, "Model", &root, {0.0f, ground + 0.9f * l.scale, 0.0f});
    if (l.scale != 1.0f) m.transform().setLocalScale(glm::vec3(l.scale));
    out.model = &m;
    shadowPatch(s, m, {0.0f, -0.87f, 0.0f}, {0.75f, 0.75f});
    using Role = kb::PosePart::Role;
    auto joint = [&](const std::string& name, GameObject& parent, glm::vec3 at, Role role) -> GameObject& {
        auto& j = node(s, name, &parent, at);
        j.addComponent<kb::PosePart>(role);
        return j;
    };
    // The joints: legs from the model's origin, the torso's from the hips,
    // the neck and the arms under it, a knee under each leg and an elbow
    // under each arm. "Shoe" and "Hand" mark the sole's and the palm's places.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.11f : -0.11f;
        auto& leg =
            joint(side == 0 ? "LeftLeg" : "RightLeg", m, {x, 0.0f, 0.0f}, side == 0 ? Role::LeftLeg : Role::RightLeg);
        auto& knee = joint(side == 0 ? "LeftKnee" : "RightKnee", leg, {0.0f, -kKnee, 0.0f},
            side == 0 ? Role::LeftKnee : Role::RightKnee);
        node(s, "Shoe", &knee, {0.0f, -0.85f + kKnee, 0.06f});
        (side == 0 ? out.leftLeg : out.rightLeg) = &leg;
        (side == 0 ? out.leftKnee : out.rightKnee) = &knee;
    }
    auto& hips = joint("Hips", m, {0.0f, 0.0f, 0.0f}, Role::Body);
    out.hips = &hips;
    auto& neck = joint("Neck", hips, {0.0f, 0.66f, 0.0f}, Role::Head);
    out.head = &neck;
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.29f : -0.29f;
        auto& arm = joint(
            side == 0 ? "LeftArm" : "RightArm", hips, {x, 0.6f, 0.0f}, side == 0 ? Role::LeftArm : Role::RightArm);
        auto& elbow = joint(side == 0 ? "LeftElbow" : "RightElbow", arm, {0.0f, -kElbow, 0.0f},
            side == 0 ? Role::LeftElbow : Role::RightElbow);
        node(s, "Hand", &elbow, {0.0f, -0.6f + kElbow, 0.0f});
        (side == 0 ? out.leftArm : out.rightArm) = &arm;
        (side == 0 ? out.leftElbow : out.rightElbow) = &elbow;
    }
    // The body: one mesh for the cut of the clothes, skinned to the joints,
    // coloured by the outfit.
    const Cut cut = outfit == Outfit::Inspector ? Cut::Inspector
        : outfit == Outfit::Chief               ? Cut::Chief
        : l.dress                               ? Cut::Dress
                                                : Cut::Trousers;
    auto& skin = m.addComponent<kb::Shape>();
    skin.kind = Kind::Mesh;
    skin.mesh = personMesh(cut);
    const kb::Color none{0, 0, 0, 0};
    skin.tints = {l.skin, l.shirt, l.dress ? l.skin : l.trousers, l.shoes, l.hair, l.hat.a > 0 ? l.hat : none,
        l.vest.a > 0 ? l.vest : none, l.hatBand.a > 0 ? l.hatBand : kTrim};
    for (GameObject* b : {out.hips, out.head, out.leftArm, out.leftElbow, out.rightArm, out.rightElbow, out.leftLeg,
             out.leftKnee, out.rightLeg, out.rightKnee})
        skin.bones.push_back(kb::Ref<GameObject>(b));
    return out;
}

// Makes a copy of the bike's parts in which the passenger's seat, holds and pegs stand where the
// rider's were, so ride can seat her without a case of its own. Only the pointers are copied; both
// sets refer to the same bike. It is meant for the patrol bike, the one model that fills the
// pillion fields.
VehicleParts pillion(const VehicleParts& bike)
{
    VehicleParts p = bike;
    p.seat = bike.pillionSeat;
    // ride tests the crank first, so it must be empty here for the passenger to get her own lean.
    p.crank = nullptr;
    for (int side = 0; side < 2; ++side) {
        p.grips[side] = bike.pillionHolds[side];
        p.footrests[side] = bike.pillionFootrests[side];
    }
    return p;
}

// Links a person's joints to a vehicle's seat, grips and footrests through the Riding component.
// Both sets of parts must come from the rider and vehicle passed with them, and their nodes must
// last as long as the component uses them.
Riding& ride(GameObject& rider, const PersonParts& p, GameObject& vehicle, const VehicleParts& v, bool onSetOff)
{
    // An existing Riding is used again, so a rider can change vehicles without getting a second
    // one. The links below are all overwritten.
    auto& r = rider.getComponent<Riding>() ? rider.component<Riding>() : rider.addComponent<Riding>();
    r.model = p.model;
    r.hips = p.hips;
    r.head = p.head;
    r.leftLeg = p.leftLeg;
    r.rightLeg = p.rightLeg;
    r.leftKnee = p.leftKnee;
    r.rightKnee = p.rightKnee;
    r.leftArm = p.leftArm;
    r.rightArm = p.rightArm;
    r.leftElbow = p.leftElbow;
    r.rightElbow = p.rightElbow;
    r.vehicle = &vehicle;
    r.seat = v.seat;
    r.leftGrip = v.grips[0];
    r.rightGrip = v.grips[1];
    r.leftFoot = v.footrests[0];
    r.rightFoot = v.footrests[1];
    r.crank = v.crank;
    // The order of the tests matters: a crank means a cyclist, then a seat equal to the pillion
    // seat, as pillion leaves it, means a passenger, and anyone else leans as a rider.
    r.lean = v.crank ? kCyclistLean : v.seat == v.pillionSeat ? kPillionLean : kRiderLean;
    // A crank turn to two of the wheel's, an easy gear.
    if (!v.wheels.empty()) {
        // The radius is on the hub's PosePart, which only rolling wheels have. Without it 0.34,
        // the bicycle's own radius, is used, giving 2 * 6.283 * 0.34, about 4.27 m for one turn of
        // the crank. With no wheels at all metresPerTurn is left as it was.
        const kb::PosePart* hub = v.wheels.front()->getComponent<kb::PosePart>();
        const float radius = hub && hub->radius > 0.0f ? hub->radius : 0.34f;
        r.metresPerTurn = 2.0f * 6.2831853f * radius;
    }
    // The ball of the foot on the footrest, the hand round the grip.
    r.sole = {0.0f, -0.9f + kKnee, 0.1f}; // the soles are 0.9 m under the hips
    // In the elbow's own measure, the same point at which buildPerson puts the hand.
    r.palm = {0.0f, -0.6f + kElbow, 0.0f};
    // A child is a grown person scaled down: she sits as deep on the saddle.
    r.saddle = 0.1f * p.model->transform().localScale().y;
    r.mountOnSetOff = onSetOff;
    // Comes last, once every link above is set. With onSetOff the rider is only prepared here, and
    // the flag leaves the mounting for later.
    if (!onSetOff) r.mount();
    return r;
}

VehicleAudio addVehicleSounds(kb::Scene& s, kb::GameObject& root, VehicleModel model)
{
    if (model == VehicleModel::Bicycle) return {};
    auto& go = node(s, root.name() + "Engine", &root, {0.0f, 0.5f, look(model).size.z * 0.3f}); // under the bonnet
    auto& source = go.addComponent<kb::AudioSource>();
    source.playOnAwake = false;
    source.kind = kb::AudioKind::Engine;
    source.loop = true;
    auto& engine = go.addComponent<kb::EngineSound>();
    auto& clips = kb::AudioClips::of(s.engine());
    switch (model) {
    case VehicleModel::PatrolBike:
        engine.loop = clips.load("engine_bike");
        engine.topSpeed = 33.0f; // 120 km/h
        engine.idlePitch = 0.8f;
        engine.topPitch = 2.2f;
        break;
    case VehicleModel::Van:
    case VehicleModel::Bus:
        engine.loop = clips.load("engine_van");
        engine.topSpeed = 22.0f;
        engine.idlePitch = 0.7f;
        engine.topPitch = 1.7f;
        break;
    default:
        engine.loop = clips.load("engine_car");
        engine.topSpeed = 40.0f;
        break;
    }

    auto& soundsAt = node(s, root.name() + "Sounds", &root, {0.0f, 0.5f, 0.0f});
    auto& effects = soundsAt.addComponent<kb::AudioSource>();
    effects.playOnAwake = false;
    effects.kind = kb::AudioKind::Effect;
    auto& sounds = root.addComponent<kb::VehicleSounds>();
    sounds.source = &effects;
    sounds.horn = clips.load("horn");
    sounds.squeal = clips.load("tyre_squeal");
    sounds.thump = clips.load("thump");
    if (model != VehicleModel::PatrolBike) sounds.door = clips.load("door");
    return {&engine, &sounds};
}

VehicleParts buildVehicle(Scene& s, GameObject& root, VehicleModel model, const VehicleOptions& o)
{
    VehicleParts parts = shapeVehicle(s, root, model, o);
    addNightLamps(s, parts, model, o);
    return parts;
}

} // namespace kelbrook::prefabs
