#pragma once
// What a driver sees of the road from his seat, read from the physics world
// with rays and never written: where the tarmac ends on either side (the
// kerbs), and how far ahead the first vehicle stands in the strip he is
// about to drive through. The autoplay keeps to the right-hand half of the
// road with it and brakes for, or goes round, what stands in its way.
//
// The road is the ground at street level; kerbs, pavements, lots and
// everything built stand higher. A vehicle is anything solid with a body.

#include <glm/vec3.hpp>

namespace kb {
class Engine;
class Transform;
} // namespace kb

namespace autoplay {

// The tarmac under a point: the ground there is at the road's level.
bool onRoad(const kb::Engine& engine, const glm::vec3& p);

// The road across a point, at right angles to `forward` (flat, unit): the
// distances to its edges on the left and on the right. Not found when the
// point is off the road or an edge lies beyond `reach` (a junction, a
// square).
struct RoadSpan {
    bool found = false;
    float left = 0.0f, right = 0.0f;
    float width() const { return left + right; }
};
RoadSpan roadAcross(const kb::Engine& engine, const glm::vec3& p, const glm::vec3& forward, float reach = 14.0f);

// How far a strip `halfWidth` either side of the line from `from` along
// `forward` is clear of vehicles, up to `reach` (reach when clear). The
// vehicle at `self` (and what hangs under it) does not count.
float clearAhead(const kb::Engine& engine, const glm::vec3& from, const glm::vec3& forward, float halfWidth,
    float reach, const kb::Transform* self);

// The right-hand side of a flat heading, seen from above.
glm::vec3 rightOf(const glm::vec3& forward);

} // namespace autoplay
