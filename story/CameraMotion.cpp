/*
 * Moves and turns a transform by reading its current pose and writing back a new one.
 */
#include "story/CameraMotion.hpp"

#include <glm/gtc/quaternion.hpp>

namespace kelbrook::story {

void translateLocal(kb::Transform& t, const glm::vec3& localOffset)
{
    t.setPosition(t.position() + t.rotation() * localOffset);
}

void lookAt(kb::Transform& t, const glm::vec3& worldPoint)
{
    const glm::vec3 to = worldPoint - t.position();
    const float len = glm::length(to);
    if (!(len > 1e-6f)) return;
    const glm::vec3 dir = to / len;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // With the direction parallel to up the cross product vanishes, so no right axis could be
    // derived.
    if (glm::length(glm::cross(up, dir)) < 1e-6f) return;
    // Forward (+z) along dir, right (+x) = up x forward.
    t.setRotation(glm::quatLookAtLH(dir, up));
}

void rotateAroundVertical(kb::Transform& t, const glm::vec3& pivot, float degrees)
{
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
    t.setPosition(pivot + turn * (t.position() - pivot));
    // Renormalised because a caller turning every frame would otherwise build up rounding error.
    t.setRotation(glm::normalize(turn * t.rotation()));
}

} // namespace kelbrook::story
