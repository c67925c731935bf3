#pragma once
// VehicleEffects: what a driven vehicle leaves in the air. Puffs from its
// exhaust while it pulls away or stands with the engine running, smoke off
// its rear tyres on a handbrake turn or a hard stop, and dust where a wheel
// jumps a kerb. Each puff is a soft sphere that grows, rises and fades; a
// few are made when the object starts and used again and again, out in the
// world (not under the vehicle, which drives on out of them), and go with
// the vehicle when it is destroyed.
//
//   auto& fx = car.addComponent<VehicleEffects>();
//   fx.exhaust = {0.4f, 0.3f, -2.3f};

#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace kb {
class Shape;
}

class VehicleEffects : public kb::Component {
public:
    // On the vehicle, in its own space: the tailpipe, and the rear tyres'
    // contact with the ground (x to the right; the left one mirrored).
    glm::vec3 exhaust{0.4f, 0.3f, -2.3f};
    glm::vec3 rearTyre{0.75f, 0.0f, -1.4f};
    float wheelBase = 2.7f; // the front tyres are this far ahead of the rear ones

    static constexpr int kPuffs = 24;

    void start() override;
    void update() override;
    void onDestroy() override;
    // For tests: the puffs in the air now, and those of each kind made so far.
    int inTheAir() const;
    int exhaustPuffs = 0, tyreSmoke = 0, kerbDust = 0;

private:
    struct Puff {
        kb::GameObject* go = nullptr;
        kb::Shape* shape = nullptr;
        glm::vec3 velocity{0.0f};
        glm::vec3 colour{1.0f};
        float age = 0.0f, life = 0.0f, from = 0.0f, to = 0.0f, alpha = 0.0f;
    };
    void emit(glm::vec3 at, glm::vec3 velocity, float life, float from, float to, float alpha, glm::vec3 colour);
    std::vector<Puff> puffs_;
    std::size_t next_ = 0;
    float exhaustClock_ = 0.0f, smokeClock_ = 0.0f;
    glm::vec3 last_{0.0f};
    float lastSpeed_ = 0.0f; // m/s
    bool hasLast_ = false;
};
