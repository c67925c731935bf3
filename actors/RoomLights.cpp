#include "actors/RoomLights.hpp"

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneTree.hpp"

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include <cstdint>

// Whatever the scene built the lamps as, they start as the camera says.
void RoomLights::start() { set(cameraInside(), true); }

void RoomLights::lateUpdate() { set(cameraInside(), false); }

bool RoomLights::cameraInside()
{
    // The cameras are looked for again only when objects or components
    // came or went: the city has thousands of objects.
    if (const std::uint64_t structure = engine().sceneTree().structureVersion(); structure != seenStructure_) {
        seenStructure_ = structure;
        cameras_.clear();
        for (auto& s : engine().scenes())
            for (auto& o : s->objects())
                for (auto& c : o->components())
                    if (auto* cam = dynamic_cast<kb::Camera*>(c.get())) cameras_.emplace_back(cam);
    }
    const kb::Camera* best = nullptr;
    for (const auto& ref : cameras_) {
        const kb::Camera* cam = ref.get();
        if (cam && cam->isActiveAndEnabled() && !cam->gameObject().destroyQueued() &&
            (!best || cam->depth >= best->depth))
            best = cam;
    }
    if (!best) return false;
    const glm::vec3 p = best->transform().position();
    return glm::all(glm::greaterThanEqual(p, min - margin)) && glm::all(glm::lessThanEqual(p, max + margin));
}

void RoomLights::set(bool on, bool always)
{
    if (on == lit_ && !always) return;
    lit_ = on;
    for (const auto& lamp : lamps)
        if (kb::Light* l = lamp.get()) l->setEnabled(on);
}
