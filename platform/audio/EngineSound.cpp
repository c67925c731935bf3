/*
 * Turns a vehicle's speed and throttle into the pitch and volume of one looping source. start()
 * finds the controller and silences the source. Each update() then takes a speed, from the
 * controller or from the distance moved, eases speed, throttle, pitch and volume towards their
 * targets, and writes the last two to the source. The loop starts when the volume rises above zero
 * and stops when it is back at zero, so an engine that is switched off fades out before it stops.
 */
#include "platform/audio/EngineSound.hpp"

#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

template <class T> T* onSelfOrParent(GameObject& go)
{
    for (Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<T>()) return c;
    return nullptr;
}

float approach(float from, float to, float rate, float dt)
{
    // Capped at 1 so a long frame lands on the target instead of passing it: rate 8 with dt 0.2
    // would give 1.6.
    const float k = std::min(1.0f, rate * dt);
    return from + (to - from) * k;
}

constexpr float kKmh = 3.6f;

} // namespace

AudioSource* EngineSound::source()
{
    if (!source_) {
        auto* s = gameObject().getComponent<AudioSource>();
        if (!s) return nullptr;
        source_ = Ref<AudioSource>(s);
    }
    return source_.get();
}

void EngineSound::start()
{
    if (auto* c = onSelfOrParent<VehicleController>(gameObject())) car_ = Ref<VehicleController>(c);
    if (auto* b = onSelfOrParent<BikeController>(gameObject())) bike_ = Ref<BikeController>(b);
    last_ = gameObject().transform().position();
    placed_ = true;
    pitch_ = idlePitch;
    if (auto* s = source()) {
        s->kind = AudioKind::Engine;
        s->loop = true;
        s->playOnAwake = false;
        s->volume = 0.0f;
        s->pitch = idlePitch;
    }
}

void EngineSound::onDisable()
{
    // Zeroing the volume here makes the engine fade in from silence when it is enabled again.
    if (auto* s = source_.get(); s && s->isActiveAndEnabled()) s->stop();
    running_ = false;
    volume_ = 0.0f;
}

// Whether the engine turns, with the controller's speed and throttle when
// one says so.
bool EngineSound::engineRuns(float& speedKmh, float& throttle, bool& known)
{
    // Without a controller, speed and throttle are left untouched, so the caller must initialise
    // them.
    known = false;
    if (auto* c = car_.get()) {
        known = true;
        speedKmh = std::abs(c->speed);
        throttle = std::clamp(std::abs(c->inputs.throttle), 0.0f, 1.0f);
        // A car with a dashboard runs while someone is at its wheel (the
        // dashboard on), or while it still rolls.
        const bool atTheWheel = !c->dashboard || c->dashboard->enabled();
        return c->isActiveAndEnabled() && c->engineRunning && (atTheWheel || speedKmh > 3.0f);
    }
    if (auto* b = bike_.get()) {
        known = true;
        speedKmh = std::abs(b->speed);
        throttle = std::clamp(std::abs(b->inputs.throttle), 0.0f, 1.0f);
        return b->isActiveAndEnabled();
    }
    return true;
}

void EngineSound::update()
{
    const float dt = engine().time().deltaTime;
    AudioSource* s = source();
    if (!s || dt <= 0.0f) return;

    // How fast it goes: measured from its moves, or as its controller says.
    const glm::vec3 at = gameObject().transform().position();
    float measured = placed_ ? glm::length(at - last_) / dt : 0.0f;
    if (!std::isfinite(measured) || measured > 120.0f) measured = speed_; // placed by a script, not driven
    last_ = at;
    placed_ = true;
    float kmh = 0.0f, throttle = 0.0f;
    bool known = false;
    const bool runs = engineRuns(kmh, throttle, known);
    const float before = speed_;
    speed_ = approach(speed_, known ? kmh / kKmh : measured, 8.0f, dt);
    if (!known) {
        // Without a driver's pedal, speeding up is pulling and slowing is coasting.
        const float accel = (speed_ - before) / dt;
        // Speeding up at 1.5 m/s2 counts as half throttle, at 3 or more as full.
        throttle = accel > 0.3f ? std::min(1.0f, accel / 3.0f) : 0.0f;
        if (speed_ > 0.5f && accel > -0.3f) throttle = std::max(throttle, 0.4f); // holding a speed
    }
    throttle_ = approach(throttle_, throttle, 6.0f, dt);

    const float frac = std::clamp(speed_ / std::max(0.1f, topSpeed), 0.0f, 1.0f);
    // With the defaults, 15 m/s at half throttle aims at 0.75 + 1.25 * 0.5 + 0.06 = 1.435. Full
    // throttle at top speed goes slightly over topPitch, to 2.12.
    const float targetPitch = idlePitch + (topPitch - idlePitch) * frac + 0.12f * throttle_;
    pitch_ = approach(pitch_, targetPitch, 5.0f, dt);
    const float moving = std::min(1.0f, speed_ / 2.0f);
    const float offThrottle = idleVolume + (coastVolume - idleVolume) * moving;
    // With the defaults, 1 m/s off the throttle gives 0.375, and half throttle lifts that to about
    // 0.69.
    const float targetVolume = runs ? offThrottle + (pullVolume - offThrottle) * throttle_ : 0.0f;
    volume_ = approach(volume_, targetVolume, runs ? 6.0f : 5.0f, dt); // dies away in about a second
    // Easing only creeps towards zero; without this snap the stop below would wait far longer.
    if (!runs && volume_ < 0.01f) volume_ = 0.0f;

    s->pitch = pitch_;
    s->volume = volume_;
    const bool sounding = s->isPlaying();
    if (volume_ > 0.0f && !sounding && loop && s->isActiveAndEnabled()) {
        if (s->clip() != loop) s->setClip(loop);
        s->play();
    } else if (volume_ <= 0.0f && sounding) {
        s->stop();
    }
    running_ = runs;
}

} // namespace kb
