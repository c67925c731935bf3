/*
 * Drifts cut-scene cameras by game time and aims them at a target, or spins them a fixed step per
 * frame.
 */
#include "story/CutSceneCameras.hpp"

#include "platform/core/Engine.hpp"
#include "story/CameraMotion.hpp"

namespace {
// A camera without its target still moves; it says so once.
void warnNoTarget(kb::Component& c, bool& warned)
{
    if (warned) return;
    warned = true;
    c.engine().log().warning(c.typeName() + " on " + c.gameObject().path() + ": no Target");
}
} // namespace

void DriftingCamera::update()
{
    const float dt = engine().time().deltaTime;
    kelbrook::story::translateLocal(transform(), first_ * dt);
    kelbrook::story::translateLocal(transform(), second_ * dt);
    if (!looks_) return;
    if (!Target) return warnNoTarget(*this, warned_);
    // Aimed after both moves, so the view fits this frame's final position.
    kelbrook::story::lookAt(transform(), Target->position());
}

void cameLooking::update()
{
    // Not scaled by deltaTime: 60 frames turn it 12 degrees.
    kelbrook::story::rotateAroundVertical(transform(), transform().position(), kDegreesPerFrame);
}
