/*
 * Turns the joystick's move and end events, heard while the component is enabled, into the
 * animator's idle, walk and run flags, setting one and clearing the other two. A move also
 * compares the distance covered since the last one with what the stick asked for, and both
 * handlers advance the tutorial's saved keys.
 */
#include "actors/JoystickEvent.hpp"

#include "frontend/SavedKeys.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"

#include <cmath>

void JoystickEvent::start() { anim = gameObject().getComponent<kb::Animator>(); }

void JoystickEvent::onEnable()
{
    sub_ = kb::JoystickEvents::of(engine()).subscribe(
        *this, [this](const kb::JoystickMove& m) { On_JoystickMove(m); },
        [this](const kb::JoystickMove& m) { On_JoystickMoveEnd(m); });
}

void JoystickEvent::onDisable() { sub_.reset(); }

void JoystickEvent::onDestroy() { sub_.reset(); }

void JoystickEvent::On_JoystickMove(const kb::JoystickMove& move)
{
    if (move.joystickName != kJoystickName) return;
    const float y = move.joystickAxis.y;
    // Held where he stands: less than a quarter of the step the stick asked
    // for since the last frame's move.
    const int frame = engine().time().frameCount;
    const glm::vec3 at = transform().position();
    const float asked = std::fabs(move.joystickValue.y) * engine().time().deltaTime;
    const float walked = std::hypot(at.x - lastAt_.x, at.z - lastAt_.z);
    // With 2 m/s asked and a frame of 0.02 s, asked is 0.04 m, so under 0.01 m walked counts as
    // held. The last move must be from the frame before, or lastAt_ is too old to compare with;
    // the first move of a push is therefore never held.
    const bool held = y != 0.0f && lastFrame_ == frame - 1 && asked > 1e-4f && walked < 0.25f * asked;
    lastAt_ = at;
    lastFrame_ = frame;
    if (held) {
        anim->setBool("idle", true);
        anim->setBool("walk", false);
        anim->setBool("run", false);
    } else if (y != 0.0f && std::fabs(y) < 0.5f) {
        anim->setBool("walk", true);
        anim->setBool("idle", false);
        anim->setBool("run", false);
    } else if (std::fabs(y) >= 0.5f) {
        anim->setBool("run", true);
        anim->setBool("idle", false);
        anim->setBool("walk", false);
    }
    auto& prefs = engine().prefs();
    // Storing "moveEnd" again while it is there changes nothing; the check
    // keeps the store from being written on every frame of the move.
    if (!prefs.hasKey(kelbrook::kMove) && !prefs.hasKey(kelbrook::kMoveEnd)) prefs.setInt(kelbrook::kMoveEnd, 1);
    GM->component<GameManager>().running = true;
}

void JoystickEvent::On_JoystickMoveEnd(const kb::JoystickMove& move)
{
    if (move.joystickName != kJoystickName) return;
    anim->setBool("idle", true);
    anim->setBool("walk", false);
    anim->setBool("run", false);
    auto& prefs = engine().prefs();
    if (prefs.hasKey(kelbrook::kMoveEnd)) {
        GM->component<GameManager>().okTutorial();
        // Once this key is stored the move handler no longer adds kMoveEnd, so later releases skip
        // okTutorial.
        prefs.setInt(kelbrook::kMove, 1);
        prefs.deleteKey(kelbrook::kMoveEnd);
    }
}
