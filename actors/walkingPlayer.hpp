#pragma once
// walkingPlayer: sends a character's or vehicle's navigation agent to the
// destination of the current level. Here only its fields; the walking comes
// with the on-foot inspector work.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

class GameManager;

class walkingPlayer : public kb::Component {
public:
    kb::Refs<kb::GameObject> assignedDesti; // one destination per level
    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> desti; // the destination chosen at start
};
