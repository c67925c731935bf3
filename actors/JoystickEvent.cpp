/*
 * Listens to joystick events while enabled and turns them into animator flags, a running mark on
 * GameManager and tutorial progress. A move records that a release is awaited; the release sets
 * idle and, if a move was recorded, completes the lesson.
 */
#include "actors/JoystickEvent.hpp"

#include "frontend/SavedKeys.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"

#include <cmath>

void JoystickEvent::start() { anim = gameObject().getComponent<kb::Animator>(); }

void JoystickEvent::onEnable()
{
    // The handlers capture this object, so the subscription is dropped on both disable and
    // destroy.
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
    // Only the size counts: 0.3 walks and -0.7 runs, while exactly 0 enters neither branch.
    if (y != 0.0f && std::fabs(y) < 0.5f) {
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
        // Once stored, this key stops later moves from recording a release, so the lesson is not
        // completed again.
        prefs.setInt(kelbrook::kMove, 1);
        prefs.deleteKey(kelbrook::kMoveEnd);
    }
}
