#pragma once
// The player's vehicles as the scripts see them: the car controller with
// its dashboard canvas, the bike controller with its canvas and follow
// camera, and the global driving settings (the mobile control mode and the
// active player vehicle, whose semi-automatic gear switch the settings
// panel sets).
//
// These are models and the input side only. Each frame an enabled
// controller that may be driven reads the player's controls into `inputs`;
// the vehicle physics (the Bullet backend's vehicles) turns inputs into
// wheel torque and steering and writes `speed` back. Disabling a controller
// takes the controls away: its inputs are zero and it reads nothing.
//
// Player controls, in every mode (keys for the desktop build):
//   throttle   W or Up, or the "Drive" axis y above 0
//   brake      S or Down, or the "Drive" axis y below 0
//   steer      A/D or Left/Right; else by mobile mode: touch buttons the
//              "Drive" axis x, tilt the "Tilt" axis x, steering wheel the
//              "SteeringWheel" axis x (each -1 left to 1 right)
//   handbrake  Space, or the "Handbrake" axis x at 0.5 or more

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/Ui.hpp"

#include <vector>

namespace kb {

class Input;
class VehicleController;

enum class MobileControl { TouchButtons, Tilt, SteeringWheel };

// Axis names the window (or a headless script) feeds.
inline constexpr const char* kDriveAxis = "Drive";
inline constexpr const char* kTiltAxis = "Tilt";
inline constexpr const char* kSteeringWheelAxis = "SteeringWheel";
inline constexpr const char* kHandbrakeAxis = "Handbrake";

// One frame's controls of a vehicle: throttle, brake and handbrake 0 to 1,
// steer -1 (left) to 1 (right).
struct DriveInputs {
    float throttle = 0.0f;
    float brake = 0.0f;
    float steer = 0.0f;
    float handbrake = 0.0f;
    bool operator==(const DriveInputs&) const = default;

    // The player's controls this frame, for a mobile control mode.
    static DriveInputs fromPlayer(const Input& input, MobileControl mode);
};

// The global driving settings of a run (one per engine). Nothing here is
// saved: a scene sets the modes it starts with.
class VehicleSettings : public System {
public:
    static VehicleSettings& of(Engine& engine);

    MobileControl mobileControl = MobileControl::TouchButtons;
    // The player's steering: its sensitivity (1 as the controls give it,
    // up to 2) and whether left and right are swapped.
    float steeringSensitivity = 1.0f;
    bool invertSteering = false;
    // This frame's steering from the player's controls, as the settings want it.
    float steerOf(float raw) const;

    // The vehicle the player drives now: the player vehicle enabled last
    // (nullptr when none, or when it is gone).
    VehicleController* activePlayerVehicle() const { return active_.get(); }
    void setActivePlayerVehicle(VehicleController* v) { active_ = Ref<VehicleController>(v); }

private:
    Ref<VehicleController> active_;
};

// The player car's controller.
class VehicleController : public Component {
public:
    Ref<Canvas> dashboard;          // its dashboard and touch controls
    bool playerVehicle = true;      // enabling it makes it the active player vehicle
    bool canControl = true;         // reads the player's controls (false: scripts set inputs);
                                    // a player vehicle only while it is the active one
    bool semiAutomaticGear = false; // false: the gearbox shifts by itself
    bool engineRunning = true;

    DriveInputs inputs; // this frame's controls
    int gear = 1;       // -1 reverse, 0 neutral, 1..gearCount forward
    int gearCount = 6;
    float maxSpeed = 220.0f; // km/h
    float speed = 0.0f;      // km/h, written by the vehicle physics

    // Shift by hand (semi-automatic); clamped to -1..gearCount.
    void gearUp();
    void gearDown();

    void onEnable() override;
    void onDisable() override;
    void update() override;
};

// The bike package's camera: behind and above its target, looking ahead.
// It keeps out of anything solid: a lens-sized ball is swept from the point
// it looks at back to where it would stand (past the target's own
// colliders), and the camera stops short of what it meets, at once, and
// eases back out when the way is clear again. nextView() cycles through
// the follow view and the extra viewpoints of `views`.
class BikeFollowCamera : public Component {
public:
    Ref<Transform> target;
    float distance = 4.0f;
    float height = 1.8f;
    float lookHeight = 1.0f; // looks at the target's origin raised this much
    float lookAhead = 0.0f;  // ... and this far ahead of it
    LayerMask solid = LayerMask::all();
    float lensRadius = 0.3f;
    float easeOutTime = 0.4f; // seconds to win back most of a lost distance

    // A viewpoint: behind (negative: ahead of) the target, above it, and
    // the point it looks at, above and ahead of the target.
    struct View {
        float distance, height, lookHeight, lookAhead;
    };
    std::vector<View> views;

    // The next viewpoint: the follow view first, then `views`, then back.
    void nextView();
    int viewIndex() const { return view_; }
    // How far from the point it looks at the camera stands now.
    float reach() const { return reach_; }

    void lateUpdate() override;

private:
    int view_ = 0;
    float reach_ = -1.0f; // below 0: not placed yet
    const Transform* followed_ = nullptr;
};

// The bike's controller.
class BikeController : public Component {
public:
    Ref<Canvas> canvas; // its touch controls
    Ref<BikeFollowCamera> followCamera;
    bool canControl = true;

    DriveInputs inputs;
    float maxSpeed = 120.0f; // km/h
    float speed = 0.0f;      // km/h, written by the bike physics

    void onDisable() override;
    void update() override;
};

} // namespace kb
