#pragma once
// JoystickEvent: keeps the inspector's legs in step with the on-screen
// joystick. The stick moves and turns him by itself; this only chooses the
// animation: a walk for a small push forward or back, a run from half way,
// and idle again when the player lets go. A push straight sideways turns
// him without changing his step. Only the stick named "Move_Turn_Joystick"
// is his; other sticks are ignored. Pushed forward into a wall, a car or
// a bench that holds him, he stands (idle) instead of walking on the spot,
// and steps off again as soon as the stick takes him somewhere.
//
// It also closes the tutorial's walking lesson, the first time the player
// moves the stick and lets go of it. The two saved keys "moveEnd" (he has
// moved) and "move" (and let go since) carry the lesson across runs.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"

#include <glm/vec3.hpp>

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
    // Where the last move left him, and in which frame: the next frame's
    // move tells from it whether the stick took him anywhere.
    glm::vec3 lastAt_{0.0f};
    int lastFrame_ = -10;
};
