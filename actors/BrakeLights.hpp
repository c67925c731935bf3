#pragma once
// BrakeLights: a vehicle's brake lamps, lit while it brakes. A driven car or
// bike brakes when its controller's brake (or handbrake) is pressed; any
// other vehicle (traffic on its navigation agent, a car moved by a
// sequence) when it slows down, or when it stands still with its lamps lit
// already (waiting at a red light keeps them on).

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

class BrakeLights : public kb::Component {
public:
    kb::Refs<kb::Light> lamps;
    // Slowing by more than this (m/s per second) counts as braking.
    float deceleration = 1.0f;

    void update() override;
    bool lit() const { return lit_; }

private:
    glm::vec3 last_{0.0f};
    float lastSpeed_ = 0.0f;
    bool hasLast_ = false;
    bool lit_ = false;
};
