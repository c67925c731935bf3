// GameManager: the vehicle side. The small operations that the level start
// and the cut scenes use are here: the offenders' visibility, the tyre spin,
// the camera on the chosen vehicle, the inspector's idle pose and the run
// control. Getting in and out of the vehicle comes with the boarding work;
// until then those operations only log that they are not there yet.

#include "mission/GameManager.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/RotateTier.hpp"
#include "actors/VehicleCamera.hpp"
#include "frontend/gameplay.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"

namespace {
void notYet(GameManager& gm, const char* op)
{
    gm.engine().log().warning(
        std::string("GameManager.") + op + ": boarding and leaving the vehicle are not in this build yet");
}
} // namespace

void GameManager::ofCar()
{
    for (int i = 0; i < EnemyVehical.length() - 1; ++i) EnemyVehical[i]->setActive(false);
}

void GameManager::RotateTireof()
{
    for (int i = 0; i < tires.length() - 1; ++i) tires[i]->component<RotateTier>().setEnabled(true);
}

void GameManager::StopTire()
{
    for (int i = 0; i < tires.length(); ++i) tires[i]->component<RotateTier>().setEnabled(false);
}

void GameManager::changeCameV()
{
    map->component<kb::Minimap>().target = &chosenVehicle().transform();
    auto& cam = mainCam->component<VehicleCamera>();
    cam.target = &chosenVehicle().transform();
    if (gameplay::count == 1) {
        cam.distance = 6.84f;
        cam.height = -0.04f;
        cam.Angle = 25.25f;
    } else {
        cam.distance = 6.51f;
        cam.height = -0.49f;
        cam.Angle = 20.7f;
    }
}

void GameManager::StopPlayer()
{
    player->component<JoystickEvent>().anim->setBool("Idel", true);
    auto& anim = player->component<kb::Animator>();
    anim.setBool("walk", false);
    anim.setBool("run", false);
    anim.setBool("stop", false);
}

void GameManager::pointerDown()
{
    joystick->component<kb::VirtualJoystick>().speed.y = 6;
    player->component<kb::Animator>().speed = 1.5f;
}

void GameManager::pointerUp()
{
    joystick->component<kb::VirtualJoystick>().speed.y = 3;
    player->component<kb::Animator>().speed = 1;
}

void GameManager::playerMapTransform() { map->component<kb::Minimap>().target = &chosenVehicle().transform(); }

void GameManager::sitOnCar() { notYet(*this, "sitOnCar"); }
void GameManager::LeavtheCar() { notYet(*this, "LeavtheCar"); }
void GameManager::playrActive() { notYet(*this, "playrActive"); }
void GameManager::afterLeav() { notYet(*this, "afterLeav"); }

kb::Sequence GameManager::SitCar()
{
    notYet(*this, "SitCar");
    co_return;
}

kb::Sequence GameManager::LeavVehical()
{
    notYet(*this, "LeavVehical");
    co_return;
}

kb::Sequence GameManager::AfterSitInCar()
{
    notYet(*this, "AfterSitInCar");
    co_return;
}
