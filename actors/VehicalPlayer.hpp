#pragma once
// VehicalPlayer: on each patrol vehicle, turns its contacts with tagged
// volumes into mission progress (a parking spot, a pick-up, the child, an
// offender to stop, the finish), and in level 3 makes the fleeing offender
// speed up whenever the patrol vehicle closes in (within 15 units: +5 a
// frame). Each contact brakes the vehicle by its drag, takes the controls
// away, fades, moves the vehicle and the characters to the level's anchors,
// and hands over to the get-out button, a talk, or the win.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"

class GameManager;

class VehicalPlayer : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    float distance = 0.0f;         // level 3: to the chased offender, every frame
    kb::Ref<kb::Transform> target; // the chased offender (levels 3 and 11)

    static constexpr float kChaseReach = 15.0f;
    static constexpr float kChaseSpeedUp = 5.0f;

    void start() override;
    void update() override;
    void onTriggerEnter(kb::Collider& other) override;

    // For scene bindings.
    void StopCar();
    void GetingChild();

    kb::Sequence waitTOLeave();
    kb::Sequence changPosition();
    kb::Sequence Success();
    kb::Sequence reacher();
    kb::Sequence GOOD();
    kb::Sequence waitiit();
};
