#pragma once
// VehicalPlayer: on each patrol vehicle, what makes driving up to something
// count. The levels put tagged volumes in its way: a parking spot, a
// pick-up, the lost child, an offender (his "stop"), the finish. Touching
// one brakes the vehicle, takes the controls away, fades, puts the vehicle
// and the people at the level's anchors, and hands over to the get-out
// button, a talk or the win. In the chase of level 3 it also keeps the
// speeding car ahead: whenever the patrol vehicle closes to within 15 units
// it speeds up by 5 a frame, so the player has to drive into it to stop it.
//
// (Not the GameManager field of the same name: that is the rider figure.)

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
