#pragma once
// wheelRotate: wheels that spin for show, about each local axis whose flag is
// set, 100 x speed degrees per second of game time (400 with the default).
// Its code is in actors/Spinning.cpp, with the other things that spin.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

class wheelRotate : public kb::Component {
public:
    kb::Refs<kb::Transform> Wheels;
    float speed = 4.0f;
    bool X = false;
    bool Y = false;
    bool Z = false;

    void update() override;
};
