#include "platform/physics/Grounding.hpp"

#include "platform/core/Engine.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

std::optional<float> GroundFollower::groundUnder(const glm::vec3& soles) const
{
    const float up = std::isfinite(stepHeight) ? std::max(stepHeight, 0.0f) : 0.0f;
    const float down = std::isfinite(dropHeight) ? std::max(dropHeight, 0.0f) : 0.0f;
    if (!(up + down > 0.0f)) return std::nullopt;
    const glm::vec3 from = soles + glm::vec3(0.0f, up, 0.0f);
    auto hit = Physics::raycast(engine(), from, {0.0f, -1.0f, 0.0f}, up + down, ground, TriggerHits::Ignore);
    if (!hit) return std::nullopt;
    return hit->point.y;
}

bool GroundFollower::settle()
{
    if (!isActiveAndEnabled()) return false;
    Transform& t = transform();
    glm::vec3 p = t.position();
    const float offset = std::isfinite(footOffset) ? footOffset : 0.0f;
    const std::optional<float> y = groundUnder(p - glm::vec3(0.0f, offset, 0.0f));
    if (!y) return false;
    const float want = *y + offset;
    if (std::fabs(want - p.y) < 1e-4f) return true;
    p.y = want;
    t.setPosition(p);
    return true;
}

void GroundFollower::afterWalk(GameObject& walker)
{
    if (auto* g = walker.getComponent<GroundFollower>()) g->settle();
}

glm::vec3 GroundFollower::clearOfWalls(glm::vec3 step) const
{
    step.y = 0.0f;
    if (!isActiveAndEnabled() || walls.empty()) return step;
    const float r = std::isfinite(radius) ? std::max(radius, 0.0f) : 0.0f;
    const float offset = std::isfinite(footOffset) ? footOffset : 0.0f;
    const float up = std::isfinite(stepHeight) ? std::max(stepHeight, 0.0f) : 0.0f;
    // From above the highest step, so a kerb is not a wall.
    const glm::vec3 chest = transform().position() + glm::vec3(0.0f, up + 0.5f - offset, 0.0f);
    // A walk into a wall loses the part that goes into it and keeps the part
    // along it; into a corner, a second wall takes the rest.
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(step);
        if (!(len > 1e-6f)) return glm::vec3(0.0f);
        auto hit = Physics::raycast(engine(), chest, step / len, len + r, walls, TriggerHits::Ignore);
        if (!hit) return step;
        glm::vec3 n(hit->normal.x, 0.0f, hit->normal.z);
        const float nl = glm::length(n);
        if (!(nl > 1e-4f)) return glm::vec3(0.0f);
        n /= nl;
        const float into = glm::dot(step, n);
        if (into >= 0.0f) return step; // a wall it walks away from
        step -= n * into;
    }
    return glm::vec3(0.0f);
}

void GroundFollower::walk(GameObject& walker, const glm::vec3& step)
{
    auto* g = walker.getComponent<GroundFollower>();
    Transform& t = walker.transform();
    t.setPosition(t.position() + (g ? g->clearOfWalls(step) : step));
    if (g) g->settle();
}

} // namespace kb

namespace kb {

void GroundFollower::placeFeet(GameObject& walker, const glm::vec3& feet)
{
    auto* g = walker.getComponent<GroundFollower>();
    if (!g || !g->isActiveAndEnabled()) {
        walker.transform().setPosition(feet);
        return;
    }
    const float offset = std::isfinite(g->footOffset) ? g->footOffset : 0.0f;
    walker.transform().setPosition(feet + glm::vec3(0.0f, offset, 0.0f));
    g->settle();
}

} // namespace kb
