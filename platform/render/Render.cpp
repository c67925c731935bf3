#include "platform/render/Render.hpp"

#include "platform/core/Engine.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace kb {

Camera* Camera::active(const Engine& engine)
{
    Camera* best = nullptr;
    for (Camera* cam : engine.sceneTree().componentsOfType<Camera>()) {
        const GameObject& o = cam->gameObject();
        if (!o.activeInHierarchy() || o.destroyQueued() || !cam->isActiveAndEnabled()) continue;
        if (!best || cam->depth >= best->depth) best = cam; // the last of the highest depth
    }
    return best;
}

glm::mat4 Camera::viewMatrix() const
{
    // Scenes use x right, y up, z forward (yaw turns forward towards right);
    // the projection's view space looks down -z with x right, so the view
    // mirrors z. The mirror reverses triangle winding: the renderer culls
    // the other face (or draws front faces clockwise).
    glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    return mirror * glm::inverse(transform().localToWorld());
}

glm::mat4 Camera::projectionMatrix(float aspect) const
{
    float a = aspect > 0 ? aspect : 1.0f;
    float n = nearClipPlane > 0 ? nearClipPlane : 0.01f;
    float f = farClipPlane > n ? farClipPlane : n + 1.0f;
    return glm::perspective(glm::radians(fieldOfView), a, n, f);
}

} // namespace kb
