/*
 * Works out each frame whether lamps should shine, and writes the result to lights through
 * references that may be empty. BrakeLights asks an enabled car controller first, then an enabled
 * bike controller, and otherwise estimates speed from successive positions. TrafficSignal folds
 * elapsed time into a repeating cycle and touches its lamps only when the phase changes.
 */
#include "actors/BrakeLights.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"

#include <glm/geometric.hpp>

#include <cmath>

void BrakeLights::update()
{
    const float dt = engine().time().deltaTime;
    // Starting from the previous state keeps the lamps steady while neither threshold below is
    // met.
    bool on = lit_;
    if (auto* car = gameObject().getComponent<kb::VehicleController>(); car && car->isActiveAndEnabled()) {
        on = car->inputs.brake > 0.05f || car->inputs.handbrake > 0.05f;
    } else if (auto* bike = gameObject().getComponent<kb::BikeController>(); bike && bike->isActiveAndEnabled()) {
        on = bike->inputs.brake > 0.05f || bike->inputs.handbrake > 0.05f;
    } else if (dt > 0.0f) {
        const glm::vec3 p = transform().position();
        if (hasLast_) {
            const float v = glm::length(p - last_) / dt;
            // Falling from 10 to 9.9 m/s in 0.02 s gives 5, above the default 1, so the lamps
            // light.
            const float slowing = (lastSpeed_ - v) / dt;
            if (slowing > deceleration)
                on = true; // braking
            else if (v > 0.5f && slowing < 0.2f)
                on = false; // driving on
            lastSpeed_ = v;
        }
        last_ = p;
        hasLast_ = true;
    }
    lit_ = on;
    for (int i = 0; i < lamps.length(); ++i)
        if (kb::Light* l = lamps[i].get()) l->setEnabled(on);
}

void TrafficSignal::update()
{
    const float dt = engine().time().deltaTime;
    const float c = cycle();
    if (c <= 0.0f) return;
    // Negative only before the first counted update, so the offset is applied once.
    if (t_ < 0.0f) t_ = std::fmod(std::max(offset, 0.0f), c);
    t_ = std::fmod(t_ + dt, c);
    // With the defaults 8 and 2, the phases begin at 0, 8, 10 and 18 s of 20.
    int phase = t_ < green ? 0 : t_ < green + amber ? 1 : t_ < 2.0f * green + amber ? 2 : 3;
    if (phase == phase_) return;
    phase_ = phase;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const bool first = i < 2;
        const bool go = first ? phase == 0 : phase == 2;
        const bool wait = first ? phase == 1 : phase == 3;
        auto set = [](kb::Ref<kb::Light>& l, bool on) {
            if (kb::Light* p = l.get()) p->setEnabled(on);
        };
        set(heads[i].green, go);
        set(heads[i].amber, wait);
        set(heads[i].red, !go && !wait);
    }
}
