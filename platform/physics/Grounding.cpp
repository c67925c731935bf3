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
    const glm::vec3 soles = transform().position() - glm::vec3(0.0f, offset, 0.0f);
    const Engine& world = engine();
    auto flat = [](glm::vec3 v) {
        v.y = 0.0f;
        const float l = glm::length(v);
        return l > 1e-4f ? v / l : glm::vec3(0.0f);
    };
    // Two heights, both above the highest step so that a kerb is not a wall:
    // just over it (a bench, a low wall) and at the chest (a tree's trunk,
    // whose collider starts over its roots). At each, one ray from the middle
    // of the body and one from each side, `radius` out, so that a lamp post
    // between them is not missed.
    const float heights[2] = {up + kLowProbe, up + kChestProbe};
    // A walk into a wall loses the part that goes into it and keeps the part
    // along it; into a corner, a second wall takes the rest.
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(step);
        if (!(len > 1e-6f)) return glm::vec3(0.0f);
        const glm::vec3 dir = step / len;
        const glm::vec3 across(dir.z, 0.0f, -dir.x);
        const float reach = len + r;
        bool blocked = false;
        float nearest = 0.0f;
        glm::vec3 n(0.0f);
        for (float h : heights) {
            const glm::vec3 middle = soles + glm::vec3(0.0f, h, 0.0f);
            const auto ahead = Physics::raycast(world, middle, dir, reach, walls, TriggerHits::Ignore);
            if (ahead && !(glm::length(flat(ahead->normal)) > 0.0f)) return glm::vec3(0.0f); // no side to slide on
            for (float side : {0.0f, -1.0f, 1.0f}) {
                std::optional<RaycastHit> hit = side == 0.0f
                    ? ahead
                    : Physics::raycast(world, middle + across * (side * r), dir, reach, walls, TriggerHits::Ignore);
                if (!hit || (blocked && hit->distance >= nearest)) continue;
                glm::vec3 slide = flat(hit->normal);
                if (side != 0.0f && !ahead && glm::length(slide) > 0.0f) {
                    // Only the body's side meets it. Where the face it met
                    // runs on across the middle's way it is a wall met at a
                    // slant, slid along; else it is an edge (a post, a
                    // corner), and the body goes round it, turned off it as a
                    // round body would be.
                    const float towards = glm::dot(dir, slide);
                    const float t = towards < 0.0f ? glm::dot(hit->point - middle, slide) / towards : -1.0f;
                    const auto face = t > 0.0f && std::isfinite(t)
                        ? Physics::raycast(world, middle, dir, t + 0.05f, walls, TriggerHits::Ignore)
                        : std::nullopt;
                    const bool wall =
                        face && std::abs(face->distance - t) < 0.05f && glm::dot(flat(face->normal), slide) > 0.99f;
                    if (!wall) slide = flat(middle - hit->point);
                }
                if (!(glm::length(slide) > 0.0f) || glm::dot(step, slide) >= 0.0f) continue; // walked away from
                blocked = true;
                nearest = hit->distance;
                n = slide;
            }
        }
        if (!blocked) return step;
        step -= n * glm::dot(step, n);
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
