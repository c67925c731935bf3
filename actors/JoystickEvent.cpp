#include "actors/JoystickEvent.hpp"

void JoystickEvent::start() { anim = gameObject().getComponent<kb::Animator>(); }
