#pragma once
// RotateTier: a tyre that spins for show, 200 degrees per second of game time
// about its own X axis. GameManager's StopTire and RotateTireof switch it.
// Its code is in actors/Spinning.cpp, with the other things that spin.

#include "platform/core/GameObject.hpp"

class RotateTier : public kb::Component {
public:
    static constexpr float kDegreesPerSecond = 200.0f;
    void update() override;
};
