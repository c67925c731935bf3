/*
 * Runs rigid bodies, box colliders and vehicle controllers on Bullet, with one dynamics world per
 * scene. Components reach it through scene scans or as they are added, and get an entry that links
 * the component to its Bullet object. A fixed step copies components into Bullet (colliders, then
 * bodies, then vehicles, as each pass relies on the one before), steps the worlds, reads
 * velocities back and sends enter events. Transforms are then given a pose blended between the
 * last two steps, and the pose version recorded at that write tells the system's own changes from
 * a script's. Ray and sphere casts search the same worlds.
 */
#include "platform/bullet/BulletInternal.hpp"

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kb {

using namespace bullet;

namespace bullet {

// The table is symmetric: a pair meets only if each side's mask holds the other's group, so a
// change to one row needs the same change in its counterpart. Static and kinematic objects never
// meet each other or their own kind.
int maskOf(int group)
{
    switch (group) {
    case kStatic: return kDynamic | kMovingTrigger;
    case kKinematic: return kDynamic | kStaticTrigger | kMovingTrigger;
    case kDynamic: return kStatic | kKinematic | kDynamic | kStaticTrigger | kMovingTrigger;
    case kStaticTrigger: return kKinematic | kDynamic | kMovingTrigger;
    case kMovingTrigger: return kStatic | kKinematic | kDynamic | kStaticTrigger | kMovingTrigger;
    // Group 0 ends here: a body with no solid collider is added with it and so meets nothing.
    default: return 0;
    }
}

// Installing a filter replaces Bullet's own group and mask test, so that test is repeated here
// before the owner check.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const
{
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    // A body and the triggers mounted on it share an owner and are never paired. Static colliders
    // have a null owner, which must not count as a match, or no two unowned objects could ever
    // meet.
    auto* ha = static_cast<Handle*>(static_cast<btCollisionObject*>(a->m_clientObject)->getUserPointer());
    auto* hb = static_cast<Handle*>(static_cast<btCollisionObject*>(b->m_clientObject)->getUserPointer());
    return !(ha && hb && ha->owner && ha->owner == hb->owner);
}

// Bullet keeps a pool of contact manifolds and one of pair algorithms, 4096
// each by default (4.4 MB a world). A level has a few dozen touching pairs
// at the most (32 over the twelve levels); past the pools, Bullet takes more
// from the heap as it goes, so a small pool changes nothing but the memory.
static btDefaultCollisionConstructionInfo collisionInfo()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kContactPool;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kContactPool;
    return info;
}

// The dynamics world keeps pointers to the dispatcher, broadphase, solver and configuration, so
// these must outlive it.
World::World(Scene* s, const btVector3& gravity)
    : scene(s)
    , config(collisionInfo())
    , dispatcher(&config)
    , dyn(&dispatcher, &broadphase, &solver, &config)
{
    dyn.setGravity(gravity);
    // Static geometry keeps its bounds until the system moves it.
    dyn.setForceUpdateAllAabbs(false);
    // Moving bounds are stretched along their motion, so a body going
    // straight is put back in the tree every few steps, not at every one.
    broadphase.setVelocityPrediction(2.0f);
    dyn.getPairCache()->setOverlapFilterCallback(&filter);
}

// Goes from the back so that a removal does not disturb the indices still to be visited.
World::~World()
{
    // Entries remove their objects before the world goes; anything left is
    // taken out here so Bullet frees no memory it does not own.
    for (int i = dyn.getNumCollisionObjects() - 1; i >= 0; --i)
        dyn.removeCollisionObject(dyn.getCollisionObjectArray()[i]);
}

} // namespace bullet

namespace {

constexpr float kTouch = 1e-3f;   // contact distance that counts as touching
constexpr float kTeleport = 5.0f; // a kinematic body moved further in one step jumped there
constexpr double kEpsilon = 1e-7; // the engine's tolerance on its fixed-step clock
constexpr int kMaxFixedSteps = 8; // the engine's cap on fixed steps per frame

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Adds up version + 1 over the transform and its parents, so a bump anywhere up the chain changes
// the sum. Versions 3 and 5 give 4 + 6 = 10; when the parent goes to 6 the sum is 11. The extra 1
// makes the depth count even where a version is 0.
std::uint64_t poseSignature(const Transform& t)
{
    std::uint64_t s = 0;
    for (const Transform* p = &t; p; p = p->parent()) s += p->poseVersion() + 1;
    return s;
}

// A position with a NaN or infinite axis becomes the origin, since one bad number in Bullet
// spreads to whatever the object touches. Scale is not carried over; it has to come in through the
// shape's size.
btTransform transformOf(const Transform& t)
{
    glm::quat q = t.rotation();
    glm::vec3 p = t.position();
    if (!finite(p)) p = glm::vec3(0.0f);
    return btTransform(toBt(glm::normalize(q)), toBt(p));
}

// A box collider's world pose: its object's rotation at its world center.
btTransform colliderPose(const ColliderEntry& c)
{
    glm::vec3 p = c.box->worldCenter();
    if (!finite(p)) p = glm::vec3(0.0f);
    return btTransform(toBt(glm::normalize(c.col->transform().rotation())), toBt(p));
}

// Each axis is held at 0.005 or more, so a flat, zero or negative size still makes a box: (1, 0,
// 2) becomes (1, 0.005, 2). One non-finite axis replaces all three with 0.5.
glm::vec3 safeHalf(const BoxCollider& box)
{
    glm::vec3 h = box.worldHalfExtents();
    if (!finite(h)) h = glm::vec3(0.5f);
    return glm::max(h, glm::vec3(0.005f));
}

std::unique_ptr<btBoxShape> makeBox(const glm::vec3& half)
{
    // The margin is a fifth of the thinnest half extent, at most 0.04: a half extent of 0.05 gives
    // 0.01, one of 1 gives 0.04. Bullet takes a box's margin out of its inside, so a fixed 0.04
    // would leave nothing of a thinner box's core.
    auto s = std::make_unique<btBoxShape>(toBt(half));
    float m = std::min({half.x, half.y, half.z});
    s->setMargin(std::min(0.04f, 0.2f * m));
    return s;
}

// The smaller id goes in the high half, so the order of the arguments does not matter: 7 and 3
// give the same key as 3 and 7. forget() takes the halves apart again and must follow any change
// of layout.
std::uint64_t pairKey(int a, int b)
{
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Ordering looks at the key alone, which brings the contact points of one pair together after a
// sort so that duplicates can be cut.
struct Touch {
    std::uint64_t key;
    int a, b;                // collider ids, as Bullet ordered them
    glm::vec3 point, normal; // normal from b towards a
    bool operator<(const Touch& o) const { return key < o.key; }
};

} // namespace

// ================================================================ the system

struct BulletPhysics::Impl {
    Engine& engine;
    btVector3 gravity{0.0f, -9.81f, 0.0f};
    // Filled on demand by worldFor and emptied as scenes unload.
    std::vector<std::unique_ptr<World>> worlds;
    // Entries live behind unique_ptr so that their addresses hold while the vectors grow and
    // shrink: native slots, Bullet user pointers and member lists all keep raw pointers to them.
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    std::vector<std::unique_ptr<VehicleEntry>> vehicles;
    // Lets contacts() find an entry by id again after event handlers have run, when a kept pointer
    // might be stale.
    std::unordered_map<int, ColliderEntry*> colliderById;
    // Shared by bodies, colliders and vehicles. Ids only count up, so a pair key left from a
    // dropped collider is not taken for a newer one.
    int nextId = 1;
    bool pending = false; // components seen but not yet in the worlds

    std::vector<std::uint64_t> touching; // sorted pair keys after the last step
    // Kept between steps only to reuse its memory; contacts() clears it first.
    std::vector<Touch> scratch;

    // Mirror of the engine's fixed-step clock, for interpolation.
    int frame = -1;
    // Frame time not yet used up by fixed steps: it grows by the frame's delta once a frame and
    // falls by dt with each step.
    double accumulator = 0.0;
    int stepsThisFrame = 0;
    // Tells afterLateUpdate that a step has already written this frame's poses.
    bool posesWritten = false;

    explicit Impl(Engine& e)
        : engine(e)
    {
    }
    ~Impl();

    World* worldFor(Scene& s);
    void discover(Component& c);
    void scan(Scene& s);
    void addBody(Rigidbody& rb);
    void addCollider(Collider& c);
    void addVehicle(Component& c);

    void removeColliderObject(ColliderEntry& c);
    void forget(int colliderId);
    void dropCollider(std::size_t i);
    void dropBody(std::size_t i);
    void dropVehicle(std::size_t i);
    void removeBodyFromWorld(BodyEntry& b);

    void syncColliders();
    void syncBodies(float dt);
    void syncVehicles(float dt);
    void rebuild(BodyEntry& b, World* w);
    void placeColliderObject(ColliderEntry& c, World* w, int group, const btTransform& pose);
    void teleport(BodyEntry& b);
    void afterStep();
    void contacts();
    void writePoses(float alpha);
    void noteFrame();
    void step(float dt);
    // Put what was added since the last step into the worlds now, so ray
    // casts see a scene before its first step.
    void syncNow()
    {
        // Colliders go first because they join their bodies and mark them dirty, which syncBodies
        // then acts on. With a dt of 0 the drag divisors are 1, so this extra sync slows nothing
        // down. Vehicles wait for the next step.
        syncColliders();
        syncBodies(0.0f);
        pending = false;
    }
};

// Vehicles come off before the bodies they drive. Colliders go before bodies because dropCollider
// edits its body's member list. The worlds are still there throughout, as each drop takes objects
// out of them.
BulletPhysics::Impl::~Impl()
{
    for (std::size_t i = vehicles.size(); i-- > 0;) dropVehicle(i);
    for (std::size_t i = colliders.size(); i-- > 0;) dropCollider(i);
    for (std::size_t i = bodies.size(); i-- > 0;) dropBody(i);
}

// A world is keyed by its scene's address, so it must be erased when the scene unloads, before
// another scene can get that address.
World* BulletPhysics::Impl::worldFor(Scene& s)
{
    for (auto& w : worlds)
        if (w->scene == &s) return w.get();
    worlds.push_back(std::make_unique<World>(&s, gravity));
    return worlds.back().get();
}

// Finding a component twice does no harm, since the add methods return if it has an entry. The
// pending flag is set for any component, even one physics ignores, at the cost of one extra sync
// at the next cast.
void BulletPhysics::Impl::discover(Component& c)
{
    pending = true;
    if (auto* rb = dynamic_cast<Rigidbody*>(&c))
        addBody(*rb);
    else if (auto* col = dynamic_cast<Collider*>(&c))
        addCollider(*col);
    else if (dynamic_cast<VehicleController*>(&c) || dynamic_cast<BikeController*>(&c))
        addVehicle(c);
}

void BulletPhysics::Impl::scan(Scene& s)
{
    for (std::size_t i = 0; i < s.objects().size(); ++i) {
        GameObject& go = *s.objects()[i];
        for (std::size_t k = 0; k < go.components().size(); ++k) discover(*go.components()[k]);
    }
}

// Only makes the entry and stores it in the component's native slot; the Bullet body comes with
// the first rebuild.
void BulletPhysics::Impl::addBody(Rigidbody& rb)
{
    if (native(rb)) return;
    auto e = std::make_unique<BodyEntry>();
    e->handle.body = e.get();
    // The owner is the entry itself, the same value its mounted triggers get, which is what
    // PairFilter compares.
    e->handle.owner = e.get();
    e->id = nextId++;
    e->ref = Ref<Rigidbody>(&rb);
    e->rb = &rb;
    native(rb) = e.get();
    // Colliders here and below may belong to this body now.
    std::vector<Transform*> stack{&rb.transform()};
    // Walks the whole subtree, through nested bodies too. It only marks colliders for another
    // look; attachedRigidbody() decides in syncColliders which body each belongs to.
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (auto& comp : t->gameObject().components())
            if (auto* col = dynamic_cast<Collider*>(comp.get()); col && native(*col))
                static_cast<ColliderEntry*>(native(*col))->attachDirty = true;
        for (auto* ch : t->children()) stack.push_back(ch);
    }
    bodies.push_back(std::move(e));
}

void BulletPhysics::Impl::addCollider(Collider& c)
{
    if (native(c)) return;
    auto* box = dynamic_cast<BoxCollider*>(&c);
    // The native slot of any other collider stays empty, and the rest of the system passes over a
    // collider without an entry.
    if (!box) {
        engine.log().warning("Only box colliders take part in physics (" + c.gameObject().name() + ")");
        return;
    }
    auto e = std::make_unique<ColliderEntry>();
    e->handle.collider = e.get();
    e->id = nextId++;
    e->ref = Ref<Collider>(&c);
    e->col = &c;
    e->box = box;
    native(c) = e.get();
    colliderById[e->id] = e.get();
    colliders.push_back(std::move(e));
}

void BulletPhysics::Impl::addVehicle(Component& c)
{
    // Vehicles are not kept in a native slot here, so duplicates are found by searching the list.
    for (auto& v : vehicles)
        if (v->ref.get() == &c) return;
    auto e = std::make_unique<VehicleEntry>();
    e->id = nextId++;
    e->ref = Ref<Component>(&c);
    e->car = dynamic_cast<VehicleController*>(&c);
    e->bike = dynamic_cast<BikeController*>(&c);
    vehicles.push_back(std::move(e));
}

// ---------------------------------------------------------------- removal

void BulletPhysics::Impl::forget(int colliderId)
{
    // Removes the pairs with this collider in either half of the key. If it still touches
    // something at the next step, that pair counts as new and the enter event is sent again.
    // Erasing keeps the order, which the binary search in contacts() needs.
    std::erase_if(touching, [colliderId](std::uint64_t k) {
        return static_cast<int>(k >> 32) == colliderId || static_cast<int>(k & 0xffffffffu) == colliderId;
    });
}

namespace {
// Bodies asleep on a static collider wake when it goes or moves.
void wakeAround(btCollisionWorld& world, const btCollisionObject& o)
{
    // Bullet calls this for each object whose bounds overlap the query; returning true keeps the
    // search going.
    struct Wake : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override
        {
            auto* other = static_cast<btCollisionObject*>(p->m_clientObject);
            if (!other->isStaticOrKinematicObject()) other->activate(true);
            return true;
        }
    } wake;
    // Uses the object's present transform, so a move needs one call before it and one after. The
    // padding reaches bodies that rest with a small gap between the bounds.
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    const btVector3 pad(0.1f, 0.1f, 0.1f);
    world.getBroadphase()->aabbTest(lo - pad, hi + pad, wake);
}
} // namespace

// Does nothing to Bullet if the object is not in a world, and keeps the object for later use.
// Pairs are left alone, so callers that want them ended also call forget(). A body's solid
// colliders have no object of their own; they live in its compound.
void BulletPhysics::Impl::removeColliderObject(ColliderEntry& c)
{
    if (c.inWorld && c.world) {
        // Only a solid static collider can hold a sleeping body up. Triggers support nothing, so
        // they go without waking anyone.
        if (!c.body && !c.trigger) wakeAround(c.world->dyn, *c.object);
        c.world->dyn.removeCollisionObject(c.object.get());
    }
    c.inWorld = false;
}

// The Bullet object leaves the world before its entry is destroyed, because the world holds a raw
// pointer to it. A body that had this collider is marked dirty, as its compound still refers to
// the shape.
void BulletPhysics::Impl::dropCollider(std::size_t i)
{
    ColliderEntry& c = *colliders[i];
    removeColliderObject(c);
    forget(c.id);
    if (c.body) {
        std::erase(c.body->members, &c);
        c.body->dirty = true;
    }
    // A component that is still alive gets an empty slot, so it can be discovered again later.
    if (Collider* live = c.ref.get()) native(*live) = nullptr;
    colliderById.erase(c.id);
    colliders.erase(colliders.begin() + static_cast<std::ptrdiff_t>(i));
}

void BulletPhysics::Impl::removeBodyFromWorld(BodyEntry& b)
{
    // The vehicle has to let go of the Bullet body before that body leaves the world. The link
    // between the two entries stays, so syncVehicles can attach it again.
    if (b.vehicle) detachVehicle(*b.vehicle);
    if (b.inWorld && b.world) b.world->dyn.removeRigidBody(b.body.get());
    b.inWorld = false;
    // Makes writePoses write the transform on its next round, even if the pose equals the last one
    // shown.
    b.shown = false;
}

void BulletPhysics::Impl::dropBody(std::size_t i)
{
    BodyEntry& b = *bodies[i];
    removeBodyFromWorld(b);
    if (b.vehicle) b.vehicle->body = nullptr;
    // Colliders outlive their body. Each is unlinked and marked so that the next syncColliders
    // finds it another body above or makes it static; clearing taking makes that sync see a change
    // and place it afresh.
    for (auto* m : b.members) {
        m->body = nullptr;
        m->attachDirty = true;
        removeColliderObject(*m);
        forget(m->id);
        m->taking = false;
    }
    if (Rigidbody* live = b.ref.get()) native(*live) = nullptr;
    bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(i));
}

void BulletPhysics::Impl::dropVehicle(std::size_t i)
{
    VehicleEntry& v = *vehicles[i];
    detachVehicle(v);
    // Clears the body's link back, which would otherwise point at a destroyed entry.
    if (v.body) v.body->vehicle = nullptr;
    vehicles.erase(vehicles.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---------------------------------------------------------------- sync

void BulletPhysics::Impl::placeColliderObject(ColliderEntry& c, World* w, int group, const btTransform& pose)
{
    // Bullet reads the group and mask when an object is added, so a change of either means taking
    // it out and adding it again.
    removeColliderObject(c);
    if (!c.object) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setUserPointer(&c.handle);
    }
    c.object->setCollisionShape(c.shape.get());
    // A trigger on a body is moved by the system at each step and is therefore kinematic;
    // everything else placed here stays put until its transform changes.
    int flags = group == kMovingTrigger ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Bullet still records contacts for such an object, which is how contacts() sees triggers, but
    // it pushes nothing.
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object->setCollisionFlags(flags);
    c.object->setFriction(0.8f);
    c.object->setWorldTransform(pose);
    c.handle.owner = c.body;
    // The world refreshes bounds only for awake objects. Moving triggers must thus never sleep,
    // while static ones start asleep and get their bounds updated by hand when they move.
    c.object->forceActivationState(group == kMovingTrigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    w->dyn.addCollisionObject(c.object.get(), group, maskOf(group));
    c.world = w;
    c.group = group;
    c.inWorld = true;
}

// Brings each collider entry in line with its component: first which body it belongs to, then
// whether it takes part, then its shape, and last its place in the world. Colliders on a body stop
// before that last part, as rebuild places them.
void BulletPhysics::Impl::syncColliders()
{
    // The index does not advance after a drop, because erasing moves the next entry into this
    // slot.
    for (std::size_t i = 0; i < colliders.size();) {
        ColliderEntry& c = *colliders[i];
        Collider* col = c.ref.get();
        if (!col) {
            dropCollider(i);
            continue;
        }
        ++i;
        const Transform& t = col->transform();
        // A new parent may put a different body above the collider.
        if (c.parentSeen != t.parent()) {
            c.parentSeen = t.parent();
            c.attachDirty = true;
        }
        if (c.attachDirty) {
            c.attachDirty = false;
            Rigidbody* rb = col->attachedRigidbody();
            auto* owner = rb ? static_cast<BodyEntry*>(native(*rb)) : nullptr;
            // Moving from one body to another changes both compounds, so both are marked dirty.
            // Clearing taking makes the check further down treat the collider as newly arrived.
            if (owner != c.body) {
                if (c.body) {
                    std::erase(c.body->members, &c);
                    c.body->dirty = true;
                }
                removeColliderObject(c);
                forget(c.id);
                c.taking = false;
                c.body = owner;
                if (owner) {
                    owner->members.push_back(&c);
                    owner->dirty = true;
                }
                c.poseSig = ~0ull;
            }
        }

        // Colliders of a disabled body leave with it, rather than staying behind as static
        // geometry.
        bool bodyLive = !c.body || (c.body->rb->isActiveAndEnabled() && !c.body->rb->gameObject().destroyQueued());
        bool taking = col->takesPart() && !col->gameObject().destroyQueued() && bodyLive;
        bool trigger = col->isTrigger;
        glm::vec3 scale = t.localScale();
        bool reshaped = !c.shape || c.box->size != c.size || c.box->center != c.center || scale != c.scaleSeen;

        if (taking != c.taking || trigger != c.trigger) {
            // Out of the world, or back with another kind: placed afresh below.
            removeColliderObject(c);
            // With its pairs gone, a collider that comes back or changes kind sends its enter
            // events anew.
            forget(c.id);
            if (c.body) c.body->dirty = true;
            c.taking = taking;
            c.trigger = trigger;
            c.poseSig = ~0ull;
        }
        if (!taking) continue;

        // Static colliders only follow their transform when it changed.
        std::uint64_t sig = c.body ? 0 : poseSignature(t);
        if (reshaped || (!c.body && sig != c.poseSig)) {
            glm::vec3 half = safeHalf(*c.box);
            // A static collider also gets here when only its pose changed, as a parent's new scale
            // could alter its size. Comparing the clamped extents keeps the shape when it was just
            // a move.
            if (!c.shape || half != c.half) {
                if (c.body) c.body->dirty = true;
                // The object must be out of the world before the next line frees the shape it
                // points to. A compound holding the old shape is covered by the dirty mark, which
                // has it rebuilt before the step.
                removeColliderObject(c);
                c.shape = makeBox(half);
                c.half = half;
            }
            c.size = c.box->size;
            c.center = c.box->center;
            c.scaleSeen = scale;
        }
        if (c.body) continue; // placed with its body
        World* w = worldFor(col->scene());
        int group = c.trigger ? kStaticTrigger : kStatic;
        // Also catches a collider whose object went to another scene, since worldFor then gives
        // another world.
        if (!c.inWorld || c.world != w || c.group != group) {
            c.poseSig = sig;
            placeColliderObject(c, w, group, colliderPose(c));
        } else if (sig != c.poseSig) {
            c.poseSig = sig;
            // Woken once at the old place, where bodies may lose their support, and again at the
            // new one, where they may now overlap it.
            if (!c.trigger) wakeAround(c.world->dyn, *c.object);
            c.object->setWorldTransform(colliderPose(c));
            // The step leaves the bounds of sleeping objects alone, so without this the broadphase
            // would keep the old place.
            c.world->dyn.updateSingleAabb(c.object.get());
            if (!c.trigger) wakeAround(c.world->dyn, *c.object);
        }
    }
}

// Takes the body out of its world, fits shape, mass and flags to the component, and adds it to w.
// The btRigidBody itself is made once and then reused, with its velocities carried over so that a
// change in mid-flight does not stop it.
void BulletPhysics::Impl::rebuild(BodyEntry& b, World* w)
{
    Rigidbody& rb = *b.rb;
    btVector3 lin(0, 0, 0), ang(0, 0, 0);
    bool had = b.body != nullptr;
    if (had) {
        lin = b.body->getLinearVelocity();
        ang = b.body->getAngularVelocity();
    }
    removeBodyFromWorld(b);
    for (auto* m : b.members)
        if (m->trigger) removeColliderObject(*m);

    b.kinematic = rb.isKinematic;
    b.pushes = rb.pushesBodies;
    // Zero, negative and non-finite masses become 0.0001, because Bullet takes mass 0 as immovable
    // and impulses are divided by this value. syncBodies compares against the same formula; if the
    // two differed, the body would be rebuilt at every step.
    b.mass = std::isfinite(rb.mass) && rb.mass > 1e-4f ? rb.mass : 1e-4f;
    b.gravity = rb.useGravity;

    // The body's frame is its object's transform; the colliders sit in it. A
    // body simulated before keeps its stepped pose (the transform may show an
    // interpolated one); a script's placement is caught as a teleport.
    btTransform bodyPose = had && !b.kinematic ? b.body->getWorldTransform() : transformOf(rb.transform());
    // Taken from the transform even if the body keeps its stepped pose. The collider poses come
    // from those same transforms, so an interpolated offset cancels out and the relative poses
    // stay exact.
    btTransform inv = transformOf(rb.transform()).inverse();

    b.solids.clear();
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.members.size()));
    for (auto* m : b.members) {
        if (!m->taking || !m->shape) continue;
        // Bullet puts the centre of mass at the body's origin, so the object's pivot is the point
        // it turns about, wherever its boxes sit.
        m->relative = inv * colliderPose(*m);
        if (m->trigger) continue;
        compound->addChildShape(m->relative, m->shape.get());
        // Pushed in step with addChildShape, so that index n here is child n of the compound;
        // colliderOf relies on this to name the collider in a contact.
        b.solids.push_back(m);
    }
    btCollisionShape* shape = compound.get();
    // Bullet needs some shape, so a body without solid colliders gets a small sphere. Group 0
    // keeps it from touching anything, but it does set the inertia: 0.4 * 0.05 * 0.05 = 0.001 for
    // a mass of 1.
    if (b.solids.empty()) {
        if (!b.dot) b.dot = std::make_unique<btSphereShape>(0.05f);
        shape = b.dot.get();
    }
    btVector3 inertia(0, 0, 0);
    if (!b.kinematic) shape->calculateLocalInertia(b.mass, inertia);
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0.0f : b.mass, nullptr, shape, inertia);
        info.m_friction = 0.6f;
        info.m_restitution = 0.0f;
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b.handle);
    }
    b.body->setCollisionShape(shape);
    b.compound = std::move(compound); // the old compound goes only now that Bullet no longer uses it
    b.body->setMassProps(b.kinematic ? 0.0f : b.mass, inertia);
    b.body->updateInertiaTensor();
    b.body->setDamping(0.0f, 0.0f); // drag is applied by the system, the game's way
    b.body->setSleepingThresholds(0.05f, 0.05f);
    // Comes after setMassProps, which marks a body of mass 0 as static. That flag has to go again,
    // or a kinematic body would carry both.
    int flags =
        b.body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    // Adding a body to a world gives it the world's gravity unless this flag is set.
    b.body->setFlags(b.gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    b.body->setWorldTransform(bodyPose);
    // Bullet works out a kinematic body's velocity from the gap between this transform and the
    // world one, so both start equal.
    b.body->setInterpolationWorldTransform(bodyPose);
    if (b.kinematic) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.body->setLinearVelocity(lin);
        b.body->setAngularVelocity(ang);
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->setDeactivationTime(0.0f);
    }
    int group = b.solids.empty() ? 0 : (b.kinematic ? kKinematic : kDynamic);
    // A kinematic body that pushes nothing meets no dynamic body at all.
    const int mask = group == kKinematic && !b.pushes ? maskOf(group) & ~kDynamic : maskOf(group);
    w->dyn.addRigidBody(b.body.get(), group, mask);
    // The flag only stops the world from setting gravity; a value from an earlier stay in the
    // world has to be cleared by hand.
    if (!b.gravity) b.body->setGravity(btVector3(0, 0, 0));
    b.world = w;
    b.inWorld = true;
    b.dirty = false;
    // On the first build there is no earlier step to blend from, and the present transform must
    // not look like a script's placement. Later rebuilds keep both poses, so the drawn motion
    // carries on without a jump.
    if (!had) {
        b.prev = b.cur = bodyPose;
        syncedPose(rb) = rb.transform().poseVersion();
    }
    // A dynamic body's triggers go by its stepped pose, a kinematic one's by their transforms,
    // matching how syncBodies moves them.
    for (auto* m : b.members)
        if (m->taking && m->trigger && m->shape)
            placeColliderObject(*m, w, kMovingTrigger, b.kinematic ? colliderPose(*m) : bodyPose * m->relative);
}

// Puts the body where its transform is, at rest. It must be in a world when this is called.
void BulletPhysics::Impl::teleport(BodyEntry& b)
{
    Rigidbody& rb = *b.rb;
    btTransform to = transformOf(rb.transform());
    b.body->setWorldTransform(to);
    b.body->setInterpolationWorldTransform(to);
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b.body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    b.body->activate(true);
    b.world->dyn.updateSingleAabb(b.body.get());
    // With both poses equal, the body is not drawn sliding over from its old place.
    b.prev = b.cur = to;
    // The component and the record of what was last written are set together, so the next sync
    // does not read the zero as a script's change.
    rb.velocity = rb.angularVelocity = b.wroteVel = b.wroteSpin = glm::vec3(0.0f);
    syncedPose(rb) = rb.transform().poseVersion();
    b.shown = false;
}

// Rebuilds bodies whose settings changed, moves kinematic ones to their transforms, and turns
// script input on dynamic ones into velocities and forces for the coming step. It must follow
// syncColliders, which sets the dirty marks and remakes shapes.
void BulletPhysics::Impl::syncBodies(float dt)
{
    for (std::size_t i = 0; i < bodies.size();) {
        BodyEntry& b = *bodies[i];
        Rigidbody* rb = b.ref.get();
        if (!rb) {
            dropBody(i);
            continue;
        }
        ++i;
        bool active = rb->isActiveAndEnabled() && !rb->gameObject().destroyQueued();
        // A disabled body leaves the world with its triggers but keeps its Bullet object; the
        // dirty mark has it rebuilt when it returns.
        if (!active) {
            if (b.inWorld) {
                removeBodyFromWorld(b);
                for (auto* m : b.members) removeColliderObject(*m);
                b.dirty = true;
            }
            continue;
        }
        World* w = worldFor(rb->scene());
        float mass = std::isfinite(rb->mass) && rb->mass > 1e-4f ? rb->mass : 1e-4f;
        if (!b.body || rb->isKinematic != b.kinematic || rb->pushesBodies != b.pushes || mass != b.mass ||
            rb->useGravity != b.gravity || w != b.world)
            b.dirty = true;
        if (b.dirty || !b.inWorld) rebuild(b, w);

        btRigidBody& body = *b.body;
        if (b.kinematic) {
            btTransform to = transformOf(rb->transform());
            const btTransform& at = body.getWorldTransform();
            if (to.getOrigin() != at.getOrigin() || to.getRotation() != at.getRotation()) {
                // Bullet turns the distance moved into velocity and would pass it on to whatever
                // the body touches: 6 units in a 0.02 s step means 300 units a second. Moving the
                // interpolation transform as well makes that velocity zero.
                if ((to.getOrigin() - at.getOrigin()).length() > kTeleport) body.setInterpolationWorldTransform(to);
                body.setWorldTransform(to);
            }
            // Taken and thrown away, so forces do not pile up and hit all at once if the body
            // turns dynamic.
            rb->takeForces();
            // Its triggers where its colliders are now (their bounds follow
            // in the step: they are always awake).
            for (auto* m : b.members)
                if (m->inWorld && m->trigger) m->object->setWorldTransform(colliderPose(*m));
            continue;
        }

        // writePoses records the version after its own writes, so a difference means that
        // something else placed the object.
        if (rb->transform().poseVersion() != syncedPose(*rb)) teleport(b);
        for (auto* m : b.members)
            if (m->inWorld && m->trigger) m->object->setWorldTransform(body.getWorldTransform() * m->relative);

        // Velocities written by scripts since the last step, then forces.
        bool wake = false;
        btVector3 lin = body.getLinearVelocity(), ang = body.getAngularVelocity();
        // Bullet's velocity stands unless the component no longer holds what was last written to
        // it, which means a script set it.
        if (rb->velocity != b.wroteVel && finite(rb->velocity)) lin = toBt(rb->velocity), wake = true;
        if (rb->angularVelocity != b.wroteSpin && finite(rb->angularVelocity))
            ang = toBt(rb->angularVelocity), wake = true;
        Rigidbody::Pending p = rb->takeForces();
        // Everything is brought down to one force and one velocity change. On a mass of 2, an
        // acceleration of 3 adds a force of 6 and an impulse of 10 adds a velocity of 5.
        glm::vec3 force = p.force + p.acceleration * b.mass;
        glm::vec3 dv = p.velocityChange + p.impulse / b.mass;
        if (finite(dv) && dv != glm::vec3(0.0f)) lin += toBt(dv), wake = true;
        btVector3 dw = toBt(p.angularVelocityChange) + body.getInvInertiaTensorWorld() * toBt(p.angularImpulse);
        if (!dw.fuzzyZero() && std::isfinite(dw.length2())) ang += dw, wake = true;
        if (finite(force) && force != glm::vec3(0.0f)) body.applyCentralForce(toBt(force)), wake = true;
        btVector3 torque = toBt(p.torque);
        if (p.angularAcceleration != glm::vec3(0.0f)) {
            // Torque is inertia times angular acceleration, but Bullet keeps only the inverse
            // inertia, so it is inverted back. A determinant of zero has no inverse, and the
            // acceleration is then left out.
            btMatrix3x3 inertiaWorld = body.getInvInertiaTensorWorld();
            btScalar det = inertiaWorld.determinant();
            if (det != btScalar(0)) torque += inertiaWorld.inverse() * toBt(p.angularAcceleration);
        }
        if (!torque.fuzzyZero() && std::isfinite(torque.length2())) body.applyTorque(torque), wake = true;

        // Drag, the game's way.
        float drag = std::isfinite(rb->drag) ? std::max(rb->drag, 0.0f) : 0.0f;
        float angularDrag = std::isfinite(rb->angularDrag) ? std::max(rb->angularDrag, 0.0f) : 0.0f;
        // Dividing slows the body without ever turning it round, however large the drag: velocity
        // 10 with drag 1 and dt 0.02 becomes about 9.8. Gravity and forces come in later, during
        // the step, and are not damped until the next one.
        lin /= btScalar(1) + drag * dt;
        ang /= btScalar(1) + angularDrag * dt;
        body.setLinearVelocity(lin);
        body.setAngularVelocity(ang);
        // Setting a velocity or force does not wake a sleeping body, so it is woken, but only if a
        // script asked for something. Otherwise resting bodies could never stay asleep.
        if (wake) body.activate(true);
    }
}

// Runs after syncBodies, because a rebuild detaches the vehicle and it can only be attached to a
// body already in its world.
void BulletPhysics::Impl::syncVehicles(float dt)
{
    for (std::size_t i = 0; i < vehicles.size();) {
        VehicleEntry& v = *vehicles[i];
        Component* c = v.ref.get();
        if (!c) {
            dropVehicle(i);
            continue;
        }
        ++i;
        // The body it drives: the Rigidbody on the controller's object.
        auto* rb = c->gameObject().getComponent<Rigidbody>();
        auto* body = rb ? static_cast<BodyEntry*>(native(*rb)) : nullptr;
        if (body != v.body) {
            detachVehicle(v);
            if (v.body) v.body->vehicle = nullptr;
            v.body = body;
            if (body) {
                // A body holds one vehicle link, so the vehicle that had it is detached and
                // unlinked before the link is overwritten.
                if (body->vehicle && body->vehicle != &v) {
                    detachVehicle(*body->vehicle);
                    body->vehicle->body = nullptr;
                }
                body->vehicle = &v;
            }
        }
        if (!body) {
            if (!v.warned) {
                v.warned = true;
                engine.log().warning(
                    "A vehicle controller needs a Rigidbody on its object (" + c->gameObject().name() + ")");
            }
            continue;
        }
        // A kinematic body is moved by its transform and cannot be driven. The object has to be
        // active; the controller's own enabled state is not looked at here.
        bool onWheels = body->inWorld && !body->kinematic && c->gameObject().activeInHierarchy();
        if (!onWheels) {
            detachVehicle(v);
            continue;
        }
        if (!v.vehicle || v.world != body->world) attachVehicle(v);
        driveVehicle(v, dt);
    }
}

void BulletPhysics::Impl::afterStep()
{
    for (auto& bp : bodies) {
        BodyEntry& b = *bp;
        if (!b.inWorld) continue;
        Rigidbody& rb = *b.rb;
        if (!b.kinematic) {
            // Shifts the poses along so that writePoses can blend from the step before to this
            // one. Kinematic bodies are left out, as their transform is already the source.
            b.prev = b.cur;
            b.cur = b.body->getWorldTransform();
        }
        // The same value goes to the component and to the record, so any difference at the next
        // sync is a script's doing.
        rb.velocity = b.wroteVel = toGlm(b.body->getLinearVelocity());
        rb.angularVelocity = b.wroteSpin = toGlm(b.body->getAngularVelocity());
    }
    for (auto& v : vehicles)
        if (v->vehicle) readVehicle(*v);
}

// ---------------------------------------------------------------- contacts

namespace {
// A static collider or trigger leads straight to its own entry. A body's contact carries a
// compound child index, which picks the solid; an index out of range falls back to the first one.
// Null means there is nothing to report.
ColliderEntry* colliderOf(const btCollisionObject* o, int childIndex)
{
    auto* h = static_cast<Handle*>(o->getUserPointer());
    if (!h) return nullptr;
    if (h->collider) return h->collider;
    if (h->body) {
        auto& solids = h->body->solids;
        if (solids.empty()) return nullptr;
        if (childIndex >= 0 && childIndex < static_cast<int>(solids.size()))
            return solids[static_cast<std::size_t>(childIndex)];
        return solids.front();
    }
    return nullptr;
}
} // namespace

// Gathers the pairs touching now and sends an enter event for those that were not touching after
// the last step. If pairs A and B touched before and B and C do now, only C is reported; no event
// is sent for A.
void BulletPhysics::Impl::contacts()
{
    scratch.clear();
    for (auto& w : worlds) {
        btDispatcher& d = w->dispatcher;
        for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
            btPersistentManifold* m = d.getManifoldByIndexInternal(i);
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                // Bullet also keeps points that are close but still apart; a positive distance is
                // a gap.
                if (pt.getDistance() > kTouch) continue;
                ColliderEntry* a = colliderOf(m->getBody0(), pt.m_index0);
                ColliderEntry* b = colliderOf(m->getBody1(), pt.m_index1);
                if (!a || !b || a == b) continue;
                scratch.push_back(
                    {pairKey(a->id, b->id), a->id, b->id, toGlm(pt.getPositionWorldOnB()), toGlm(pt.m_normalWorldOnB)});
            }
        }
    }
    // A stable sort keeps the points of a pair in the order they were found, so the first one
    // gives the event its point and normal.
    std::stable_sort(scratch.begin(), scratch.end());
    scratch.erase(
        std::unique(scratch.begin(), scratch.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
        scratch.end());

    std::vector<Touch> entries;
    for (const Touch& t : scratch)
        if (!std::binary_search(touching.begin(), touching.end(), t.key)) entries.push_back(t);
    // Replaced before any event goes out, so a handler that leads to forget() changes the new list
    // and its edit is not overwritten.
    touching.clear();
    for (const Touch& t : scratch) touching.push_back(t.key);

    for (const Touch& t : entries) {
        // Entries are looked up by id for each event, because the handler of an earlier one may
        // have removed either collider. The checks below likewise use the components as they are
        // now.
        auto ia = colliderById.find(t.a), ib = colliderById.find(t.b);
        if (ia == colliderById.end() || ib == colliderById.end()) continue;
        Collider* a = ia->second->ref.get();
        Collider* b = ib->second->ref.get();
        if (!a || !b) continue;
        if (a->gameObject().destroyQueued() || b->gameObject().destroyQueued()) continue;
        if (!a->takesPart() || !b->takesPart()) continue;
        if (a->isTrigger || b->isTrigger)
            sendTriggerEnter(*a, *b);
        else
            sendCollisionEnter(*a, *b, t.point, t.normal);
    }
}

// ---------------------------------------------------------------- drawing

void BulletPhysics::Impl::writePoses(float alpha)
{
    // Alpha 0 shows the pose of the step before, alpha 1 that of the last step, so what is drawn
    // trails the simulation by up to one step.
    posesWritten = true;
    for (auto& bp : bodies) {
        BodyEntry& b = *bp;
        if (!b.inWorld || b.kinematic) continue;
        Rigidbody* rb = b.ref.get();
        if (!rb) continue;
        Transform& t = rb->transform();
        if (t.poseVersion() != syncedPose(*rb)) {
            teleport(b); // a script placed it since the last step
            continue;
        }
        btVector3 p = b.prev.getOrigin().lerp(b.cur.getOrigin(), alpha);
        btQuaternion q = b.prev.getRotation().slerp(b.cur.getRotation(), alpha);
        // A vehicle may change the rotation shown; the blended position is kept.
        if (b.vehicle && b.vehicle->vehicle) q = shownPose(*b.vehicle, btTransform(q, p)).getRotation();
        glm::vec3 pos = toGlm(p);
        glm::quat rot = glm::normalize(toGlm(q));
        // An unchanged pose is not written, which leaves the pose version of a resting body alone.
        if (!b.shown || pos != b.shownPos || rot != b.shownRot) {
            t.setPosition(pos);
            t.setRotation(rot);
            // Must come after both writes. Recorded any earlier, the system's own change would
            // look like a script's placement and teleport the body, killing its velocity.
            syncedPose(*rb) = t.poseVersion();
            b.shownPos = pos;
            b.shownRot = rot;
            b.shown = true;
        }
        if (b.vehicle && b.vehicle->vehicle) showWheels(*b.vehicle, btTransform(q, p));
    }
}

// Called by both step() and afterLateUpdate(); whichever comes first in a frame adds that frame's
// time, and later calls return at once.
void BulletPhysics::Impl::noteFrame()
{
    const Time& time = engine.time();
    if (time.frameCount == frame) return;
    frame = time.frameCount;
    accumulator += time.deltaTime;
    stepsThisFrame = 0;
    posesWritten = false;
}

void BulletPhysics::Impl::step(float dt)
{
    noteFrame();
    accumulator -= dt;
    ++stepsThisFrame;

    syncColliders();
    syncBodies(dt);
    syncVehicles(dt);
    pending = false;
    // With 0 substeps Bullet advances by exactly dt and keeps no clock of its own; the engine's
    // fixed steps set the pace.
    for (auto& w : worlds) w->dyn.stepSimulation(dt, 0, dt);
    afterStep();
    contacts();

    // Poses are written once, after the frame's last step. With dt 0.02 and 0.05 of frame time,
    // the first step leaves 0.03 and is not the last; the second leaves 0.01, so poses are written
    // at alpha 0.5. The small tolerance has to match the engine's, or the two would disagree on
    // which step is last.
    bool last = !(accumulator + kEpsilon >= dt) || stepsThisFrame == kMaxFixedSteps;
    if (last) {
        // Reached only at the step cap: 0.2 of frame time with dt 0.02 leaves 0.04 after eight
        // steps, and that is dropped.
        if (accumulator + kEpsilon >= dt) accumulator = 0.0; // the engine drops a slow frame's backlog
        writePoses(dt > 0 ? static_cast<float>(std::clamp(accumulator / dt, 0.0, 1.0)) : 1.0f);
    }
}

// ================================================================ interface

BulletPhysics::BulletPhysics(Engine& engine)
    : impl_(std::make_unique<Impl>(engine))
{
    // Picks up scenes that were loaded before this system was made; their worlds come with the
    // first step or cast.
    for (auto& s : engine.scenes()) impl_->scan(*s);
}

BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::fixedStep(float dt)
{
    // Written as a negation so that NaN is turned away too.
    if (!(dt > 0.0f)) return;
    impl_->step(dt);
}

// Covers frames in which no step wrote the poses, so motion stays smooth when frames come faster
// than steps. With 0.015 left over and a dt of 0.02, alpha is 0.75.
void BulletPhysics::afterLateUpdate()
{
    impl_->noteFrame();
    if (impl_->posesWritten) return;
    float dt = impl_->engine.time().fixedDeltaTime;
    float alpha = dt > 0 ? static_cast<float>(std::clamp(impl_->accumulator / dt, 0.0, 1.0)) : 1.0f;
    impl_->writePoses(alpha);
}

void BulletPhysics::sceneLoaded(Scene& scene)
{
    impl_->scan(scene);
    impl_->syncNow();
}

// Same order as in the destructor, and the world goes last, once its objects are out. Entries
// whose component is already gone are dropped too, as they can no longer tell their scene.
void BulletPhysics::sceneUnloading(Scene& scene)
{
    Impl& m = *impl_;
    for (std::size_t i = m.vehicles.size(); i-- > 0;)
        if (Component* c = m.vehicles[i]->ref.get(); !c || &c->scene() == &scene) m.dropVehicle(i);
    for (std::size_t i = m.colliders.size(); i-- > 0;)
        if (Collider* c = m.colliders[i]->ref.get(); !c || &c->scene() == &scene) m.dropCollider(i);
    for (std::size_t i = m.bodies.size(); i-- > 0;)
        if (Rigidbody* b = m.bodies[i]->ref.get(); !b || &b->scene() == &scene) m.dropBody(i);
    std::erase_if(m.worlds, [&scene](const std::unique_ptr<World>& w) { return w->scene == &scene; });
}

void BulletPhysics::componentAdded(Component& c) { impl_->discover(c); }

BulletPhysics::Counts BulletPhysics::counts() const
{
    Counts n;
    n.worlds = static_cast<int>(impl_->worlds.size());
    for (auto& b : impl_->bodies) n.bodies += b->inWorld ? 1 : 0;
    // A solid collider on a body has no object in the world, so it counts through its body.
    for (auto& c : impl_->colliders) n.colliders += c->taking && (c->inWorld || (c->body && c->body->inWorld)) ? 1 : 0;
    for (auto& v : impl_->vehicles) n.vehicles += v->vehicle ? 1 : 0;
    n.touching = static_cast<int>(impl_->touching.size());
    return n;
}

// Gives the pose of the last step, not the blended one on the transform. When it returns false the
// outputs are left as they were.
bool BulletPhysics::simulatedPose(const Rigidbody& body, glm::vec3& position, glm::quat& rotation) const
{
    auto* b = static_cast<BodyEntry*>(native(body));
    if (!b || !b->inWorld) return false;
    const btTransform& t = b->body->getWorldTransform();
    position = toGlm(t.getOrigin());
    rotation = toGlm(t.getRotation());
    return true;
}

// ---------------------------------------------------------------- ray casts

std::optional<RaycastHit> BulletPhysics::castRay(
    const glm::vec3& origin, const glm::vec3& direction, float maxDistance, LayerMask mask, TriggerHits triggers) const
{
    // The direction should have unit length: the ray ends at direction * maxDistance and the
    // distance is the hit fraction times maxDistance, so any other length would skew it. A
    // fraction of 0.25 over 40 units gives 10.
    if (mask.empty() || !(maxDistance > 0.0f) || !std::isfinite(maxDistance)) return std::nullopt;
    // Only added components cause a sync here. Objects moved since the last sync are found where
    // Bullet last had them.
    if (impl_->pending) impl_->syncNow();
    btVector3 from = toBt(origin), to = toBt(origin + direction * maxDistance);
    // Disabled, hidden or destroyed since the last step: not there.
    auto accept = [&](const ColliderEntry& c) {
        const Collider* live = c.ref.get();
        if (!live || !live->takesPart() || live->gameObject().destroyQueued() || !mask.contains(live->layer()))
            return false;
        return !(c.trigger && triggers == TriggerHits::Ignore);
    };
    std::optional<RaycastHit> best;
    // Every scene's world is searched and the nearest hit wins; on a tie the earlier world's hit
    // stays.
    for (auto& w : impl_->worlds) {
        BoxHit hit = castBoxes(w->dyn, from, to, accept);
        if (!hit.collider) continue;
        float d = static_cast<float>(hit.fraction) * maxDistance;
        if (best && best->distance <= d) continue;
        RaycastHit h;
        h.collider = hit.collider->col;
        h.distance = d;
        h.point = origin + direction * d;
        h.normal = toGlm(hit.normal);
        best = h;
    }
    return best;
}

std::optional<RaycastHit> BulletPhysics::castSphere(const glm::vec3& origin, const glm::vec3& direction, float radius,
    float maxDistance, LayerMask mask, TriggerHits triggers, const Transform* skip) const
{
    if (mask.empty() || !(maxDistance > 0.0f) || !std::isfinite(maxDistance)) return std::nullopt;
    if (impl_->pending) impl_->syncNow();
    btVector3 from = toBt(origin), to = toBt(origin + direction * maxDistance);
    // True for the skipped transform itself and for anything below it, so a caster can leave out
    // its whole object. A null skip never gets here, as accept tests for it first.
    auto under = [skip](const Transform& t) {
        for (const Transform* p = &t; p; p = p->parent())
            if (p == skip) return true;
        return false;
    };
    auto accept = [&](const ColliderEntry& c) {
        const Collider* live = c.ref.get();
        if (!live || !live->takesPart() || live->gameObject().destroyQueued() || !mask.contains(live->layer()))
            return false;
        if (c.trigger && triggers == TriggerHits::Ignore) return false;
        return !(skip && under(live->transform()));
    };
    std::optional<RaycastHit> best;
    for (auto& w : impl_->worlds) {
        BoxHit hit = sweepBoxes(w->dyn, from, to, static_cast<btScalar>(radius), accept);
        if (!hit.collider) continue;
        float d = static_cast<float>(hit.fraction) * maxDistance;
        if (best && best->distance <= d) continue;
        RaycastHit h;
        h.collider = hit.collider->col;
        h.distance = d;
        // This is a point on the centre line, where the sphere's centre is at the hit, and not the
        // spot where its surface touches.
        h.point = origin + direction * d;
        h.normal = toGlm(hit.normal);
        best = h;
    }
    return best;
}

} // namespace kb
