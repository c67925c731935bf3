#pragma once
// Player: on the walking inspector. Its contacts with tagged volumes stop
// him and show the next button (get on the vehicle, sit down, the ticket),
// switch him to running, open the office doors, win the level at a finish,
// or walk him to a jaywalker and open the talk. Sit (the sit button) seats
// him at the chief's desk and greets.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/render/Animator.hpp"

class GameManager;

class Player : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> sitPostion; // where he sits down
    kb::Ref<kb::Animator> anim;         // his own animator, taken at start
    kb::Ref<kb::GameObject> temp;       // the "cc1" volume last touched: where he talks

    void start() override;
    void onTriggerEnter(kb::Collider& other) override;

    void Sit();       // the sit button
    void walksound(); // for the walk animation's footsteps

    kb::Sequence talk();
    kb::Sequence wait();

private:
    void stopJoystick();
};
