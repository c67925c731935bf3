// The traffic around the inspector: offender vehicles, pedestrians and the
// gliding props.

#include "actors/otherPlayer.hpp"
#include "actors/OtherVehicalManager.hpp"
#include "actors/patrolling.hpp"
#include "actors/TriggerTrace.hpp"
#include "actors/walkingPlayer.hpp"
#include "actors/wheelRotate.hpp"

#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

#include <glm/geometric.hpp>

namespace {
} // namespace

// ---------------------------------------------------------------- OtherVehicalManager

void OtherVehicalManager::start() { transform().placeAt(Postions[GM->Level]->transform()); }

// A speed that reaches kSpeedLimit is not clamped to it but dropped to kSpeedAfterLimit; the test
// runs every frame, so it catches the agent's speed however it came to rise.
void OtherVehicalManager::update()
{
    auto& agent = gameObject().component<kb::NavMeshAgent>();
    if (agent.speed >= kSpeedLimit) agent.speed = kSpeedAfterLimit;
}

// One branch runs per touch, picked by the other object's tag. "car" and "cc" objects are
// destroyed as they are used up; "swp" and "stop" objects stay and act again each time they are
// entered.
void OtherVehicalManager::onTriggerEnter(kb::Collider& other)
{
    kb::GameObject& touched = other.gameObject();
    if (touched.compareTag("car")) {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched);
        // desti keeps the address, so what secondObjective returns has to outlive this call.
        gameObject().component<walkingPlayer>().desti = &kelbrook::secondObjective(*GM);
    } else if (touched.compareTag("swp")) {
        kelbrook::traceTrigger(*this, touched);
        auto& walker = gameObject().component<walkingPlayer>();
        // The walker is off before it gets its new destination, which then waits there until the
        // walker is enabled again.
        walker.setEnabled(false);
        walker.desti = GM->newdestination;
        gameObject().child(0).setActive(true);
        GM->StopTire();
    } else if (touched.compareTag("cc")) {
        kelbrook::traceTrigger(*this, touched);
        GM->VehicalPikups[kelbrook::chosenVehicle()]->setActive(true);
        GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        GM->JoyStickSpedbtn->setActive(true);
        GM->chosenVehicle().component<kb::BoxCollider>().setEnabled(true);
        // The index is fixed, whatever the level, so EnemyVehical needs at least three entries.
        GM->EnemyVehical[2]->component<kb::MinimapMarker>().setEnabled(true);
        engine().destroy(&touched);
    } else if (touched.compareTag("stop")) {
        kelbrook::traceTrigger(*this, touched);
        transform().placeAt(touched.transform());
    }
}

// ---------------------------------------------------------------- otherPlayer

void otherPlayer::start()
{
    // The walk switch and the PathMover go on together here and off together at the "cc" trigger,
    // so the legs move just while the body does.
    gameObject().component<kb::Animator>().setBool("walk", true);
    gameObject().component<kb::PathMover>().setEnabled(true);
}

void otherPlayer::onTriggerEnter(kb::Collider& other)
{
    if (!other.gameObject().compareTag("cc")) return;
    kelbrook::traceTrigger(*this, other.gameObject());
    gameObject().component<kb::Animator>().setBool("walk", false);
    gameObject().component<kb::PathMover>().setEnabled(false);
}

// ---------------------------------------------------------------- patrolling

void patrolling::lateUpdate()
{
    if (!moving || !Target) return;
    const glm::vec3 from = transform().position();
    const glm::vec3 to = Target->position();
    const glm::vec3 d = to - from;
    const float left = glm::length(d);
    const float step = Speed * engine().time().deltaTime;
    // The last step lands on the target instead of passing it: 2 m left and a step of 0.5 m goes a
    // quarter of the way, 0.3 m left goes straight there. With nothing left the first case is
    // taken, so there is no division by zero.
    transform().setPosition(left <= step ? to : from + d * (step / left));
}

void patrolling::onTriggerEnter(kb::Collider& other)
{
    if (!other.gameObject().compareTag("FinalPoint")) return;
    kelbrook::traceTrigger(*this, other.gameObject());
    // Arriving at Target does not end the patrol; only this trigger does.
    moving = false;
    gameObject().component<wheelRotate>().X = false;
}
