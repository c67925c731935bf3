#pragma once
// RoomLights: the ceiling lamps of a building's rooms, lit while the camera
// on screen is inside (within `margin` of its walls, so they are on before
// the camera comes through the door). Outside nobody sees into the rooms,
// and lamps that are off cost the street's drawing nothing.
//
// The camera on screen is the enabled one of the highest depth (as
// Camera::active says); the scene's cameras are looked for again once a
// second, not every frame, since the city has thousands of objects.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

#include <vector>

class RoomLights : public kb::Component {
public:
    kb::Refs<kb::Light> lamps;
    glm::vec3 min{0.0f}, max{0.0f}; // the rooms, in world space
    float margin = 1.5f;

    void start() override;
    void lateUpdate() override;
    bool lit() const { return lit_; }

private:
    bool cameraInside();
    void set(bool on, bool always);
    std::vector<kb::Ref<kb::Camera>> cameras_;
    int untilLook_ = 0; // frames until the cameras are looked for again
    bool lit_ = false;
};
