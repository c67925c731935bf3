#include "actors/VehicleCamera.hpp"

#include "platform/core/Engine.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The signed difference target - current, in -180..180.
float deltaAngle(float current, float target)
{
    // From 350 to 10 the difference is -340, which becomes +20.
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// Normalised linear blend of two rotations, the shorter way round.
glm::quat nlerp(const glm::quat& from, glm::quat to, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // A quaternion and its negative are the same rotation; flipping the sign picks the shorter
    // arc.
    if (glm::dot(from, to) < 0.0f) to = -to;
    glm::quat q = from * (1.0f - t) + to * t;
    return glm::normalize(q);
}

} // namespace

float VehicleCamera::smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt)
{
    if (!(dt > 0.0f)) return current;
    // The goal is restated next to current, so 350 towards 10 aims at 370 and the result may pass
    // 360.
    const float goal = current + deltaAngle(current, target);
    // The floor keeps the division below from meeting zero.
    smoothTime = std::max(0.0001f, smoothTime);
    // The spring's exact step, approximated by a short series for exp(-omega*dt).
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // With smoothTime 0.3 and dt 0.02, x is 0.133 and decay about 0.875.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float offset = current - goal;
    const float pull = (velocity + omega * offset) * dt;
    velocity = (velocity - omega * pull) * decay;
    float out = goal + (offset + pull) * decay;
    // Never overshoot the goal.
    if ((goal - current > 0.0f) == (out > goal)) {
        out = goal;
        velocity = 0.0f;
    }
    return out;
}

void VehicleCamera::advance()
{
    ++Switch;
    // Two views give 0, 1, 2, 0; an empty list stays at 0.
    if (Switch > cameraSwitchView.length()) Switch = 0;
}

void VehicleCamera::CamSwitch() { advance(); }
void VehicleCamera::SwitchView() { advance(); }

void VehicleCamera::ManViewSet()
{
    smooth = 0.3f;
    distance = 2.75f;
    height = 1.7f;
    Angle = 18.18f;
}

void VehicleCamera::CarViewSet()
{
    smooth = 0.3f;
    distance = 7.13f;
    height = 0.97f;
    Angle = 25.0f;
}

void VehicleCamera::lateUpdate()
{
    const float dt = engine().time().deltaTime;
    if (engine().input().getKeyDown(kb::Key::C)) advance();

    // A new target brings its viewpoints, or takes away the last one's.
    if (target.get() != followed_) {
        if (auto* own = target ? target->gameObject().getComponent<CameraViews>() : nullptr) {
            cameraSwitchView = own->views;
            adoptedViews_ = true;
        } else if (adoptedViews_) {
            cameraSwitchView = {};
            adoptedViews_ = false;
        }
    }
    if (Switch > cameraSwitchView.length()) Switch = 0;

    kb::Transform& self = transform();
    if (Switch != 0) {
        const kb::Transform& view = *cameraSwitchView[Switch - 1];
        glm::vec3 at = view.position();
        if (target) {
            // Swept from above the target out to the viewpoint: short of a wall.
            const glm::vec3 from = target->position() + glm::vec3(0.0f, std::max(0.0f, height), 0.0f);
            const glm::vec3 out = at - from;
            const float far = glm::length(out);
            if (far > 1e-3f) {
                if (auto hit = kb::Physics::spherecast(engine(), from, out / far, lensRadius, far, lineOfSightMask,
                        kb::TriggerHits::Ignore, target.get()))
                    at = from + out / far * hit->distance;
            }
        }
        self.setPosition(at);
        self.setRotation(nlerp(self.rotation(), view.rotation(), 5.0f * dt));
        followed_ = target.get();
        reach_ = -1.0f; // back to following: stand where the view is clear at once
        return;
    }
    if (!target) return;

    const float yaw = smoothDampAngle(self.eulerAngles().y, target->eulerAngles().y, yVelocity, smooth, dt);
    self.setEulerAngles({Angle, yaw, 0.0f});
    const glm::vec3 direction = self.rotation() * glm::vec3(0.0f, 0.0f, -1.0f);
    // Under a lintel or a low roof the pivot comes down below it, so that
    // the view line starts in the open.
    float lift = height;
    if (auto over = kb::Physics::spherecast(engine(), target->position(), {0.0f, 1.0f, 0.0f}, lensRadius, height,
            lineOfSightMask, kb::TriggerHits::Ignore, target.get()))
        lift = std::max(0.0f, over->distance - 0.05f);
    const glm::vec3 pivot = target->position() + glm::vec3(0.0f, lift, 0.0f);
    pivot_ = pivot;

    float clear = distance;
    if (auto hit = kb::Physics::spherecast(
            engine(), pivot, direction, lensRadius, distance, lineOfSightMask, kb::TriggerHits::Ignore, target.get()))
        clear = hit->distance;
    // A new target or distance, or nothing yet: stand where the view is clear. Otherwise
    // pull in at once (never into the wall) and ease back out.
    const bool fresh = reach_ < 0.0f || followed_ != target.get() || distanceSeen_ != distance;
    if (fresh || clear <= reach_)
        reach_ = clear;
    else if (dt > 0.0f)
        reach_ += (clear - reach_) * (1.0f - std::exp(-dt * 3.0f / std::max(0.01f, easeOutTime)));
    followed_ = target.get();
    distanceSeen_ = distance;
    self.setPosition(pivot + direction * reach_);
}
