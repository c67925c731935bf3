#pragma once
// ReachedPoint: level 4's hand-over, on each vehicle of the convoy
// (CutSceenManager's L5Vehicals). Driven into an arrival volume ("car1" to
// "car4", the number is the arrival), the vehicle is braked behind a fade,
// the view camera of the level shows the scene for three seconds, and the
// controls, the driving camera and the minimap pass to the next vehicle of
// the convoy. The fourth arrival wins the level a second later, without the
// view. Whichever vehicle enters a volume, the volume's number decides.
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
