/*
 * Collects pushes on rigid bodies, screens ray and sphere queries, and tells components about
 * contacts. Forces pile up in pending_ until takeForces() hands them over. The static queries
 * check their arguments and pass a unit direction to the engine's Physics system, giving no hit
 * when there is none. A contact reaches the listeners of the first collider and then those of the
 * second, with both colliders checked again in between because handlers run game code.
 */
#include "platform/physics/Physics.hpp"

#include "platform/core/Engine.hpp"

#include <cmath>

namespace kb {

// ---------------------------------------------------------------- Rigidbody

void Rigidbody::addForce(const glm::vec3& f, ForceMode mode)
{
    // Each mode has its own sum, so repeated calls add up and the modes stay apart until the
    // forces are taken.
    switch (mode) {
    case ForceMode::Force: pending_.force += f; break;
    case ForceMode::Acceleration: pending_.acceleration += f; break;
    case ForceMode::Impulse: pending_.impulse += f; break;
    case ForceMode::VelocityChange: pending_.velocityChange += f; break;
    }
}

void Rigidbody::addTorque(const glm::vec3& t, ForceMode mode)
{
    switch (mode) {
    case ForceMode::Force: pending_.torque += t; break;
    case ForceMode::Acceleration: pending_.angularAcceleration += t; break;
    case ForceMode::Impulse: pending_.angularImpulse += t; break;
    case ForceMode::VelocityChange: pending_.angularVelocityChange += t; break;
    }
}

// Drops the waiting pushes along with the speeds; otherwise a force added earlier would set the
// body moving again.
void Rigidbody::halt()
{
    velocity = glm::vec3(0.0f);
    angularVelocity = glm::vec3(0.0f);
    pending_ = {};
}

// Empties the sums as it hands them out, so that each push counts once.
Rigidbody::Pending Rigidbody::takeForces()
{
    Pending p = pending_;
    pending_ = {};
    return p;
}

// ---------------------------------------------------------------- colliders

Rigidbody* Collider::attachedRigidbody() const
{
    // Starts at the collider's own object and goes up through its parents, so the nearest body
    // wins; null when none of them carries one.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().getComponent<Rigidbody>()) return rb;
    return nullptr;
}

glm::vec3 BoxCollider::worldCenter() const { return transform().transformPoint(center); }

glm::vec3 BoxCollider::worldHalfExtents() const
{
    // The scale along each of the object's axes, through its parents.
    glm::mat4 m = transform().localToWorld();
    // A matrix column is the image of one local axis, so its length is the scale along that axis
    // whatever the rotation.
    glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
    // Measured along the object's own axes, not the world's. A size of 2 at scale 3 gives 3, and a
    // negative size counts as its positive.
    return glm::abs(size) * scale * 0.5f;
}

// ---------------------------------------------------------------- queries

std::optional<RaycastHit> Physics::raycast(const Engine& engine, const glm::vec3& origin, const glm::vec3& direction,
    float maxDistance, LayerMask mask, TriggerHits triggers)
{
    if (mask.empty()) return std::nullopt;
    // Written as a negation so that NaN fails as well. Zero and infinity pass.
    if (!(maxDistance >= 0.0f) || std::isnan(maxDistance)) return std::nullopt;
    float len = glm::length(direction);
    // A direction of no length points nowhere, and one of infinite length can't be scaled to a
    // unit.
    if (!(len > 1e-12f) || !std::isfinite(len)) return std::nullopt;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return std::nullopt;
    auto* world = engine.system<Physics>();
    if (!world) return std::nullopt;
    // Dividing by the length keeps maxDistance in world units: direction (0, -2, 0) with a limit
    // of 5 reaches 5 down, not 10.
    auto hit = world->castRay(origin, direction / len, maxDistance, mask, triggers);
    // The system's answer is held to the same terms: a hit past the limit or without a collider
    // counts as none.
    if (hit && (hit->distance > maxDistance || !hit->collider)) return std::nullopt;
    return hit;
}

// This version ignores the radius and the object to skip, and casts a thin ray along the sphere's
// middle.
std::optional<RaycastHit> Physics::castSphere(const glm::vec3& origin, const glm::vec3& direction, float,
    float maxDistance, LayerMask mask, TriggerHits triggers, const Transform*) const
{
    return castRay(origin, direction, maxDistance, mask, triggers);
}

std::optional<RaycastHit> Physics::spherecast(const Engine& engine, const glm::vec3& origin, const glm::vec3& direction,
    float radius, float maxDistance, LayerMask mask, TriggerHits triggers, const Transform* skip)
{
    if (mask.empty() || !(radius >= 0.0f) || !std::isfinite(radius)) return std::nullopt;
    // Unlike raycast(), an infinite distance is refused here. A radius of zero is allowed.
    if (!(maxDistance >= 0.0f) || !std::isfinite(maxDistance)) return std::nullopt;
    float len = glm::length(direction);
    if (!(len > 1e-12f) || !std::isfinite(len)) return std::nullopt;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return std::nullopt;
    auto* world = engine.system<Physics>();
    if (!world) return std::nullopt;
    auto hit = world->castSphere(origin, direction / len, radius, maxDistance, mask, triggers, skip);
    if (hit && (hit->distance > maxDistance || !hit->collider)) return std::nullopt;
    return hit;
}

// ---------------------------------------------------------------- contacts

namespace {

// The objects that hear of a contact of collider c: its own object and,
// when its body sits on a parent, the body's object too.
template <class F> void eachListener(Collider& c, F&& f)
{
    GameObject& own = c.gameObject();
    f(own);
    // A collider on a door whose body is on the car tells both objects; with the body on the door
    // itself, the door hears once.
    if (auto* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &own) f(rb->gameObject());
}

// Calls the enabled components of one object in order. The size is read again on each pass, so a
// component added by a handler is called too.
template <class F> void deliver(GameObject& go, const char* op, F&& call)
{
    Engine& e = go.engine();
    // Index loop: a handler may add components.
    for (std::size_t i = 0; i < go.components().size(); ++i) {
        Component* comp = go.components()[i].get();
        if (!comp->isActiveAndEnabled()) continue;
        e.guard(comp, op, [&] { call(*comp); });
        if (!go.activeInHierarchy()) return; // a handler hid its own object
    }
}

} // namespace

void sendTriggerEnter(Collider& a, Collider& b)
{
    if (!a.takesPart() || !b.takesPart()) return;
    // Handlers may do away with either collider, so these references are tested before each
    // delivery instead of relying on a and b.
    Ref<Collider> ra(a), rb(b);
    eachListener(a, [&](GameObject& go) {
        if (rb) deliver(go, "onTriggerEnter", [&](Component& c) { c.onTriggerEnter(*rb); });
    });
    if (!ra || !rb) return;
    eachListener(b, [&](GameObject& go) {
        if (ra) deliver(go, "onTriggerEnter", [&](Component& c) { c.onTriggerEnter(*ra); });
    });
}

void sendCollisionEnter(Collider& a, Collider& b, const glm::vec3& contactPoint, const glm::vec3& normal)
{
    if (!a.takesPart() || !b.takesPart()) return;
    // One trigger is enough to make the contact a trigger event for both sides; no collision is
    // sent then.
    if (a.isTrigger || b.isTrigger) {
        sendTriggerEnter(a, b);
        return;
    }
    Rigidbody* bodyA = a.attachedRigidbody();
    Rigidbody* bodyB = b.attachedRigidbody();
    // Read before any handler runs, so both sides get the same impact even if the first changes a
    // velocity. A collider without a body counts as standing still.
    glm::vec3 va = bodyA ? bodyA->velocity : glm::vec3(0.0f);
    glm::vec3 vb = bodyB ? bodyB->velocity : glm::vec3(0.0f);

    // Each side is told of the other, with the other's velocity relative to its own: if a moves at
    // (5, 0, 0) into a wall, a gets (-5, 0, 0) and b gets (5, 0, 0). The normal is turned round
    // for b.
    Collision toA{
        Ref<Collider>(b), Ref<GameObject>(&b.gameObject()), Ref<Rigidbody>(bodyB), contactPoint, normal, vb - va};
    Collision toB{
        Ref<Collider>(a), Ref<GameObject>(&a.gameObject()), Ref<Rigidbody>(bodyA), contactPoint, -normal, va - vb};
    Ref<Collider> ra(a), rb(b);
    eachListener(a, [&](GameObject& go) {
        if (rb) deliver(go, "onCollisionEnter", [&](Component& c) { c.onCollisionEnter(toA); });
    });
    // If a's handlers removed either collider, b's side hears nothing of this contact.
    if (!ra || !rb) return;
    eachListener(b, [&](GameObject& go) {
        if (ra) deliver(go, "onCollisionEnter", [&](Component& c) { c.onCollisionEnter(toB); });
    });
}

} // namespace kb
