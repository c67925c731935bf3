#pragma once
// Small helpers the scene builders share: a placed object, a visible shape.

#include "platform/core/GameObject.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"

#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>

#include <stdexcept>
#include <string>

namespace kelbrook {

// A new object at a local position, turned by yaw degrees about the vertical.
inline kb::GameObject& node(kb::Scene& s, const std::string& name, kb::GameObject* parent = nullptr,
    glm::vec3 pos = glm::vec3(0.0f), float yaw = 0.0f)
{
    auto& go = s.create(name, parent);
    go.transform().setLocalPosition(pos);
    if (yaw != 0.0f) go.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
    return go;
}

// A drawn primitive on the object.
inline kb::Shape& shape(kb::GameObject& go, kb::Shape::Kind kind, glm::vec3 size, kb::Color color)
{
    auto& sh = go.addComponent<kb::Shape>();
    sh.kind = kind;
    sh.size = size;
    sh.color = color;
    return sh;
}

// Turn a camera (or anything) to face a point: yaw about the vertical,
// then pitch, no roll.
inline void aimAt(kb::GameObject& camera, const glm::vec3& focus)
{
    const glm::vec3 d = focus - camera.transform().position();
    const float yaw = glm::degrees(std::atan2(d.x, d.z));
    const float pitch = -glm::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.transform().setEulerAngles({pitch, yaw, 0.0f});
}

// The first object called name in a tree, the root itself included,
// depth first; nullptr when there is none.
inline kb::GameObject* findNamed(kb::GameObject& root, const std::string& name)
{
    if (root.name() == name) return &root;
    for (auto* t : root.transform().children())
        if (auto* found = findNamed(t->gameObject(), name)) return found;
    return nullptr;
}

// The child of parent called name; throws MissingObject when there is none.
inline kb::GameObject& childNamed(kb::GameObject& parent, const std::string& name)
{
    for (auto* c : parent.transform().children())
        if (c->gameObject().name() == name) return c->gameObject();
    throw kb::MissingObject(name + " under " + parent.name());
}

// The scripts reach some of what a builder makes by its place among its
// parent's children (mission/LevelShapes.hpp); a builder checks that what it
// made landed there, so that a change in the order fails when the scene is
// built rather than later, on the wrong object, in the middle of a level.
inline void expectChild(const kb::GameObject& parent, int index, const kb::GameObject& made)
{
    const int count = parent.transform().childCount();
    if (index < 0 || index >= count || &parent.child(index) != &made)
        throw std::logic_error(made.name() + " is not child " + std::to_string(index) + " of " + parent.name() +
            ", where the scripts look for it");
}

} // namespace kelbrook
