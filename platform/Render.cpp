#include "platform/Render.hpp"

#include "platform/Engine.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace kb {

Camera* Camera::active(const Engine& engine)
{
    Camera* best = nullptr;
    for (auto& s : engine.scenes())
        for (auto& o : s->objects()) {
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            for (auto& c : o->components())
                if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->isActiveAndEnabled())
                    if (!best || cam->depth >= best->depth) best = cam;
        }
    return best;
}

glm::mat4 Camera::viewMatrix() const
{
    // The camera looks along its +z (forward), with +y up; the view space of
    // the projection below looks along -z, so turn about y by 180 degrees.
    glm::mat4 world = transform().localToWorld();
    glm::mat4 flip = glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(0, 1, 0));
    return glm::inverse(world * flip);
}

glm::mat4 Camera::projectionMatrix(float aspect) const
{
    float a = aspect > 0 ? aspect : 1.0f;
    float n = nearClipPlane > 0 ? nearClipPlane : 0.01f;
    float f = farClipPlane > n ? farClipPlane : n + 1.0f;
    return glm::perspective(glm::radians(fieldOfView), a, n, f);
}

} // namespace kb
