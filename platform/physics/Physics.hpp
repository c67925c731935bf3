#pragma once
// Physics as the scripts see it: rigid bodies, colliders, contacts and ray
// casts.
//
// These are the models; the simulation is a `Physics` system written on the
// physics library, which mirrors the bodies and colliders, moves the bodies,
// and reports contacts with sendTriggerEnter / sendCollisionEnter. Without
// one, bodies stay where scripts put them, nothing collides and ray casts
// hit nothing.
//
// Teleports: a script that places an object carrying a dynamic body
// (setPosition, placeAt) raises its transform's poseVersion(). The physics
// system writes back each body's simulated pose and then stores the
// transform's version on the body (Physics::syncedPose); a version that differs
// at its next step means a script moved the object, and the body is put at
// the transform's pose, standing still (velocity and spin cleared), as a
// placement means.

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>

namespace kb {

class Engine;
class Rigidbody;

// A set of physics layers, 0 to 31. An empty mask hits nothing.
struct LayerMask {
    std::uint32_t bits = 0;

    static constexpr LayerMask none() { return {0u}; }
    static constexpr LayerMask all() { return {~0u}; }
    // The mask of one layer; empty for a layer outside 0..31.
    static constexpr LayerMask layer(int l) { return {l >= 0 && l < 32 ? (1u << l) : 0u}; }
    constexpr bool contains(int l) const { return l >= 0 && l < 32 && (bits & (1u << l)) != 0; }
    constexpr bool empty() const { return bits == 0; }
    constexpr LayerMask operator|(LayerMask o) const { return {bits | o.bits}; }
    constexpr bool operator==(const LayerMask&) const = default;
};

// A body moved by the simulation. Drag slows it (the game brakes vehicles by
// raising it); a kinematic body is moved only by scripts and animation.
class Rigidbody : public Component {
public:
    enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool isKinematic = false;
    // A kinematic body only: false, and it moves no body the simulation
    // moves; the two pass as if the other were not there (its triggers are
    // still felt). A walker whose feet keep him clear of such bodies is held
    // by them, never shoving them.
    bool pushesBodies = true;
    bool useGravity = true;
    glm::vec3 velocity{0.0f};        // world units per second
    glm::vec3 angularVelocity{0.0f}; // radians per second, world axes

    void setVelocity(const glm::vec3& v) { velocity = v; }
    void setAngularVelocity(const glm::vec3& w) { angularVelocity = w; }
    // Forces wait here until the physics system's next step takes them.
    void addForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    // Stop dead: velocity, spin and waiting forces cleared.
    void halt();

    // Waiting force and torque, as forces (impulses folded in by the step's
    // length when the system takes them, see takeForces).
    struct Pending {
        glm::vec3 force{0.0f}, torque{0.0f}; // continuous, mass-scaled
        glm::vec3 acceleration{0.0f}, angularAcceleration{0.0f};
        glm::vec3 impulse{0.0f}, angularImpulse{0.0f};
        glm::vec3 velocityChange{0.0f}, angularVelocityChange{0.0f};
    };
    // For the physics system: the forces added since the last call.
    Pending takeForces();
    const Pending& pendingForces() const { return pending_; }

private:
    friend class Physics;
    Pending pending_;
    // The physics system's: the pose version it last wrote (see above), and
    // its handle for the body.
    std::uint32_t syncedPose_ = ~0u;
    void* native_ = nullptr;
};

// A collision shape. Disabled, it takes no part in contacts or ray casts. A
// trigger reports entries but does not push. Its layer is its object's.
class Collider : public Component {
public:
    bool isTrigger = false;

    int layer() const { return gameObject().layer; }
    // The body it belongs to: a Rigidbody on its object or the nearest parent.
    Rigidbody* attachedRigidbody() const;
    // In contacts and ray casts now.
    bool takesPart() const { return isActiveAndEnabled(); }

private:
    friend class Physics;
    void* native_ = nullptr; // the physics system's handle
};

// A box: center and size in the object's local space.
class BoxCollider : public Collider {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    // World-space center and half extents along the object's axes (scaled).
    glm::vec3 worldCenter() const;
    glm::vec3 worldHalfExtents() const;
};

// One collision contact, as delivered to onCollisionEnter.
struct Collision {
    Ref<Collider> collider;       // the other collider
    Ref<GameObject> gameObject;   // its object
    Ref<Rigidbody> rigidbody;     // its body, when it has one
    glm::vec3 contactPoint{0.0f}; // a contact point, world space
    glm::vec3 normal{0.0f};       // from the other collider towards this one
    glm::vec3 relativeVelocity{0.0f};
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

// Whether a ray cast sees trigger volumes.
enum class TriggerHits { Ignore, Collide };

// The physics system: the simulation and its queries.
class Physics : public System {
public:
    // The nearest hit of a ray against the colliders on the mask's layers,
    // within maxDistance. direction is normalised by the caller's helper.
    virtual std::optional<RaycastHit> castRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
        LayerMask mask, TriggerHits triggers) const = 0;

    // A ray cast in the engine's world: no hit for an empty mask, a zero or
    // non-finite direction, a negative or non-finite distance, or when there
    // is no physics system.
    static std::optional<RaycastHit> raycast(const Engine& engine, const glm::vec3& origin, const glm::vec3& direction,
        float maxDistance, LayerMask mask, TriggerHits triggers = TriggerHits::Ignore);

    // The first collider a ball of the given radius touches when swept from
    // origin along direction, within maxDistance; the hit's distance is how
    // far the ball's centre travelled. Colliders on `skip` or below it in the
    // hierarchy are passed through (the thing the sweep starts from). A world
    // that cannot sweep answers with a ray.
    virtual std::optional<RaycastHit> castSphere(const glm::vec3& origin, const glm::vec3& direction, float radius,
        float maxDistance, LayerMask mask, TriggerHits triggers, const Transform* skip) const;

    // A sphere cast in the engine's world, with the ray cast's checks; a
    // radius that is negative or not finite sweeps nothing.
    static std::optional<RaycastHit> spherecast(const Engine& engine, const glm::vec3& origin,
        const glm::vec3& direction, float radius, float maxDistance, LayerMask mask,
        TriggerHits triggers = TriggerHits::Ignore, const Transform* skip = nullptr);

protected:
    // The handles a physics system keeps on the models; scripts cannot reach
    // them.
    static void*& native(Rigidbody& body) { return body.native_; }
    static void* native(const Rigidbody& body) { return body.native_; }
    static void*& native(Collider& collider) { return collider.native_; }
    static std::uint32_t& syncedPose(Rigidbody& body) { return body.syncedPose_; }
};

// Contact delivery, for the physics system (and tests that stage a contact):
// every active, enabled component of each collider's object, and of its
// body's object when the body sits on a parent, hears of the other
// collider, each inside the engine's guard. A collider that does not take
// part (disabled, or on an inactive object) delivers nothing. A collision
// where either collider is a trigger is delivered as a trigger entry.
void sendTriggerEnter(Collider& a, Collider& b);
void sendCollisionEnter(Collider& a, Collider& b, const glm::vec3& contactPoint = glm::vec3(0.0f),
    const glm::vec3& normal = glm::vec3(0.0f));

} // namespace kb
