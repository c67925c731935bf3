#pragma once
// JoystickEvent: on the inspector, turns the joystick into walk, run and idle
// animation. Here only its fields; the joystick handling comes with the
// on-foot inspector work.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Animator.hpp"

class JoystickEvent : public kb::Component {
public:
    kb::Ref<kb::Animator> anim; // the inspector's animator, taken when the object starts
    kb::Ref<kb::GameObject> GM; // the object carrying GameManager

    void start() override;
};
