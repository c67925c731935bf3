/*
 * Turns the player's keys and axes into each frame's driving inputs for a car or bike, and keeps
 * the bike's camera clear of solid things. An update leaves the inputs alone when canControl is
 * false, zeroes them when the dashboard or canvas is off or another car is the active one, and
 * otherwise reads them afresh and passes the steering through the shared settings. The camera runs
 * in lateUpdate and keeps its distance from frame to frame, so that it can ease back out.
 */
#include "platform/physics/Vehicles.hpp"

#include "platform/core/Input.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {
// NaN and infinity become 0 rather than a limit, so a broken axis reads as no input.
float clampUnit(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

float keyAxis(const Input& in, Key neg1, Key neg2, Key pos1, Key pos2)
{
    // Opposite keys cancel: W and S held together give 0, which fromPlayer takes as no key, so the
    // axis counts instead.
    float v = 0.0f;
    if (in.getKey(pos1) || in.getKey(pos2)) v += 1.0f;
    if (in.getKey(neg1) || in.getKey(neg2)) v -= 1.0f;
    return v;
}
} // namespace

DriveInputs DriveInputs::fromPlayer(const Input& in, MobileControl mode)
{
    DriveInputs d;
    glm::vec2 drive = in.axis(kDriveAxis);
    float forward = clampUnit(drive.y);
    float keys = keyAxis(in, Key::S, Key::Down, Key::W, Key::Up);
    if (keys != 0.0f) forward = keys;
    // One signed value is split in two, so throttle and brake are never both above 0: forward -0.4
    // gives throttle 0 and brake 0.4.
    d.throttle = std::max(forward, 0.0f);
    d.brake = std::max(-forward, 0.0f);

    float steer = 0.0f;
    switch (mode) {
    case MobileControl::TouchButtons: steer = drive.x; break;
    case MobileControl::Tilt: steer = in.axis(kTiltAxis).x; break;
    case MobileControl::SteeringWheel: steer = in.axis(kSteeringWheelAxis).x; break;
    }
    steer = clampUnit(steer);
    float steerKeys = keyAxis(in, Key::A, Key::Left, Key::D, Key::Right);
    if (steerKeys != 0.0f) steer = steerKeys;
    d.steer = steer;

    float hb = in.axis(kHandbrakeAxis).x;
    d.handbrake = (in.getKey(Key::Space) || (std::isfinite(hb) && hb >= 0.5f)) ? 1.0f : 0.0f;
    return d;
}

VehicleSettings& VehicleSettings::of(Engine& engine) { return engine.systemOrAdd<VehicleSettings>(); }

float VehicleSettings::steerOf(float raw) const
{
    // A raw 0.6 at sensitivity 2, inverted, gives -1.2 and is clamped to -1.
    const float sensitivity = std::isfinite(steeringSensitivity) ? std::clamp(steeringSensitivity, 0.1f, 4.0f) : 1.0f;
    return clampUnit(raw * sensitivity * (invertSteering ? -1.0f : 1.0f));
}

// ---------------------------------------------------------------- car

void VehicleController::gearUp() { gear = std::min(gear + 1, std::max(gearCount, 1)); }
void VehicleController::gearDown() { gear = std::max(gear - 1, -1); }

void VehicleController::onEnable()
{
    if (playerVehicle) VehicleSettings::of(engine()).setActivePlayerVehicle(this);
}

void VehicleController::onDisable() { inputs = {}; }

void VehicleController::update()
{
    if (!canControl) return;
    // No one at the wheel: with its dashboard switched off the car takes no
    // input (the player walking beside it with the same keys).
    if (dashboard && !dashboard->enabled()) {
        inputs = {};
        return;
    }
    auto& settings = VehicleSettings::of(engine());
    // The player's controls drive one car: the player vehicle enabled last.
    if (playerVehicle && settings.activePlayerVehicle() != this) {
        inputs = {};
        return;
    }
    inputs = DriveInputs::fromPlayer(engine().input(), settings.mobileControl);
    inputs.steer = settings.steerOf(inputs.steer);
}

// ---------------------------------------------------------------- bike

void BikeFollowCamera::nextView()
{
    // The index runs from 0 to views.size(), so two extra views give the order 0, 1, 2, 0.
    view_ = view_ >= static_cast<int>(views.size()) ? 0 : view_ + 1;
    reach_ = -1.0f; // a new view stands where it is clear at once
}

void BikeFollowCamera::lateUpdate()
{
    Transform* t = target.get();
    if (!t) return;
    // The list may have shrunk since the view was chosen; the lookup below would then run past its
    // end.
    if (view_ > static_cast<int>(views.size())) view_ = 0;
    const View v =
        view_ == 0 ? View{distance, height, lookHeight, lookAhead} : views[static_cast<std::size_t>(view_ - 1)];
    glm::vec3 f = t->forward();
    f.y = 0.0f;
    float len = glm::length(f);
    // A target pointing straight up or down has no level heading, so world +z is used instead of
    // dividing by nearly zero.
    f = len > 1e-5f ? f / len : glm::vec3(0, 0, 1);
    const glm::vec3 aim = t->position() + f * v.lookAhead + glm::vec3(0, v.lookHeight, 0);
    const glm::vec3 wanted = t->position() - f * v.distance + glm::vec3(0, v.height, 0);
    // Swept from the target's own height above its origin, not from a point
    // ahead (which may stand in a wall the bike faces).
    const glm::vec3 from = t->position() + glm::vec3(0, std::min(v.lookHeight, v.height), 0);
    glm::vec3 out = wanted - from;
    const float full = glm::length(out);
    glm::vec3 pos = wanted;
    if (full > 1e-4f) {
        out /= full;
        float clear = full;
        if (auto hit = Physics::spherecast(engine(), from, out, lensRadius, full, solid, TriggerHits::Ignore, t))
            clear = hit->distance;
        const float dt = engine().time().deltaTime;
        // After easeOutTime seconds about 5% of the gap (exp(-3)) is left, whatever the frame
        // rate.
        if (reach_ < 0.0f || followed_ != t || clear <= reach_)
            reach_ = clear;
        else if (dt > 0.0f)
            reach_ += (clear - reach_) * (1.0f - std::exp(-dt * 3.0f / std::max(0.01f, easeOutTime)));
        reach_ = std::min(reach_, full);
        pos = from + out * reach_;
    }
    followed_ = t;
    glm::vec3 look = aim - pos;
    Transform& me = transform();
    me.setPosition(pos);
    // Looking straight up or down leaves quatLookAtLH no sideways axis, so the old rotation stays.
    if (glm::length(glm::cross(look, glm::vec3(0, 1, 0))) > 1e-5f)
        me.setRotation(glm::quatLookAtLH(glm::normalize(look), glm::vec3(0, 1, 0)));
}

void BikeController::onDisable() { inputs = {}; }

void BikeController::update()
{
    if (!canControl) return;
    // No one on it: with its controls switched off the bike takes no input.
    if (canvas && !canvas->enabled()) {
        inputs = {};
        return;
    }
    // The bike ignores the mobile control mode but shares the sensitivity and inversion.
    inputs = DriveInputs::fromPlayer(engine().input(), MobileControl::TouchButtons);
    inputs.steer = VehicleSettings::of(engine()).steerOf(inputs.steer);
}

} // namespace kb
