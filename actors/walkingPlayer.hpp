#pragma once
// walkingPlayer: sends a character's or vehicle's navigation agent to the
// destination assigned to the current level, every frame. The destination is
// picked once, when the object starts; disabling the script leaves the agent
// heading for the last point it was given.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

class GameManager;
namespace kb {
class NavMeshAgent;
}

class walkingPlayer : public kb::Component {
public:
    kb::Refs<kb::GameObject> assignedDesti; // one destination per level
    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> desti; // the destination chosen at start

    void start() override;
    void update() override;

private:
    kb::Ref<kb::NavMeshAgent> Agent;
};
