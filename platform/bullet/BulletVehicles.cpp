// Cars and the bike on Bullet's raycast vehicle: each wheel is a suspension
// ray from the chassis; engine force, brakes and tyre grip act where the
// rays meet the ground.

#include "platform/bullet/BulletInternal.hpp"

#include <algorithm>
#include <cmath>

namespace kb::bullet {

namespace {

// Enters only the suspension force cap, the steering grip limit and the bike's lean; nothing here
// sets the world's gravity from it.
constexpr float kGravity = 9.81f;

// NaN and infinity count as no input (0). The default range of -1 to 1 suits steering; pedals pass
// lo = 0.
float unit(float v, float lo = -1.0f) { return std::isfinite(v) ? std::clamp(v, lo, 1.0f) : 0.0f; }

// Where the solid colliders of the body reach, in its own frame.
void chassisBounds(const BodyEntry& b, btVector3& lo, btVector3& hi)
{
    // Inverted limits, so the first corner replaces both; with no solids they stay inverted, which
    // the bare-body box below overwrites.
    lo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    hi = -lo;
    for (const ColliderEntry* c : b.solids) {
        btVector3 h = toBt(c->half);
        // The bits of i pick the signs: i = 5 is (+x, -y, +z). All eight corners are needed
        // because c->relative may turn the box.
        for (int i = 0; i < 8; ++i) {
            btVector3 corner((i & 1) ? h.x() : -h.x(), (i & 2) ? h.y() : -h.y(), (i & 4) ? h.z() : -h.z());
            btVector3 p = c->relative * corner;
            lo.setMin(p);
            hi.setMax(p);
        }
    }
    if (b.solids.empty()) { // a bare body: a car-sized box standing on its origin
        lo = btVector3(-0.9f, 0.0f, -2.1f);
        hi = btVector3(0.9f, 1.4f, 2.1f);
    }
}

// Places wheels from the collider bounds when a WheelSetup gives none. The bare 1.4 m high box
// gives r = 0.35 (0.42 clamped), hubs at y = 0.35, axles at z = ±1.54 and wheels at x = ±0.69.
std::vector<Wheel> defaultWheels(const BodyEntry& b, bool bike)
{
    btVector3 lo, hi;
    chassisBounds(b, lo, hi);
    float height = hi.y() - lo.y();
    float r = std::clamp(0.3f * height, 0.15f, 0.35f);
    float y = lo.y() + r;
    float front = hi.z() - 1.6f * r, rear = lo.z() + 1.6f * r;
    // On a body shorter than 3.2 r the axles would swap places, so both go to the middle.
    if (front < rear) front = rear = 0.5f * (hi.z() + lo.z());
    std::vector<Wheel> w;
    if (bike) {
        w.push_back({{}, {0.0f, y, hi.z() - r}, r, true, false});
        w.push_back({{}, {0.0f, y, lo.z() + r}, r, false, true});
        return w;
    }
    float x = std::max(0.5f * (hi.x() - lo.x()) - 0.6f * r, 0.1f);
    float cx = 0.5f * (hi.x() + lo.x());
    w.push_back({{}, {cx - x, y, front}, r, true, true});
    w.push_back({{}, {cx + x, y, front}, r, true, true});
    w.push_back({{}, {cx - x, y, rear}, r, false, true});
    w.push_back({{}, {cx + x, y, rear}, r, false, true});
    return w;
}

} // namespace

// Collects once per step the objects that the wheel rays may meet, so castRay tests a short list
// instead of the whole world. The chassis is left out, or each wheel would stand on its own
// vehicle.
void WheelRaycaster::gather(const btVector3& lo, const btVector3& hi)
{
    struct Near : btBroadphaseAabbCallback {
        WheelRaycaster* me;
        bool process(const btBroadphaseProxy* p) override
        {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            if (o != me->self_ && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
                me->near_.push_back(o);
            return true;
        }
    } cb;
    cb.me = this;
    near_.clear();
    world_->getBroadphase()->aabbTest(lo, hi, cb);
}

// Called by Bullet for each wheel during updateVehicle; it sees only what the last gather found.
// Null means the wheel hangs in the air. Bullet derives the suspension length from the fraction: a
// 0.65 m ray hit at 0.8 with radius 0.35 leaves 0.17 m.
void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result)
{
    // The ground under a wheel: any solid collider taking part, not triggers.
    auto solid = [](const ColliderEntry& c) { return !c.trigger && c.taking; };
    BoxRay<decltype(solid)> ray(from, to, solid, self_);
    for (const btCollisionObject* o : near_) ray.visit(o);
    const BoxHit& hit = ray.best;
    if (!hit.collider) return nullptr;
    result.m_hitPointInWorld = from.lerp(to, hit.fraction);
    result.m_hitNormalInWorld = hit.normal;
    result.m_distFraction = hit.fraction;
    return const_cast<btCollisionObject*>(hit.object);
}

// Builds the wheels on a live body, dropping an earlier vehicle first, so it also serves to
// rebuild one. Wheels are added in the order of v.wheels, and driveVehicle and showWheels rely on
// both sharing the same index.
void attachVehicle(VehicleEntry& v)
{
    detachVehicle(v);
    BodyEntry& b = *v.body;
    Component& c = *v.ref.get();
    const bool bike = v.bike != nullptr;

    auto* setup = c.gameObject().getComponent<WheelSetup>();
    v.tuning = setup ? setup->tuning : WheelTuning{};
    if (!setup && bike) v.tuning.frictionSlip = 1.5f;
    // A setup without wheels still supplies its tuning; only the wheel positions fall back to the
    // defaults.
    v.wheels = setup && !setup->wheels.empty() ? setup->wheels : defaultWheels(b, bike);

    v.caster = std::make_unique<WheelRaycaster>(&b.world->dyn, b.body.get());
    btRaycastVehicle::btVehicleTuning t;
    t.m_suspensionStiffness = v.tuning.suspensionStiffness;
    t.m_suspensionCompression = v.tuning.dampingCompression;
    t.m_suspensionDamping = v.tuning.dampingRelaxation;
    t.m_frictionSlip = v.tuning.frictionSlip;
    // Caps each wheel's suspension at ten times the vehicle's weight: 98100 N for 1000 kg.
    t.m_maxSuspensionForce = b.mass * kGravity * 10.0f;
    v.vehicle = std::make_unique<btRaycastVehicle>(t, b.body.get(), v.caster.get());
    // Right is x, up is y, forward is z. The axle below points to -x so that up cross axle gives
    // +z, forward.
    v.vehicle->setCoordinateSystem(0, 1, 2);
    for (const Wheel& w : v.wheels) {
        float radius = std::isfinite(w.radius) && w.radius > 0.02f ? w.radius : 0.35f;
        btWheelInfo& info = v.vehicle->addWheel(toBt(w.position), btVector3(0, -1, 0), btVector3(-1, 0, 0),
            v.tuning.suspensionRestLength, radius, t, w.steered);
        info.m_rollInfluence = v.tuning.rollInfluence;
    }

    // How each wheel model sits in the chassis at rest (kept from the first
    // time, so a vehicle put back on its wheels looks the same).
    if (v.visualRest.size() != v.wheels.size()) {
        v.visualRest.assign(v.wheels.size(), glm::quat(1, 0, 0, 0));
        // Stored relative to the chassis, so showWheels can put the chassis pose and the wheel's
        // turn in front of it.
        glm::quat chassis = glm::normalize(c.transform().rotation());
        for (std::size_t i = 0; i < v.wheels.size(); ++i)
            if (Transform* vis = v.wheels[i].visual.get()) v.visualRest[i] = glm::inverse(chassis) * vis->rotation();
    }
    // Bullet puts slow bodies to sleep, and a sleeping vehicle would not answer the throttle.
    b.body->setActivationState(DISABLE_DEACTIVATION);
    v.world = b.world;
}

void detachVehicle(VehicleEntry& v)
{
    // Plain setActivationState cannot leave DISABLE_DEACTIVATION, so the state is forced; the body
    // may then sleep again.
    if (v.vehicle && v.body && v.body->body) v.body->body->forceActivationState(ACTIVE_TAG);
    // The vehicle goes before the caster because it holds a raw pointer to it.
    v.vehicle.reset();
    v.caster.reset();
    v.world = nullptr;
}

// Turns the inputs into an acceleration, then into force, brake and steering per wheel, and lets
// Bullet apply them. Needs a vehicle built by attachVehicle, and must run before the world steps.
void driveVehicle(VehicleEntry& v, float dt)
{
    Component& c = *v.ref.get();
    BodyEntry& b = *v.body;
    btRigidBody& body = *b.body;
    btRaycastVehicle& car = *v.vehicle;
    const WheelTuning& tune = v.tuning;
    const bool bike = v.bike != nullptr;

    // A disabled controller has no say: no throttle, no brake, no steering.
    DriveInputs in;
    if (c.isActiveAndEnabled()) in = bike ? v.bike->inputs : v.car->inputs;
    float throttle = unit(in.throttle, 0.0f), brake = unit(in.brake, 0.0f);
    float steerIn = unit(in.steer), handbrake = unit(in.handbrake, 0.0f);

    const btTransform& pose = body.getWorldTransform();
    const btVector3 fwd = pose.getBasis() * btVector3(0, 0, 1);
    const float vf = body.getLinearVelocity().dot(fwd);
    // maxSpeed is in km/h: 90 becomes 25 m/s. The floor of 1 below keeps later divisions by top
    // finite.
    float top = (bike ? v.bike->maxSpeed : v.car->maxSpeed) / 3.6f;
    if (!std::isfinite(top) || top < 1.0f) top = 1.0f;
    // Full drive up to 94% of the limit, then fading to none at it: with a limit of 25, a speed of
    // 24.25 gives 0.5.
    auto falloff = [](float speed, float limit) { return std::clamp((limit - speed) / (0.06f * limit), 0.0f, 1.0f); };

    float accel = 0.0f, pedal = brake;
    if (bike) {
        accel = throttle * tune.engineAcceleration * falloff(vf, top);
    } else {
        VehicleController& ctl = *v.car;
        const int n = std::max(ctl.gearCount, 1);
        // Gears split the speed range evenly: with top 50 and five gears, third ends at 30.
        auto gearTop = [&](int g) { return top * static_cast<float>(g) / static_cast<float>(n); };
        int gear = std::clamp(ctl.gear, -1, n);
        if (!ctl.semiAutomaticGear) {
            if (gear == -1) {
                // Throttle leaves reverse only once the car has nearly stopped rolling back; until
                // then it acts as the brake.
                if (throttle > 0.0f && vf > -0.5f) gear = 1;
            } else {
                if (brake > 0.0f && throttle == 0.0f && vf < 0.5f)
                    gear = -1;
                else if (gear < 1)
                    gear = 1;
            }
            // Shifting up and down at different speeds prevents hunting. With top 50 and five
            // gears, second goes up above 19 m/s, but third comes down only below 15. The loops
            // may pass several gears in one step.
            if (gear >= 1) {
                while (gear < n && vf > 0.95f * gearTop(gear)) ++gear;
                while (gear > 1 && vf < 0.75f * gearTop(gear - 1)) --gear;
            }
            ctl.gear = gear;
        }
        float drive = throttle;
        if (gear == -1 && !ctl.semiAutomaticGear) drive = brake, pedal = throttle; // backing up on the brake pedal
        if (!ctl.engineRunning || gear == 0) {
            accel = 0.0f;
        } else if (gear > 0) {
            float g = gearTop(gear);
            // Higher gears pull less: gearTop(1) / g is 1 / gear, so fourth gives about 0.44 of
            // first's acceleration.
            accel = drive * tune.engineAcceleration * std::pow(gearTop(1) / g, 0.6f) * falloff(vf, g);
        } else {
            float reverseTop = std::max(tune.reverseMaxSpeed / 3.6f, 0.5f);
            accel = -drive * tune.engineAcceleration * falloff(-vf, reverseTop);
        }
    }

    const int wheels = car.getNumWheels();
    int driven = 0, rear = 0;
    for (const Wheel& w : v.wheels) driven += w.driven ? 1 : 0, rear += w.steered ? 0 : 1;
    float engineForce = driven > 0 ? accel * b.mass / static_cast<float>(driven) : 0.0f;
    // Bullet's brake is an impulse per step, hence the dt, while engine force is a plain force.
    // 1200 kg braked at 8 m/s² over 0.02 s on four wheels gives 48 N·s each.
    float brakeImpulse = wheels > 0 ? pedal * tune.brakeDeceleration * b.mass * dt / static_cast<float>(wheels) : 0.0f;
    float handImpulse =
        rear > 0 ? handbrake * tune.handbrakeDeceleration * b.mass * dt / static_cast<float>(rear) : 0.0f;

    // Steering follows the input at its rate, less of it at speed, and never
    // more than the tyres can hold at this speed (a turn of radius
    // wheelbase / tan(angle) needs v² tan(angle) / wheelbase of grip).
    float maxStep = std::max(tune.steerRate, 0.0f) * 2.0f * dt;
    // The input spans 2 from lock to lock, so steerRate is full sweeps per second: at rate 2 and
    // dt 0.02 a step moves 0.08, and a sweep takes 0.5 s.
    v.steer += std::clamp(steerIn - v.steer, -maxStep, maxStep);
    float share = 1.0f + (tune.highSpeedSteer - 1.0f) * std::clamp(std::fabs(vf) / top, 0.0f, 1.0f);
    float lo = 0.0f, hi = 0.0f;
    for (const Wheel& w : v.wheels) lo = std::min(lo, w.position.z), hi = std::max(hi, w.position.z);
    const float wheelbase = std::max(hi - lo, 0.3f);
    float gripAngle =
        std::atan(0.8f * std::max(tune.frictionSlip, 0.1f) * kGravity * wheelbase / std::max(vf * vf, 1e-3f));
    // The input scales the smaller limit, so full lock never asks for more than the grip angle.
    // With frictionSlip 1.5 and a 3 m wheelbase that is about 5 degrees at 20 m/s; near standstill
    // maxSteerAngle decides.
    float angle = v.steer * std::min(glm::radians(tune.maxSteerAngle) * share, gripAngle);

    for (int i = 0; i < wheels; ++i) {
        const Wheel& w = v.wheels[static_cast<std::size_t>(i)];
        float force = w.driven ? engineForce : 0.0f;
        float stop = brakeImpulse;
        // Bullet ignores a wheel's brake while its engine force is non-zero, so the handbrake must
        // cut the drive to hold.
        if (!w.steered && handImpulse > 0.0f) force = 0.0f, stop += handImpulse;
        car.applyEngineForce(force, i);
        car.setBrake(stop, i);
        car.setSteeringValue(w.steered ? angle : 0.0f, i);
    }

    if (bike) {
        // The body is held upright (a spring on its roll); what is shown
        // leans into the turn as a rider does, tan lean = v² curvature / g,
        // never further than maxLean.
        float curvature = std::tan(angle) / wheelbase;
        float maxLean = glm::radians(std::clamp(tune.maxLean, 0.0f, 60.0f));
        float target = std::clamp(std::atan(vf * vf * curvature / kGravity), -maxLean, maxLean);
        // Closes 12% of the gap per 0.02 s step; the cap at 1 stops a long step from overshooting.
        v.lean += (target - v.lean) * std::min(1.0f, 6.0f * dt);
        btVector3 right = pose.getBasis() * btVector3(1, 0, 0);
        btVector3 up = pose.getBasis() * btVector3(0, 1, 0);
        float roll = std::atan2(-right.y(), up.y()); // positive: leaning right
        btVector3 spin = body.getAngularVelocity();
        float rollRate = -spin.dot(fwd);
        constexpr float kp = 120.0f, kd = 22.0f;
        // The spring sets spin directly, so mass does not matter. A roll of 0.1 at rest gives
        // -0.24 rad/s, turning the body back left; kd is near critical damping for kp, so it
        // settles without swinging.
        float change = (kp * (0.0f - roll) - kd * rollRate) * dt;
        body.setAngularVelocity(spin - fwd * change);
    }

    // What the wheel rays can reach this step.
    btVector3 reachLo = pose.getOrigin(), reachHi = reachLo;
    for (int i = 0; i < wheels; ++i) {
        const btWheelInfo& w = car.getWheelInfo(i);
        btVector3 from = pose * w.m_chassisConnectionPointCS;
        // The same length Bullet casts: rest length plus radius.
        btVector3 to = from + pose.getBasis() * w.m_wheelDirectionCS * (w.getSuspensionRestLength() + w.m_wheelsRadius);
        reachLo.setMin(from), reachLo.setMin(to), reachHi.setMax(from), reachHi.setMax(to);
    }
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    // Must come before updateVehicle, whose rays test only this list.
    v.caster->gather(reachLo - pad, reachHi + pad);

    // The wheels act now, before the step moves the body, as forces do: so
    // drag scales their push together with gravity's and a braked car keeps
    // its ride height.
    car.updateVehicle(dt);
}

// Reports speed after the step from the whole velocity, so it stays positive in reverse: 20 m/s
// reads 72 either way.
void readVehicle(VehicleEntry& v)
{
    const float kmh = v.body->body->getLinearVelocity().length() * 3.6f;
    if (v.car) v.car->speed = kmh;
    if (v.bike) v.bike->speed = kmh;
    for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
        btWheelInfo& w = v.vehicle->getWheelInfo(i);
        // Bullet keeps adding to the rotation; wrapping it shows the same angle and preserves
        // float precision.
        w.m_rotation = std::fmod(w.m_rotation, SIMD_2_PI);
    }
}

btTransform shownPose(const VehicleEntry& v, const btTransform& chassis)
{
    if (!v.bike || v.lean == 0.0f) return chassis;
    // Positive lean is to the right, which is a negative turn about forward z. Only the returned
    // pose tilts; the body stays upright.
    return chassis * btTransform(btQuaternion(btVector3(0, 0, 1), -v.lean));
}

void showWheels(VehicleEntry& v, const btTransform& chassis)
{
    for (int i = 0; i < v.vehicle->getNumWheels() && static_cast<std::size_t>(i) < v.wheels.size(); ++i) {
        Transform* vis = v.wheels[static_cast<std::size_t>(i)].visual.get();
        if (!vis) continue;
        const btWheelInfo& w = v.vehicle->getWheelInfo(i);
        // The hub hangs below its mount by the current suspension length, so the model follows the
        // bumps.
        btVector3 local = w.m_chassisConnectionPointCS + btVector3(0, -1, 0) * w.m_raycastInfo.m_suspensionLength;
        glm::quat turn =
            glm::angleAxis(w.m_steering, glm::vec3(0, 1, 0)) * glm::angleAxis(w.m_rotation, glm::vec3(1, 0, 0));
        // Applied from right to left: rest pose, rolling about the axle, steering, then the
        // chassis. Steering before rolling would make a turned wheel wobble.
        glm::quat rot = toGlm(chassis.getRotation()) * turn * v.visualRest[static_cast<std::size_t>(i)];
        vis->setPosition(toGlm(chassis * local));
        vis->setRotation(glm::normalize(rot));
    }
}

} // namespace kb::bullet
