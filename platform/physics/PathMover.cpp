/*
 * Carries an object along its path by spending each frame's distance on one leg after another.
 * update() places or starts the object on its first run, then asks pointAt() for each target and
 * picks the next index from next_, direction_ and endMode. The flags begun_, finished_ and broken_
 * last between frames, and restart() clears them.
 */
#include "platform/physics/PathMover.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Grounding.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace kb {

int PathMover::pointCount() const
{
    return waypoints.size() > 0 ? waypoints.length() : static_cast<int>(points.size());
}

bool PathMover::pointAt(int i, glm::vec3& out)
{
    if (waypoints.size() > 0) {
        const Ref<Transform>& w = waypoints[i];
        if (!w) {
            // Stays set until restart(), so update() returns early from then on and the warning is
            // not repeated.
            broken_ = true;
            engine().log().warning(
                "PathMover on " + gameObject().name() + " stopped: waypoint " + std::to_string(i) + " is missing");
            return false;
        }
        out = w->position();
        return true;
    }
    out = points[static_cast<std::size_t>(i)];
    return true;
}

void PathMover::restart()
{
    next_ = 0;
    direction_ = 1;
    begun_ = false;
    finished_ = false;
    broken_ = false;
}

void PathMover::update()
{
    if (broken_ || finished_) return;
    const int n = pointCount();
    if (n == 0) return;
    Transform& t = transform();

    if (!begun_) {
        begun_ = true;
        next_ = 0;
        direction_ = 1;
        if (!moveToPath) {
            glm::vec3 first;
            if (!pointAt(0, first)) return;
            t.setPosition(first);
            if (n == 1) {
                if (endMode == EndMode::Stop) finished_ = true;
                return;
            }
            // Point 0 is already under the object, so the first leg leads to point 1.
            next_ = 1;
        }
    }

    const float dt = engine().time().deltaTime;
    if (!(dt > 0.0f) || !(speed > 0.0f) || !std::isfinite(speed)) return;

    float step = speed * dt;
    const glm::vec3 start = t.position();
    glm::vec3 pos = start;
    glm::vec3 heading(0.0f);
    // Points on top of each other are passed in one go, but never more than
    // twice round the path in a frame.
    for (int guard = 0; step > 0.0f && guard < 2 * n + 2; ++guard) {
        glm::vec3 to;
        if (!pointAt(next_, to)) return;
        const float d = glm::distance(pos, to);
        if (d > 1e-6f) heading = (to - pos) / d;
        if (d > step) {
            pos += heading * step;
            break;
        }
        pos = to;
        // What is left carries over: a step of 1.0 with the point 0.4 away leaves 0.6 for the next
        // leg.
        step -= d;
        // Reached point next_: pick the one after it.
        if (direction_ > 0) {
            // Turning back skips the point just reached: with three points PingPong visits 0, 1,
            // 2, 1, 0, 1. A path of one point stays on index 0.
            if (next_ + 1 < n)
                ++next_;
            else if (endMode == EndMode::Loop)
                next_ = 0;
            else if (endMode == EndMode::PingPong)
                direction_ = -1, next_ = n > 1 ? n - 2 : 0;
            else {
                finished_ = true;
                break;
            }
        } else {
            if (next_ > 0)
                --next_;
            else
                direction_ = 1, next_ = n > 1 ? 1 : 0;
        }
    }
    if (pos != start) {
        // Written once, after the whole step is spent, so points passed within the frame are not
        // settled on one by one.
        t.setPosition(pos);
        GroundFollower::afterWalk(gameObject()); // between its points, off a kerb and up the next
    }
    if (orientToPath && (heading.x != 0.0f || heading.z != 0.0f))
        t.setRotation(glm::angleAxis(std::atan2(heading.x, heading.z), glm::vec3(0, 1, 0)));
}

} // namespace kb
