// The props that spin for show: tyres and wheels.

#include "actors/RotateTier.hpp"
#include "actors/wheelRotate.hpp"

#include "platform/core/Engine.hpp"

#include <glm/gtc/quaternion.hpp>

namespace {
// Multiplying the turn on the right applies it about the object's own axis, as already rotated; on
// the left it would turn about the parent's axis.
void turnLocal(kb::Transform& t, const glm::vec3& axis, float degrees)
{
    t.setLocalRotation(t.localRotation() * glm::angleAxis(glm::radians(degrees), axis));
}
} // namespace

void RotateTier::update() { turnLocal(transform(), {1.0f, 0.0f, 0.0f}, kDegreesPerSecond * engine().time().deltaTime); }

void wheelRotate::update()
{
    // With speed 4 and a 0.02 s frame this is 100 x 4 x 0.02 = 8 degrees.
    const float degrees = 100.0f * speed * engine().time().deltaTime;
    const bool axes[3] = {X, Y, Z};
    const glm::vec3 dirs[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int a = 0; a < 3; ++a) {
        if (!axes[a]) continue;
        // Flags set together add up: each wheel turns about X, then Y, then Z within the same
        // frame.
        for (int i = 0; i < Wheels.length(); ++i) turnLocal(*Wheels[i], dirs[a], degrees);
    }
}
