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

namespace kb {
class GameObject;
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
    kb::GameObject* seat = nullptr; // where a rider sits (the bike), or the driver's seat
};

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

// Turns a built person into a motorbike rider, for a figure whose origin is
// on the bike's seat (VehicleParts::seat) with the Animator's "sit" on, as
// the game seats its riders: leaning forward over the tank, hands on the
// handlebars, feet down on the foot pegs. The joints keep their roles (a
// rider still nods when talking); only the chair's fold of "sit" is gone.
inline constexpr float kRiderLean = 24.0f; // degrees the torso leans forward
inline constexpr float kRiderLift = 0.43f; // back up by what "sit" lowers, less the saddle's give
void ridingPose(const PersonParts& person);

} // namespace kelbrook::prefabs
