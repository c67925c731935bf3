#pragma once
// A view held from outside the scenes: the timed input's `view` step puts
// the camera on screen at a chosen point looking at another, over whatever
// the scenes' own cameras do, until it is let go. The gallery of pictures
// (tools/gallery.sh) is made with it.
//
//   kb::ViewOverride::of(engine).hold({0, 20, -40}, {0, 0, 0});
//   ...
//   kb::ViewOverride::of(engine).release();
//
// The held view is a camera of its own on an object kept across scene loads,
// with a depth no scene's camera reaches, placed after every script has
// moved its cameras in the frame. While a view is held the window draws the
// world without the UI over it.

#include "platform/core/Engine.hpp"

#include <glm/vec3.hpp>

namespace kb {

class Camera;

class ViewOverride : public System {
public:
    // The engine's held view, installed when there is none yet.
    static ViewOverride& of(Engine& engine);
    explicit ViewOverride(Engine& engine)
        : engine_(&engine)
    {
    }

    static constexpr float kDepth = 1.0e6f; // over every scene's camera

    // Holds the view at `eye` looking at `target` (world up is up); a target
    // at the eye, or straight above or below it, keeps the last direction
    // that could be worked out (north at first).
    void hold(glm::vec3 eye, glm::vec3 target, float fieldOfView = 60.0f);
    void release();
    bool held() const { return held_; }
    glm::vec3 eye() const { return eye_; }
    glm::vec3 target() const { return target_; }

    void afterLateUpdate() override;

private:
    void place();
    Engine* engine_;
    bool held_ = false;
    glm::vec3 eye_{0.0f}, target_{0.0f, 0.0f, 1.0f};
    float fieldOfView_ = 60.0f;
    GameObject* object_ = nullptr; // ours, in the persistent scene, while held
};

} // namespace kb
