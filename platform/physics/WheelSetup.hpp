#pragma once
// How a car or the bike stands on its wheels and how strongly it drives:
// scene content puts one beside the VehicleController or BikeController
// (on the object with the Rigidbody). Without it the vehicle physics lays
// the wheels out under the chassis box: four at its corners for a car, two
// on its centre line for the bike, with the tuning below.
//
// Forces are given as accelerations, so the same tuning drives a body of
// any mass: the engine pushes with engineAcceleration x mass in first gear.

#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace kb {

struct Wheel {
    Ref<Transform> visual;    // the wheel's model: spun, steered and lifted by the suspension; may be unset
    glm::vec3 position{0.0f}; // where its suspension is fixed, in the vehicle's local space
    float radius = 0.35f;
    bool steered = false;
    bool driven = true;
};

struct WheelTuning {
    // Suspension (per unit of mass, as the raycast vehicle counts it).
    float suspensionRestLength = 0.3f;
    float suspensionStiffness = 30.0f;
    float dampingCompression = 4.4f;
    float dampingRelaxation = 2.3f;
    float frictionSlip = 1.8f;  // grip: roughly the tyres' friction coefficient
    float rollInfluence = 0.1f; // 0 keeps side forces from rolling the body

    // Driving.
    float engineAcceleration = 9.0f; // m/s² at full throttle in first gear
    float brakeDeceleration = 9.0f;  // m/s² at full brake
    float handbrakeDeceleration = 14.0f;
    float maxSteerAngle = 35.0f;   // degrees, at a standstill
    float highSpeedSteer = 0.35f;  // share of the steering left at top speed
    float steerRate = 4.0f;        // how fast the wheels follow the input, full ranges per second
    float reverseMaxSpeed = 30.0f; // km/h

    // The bike only: the most it leans into a turn, degrees.
    float maxLean = 35.0f;
};

class WheelSetup : public Component {
public:
    std::vector<Wheel> wheels; // empty: laid out from the chassis box
    WheelTuning tuning;
};

} // namespace kb
