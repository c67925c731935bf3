#pragma once
// otherPlayer: a pedestrian who walks a waypoint path and stops at a "cc"
// volume (the kerb of a crossing).

#include "platform/core/GameObject.hpp"

class otherPlayer : public kb::Component {
public:
    void start() override;
    void onTriggerEnter(kb::Collider& other) override;
};
