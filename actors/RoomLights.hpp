#pragma once
// RoomLights: the ceiling lamps of a building's rooms, lit while the camera
// on screen is inside (within `margin` of its walls, so they are on before
// the camera comes through the door). Outside nobody sees into the rooms,
// and lamps that are off cost the street's drawing nothing.
//
// The camera on screen is the enabled one of the highest depth (as
// Camera::active says); the scene's cameras are looked for again only when
// the scenes' objects or components change, not every frame.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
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
    std::uint64_t seenStructure_ = ~std::uint64_t{0}; // the scene tree's structure the cameras were found in
    bool lit_ = false;
};
