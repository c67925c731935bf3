#include "platform/physics/Grounding.hpp"

#include "platform/core/Engine.hpp"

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
