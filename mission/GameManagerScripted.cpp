// GameManager: the parts of levels that play out by themselves between the
// player's own walking and driving: the short look at the traffic after he
// gets out of his vehicle, the talks that open when he reaches the lost
// child (level 7), her father (level 8) and the two quarrelling drivers
// (level 10), writing the ticket, and the traffic clearing of levels 6 and
// 11, where each press of Clear lets one more waiting vehicle go until the
// road is free. Their waits are in game time, so a pause holds them too.

#include "mission/Cues.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "mission/PatrolShift.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/otherPlayer.hpp"
#include "actors/Speech.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/Cameraaa.hpp"
#include "story/DiscussionManagr.hpp"

using kb::GameObject;
using kb::waitSeconds;

namespace {
constexpr float kVoiceVolume = 0.8f;


// One of the dialogue controller's opening lines: its clip on the
// controller's audio source, its text in the dialogue box.
void say(GameManager& gm, int entry, const char* text)
{
    gm.DM->gameObject().component<kb::AudioSource>().playOneShot(
        gm.DM->othersound.at(static_cast<std::size_t>(entry)), kVoiceVolume);
    gm.dialog_Text->text = text;
}

// A waiting vehicle sets off to its destination.
void setOff(GameObject& vehicle)
{
    vehicle.component<walkingPlayer>().setEnabled(true);
    vehicle.component<kb::NavMeshAgent>().setEnabled(true);
}
} // namespace

// ---------------------------------------------------------------- after leaving the vehicle

// Levels 1 to 6, 9 and 11: a look at the traffic moving on before the
// player walks on.
kb::Sequence GameManager::InCutsceen()
{
    co_await waitSeconds(2.0f);
    ImageFade();
    GUIOF();
    co_await waitSeconds(1.0f);
    mainCam->setActive(false);
    kelbrook::levelView(*this).setActive(true);
    co_await waitSeconds(2.0f);
    for (int i = 1; i <= 4; ++i) {
        auto& vehicle = *EnemyVehical[i];
        vehicle.component<kb::NavMeshAgent>().setEnabled(true);
        vehicle.component<walkingPlayer>().setEnabled(true);
        RotateTireof();
        co_await waitSeconds(2.0f);
    }
    ImageFade();
    GUIOF();
    co_await waitSeconds(1.0f);
    mainCam->setActive(true);
    co_await waitSeconds(2.0f);
    engine().destroy(&kelbrook::levelView(*this));
    smallIns->setActive(true);
    GUIOn();
    joystick->component<kb::VirtualJoystick>().inputEnabled = true;
}

// Levels 7 and 8: the child, or her father, is spoken to.
kb::Sequence GameManager::waitL8()
{
    if (Level == 8) {
        if (kelbrook::ridingTheBike()) {
            co_await waitSeconds(1.0f);
            engine().destroy(&chosenVehicle().child(0));
        }
        kelbrook::levelView(*this).setActive(true);
    }
    co_await waitSeconds(2.0f);
    DialogBox->setActive(true);
    if (Level == 8)
        say(*this, 5, "nspector: Hello Mr.Peter is she your Daughter");
    else
        say(*this, 6, "Inspector: Hy baby! what happened why you are standing here...");
    kelbrook::turnToTalk(*this);
    GUIOn();
}

// Level 10: the inspector steps between the two quarrelling drivers.
kb::Sequence GameManager::waitL10()
{
    joystick->setActive(false);
    if (kelbrook::ridingTheBike()) {
        co_await waitSeconds(1.0f);
        engine().destroy(&chosenVehicle().child(0));
    }
    kelbrook::levelView(*this).setActive(true);
    co_await waitSeconds(2.0f);
    DialogBox->setActive(true);
    say(*this, 8, "inspector: Stop what happened");
    kelbrook::turnToTalk(*this);
    Person1->component<kb::Animator>().setBool("Fight", false);
    Person2->component<kb::Animator>().setBool("Fight", false);
    Person1->transform().placeAt(PlayerPos1->transform());
    Person2->transform().placeAt(PlayerPos2->transform());
    GUIOn();
}

// ---------------------------------------------------------------- traffic clearing

void GameManager::clearTrafic()
{
    clearTraficbtn->setActive(false);
    player->component<kb::Animator>().setBool("stop", true);
    if (Level == 6)
        startSequence("waitToStart", waitToStart());
    else
        startSequence("waitToStartlvl12", waitToStartlvl12());
    RotateTireof();
}

namespace {
// One press of Clear: a moment later the next vehicle of the queue sets off
// (x counts them), and two seconds after that the level looks whether the
// road is clear yet.
kb::Sequence releaseNext(
    GameManager& gm, kb::Refs<GameObject>& queue, const char* check, kb::Sequence (GameManager::*checkRoad)())
{
    co_await waitSeconds(1.5f);
    setOff(*queue[gm.x]);
    ++gm.x;
    co_await waitSeconds(2.0f);
    gm.startSequence(check, (gm.*checkRoad)());
}
} // namespace

kb::Sequence GameManager::waitToStart()
{
    return releaseNext(*this, EnemyVehical, "waitStopClear", &GameManager::waitStopClear);
}

kb::Sequence GameManager::waitToStartlvl12()
{
    return releaseNext(*this, EnemyVehicallvl12, "waitStopClearlvl12", &GameManager::waitStopClearlvl12);
}

// Level 6: the button comes back until four vehicles are moving; then the
// jaywalker sets off and the player goes after him.
kb::Sequence GameManager::waitStopClear()
{
    co_await waitSeconds(2.0f);
    if (x <= 4) {
        clearTraficbtn->setActive(true);
        player->component<kb::Animator>().setBool("stop", false);
        co_return;
    }
    co_await waitSeconds(1.0f);
    ImageFade();
    co_await waitSeconds(1.0f);
    player->component<kb::Animator>().setBool("stop", false);
    enemyPlayer[4]->component<otherPlayer>().setEnabled(true);
    enemyPlayer[4]->component<kb::MinimapMarker>().setEnabled(true);
    engine().destroy(&kelbrook::objectiveGroup(*this));
    kelbrook::levelView(*this).setActive(true);
    co_await waitSeconds(3.0f);
    ImageFade();
    co_await waitSeconds(1.0f);
    // The view shown above: the objective group before it has gone, so it
    // is the root's first child now.
    engine().destroy(&levelRoot().child(0));
    mainCam->setActive(true);
    co_await waitSeconds(1.5f);
    smallIns->setActive(true);
    map->setActive(true);
    map->component<kb::Minimap>().target = &player->transform();
    map->child(0).setActive(true);
    joystick->setActive(true);
}

// Level 11: after the second release the crashed cars are cleared away and
// the car that caused the accident flees; the patrol vehicle stops it.
kb::Sequence GameManager::waitStopClearlvl12()
{
    co_await waitSeconds(2.0f);
    if (x < 3) {
        clearTraficbtn->setActive(true);
        player->component<kb::Animator>().setBool("stop", false);
        co_return;
    }
    co_await waitSeconds(3.0f);
    ImageFade();
    co_await waitSeconds(1.0f);
    engine().destroy(&kelbrook::objectiveGroup(*this));
    mainCam->setActive(true);
    co_await waitSeconds(1.5f);
    ImageFade();
    co_await waitSeconds(1.5f);
    Cutcamlvl12->setActive(true);
    Vehiclelvl12_1->setActive(false);
    Vehiclelvl12_2->setActive(false);
    Vehiclelvl12->setActive(true);
    player->component<kb::Animator>().setBool("stop", false);
    auto& fleeing = *Vehiclelvl12;
    fleeing.component<walkingPlayer>().setEnabled(true);
    fleeing.component<kb::NavMeshAgent>().speed = 8;
    fleeing.component<kb::NavMeshAgent>().setEnabled(true);
    fleeing.component<kb::MinimapMarker>().setEnabled(true);
    fleeing.component<kb::BoxCollider>().isTrigger = true;
    fleeing.setTag("stop");
    co_await waitSeconds(3.0f);
    ImageFade();
    co_await waitSeconds(1.5f);
    Cutcamlvl12->setActive(false);
    joystick->setActive(true);
    smallIns->setActive(true);
    map->setActive(true);
    map->component<kb::Minimap>().target = &player->transform();
    map->child(0).setActive(true);
}

// ---------------------------------------------------------------- the ticket and small actions

void GameManager::makeChalan()
{
    if (patrol) {
        shift->ticket();
        return;
    }
    say(*this, 7, "Inspector: Hello Mr. what's your name...");
    if (cues) cues->show(Cues::Kind::Ticket);
    chalanbutton->setActive(false);
    DialogBox->setActive(true);
}

kb::Sequence GameManager::wait()
{
    co_await waitSeconds(1.0f);
    mainCam->component<Cameraaa>().Target = &transform();
    Success = true;
}

void GameManager::anmation()
{
    auto& anim = *player->component<JoystickEvent>().anim;
    anim.setBool("Idel", true);
    anim.setBool("walk", false);
    anim.setBool("run", false);
}

void GameManager::playerHide() {}
