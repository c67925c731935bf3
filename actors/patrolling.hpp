#pragma once
// patrolling: glides straight towards Target at Speed units per second (never
// past it) while moving is set, and stops, with its wheels' X spin, at a
// "FinalPoint" volume.
// Its code is in actors/Traffic.cpp, with the rest of the traffic.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

class patrolling : public kb::Component {
public:
    bool moving = false;
    kb::Ref<kb::Transform> Target;
    float Speed = 10.0f;

    void lateUpdate() override;
    void onTriggerEnter(kb::Collider& other) override;
};
