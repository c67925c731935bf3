#pragma once
// A cut-scene camera that drifts back and up while looking at the chosen
// patrol vehicle (taken once, when its object starts).

#include "story/CutSceneCameras.hpp"

class GameManager;

class bikeLook : public kb::Component {
public:
    kb::Ref<GameManager> GM;

    void start() override;
    void update() override;

    const kb::Ref<kb::Transform>& target() const { return Target; }

private:
    kb::Ref<kb::Transform> Target;
};
