#pragma once
// OtherVehicalManager: an offender or scripted vehicle that drives by its
// navigation agent (with walkingPlayer). It starts at its pose for the level,
// reacts to tagged volumes on its way ("car": on to the level's second
// objective; "swp": stops its walker and spins the tyres down; "cc": hands
// the chosen patrol vehicle to the inspector; "stop": parks at the volume),
// and never drives at 25 or more (back to 15).
// Its code is in actors/Traffic.cpp, with the rest of the traffic.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

class GameManager;

class OtherVehicalManager : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Refs<kb::GameObject> Postions; // the start pose per level

    static constexpr float kSpeedLimit = 25.0f;
    static constexpr float kSpeedAfterLimit = 15.0f;

    void start() override;
    void update() override;
    void onTriggerEnter(kb::Collider& other) override;
};
