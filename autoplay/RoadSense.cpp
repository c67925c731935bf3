#include "autoplay/RoadSense.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace autoplay {

namespace {

constexpr float kRoadLevel = 0.06f; // a kerb stands higher than this over the tarmac
constexpr float kEyeHeight = 0.7f;  // the rays ahead: over the kerbs, under the roofs

bool underOrIs(const kb::Transform* t, const kb::Transform* self)
{
    for (; t; t = t->parent())
        if (t == self) return true;
    return false;
}

} // namespace

glm::vec3 rightOf(const glm::vec3& forward) { return {forward.z, 0.0f, -forward.x}; }

bool onRoad(const kb::Engine& engine, const glm::vec3& p)
{
    // Straight down from a little over the kerbs' height. A ray that starts
    // inside a vehicle meets it, and vehicles stand on the road.
    const glm::vec3 from{p.x, 0.6f, p.z};
    auto hit = kb::Physics::raycast(engine, from, {0.0f, -1.0f, 0.0f}, 1.2f, kb::LayerMask::all());
    if (!hit || !hit->collider) return false;
    if (hit->collider->attachedRigidbody()) return true;
    return hit->point.y < kRoadLevel;
}

RoadSpan roadAcross(const kb::Engine& engine, const glm::vec3& p, const glm::vec3& forward, float reach)
{
    RoadSpan span;
    if (!onRoad(engine, p)) return span;
    const glm::vec3 right = rightOf(forward);
    // Out a metre at a time to the first step off the tarmac, then halve
    // the last metre twice.
    auto edge = [&](float side, float& out) {
        float in = 0.0f;
        for (float d = 1.0f; d <= reach; d += 1.0f) {
            if (onRoad(engine, p + right * (side * d))) {
                in = d;
                continue;
            }
            float lo = in, hi = d;
            for (int i = 0; i < 2; ++i) {
                const float mid = 0.5f * (lo + hi);
                (onRoad(engine, p + right * (side * mid)) ? lo : hi) = mid;
            }
            out = 0.5f * (lo + hi);
            return true;
        }
        return false;
    };
    span.found = edge(1.0f, span.right) && edge(-1.0f, span.left);
    return span;
}

float clearAhead(const kb::Engine& engine, const glm::vec3& from, const glm::vec3& forward, float halfWidth,
    float reach, const kb::Transform* self)
{
    const glm::vec3 right = rightOf(forward);
    float clear = reach;
    for (float side : {-1.0f, 0.0f, 1.0f}) {
        const glm::vec3 origin = from + right * (side * halfWidth) + glm::vec3(0.0f, kEyeHeight, 0.0f);
        auto hit = kb::Physics::spherecast(
            engine, origin, forward, 0.05f, reach, kb::LayerMask::all(), kb::TriggerHits::Ignore, self);
        if (!hit || !hit->collider) continue;
        // Only what moves on the road: walls, trees and posts are the
        // steering's business.
        const kb::Rigidbody* body = hit->collider->attachedRigidbody();
        if (!body || underOrIs(&body->transform(), self)) continue;
        clear = std::min(clear, hit->distance);
    }
    return clear;
}

} // namespace autoplay
