#pragma once
// Vehicles and people made of parts, as builders any scene can place: the
// gameplay scene dresses its patrol vehicles, traffic and characters with
// them, the showroom puts the patrol vehicles on its turntable.
//
//   auto& car = node(s, "Patrol", parent, at);
//   prefabs::VehicleParts parts = prefabs::buildVehicle(s, car, prefabs::VehicleModel::PatrolSedan);
//   lights.RedLights = parts.redLamps; // the light bar's lamps
//
// A builder adds one child, "Model", holding every part, after the
// object's existing children (child indices the scripts use stay put).
// Sizes are metres; the object's forward (+z) is the vehicle's or the
// person's front. `ground` is the local height of the ground under the
// object's origin (a person whose origin is at the middle of their height
// has ground -0.9; a car whose origin is at its wheel hubs, minus the
// radius).
//
// Vehicles: the wheel hubs are PosePart wheels (the front ones steered), so
// the window rolls them with the distance the vehicle moves and turns the
// front ones with its controller's steering; the brake and tail lamps and
// the light bar's red and blue lamps are Lights (lit while enabled), the
// brake lamps switched by the BrakeLights script when it is added.
//
// People: hips, torso, head, the two arms with their elbows and the two legs
// with their knees are PosePart joints under the object's Animator (added
// when missing), so the animator's switches ("walk", "run", "sit", "talk",
// "Fight", "stop", "Idel") pose them.

#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/vec3.hpp>

#include <string_view>
#include <vector>

class Riding;

namespace kb {
class EngineSound;
class GameObject;
class VehicleSounds;
class Light;
class Scene;
class Transform;
} // namespace kb

namespace kelbrook::prefabs {

enum class VehicleModel {
    PatrolBike,      // the patrol motorbike: rider seat, handlebars, a light bar on its mast
    PatrolSedan,     // white saloon, blue and yellow livery, a long light bar
    PatrolSuv,       // dark blue four-by-four, tall, white stripe
    PatrolHatchback, // yellow hatchback with blue checks
    Sedan,
    Hatchback,
    Estate,
    Van,
    Bus,
    Bicycle, // a citizen's bicycle
};

// The outer size of a model (width, height, length), its wheel radius and
// its usual paint.
struct VehicleLook {
    glm::vec3 size;
    float wheelRadius;
    kb::Color paint;
    std::string_view name;
};
VehicleLook look(VehicleModel model);

struct VehicleParts {
    kb::GameObject* model = nullptr;         // the "Model" child
    std::vector<kb::GameObject*> wheels;     // hubs, front first
    kb::Refs<kb::Light> redLamps, blueLamps; // the light bar (patrol vehicles)
    kb::Refs<kb::Light> brakeLamps;
    kb::GameObject* seat = nullptr; // where a rider sits (the top of a two-wheeler's saddle), or the driver's seat
    // Two-wheelers: where the rider's hands and soles go (left, right): the
    // grips, the tops of the foot pegs or of the pedals; the bicycle's crank.
    kb::GameObject* grips[2] = {nullptr, nullptr};
    kb::GameObject* footrests[2] = {nullptr, nullptr};
    kb::GameObject* crank = nullptr;
    // The patrol bike's pillion: the back of the saddle, the rear pegs, and
    // where a passenger holds on (the rider's sides).
    kb::GameObject* pillionSeat = nullptr;
    kb::GameObject* pillionHolds[2] = {nullptr, nullptr};
    kb::GameObject* pillionFootrests[2] = {nullptr, nullptr};
};

// The parts a passenger on the pillion rides by, as ride() takes them.
VehicleParts pillion(const VehicleParts& bike);

struct VehicleOptions {
    float ground = 0.0f;    // the local height of the ground
    bool usualPaint = true; // paint from look(); else `paint`
    kb::Color paint{1.0f, 1.0f, 1.0f, 1.0f};
    bool lamps = true;         // brake lamps as Lights (parked cars go without)
    bool rollingWheels = true; // PosePart wheels (off where the vehicle physics turns them)
    // The bus's destination, on the display over its windscreen (capitals,
    // digits and spaces; a longer one is written smaller).
    std::string_view destination = "12 CENTRE";
};

VehicleParts buildVehicle(kb::Scene& s, kb::GameObject& root, VehicleModel model, const VehicleOptions& options = {});

// What a vehicle of this model is heard by: its running engine (a child
// "<root>Engine" with its own audio source and an EngineSound whose loop suits the
// model: a bike's, a car's, the deeper one of a van or bus) and its horn,
// tyres, knocks and door (VehicleSounds on the root, playing on a child
// "<root>Sounds"). A bicycle has neither (both nullptr). Add them after the
// children that are counted by index. Scripted and ambient traffic get theirs
// the same way.
struct VehicleAudio {
    kb::EngineSound* engine = nullptr;
    kb::VehicleSounds* sounds = nullptr;
};
VehicleAudio addVehicleSounds(kb::Scene& s, kb::GameObject& root, VehicleModel model);

// Who a person is, by their clothes.
enum class Outfit {
    Inspector,  // light blue shirt, navy trousers, white cap, yellow vest
    Chief,      // dark suit, peaked cap with a gold band
    Citizen,    // green jacket, jeans
    Driver,     // red shirt, grey trousers
    Child,      // pink dress, small
    Father,     // brown jacket
    QuarrelA,   // orange shirt
    QuarrelB,   // purple shirt
    Pedestrian, // one of several everyday looks (by `variant`)
};

struct PersonParts {
    kb::GameObject* model = nullptr;
    kb::GameObject *hips = nullptr, *head = nullptr, *leftArm = nullptr, *rightArm = nullptr, *leftLeg = nullptr,
                   *rightLeg = nullptr;
    // Under the legs and the arms: the shin and the shoe hang from the knee,
    // the forearm and the hand from the elbow.
    kb::GameObject *leftKnee = nullptr, *rightKnee = nullptr, *leftElbow = nullptr, *rightElbow = nullptr;
};

// Where the knee is below the hip and the elbow below the shoulder (a grown
// person's metres; a child is scaled down whole).
inline constexpr float kKnee = 0.44f;
inline constexpr float kElbow = 0.29f;

// `ground` as above: -0.9 for an object at the middle of a 1.8 m person.
PersonParts buildPerson(kb::Scene& s, kb::GameObject& root, Outfit outfit, int variant = 0, float ground = -0.9f);

// Puts a built person (on `rider`) on a two-wheeler built by buildVehicle
// (on `vehicle`): seated on the saddle, leaning over the bars, the hands on
// the grips and the soles on the foot pegs, or on the pedals, which turn
// with the bicycle's wheels (the Riding script added to `rider`). He gets on
// now, or with `onSetOff` when the vehicle's PathMover sets off. The pose
// joints keep their roles (a rider still nods when talking).
inline constexpr float kRiderLean = 26.0f;   // degrees the torso leans forward on the patrol bike
inline constexpr float kCyclistLean = 30.0f; // and on a bicycle
inline constexpr float kPillionLean = 10.0f; // a passenger sits up behind the rider
Riding& ride(kb::GameObject& rider, const PersonParts& person, kb::GameObject& vehicle, const VehicleParts& parts,
    bool onSetOff = false);

} // namespace kelbrook::prefabs
