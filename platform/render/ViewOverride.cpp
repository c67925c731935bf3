/*
 * Keeps one extra camera on screen for as long as a view is held. hold() stores the view and
 * places it at once, afterLateUpdate() places it again each frame, and release() destroys the
 * camera's object. place() does the shared work and makes that object on first need.
 */
#include "platform/render/ViewOverride.hpp"

#include "platform/render/Render.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>

namespace kb {

ViewOverride& ViewOverride::of(Engine& engine) { return engine.systemOrAdd<ViewOverride>(); }

void ViewOverride::hold(glm::vec3 eye, glm::vec3 target, float fieldOfView)
{
    eye_ = eye;
    target_ = target;
    fieldOfView_ = fieldOfView;
    held_ = true;
    place();
}

void ViewOverride::release()
{
    held_ = false;
    if (object_) engine_->destroy(object_);
    // Cleared so that the next hold() builds a new object.
    object_ = nullptr;
}

void ViewOverride::afterLateUpdate()
{
    if (held_) place();
}

void ViewOverride::place()
{
    if (!object_) {
        Scene* scene = engine_->activeScene();
        if (!scene) return; // no scene yet: placed at the first frame that has one
        GameObject& go = scene->create("HeldView");
        auto& cam = go.addComponent<Camera>();
        cam.depth = kDepth;
        engine_->dontDestroyOnLoad(go);
        object_ = &go;
    }
    auto& cam = object_->component<Camera>();
    cam.fieldOfView = fieldOfView_;
    object_->transform().setPosition(eye_);
    const glm::vec3 d = target_ - eye_;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (flat > 1e-4f || std::fabs(d.y) > 1e-4f) {
        if (flat < 1e-4f) return; // straight up or down: keep the last heading
        const float yaw = std::atan2(d.x, d.z);
        // Negated because a positive turn about x tips +z downwards: eye (0, 20, -40) and target
        // (0, 0, 0) give d = (0, -20, 40), yaw 0 and pitch about +26.6 degrees, looking down.
        const float pitch = -std::atan2(d.y, flat);
        object_->transform().setRotation(
            glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)));
    }
}

} // namespace kb
