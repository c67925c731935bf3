#pragma once
// The physics system on Bullet: what makes the Rigidbody, Collider and
// vehicle controller components real.
//
// One Bullet world per loaded scene, stepped by the engine's fixed step
// (50 Hz of scaled time, so none while the game is paused), one fixed step
// of Bullet per engine step: the same inputs give the same poses frame for
// frame.
//
//   static geometry   a collider with no Rigidbody on its object or above it
//                     (ground, buildings, kerbs); a script may still move it
//   dynamic body      a Rigidbody, its solid colliders (own object and
//                     children) as one compound shape
//   kinematic body    a Rigidbody with isKinematic: follows its transform
//                     (navigation agents, path movers, scripted placements)
//                     and pushes dynamic bodies out of its way
//   trigger           a collider with isTrigger: reports entries, pushes
//                     nothing; on a body it moves with the body
//
// Drag is the game's brake: before each step a dynamic body's velocity is
// scaled by 1 / (1 + drag * dt), and its spin by 1 / (1 + angularDrag * dt).
// Coasting at v, a body covers v * dt / (drag * dt) = v / drag metres more
// (dt = 0.02: v / 8 at drag 8, v / 50 at drag 50); drag 0 coasts for ever.
//
// Placements: a script that sets the transform of a dynamic body moves the
// body there at once, standing still (see Physics.hpp).
//
// Drawing: between steps the transforms of dynamic bodies show the body
// interpolated between its last two steps, by how far the frame's clock is
// past the last step; the simulation itself always runs on the stepped pose.
//
// Contacts: after each step, every pair of colliders that touches now and
// did not at the step before is an entry, reported once to the scripts of
// both objects (a trigger entry when either collider is a trigger, else a
// collision). Entries are reported in a fixed order. A pair is forgotten as
// soon as one of its colliders stops taking part (disabled, its object
// deactivated or destroyed), so taking part again while overlapping is a new
// entry (a collider switched off and on again between two steps was never
// off as far as contacts go). Which pairs can touch at all:
//   dynamic  with static, kinematic, dynamic and every trigger
//   kinematic with dynamic and every trigger (not with static geometry, nor
//            with another kinematic body)
//   a trigger on a body with everything; a static trigger with bodies and
//   with triggers on bodies
//
// Ray casts are exact against the boxes; a ray that starts inside a box
// does not see that box. Colliders disabled, hidden or destroyed since the
// last step are not seen; ones added since are.
//
// Vehicles: a VehicleController or BikeController beside a dynamic
// Rigidbody drives it on Bullet's raycast vehicle (see WheelSetup.hpp for the
// wheels and the tuning): throttle, brake and steer from the controller's
// inputs while the controller is enabled; disabled it leaves the wheels
// rolling free, so only drag and the tyres slow the vehicle. Gears shift by
// themselves unless the car's semiAutomaticGear is set, in which case the
// controller's gear (gearUp, gearDown) is used as it stands; in the automatic
// gearbox the brake held at a standstill selects reverse. Steering is held
// to what the tyres can grip at the speed. The bike's body is kept upright;
// its transform (and so its model) is shown leaning into the turn.

#include "platform/physics/Physics.hpp"

#include <memory>
#include <optional>

namespace kb {

class Engine;
class Scene;

class BulletPhysics final : public Physics {
public:
    explicit BulletPhysics(Engine& engine);
    ~BulletPhysics() override;
    BulletPhysics(const BulletPhysics&) = delete;
    BulletPhysics& operator=(const BulletPhysics&) = delete;

    void fixedStep(float dt) override;
    void afterLateUpdate() override;
    void sceneLoaded(Scene& scene) override;
    void sceneUnloading(Scene& scene) override;
    void componentAdded(Component& c) override;

    std::optional<RaycastHit> castRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
        LayerMask mask, TriggerHits triggers) const override;
    std::optional<RaycastHit> castSphere(const glm::vec3& origin, const glm::vec3& direction, float radius,
        float maxDistance, LayerMask mask, TriggerHits triggers, const Transform* skip) const override;

    // What the worlds hold now, for tests and the benchmark.
    struct Counts {
        int worlds = 0;
        int bodies = 0;    // simulated Rigidbody components
        int colliders = 0; // colliders taking part
        int vehicles = 0;  // cars and bikes on wheels
        int touching = 0;  // collider pairs in contact after the last step
    };
    Counts counts() const;

    // The stepped (not interpolated) pose of a body, for tests; false when
    // the body is not simulated.
    bool simulatedPose(const Rigidbody& body, glm::vec3& position, glm::quat& rotation) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kb
