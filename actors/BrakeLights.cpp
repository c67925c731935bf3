/*
 * Switches a vehicle's brake lamps each frame, from the pedal inputs of an active car or bike
 * controller, or else from how quickly its measured speed drops.
 */
#include "actors/BrakeLights.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"

#include <glm/geometric.hpp>

#include <cmath>

void BrakeLights::update()
{
    const float dt = engine().time().deltaTime;
    bool on = lit_;
    if (auto* car = gameObject().getComponent<kb::VehicleController>(); car && car->isActiveAndEnabled()) {
        on = car->inputs.brake > 0.05f || car->inputs.handbrake > 0.05f;
    } else if (auto* bike = gameObject().getComponent<kb::BikeController>(); bike && bike->isActiveAndEnabled()) {
        on = bike->inputs.brake > 0.05f || bike->inputs.handbrake > 0.05f;
    } else if (dt > 0.0f) {
        const glm::vec3 p = transform().position();
        if (hasLast_) {
            const float v = glm::length(p - last_) / dt;
            // From 10 to 9.9 m/s in 0.02 s is 5 m/s per second, over the default 1, so the lamps
            // light. Standing still passes neither test and keeps the last state.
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
