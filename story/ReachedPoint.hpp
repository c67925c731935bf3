#pragma once
// ReachedPoint: the traffic jam of level 4, where the inspector drives the
// stuck cars out one at a time. It sits on every car of the convoy
// (CutSceenManager's L5Vehicals). When a car reaches its arrival mark
// ("car1" to "car4"), it is braked behind a fade, the level's view looks
// at the street for three seconds, and then the controls, the driving
// camera and the minimap move on to the next car in the queue. The fourth
// arrival skips that look and wins the level a second later. The number
// in the mark's tag says which arrival it is, whichever car touches it.
//
// A "piks" volume is a pick-up: it goes, and the next marker shows.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"

#include <cstdint>

class GameManager;

class ReachedPoint : public kb::Component {
public:
    kb::Ref<GameManager> GM;

    void onTriggerEnter(kb::Collider& other) override;

    // Takes the arriving vehicle's controls away and brakes it (drag 4).
    void StopCar();
    // Passes control to the convoy's vehicle x, or ends the level after the fourth arrival.
    void CameAngele();

    // The arrival just reached, 1 to 4 (0 before any).
    std::int32_t arrival() const { return x; }

private:
    kb::Sequence wait();
    std::int32_t x = 0;
};
