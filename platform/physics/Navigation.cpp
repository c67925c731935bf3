/*
 * Walks an agent along a list of corner points. setDestination() keeps the target and has plan()
 * fill the corners, from the Navigation system or, without one, with the target alone. Each
 * update() then either leaves the moving to a system that steers the agent and reports through
 * steered(), or spends the frame's step along the corners itself. hasPath_, corners_ and next_
 * describe one path and are reset together when it ends.
 */
#include "platform/physics/Navigation.hpp"

#include "platform/physics/Grounding.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {
bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Shortest signed difference between two angles, radians, in -pi..pi.
float angleDelta(float from, float to)
{
    // remainder() rounds to the nearest whole turn, which picks the short way round: from 3.0 to
    // -3.0 the difference is -6.0, and the result about 0.28.
    float d = std::remainder(to - from, 2.0f * glm::pi<float>());
    return d;
}
} // namespace

bool NavMeshAgent::setDestination(const glm::vec3& target)
{
    if (!isActiveAndEnabled()) {
        if (!warned_) {
            warned_ = true;
            engine().log().warning(
                "SetDestination can only be called on an active agent (" + gameObject().name() + ")");
        }
        return false;
    }
    // Refused before destination_ is touched, so a path already being followed goes on.
    if (!finite(target)) {
        engine().log().warning("SetDestination was given a point that is not a number (" + gameObject().name() + ")");
        return false;
    }
    // The same point again (walkers send theirs every frame): keep the path.
    if (hasPath_ && target == destination_) return true;
    destination_ = target;
    return plan();
}

// Replaces the path with one from the present position to destination_. When none is found
// hasPath_ stays false, so sending the same target again plans afresh instead of returning early.
bool NavMeshAgent::plan()
{
    corners_.clear();
    next_ = 0;
    hasPath_ = false;
    glm::vec3 from = transform().position();
    replan_ = false;
    if (auto* nav = engine().system<Navigation>(); nav && !nav->ready()) {
        // The mesh is not there yet: the point itself for now (the agent
        // waits meanwhile), the real path once the mesh is.
        corners_.push_back(destination_);
        replan_ = true;
    } else if (nav) {
        if (!nav->findPath(from, destination_, corners_, areaMask)) {
            corners_.clear();
            return false;
        }
    } else {
        corners_.push_back(destination_);
    }
    hasPath_ = !corners_.empty();
    return true;
}

// Adds the way to the next corner and then each leg after it: standing at 0 with corners at 3 and
// 7 on one line gives 3 + 4 = 7.
float NavMeshAgent::remainingDistance() const
{
    if (!hasPath_) return 0.0f;
    glm::vec3 at = transform().position();
    float d = 0.0f;
    for (std::size_t i = next_; i < corners_.size(); ++i) {
        d += glm::distance(at, corners_[i]);
        at = corners_[i];
    }
    return d;
}

void NavMeshAgent::resetPath()
{
    corners_.clear();
    next_ = 0;
    hasPath_ = false;
    velocity_ = glm::vec3(0.0f);
}

void NavMeshAgent::warp(const glm::vec3& position)
{
    if (!finite(position)) return;
    transform().setPosition(position);
    if (hasPath_) plan();
}

void NavMeshAgent::onEnable() { warned_ = false; }

void NavMeshAgent::onDisable() { resetPath(); }

// Friendship isn't inherited, so systems derived from Navigation reach the agent's private
// steered() through this.
void Navigation::steered(NavMeshAgent& agent, const glm::vec3& velocity, bool arrived)
{
    agent.steered(velocity, arrived);
}

void NavMeshAgent::steered(const glm::vec3& velocity, bool arrived)
{
    velocity_ = velocity;
    if (arrived) {
        hasPath_ = false;
        corners_.clear();
        next_ = 0;
        return;
    }
    // Corners passed count no more in the distance left.
    const glm::vec3 at = transform().position();
    while (next_ + 1 < corners_.size() && glm::distance(at, corners_[next_]) < 0.5f) ++next_;
}

void NavMeshAgent::update()
{
    if (replan_ && hasPath_)
        if (auto* nav = engine().system<Navigation>(); nav && nav->ready()) plan();
    // Has to come before velocity_ is cleared, or the velocity a steering system reported would be
    // lost.
    if (auto* nav = engine().system<Navigation>(); nav && nav->steers(*this)) return;
    velocity_ = glm::vec3(0.0f);
    if (!hasPath_ || isStopped) return;
    const float dt = engine().time().deltaTime;
    // Also keeps the division by dt below from meeting zero.
    if (!(dt > 0.0f)) return;

    Transform& t = transform();
    const glm::vec3 start = t.position();
    glm::vec3 pos = start;
    const float stopAt = std::isfinite(stoppingDistance) ? std::max(stoppingDistance, 0.0f) : 0.0f;

    if (remainingDistance() <= stopAt) {
        resetPath();
        return;
    }
    float step = (std::isfinite(speed) && speed > 0.0f) ? speed * dt : 0.0f;
    glm::vec3 heading(0.0f);
    // One step may pass several corners: with 5 to go and corners at 3 and 10, it takes 3 to the
    // first and the other 2 towards the second.
    while (step > 0.0f && next_ < corners_.size()) {
        const glm::vec3 to = corners_[next_];
        const bool last = next_ + 1 == corners_.size();
        const float d = glm::distance(pos, to);
        // A corner at the present position gives no direction, so the heading of the leg before is
        // kept.
        if (d > 1e-6f) heading = (to - pos) / d;
        // Negative when the last leg is shorter than the stopping distance (leg 1, stopAt 2: -1).
        // The agent then arrives without moving back.
        const float reach = last ? d - stopAt : d; // how far along this leg it should go
        if (reach <= step) {
            if (reach > 0.0f) pos += heading * reach;
            step -= std::max(reach, 0.0f);
            if (last) {
                hasPath_ = false; // arrived
                break;
            }
            ++next_;
        } else {
            pos += heading * step;
            step = 0.0f;
        }
    }
    if (pos != start) {
        t.setPosition(pos);
        // Settling reads the transform, so the new position must be set first. velocity_ is worked
        // out from the path's movement and leaves out this height correction.
        GroundFollower::afterWalk(gameObject());
        velocity_ = (pos - start) / dt;
    }
    if (!hasPath_) {
        corners_.clear();
        next_ = 0;
    }

    // A purely vertical heading has no yaw to turn to.
    if (updateRotation && (heading.x != 0.0f || heading.z != 0.0f)) {
        glm::vec3 f = t.forward();
        float yaw = std::atan2(f.x, f.z);
        float want = std::atan2(heading.x, heading.z);
        float delta = angleDelta(yaw, want);
        // Degrees per second become radians for this frame: 120 at a dt of 0.05 allows 6 degrees,
        // about 0.105.
        float maxTurn =
            (std::isfinite(angularSpeed) ? std::max(angularSpeed, 0.0f) : 0.0f) * dt * glm::pi<float>() / 180.0f;
        float turn = std::clamp(delta, -maxTurn, maxTurn);
        // Sets a pure yaw, so any pitch or roll the object had is dropped once it turns.
        if (turn != 0.0f) t.setRotation(glm::angleAxis(yaw + turn, glm::vec3(0, 1, 0)));
    }
}

} // namespace kb
