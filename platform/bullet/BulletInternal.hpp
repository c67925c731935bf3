#pragma once
// Inside the Bullet physics system: the mirror of each body, collider and
// vehicle, shared by BulletPhysics.cpp and BulletVehicles.cpp.

#include "platform/bullet/BulletPhysics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/physics/WheelSetup.hpp"

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kb::bullet {

inline btVector3 toBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat toGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Broadphase groups: which kinds of object may touch (see BulletPhysics.hpp).
enum Group : int {
    kStatic = 1,
    kKinematic = 2,
    kDynamic = 4,
    kStaticTrigger = 8,
    kMovingTrigger = 16,
};
int maskOf(int group);

struct BodyEntry;
struct ColliderEntry;
struct VehicleEntry;

// What a Bullet object stands for (its user pointer).
struct Handle {
    BodyEntry* body = nullptr;         // a body's own rigid body
    ColliderEntry* collider = nullptr; // a collider with an object of its own
    const void* owner = nullptr;       // parts of one body never touch each other
};

// The pair filter: groups, then "not two parts of one body".
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Contact manifolds (and pair algorithms) a world keeps ready.
constexpr int kContactPool = 256;

struct World {
    explicit World(Scene* s, const btVector3& gravity);
    ~World();
    Scene* scene;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn;
    PairFilter filter;
};

struct ColliderEntry {
    Handle handle;
    int id = 0;
    Ref<Collider> ref;
    Collider* col = nullptr;
    BoxCollider* box = nullptr;

    BodyEntry* body = nullptr; // the body it belongs to; nullptr: static
    bool attachDirty = true;
    const Transform* parentSeen = nullptr;

    std::unique_ptr<btBoxShape> shape;
    glm::vec3 half{0.0f};
    // An object of its own (static collider, or any trigger); solid colliders
    // of a body are children of the body's compound instead.
    std::unique_ptr<btCollisionObject> object;
    World* world = nullptr;
    bool inWorld = false;
    int group = 0;

    bool taking = false; // in contacts and ray casts
    bool trigger = false;
    glm::vec3 size{0.0f}, center{0.0f}, scaleSeen{0.0f};
    std::uint64_t poseSig = ~0ull;
    btTransform relative = btTransform::getIdentity(); // pose in its body's frame
};

struct BodyEntry {
    Handle handle;
    int id = 0;
    Ref<Rigidbody> ref;
    Rigidbody* rb = nullptr;

    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> dot;  // the shape of a body with no solid collider
    std::vector<ColliderEntry*> members; // every collider that belongs to it
    std::vector<ColliderEntry*> solids;  // compound children, in order

    World* world = nullptr;
    bool inWorld = false;
    bool dirty = true;
    bool kinematic = false;
    bool pushes = true; // a kinematic body that moves dynamic ones
    float mass = 1.0f;
    bool gravity = true;

    btTransform prev = btTransform::getIdentity(), cur = btTransform::getIdentity();
    glm::vec3 wroteVel{0.0f}, wroteSpin{0.0f};
    glm::vec3 shownPos{0.0f};
    glm::quat shownRot{1.0f, 0.0f, 0.0f, 0.0f};
    bool shown = false;

    VehicleEntry* vehicle = nullptr;
};

// ---- exact ray casts against the boxes (Bullet's general ray test loses
// precision on long boxes such as a road, which makes suspensions jitter).
struct BoxHit {
    ColliderEntry* collider = nullptr;
    const btCollisionObject* object = nullptr;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
};

// A ray from `from` to `to` against one box at pose `at`; from inside the
// box it sees nothing.
inline bool rayBox(const btTransform& at, const btVector3& half, const btVector3& from, const btVector3& to,
    btScalar& fraction, btVector3& normal)
{
    const btTransform inv = at.inverse();
    const btVector3 o = inv * from, d = inv * to - o;
    btScalar lo = 0, hi = 1;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < btScalar(1e-12)) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
        btScalar s = -1;
        if (t1 > t2) std::swap(t1, t2), s = 1;
        if (t1 > lo) lo = t1, axis = i, sign = s;
        hi = std::min(hi, t2);
        if (lo > hi) return false;
    }
    if (axis < 0) return false; // starts inside
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    fraction = lo;
    normal = at.getBasis() * n;
    return true;
}

template <class Accept> struct BoxRay : btBroadphaseRayCallback {
    BoxRay(const btVector3& start, const btVector3& end, Accept acceptHit, const btCollisionObject* skipObject)
        : from(start)
        , to(end)
        , accept(acceptHit)
        , skip(skipObject)
    {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1u : 0u;
        }
        m_lambda_max = dir.dot(to - from);
    }
    void test(ColliderEntry* c, const btCollisionObject* o, const btTransform& at)
    {
        btScalar f;
        btVector3 n;
        const btVector3 half = toBt(c->half);
        // A ball: the box grown by its radius (a little fuller than the
        // ball's rounded sweep at edges and corners). A ball that starts
        // nearer than that goes on with the room it has, so it comes no
        // closer to the box than it started.
        const btScalar room = pad > 0 ? std::min(pad, clearance(at, half) - btScalar(0.01)) : btScalar(0);
        const bool hit = room > 0 ? rayBox(at, half + btVector3(room, room, room), from, to, f, n)
                                  : rayBox(at, half, from, to, f, n);
        if (!hit || f >= best.fraction || !accept(*c)) return;
        best.collider = c;
        best.object = o;
        best.fraction = f;
        best.normal = n;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        visit(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    void visit(const btCollisionObject* o)
    {
        auto* h = o == skip ? nullptr : static_cast<const Handle*>(o->getUserPointer());
        if (!h) return;
        if (h->collider)
            test(h->collider, o, o->getWorldTransform());
        else if (h->body)
            for (ColliderEntry* c : h->body->solids) test(c, o, o->getWorldTransform() * c->relative);
    }
    // How far the start is from the box (0 inside it).
    btScalar clearance(const btTransform& at, const btVector3& half) const
    {
        const btVector3 o = at.inverse() * from;
        btVector3 out(0, 0, 0);
        for (int i = 0; i < 3; ++i) out[i] = std::max(btScalar(0), std::fabs(o[i]) - half[i]);
        return out.length();
    }
    btVector3 from, to;
    Accept accept;
    const btCollisionObject* skip;
    btScalar pad = 0; // the swept ball's radius; 0 for a ray
    BoxHit best;
};

template <class Accept>
BoxHit castBoxes(btCollisionWorld& world, const btVector3& from, const btVector3& to, Accept accept,
    const btCollisionObject* skip = nullptr)
{
    if ((to - from).fuzzyZero()) return {};
    BoxRay<Accept> ray(from, to, accept, skip);
    world.getBroadphase()->rayTest(from, to, ray);
    return ray.best;
}

// The same for a ball of radius r swept from `from` to `to`.
template <class Accept>
BoxHit sweepBoxes(btCollisionWorld& world, const btVector3& from, const btVector3& to, btScalar r, Accept accept)
{
    if ((to - from).fuzzyZero()) return {};
    BoxRay<Accept> ray(from, to, accept, nullptr);
    ray.pad = r;
    world.getBroadphase()->rayTest(from, to, ray, btVector3(-r, -r, -r), btVector3(r, r, r));
    return ray.best;
}

// Wheel rays: the nearest solid object that is not the vehicle itself.
// The objects near the vehicle are gathered once per step (gather), and
// each wheel's ray is tested against those only.
class WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld* world, const btCollisionObject* self)
        : world_(world)
        , self_(self)
    {
    }
    void gather(const btVector3& lo, const btVector3& hi);
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;
    btDynamicsWorld* world_;
    const btCollisionObject* self_;
    std::vector<const btCollisionObject*> near_;
};

struct VehicleEntry {
    int id = 0;
    Ref<Component> ref; // the controller
    VehicleController* car = nullptr;
    BikeController* bike = nullptr;
    BodyEntry* body = nullptr;
    World* world = nullptr;
    std::unique_ptr<WheelRaycaster> caster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    WheelTuning tuning;                // the scene's WheelSetup or the defaults
    std::vector<Wheel> wheels;         // as laid out
    std::vector<glm::quat> visualRest; // each visual's rotation in the chassis frame at rest
    float steer = 0.0f;                // -1..1, following the input at steerRate
    float lean = 0.0f;                 // the bike: how far it is shown leaning into the turn, radians, right positive
    bool warned = false;
};

// ---- vehicles (BulletVehicles.cpp)
// Lay the wheels out and put the vehicle in the body's world.
void attachVehicle(VehicleEntry& v);
void detachVehicle(VehicleEntry& v);
// Before the step (after drag): engine force, brakes, steering, the bike's
// balance, then the wheels' impulses.
void driveVehicle(VehicleEntry& v, float dt);
// After the step: the controller's speed.
void readVehicle(VehicleEntry& v);
// The pose to show for a chassis simulated at this pose (the bike leans).
btTransform shownPose(const VehicleEntry& v, const btTransform& chassis);
// The wheel models, for the chassis shown at this pose.
void showWheels(VehicleEntry& v, const btTransform& chassis);

} // namespace kb::bullet
