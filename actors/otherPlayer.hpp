#pragma once
// otherPlayer: a pedestrian who walks a waypoint path and stops at a "cc"
// volume (the kerb of a crossing).
// Its code is in actors/Traffic.cpp, with the rest of the traffic.

#include "platform/core/GameObject.hpp"

class otherPlayer : public kb::Component {
public:
    void start() override;
    void onTriggerEnter(kb::Collider& other) override;
};
