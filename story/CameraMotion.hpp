#pragma once
// Small pose helpers the cut-scene cameras share.

#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

namespace kelbrook::story {

// Move along the object's own axes (a local offset, in scene units).
void translateLocal(kb::Transform& t, const glm::vec3& localOffset);
// Turn so the forward axis points at a world point, world up as up. A point
// on the object itself, or straight above or below it, leaves it as it is.
void lookAt(kb::Transform& t, const glm::vec3& worldPoint);
// Turn position and orientation together about a vertical world axis
// through pivot; positive degrees turn forward towards right (clockwise
// seen from above).
void rotateAroundVertical(kb::Transform& t, const glm::vec3& pivot, float degrees);

} // namespace kelbrook::story
