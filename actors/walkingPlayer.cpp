/*
 * Start caches the agent that update needs; update resends desti's position, so a moved or
 * replaced destination is followed.
 */
#include "actors/walkingPlayer.hpp"

#include "mission/GameManager.hpp"
#include "platform/physics/Navigation.hpp"

void walkingPlayer::start()
{
    desti = assignedDesti[GM->Level];
    Agent = &gameObject().component<kb::NavMeshAgent>();
}

void walkingPlayer::update() { Agent->setDestination(desti->transform().position()); }
