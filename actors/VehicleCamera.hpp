#pragma once
// The driving camera on mainCam: follows its target from behind and above,
// turns smoothly with the target's heading and pulls in when something on
// lineOfSightMask blocks the view: a ball the size of the lens is swept from
// the pivot back along the view line, past the target's own colliders, so
// the camera stops short of walls, roofs and bodies instead of on their
// face. It pulls in at once and eases back out. CamSwitch / SwitchView (and the key C)
// cycle through the fixed viewpoints of cameraSwitchView and back. A target
// that carries CameraViews brings its own viewpoints (a vehicle's near view
// and driver's seat); following one that has none again empties the list.
// A fixed viewpoint that would stand in something solid is pulled in
// towards the target the same way.

#include "platform/core/GameObject.hpp"
#include "platform/physics/Physics.hpp"

// The fixed viewpoints a vehicle offers the driving camera (usually its
// own children, so that they move with it).
class CameraViews : public kb::Component {
public:
    kb::Refs<kb::Transform> views;
};

class VehicleCamera : public kb::Component {
public:
    kb::Ref<kb::Transform> target;
    float smooth = 0.3f;   // smoothing time of the heading, seconds
    float distance = 6.0f; // behind the pivot, and the longest the camera keeps
    float height = 2.0f;   // pivot above the target's origin
    float Angle = 20.0f;   // downward tilt, degrees
    kb::Refs<kb::Transform> cameraSwitchView;
    kb::LayerMask lineOfSightMask = kb::LayerMask::none();
    float lensRadius = 0.3f;  // the ball swept along the view line
    float easeOutTime = 0.4f; // seconds to win back most of a lost distance

    // Buttons: the next fixed viewpoint (after the last one: following again).
    void CamSwitch();
    void SwitchView();
    // Presets: on foot, and in a car.
    void ManViewSet();
    void CarViewSet();

    void lateUpdate() override;

    // A critically damped spring on an angle in degrees: moves current
    // towards target the shorter way across the 0/360 seam. velocity is the
    // spring's state (degrees per second); dt 0 leaves everything as it is.
    static float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt);

    // For tests and the trace.
    int switchIndex() const { return Switch; }
    float headingVelocity() const { return yVelocity; }
    // How far behind the pivot the camera stands now.
    float reach() const { return reach_; }
    // The point the camera looks back from (lowered under a lintel).
    glm::vec3 pivot() const { return pivot_; }

private:
    void advance();
    float yVelocity = 0.0f;
    int Switch = 0;
    float reach_ = -1.0f; // below 0: not placed yet
    const kb::Transform* followed_ = nullptr;
    bool adoptedViews_ = false; // cameraSwitchView came from the target's CameraViews
    float distanceSeen_ = 0.0f;
    glm::vec3 pivot_{0.0f};
};
