#pragma once
// JoystickEvent: on the inspector, turns the on-screen joystick into walk,
// run and idle animation, and completes the tutorial's walking lesson the
// first time the player lets go of the stick after moving it.
//
// Only the joystick named "Move_Turn_Joystick" counts. A push forward or
// back below half way walks, half way or more runs; a push only sideways
// leaves the animation as it is (the stick turns the inspector by itself).
// The release sets "idle". The lesson is kept in two saved keys: "moveEnd"
// while the first move waits for its release, "move" once it has had it.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"

class JoystickEvent : public kb::Component {
public:
    kb::Ref<kb::Animator> anim; // the inspector's animator, taken when the object starts
    kb::Ref<kb::GameObject> GM; // the object carrying GameManager

    static constexpr const char* kJoystickName = "Move_Turn_Joystick";

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The joystick's events (public for the engine's subscription and tests).
    void On_JoystickMove(const kb::JoystickMove& move);
    void On_JoystickMoveEnd(const kb::JoystickMove& move);

private:
    kb::JoystickEvents::Subscription sub_;
};
