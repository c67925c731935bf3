/*
 * Keeps a fixed ring of sphere objects and reuses them as short-lived puffs. Each update first
 * ages the puffs in flight, then derives speed, slowing and rise from how far the vehicle moved
 * since the last frame, and reads the throttle and handbrake from its car or bike controller. The
 * exhaust, smoke and dust effects all go through emit, which needs the ring that start fills.
 */
#include "actors/VehicleEffects.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kExhaustEvery = 0.18f; // seconds between puffs while it pulls
constexpr float kIdleEvery = 0.6f;     // and while it stands, the engine running
constexpr float kSmokeEvery = 0.07f;   // a tyre's smoke, while it slides
constexpr float kHardStop = 7.0f;      // m/s per second of slowing that makes the tyres smoke
constexpr float kKerbStep = 0.06f;     // metres up in a frame: a wheel ran up a kerb

} // namespace

void VehicleEffects::start()
{
    kb::Scene& scene = gameObject().scene();
    puffs_.resize(kPuffs);
    for (int i = 0; i < kPuffs; ++i) {
        auto& go = scene.create(gameObject().name() + "Puff" + std::to_string(i));
        auto& shape = go.addComponent<kb::Shape>();
        shape.kind = kb::Shape::Kind::Sphere;
        go.setActive(false);
        puffs_[static_cast<std::size_t>(i)].go = &go;
        puffs_[static_cast<std::size_t>(i)].shape = &shape;
    }
}

void VehicleEffects::onDestroy()
{
    for (Puff& p : puffs_)
        if (p.go) engine().destroy(p.go);
    puffs_.clear();
}

int VehicleEffects::inTheAir() const
{
    // A life above 0 marks a puff as in use; update sets it back to 0 when the puff expires.
    return static_cast<int>(std::count_if(puffs_.begin(), puffs_.end(), [](const Puff& p) { return p.life > 0.0f; }));
}

void VehicleEffects::emit(
    glm::vec3 at, glm::vec3 velocity, float life, float from, float to, float alpha, glm::vec3 colour)
{
    // Before start and after onDestroy the ring is empty, and the modulo below would divide by
    // zero.
    if (puffs_.empty()) return;
    Puff& p = puffs_[next_];
    // The next slot is the one filled longest ago, and it is taken even if its puff still shows. A
    // long slide gets there: two puffs every 0.07 s, each living 1.6 s, would need about 45 slots.
    next_ = (next_ + 1) % puffs_.size();
    p.velocity = velocity;
    p.colour = colour;
    p.age = 0.0f;
    p.life = life;
    p.from = from;
    p.to = to;
    p.alpha = alpha;
    p.go->transform().setPosition(at);
    p.go->transform().setLocalScale(glm::vec3(from));
    p.shape->color = {colour.r, colour.g, colour.b, alpha};
    p.go->setActive(true);
}

void VehicleEffects::update()
{
    const float dt = engine().time().deltaTime;
    // The puffs in the air: grow, drift, slow, fade.
    for (Puff& p : puffs_) {
        if (p.life <= 0.0f) continue;
        p.age += dt;
        if (p.age >= p.life) {
            p.life = 0.0f;
            p.go->setActive(false);
            continue;
        }
        const float t = p.age / p.life;
        // Drag: a 0.02 s step keeps 97% of the velocity. The clamp stops a step longer than 2/3 s
        // from reversing it.
        p.velocity *= std::max(0.0f, 1.0f - 1.5f * dt);
        p.go->transform().setPosition(p.go->transform().position() + p.velocity * dt);
        // The square root makes a puff swell early: a quarter of the way through its life it has
        // done half its growth.
        p.go->transform().setLocalScale(glm::vec3(p.from + (p.to - p.from) * std::sqrt(t)));
        p.shape->color.a = p.alpha * (1.0f - t) * (1.0f - t);
    }
    // The rates below divide by dt, so a zero step must leave first.
    if (dt <= 0.0f) return; // paused: nothing new

    kb::Transform& tr = transform();
    const glm::vec3 here = tr.position();
    // Without an earlier position, the distance from the world's origin would read as speed.
    if (!hasLast_) {
        last_ = here;
        hasLast_ = true;
        return;
    }
    const glm::vec3 moved = here - last_;
    const float speed = glm::length(glm::vec3(moved.x, 0.0f, moved.z)) / dt;
    // Positive while losing speed: from 10 to 9.8 m/s in 0.02 s is 10, above kHardStop.
    const float slowing = (lastSpeed_ - speed) / dt;
    const bool kerb = moved.y > kKerbStep && speed > 2.0f;
    // Stored before the controller checks, so that a vehicle moved while its controller is off
    // doesn't seem to jump when it comes back on.
    last_ = here;
    lastSpeed_ = speed;

    kb::DriveInputs in;
    // Stays true for a bike, whose branch reads no engine state.
    bool engineOn = true;
    if (auto* car = gameObject().getComponent<kb::VehicleController>()) {
        if (!car->isActiveAndEnabled()) return; // parked, or someone else's
        in = car->inputs;
        engineOn = car->engineRunning;
    } else if (auto* bike = gameObject().getComponent<kb::BikeController>()) {
        if (!bike->isActiveAndEnabled()) return;
        in = bike->inputs;
    } else {
        return;
    }
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 back = -tr.forward();

    // Exhaust: often while the throttle pulls at low speed, now and then at idle.
    exhaustClock_ += dt;
    const bool pulling = in.throttle > 0.3f && speed < 12.0f;
    // The clock runs on above 12 m/s, so a puff comes at once when the vehicle slows below that.
    if (engineOn && exhaustClock_ >= (pulling ? kExhaustEvery : kIdleEvery) && speed < 12.0f) {
        exhaustClock_ = 0.0f;
        emit(tr.transformPoint(exhaust), back * (pulling ? 1.4f : 0.6f) + up * 0.35f, pulling ? 1.1f : 1.4f, 0.12f,
            pulling ? 0.7f : 0.5f, pulling ? 0.45f : 0.3f, {0.42f, 0.42f, 0.44f});
        ++exhaustPuffs;
    }
    // Tyre smoke: the handbrake at speed, or a hard stop.
    smokeClock_ += dt;
    const bool sliding = (in.handbrake > 0.5f && speed > 5.0f) || (slowing > kHardStop && speed > 3.0f);
    if (sliding && smokeClock_ >= kSmokeEvery) {
        smokeClock_ = 0.0f;
        for (float side : {-1.0f, 1.0f}) {
            const glm::vec3 tyre(rearTyre.x * side, rearTyre.y + 0.15f, rearTyre.z);
            emit(tr.transformPoint(tyre), up * 0.6f + back * 0.5f, 1.6f, 0.3f, 1.5f, 0.5f, {0.85f, 0.85f, 0.85f});
        }
        ++tyreSmoke;
    }
    // Dust off a kerb, at the front tyres.
    if (kerb) {
        for (float side : {-1.0f, 1.0f}) {
            // With the defaults the front tyres are at z = -1.4 + 2.7 = 1.3.
            const glm::vec3 tyre(rearTyre.x * side, rearTyre.y + 0.1f, rearTyre.z + wheelBase);
            emit(tr.transformPoint(tyre), up * 0.8f + tr.right() * side * 0.6f, 0.9f, 0.2f, 0.9f, 0.45f,
                {0.62f, 0.56f, 0.46f});
        }
        ++kerbDust;
    }
}
