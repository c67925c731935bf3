#pragma once
// The orbiting camera: the win view of a level on mainCam and bikeCame, and
// an orbiting cut-scene shot.

#include "platform/core/GameObject.hpp"

class GameManager;

// Circles Target at 50 degrees per second of game time, clockwise seen from
// above, keeping its view on it. The win camera: disabled until a level is
// won, with Target set by whoever ends the level.
class Cameraaa : public kb::Component {
public:
    kb::Ref<GameManager> GM; // kept for the scene; the orbit doesn't use it
    kb::Ref<kb::Transform> Target;
    static constexpr float kDegreesPerSecond = 50.0f;

    void update() override;

private:
    bool warned_ = false;
};
