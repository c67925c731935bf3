#include "story/CutSceenManager.hpp"

#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/CutSceneCameras.hpp"

#include <iterator>
#include <optional>
#include <string>

using kb::GameObject;
using kb::waitSeconds;

const CutSceenManager::CutScene* CutSceenManager::cutSceneFor(int level)
{
    // By level: the sequence's name and its steps. Levels 1 and 9 share one.
    static const CutScene kByLevel[] = {
        {"L1CutS", &CutSceenManager::L1CutS},
        {"L2CutS", &CutSceenManager::L2CutS},
        {"L3CutS", &CutSceenManager::L3CutS},
        {"L4CutS", &CutSceenManager::L4CutS},
        {"L5CutS", &CutSceenManager::L5CutS},
        {"L6CutS", &CutSceenManager::L6CutS},
        {"L7CutS", &CutSceenManager::L7CutS},
        {"L8CutS", &CutSceenManager::L8CutS},
        {"L9CutS", &CutSceenManager::L9CutS},
        {"L2CutS", &CutSceenManager::L2CutS},
        {"L10CutS", &CutSceenManager::L10CutS},
        {"L11CutS", &CutSceenManager::L11CutS},
    };
    if (level < 0 || level >= static_cast<int>(std::size(kByLevel))) return nullptr;
    return &kByLevel[level];
}

const char* CutSceenManager::sequenceFor(int level)
{
    const CutScene* c = cutSceneFor(level);
    return c ? c->name : "";
}

void CutSceenManager::cutSceen()
{
    const int level = GM->Level;
    const CutScene* c = cutSceneFor(level);
    if (!c) return;
    engine().trace("cutscene", std::to_string(level) + " " + c->name + " started");
    startSequence(c->name, (this->*c->play)());
}

void CutSceenManager::CameAngele()
{
    auto& cam = GM->mainCam->component<VehicleCamera>();
    cam.target = &L5Vehicals[0]->transform();
    GM->map->component<kb::Minimap>().target = &L5Vehicals[0]->transform();
    cam.distance = 6.5f;
    cam.Angle = 1.0f;
    cam.height = 2.0f;
}

// ---------------------------------------------------------------- steps

GameObject& CutSceenManager::root() const { return *GM->levels[GM->Level]; }
GameObject& CutSceenManager::group(int i) const { return root().child(i); }
GameObject& CutSceenManager::shot(int i, int j) const { return group(i).child(j); }

// Gone at the end of this frame; until then it still counts as a child.
void CutSceenManager::remove(GameObject& go) { engine().destroy(&go); }

void CutSceenManager::fade() { GM->ImageFade(); }

// Levels 4 to 11 have already removed it at their start: nothing then.
void CutSceenManager::removeEnv()
{
    if (GM->Env) engine().destroy(GM->Env.get());
}

// The current shot goes, the next one (still child 1 in this step) shows.
void CutSceenManager::cut()
{
    remove(group(0));
    group(1).setActive(true);
}

// The bike has its own camera; a car takes the driving camera.
void CutSceenManager::vehicleView()
{
    if (!kelbrook::ridingTheBike()) {
        GM->mainCam->setActive(true);
        GM->changeCameV();
    } else {
        GM->bikeCame->setActive(true);
    }
}

void CutSceenManager::mainView() { GM->mainCam->setActive(true); }

void CutSceenManager::instruction() { GM->Instruction(); }

void CutSceenManager::lightUp(int i) { lights[i]->component<kb::Animator>().setEnabled(true); }

// A vehicle sets off towards its level's destination (at a new speed, when given).
void CutSceenManager::startDriving(GameObject& vehicle, std::optional<float> speed)
{
    auto& agent = vehicle.component<kb::NavMeshAgent>();
    agent.setEnabled(true);
    if (speed) agent.speed = *speed;
    vehicle.component<walkingPlayer>().setEnabled(true);
}

// What the inspector holds up to signal the traffic (level 5): his child 0.
GameObject& CutSceenManager::inspectorProp() const { return GM->player->child(0); }

void CutSceenManager::ended() { engine().trace("cutscene", std::to_string(GM->Level) + " ended"); }

// ---------------------------------------------------------------- the cut scenes

// Level 0: the level root->0 holds three shots of its own.
kb::Sequence CutSceenManager::L1CutS()
{
    co_await waitSeconds(6.0f);
    fade();
    co_await waitSeconds(1.0f);
    remove(shot(0, 0));
    shot(0, 1).setActive(true);
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    removeEnv();
    remove(shot(0, 0));
    shot(0, 1).setActive(true);
    GM->riderFigure().setActive(true);
    co_await waitSeconds(4.0f);
    fade();
    co_await waitSeconds(1.0f);
    remove(group(0));
    vehicleView();
    instruction();
    group(1).setActive(true);
    ended();
}

// Levels 1 and 9: three shots.
kb::Sequence CutSceenManager::L2CutS()
{
    co_await waitSeconds(5.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(8.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(4.0f);
    fade();
    removeEnv();
    co_await waitSeconds(1.0f);
    remove(group(0));
    mainView();
    instruction();
    ended();
}

// Level 2: two shots.
kb::Sequence CutSceenManager::L3CutS()
{
    co_await waitSeconds(5.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(5.0f);
    fade();
    removeEnv();
    co_await waitSeconds(1.0f);
    remove(group(0));
    vehicleView();
    instruction();
    ended();
}

// Level 3: two shots.
kb::Sequence CutSceenManager::L4CutS()
{
    co_await waitSeconds(4.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(5.0f);
    fade();
    co_await waitSeconds(1.0f);
    removeEnv();
    remove(group(0));
    mainView();
    instruction();
    ended();
}

// Level 4, clearing the traffic: three shots and the signals changing, then
// a look from inside the convoy's group before the player takes the lead car.
kb::Sequence CutSceenManager::L5CutS()
{
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(2.0f);
    lightUp(0);
    co_await waitSeconds(2.0f);
    lightUp(1);
    co_await waitSeconds(2.0f);
    lightUp(2);
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    remove(group(0));
    shot(1, 1).setActive(true);
    GM->enemyPlayer[2]->component<kb::Animator>().setBool("stop", true);
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    GM->enemyPlayer[2]->component<kb::Animator>().setBool("stop", false);
    shot(0, 1).setActive(false);
    mainView();
    CameAngele();
    instruction();
    ended();
}

// Level 5, the car that runs the signal: the offender sets off, the
// inspector signals, then the waiting traffic follows.
kb::Sequence CutSceenManager::L6CutS()
{
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    co_await waitSeconds(1.0f);
    lightUp(0);
    startDriving(*GM->EnemyVehical[4], 15.0f);
    GM->RotateTireof();
    co_await waitSeconds(1.0f);
    inspectorProp().setActive(true);
    GM->player->component<kb::Animator>().setBool("stop", true);
    lightUp(1);
    co_await waitSeconds(2.0f);
    GM->player->component<kb::Animator>().setBool("stop", false);
    lightUp(2);
    remove(inspectorProp());
    co_await waitSeconds(2.0f);
    fade();
    co_await waitSeconds(1.0f);
    for (int i = 1; i <= GM->EnemyVehical.length() - 2; ++i) startDriving(*GM->EnemyVehical[i]);
    cut();
    co_await waitSeconds(2.0f);
    fade();
    co_await waitSeconds(1.0f);
    remove(group(0));
    mainView();
    instruction();
    ended();
}

// Level 6: one shot; the signals change, then its camera drifts back and up.
kb::Sequence CutSceenManager::L7CutS()
{
    co_await waitSeconds(0.5f);
    lightUp(0);
    co_await waitSeconds(0.5f);
    lightUp(1);
    co_await waitSeconds(0.5f);
    lightUp(2);
    co_await waitSeconds(1.0f);
    group(0).component<L3CUt>().setEnabled(true);
    co_await waitSeconds(3.0f);
    fade();
    co_await waitSeconds(1.0f);
    cut();
    instruction();
    ended();
}

// Level 7: one shot.
kb::Sequence CutSceenManager::L8CutS()
{
    co_await waitSeconds(4.0f);
    fade();
    removeEnv();
    co_await waitSeconds(1.0f);
    remove(group(0));
    vehicleView();
    instruction();
    ended();
}

// Level 8: the same steps as level 7.
kb::Sequence CutSceenManager::L9CutS() { return L8CutS(); }

// Level 10, the fight: two shots; the view changes with the last fade.
kb::Sequence CutSceenManager::L10CutS()
{
    co_await waitSeconds(4.0f);
    fade();
    removeEnv();
    co_await waitSeconds(1.0f);
    cut();
    PersonModel->setActive(true);
    co_await waitSeconds(4.0f);
    fade();
    remove(group(0));
    vehicleView();
    instruction();
    ended();
}

// Level 11: the same steps as level 6.
kb::Sequence CutSceenManager::L11CutS() { return L7CutS(); }
