// GameManager: the vehicle side. Getting in and out of the patrol vehicle
// (car or bike) behind the fade, the camera on the vehicle and on the
// inspector, the hand-over after the inspector takes his seat, the
// offenders' visibility, the tyre spin, the inspector's idle pose and the
// run control.
//
// The trace shows the transitions: "board <vehicle>" when the inspector is in
// his seat (the screen dark), "leave <vehicle>" when he stands beside it.

#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/PoliceLights.hpp"
#include "actors/RotateTier.hpp"
#include "actors/VehicleCamera.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/Cameraaa.hpp"

using kb::GameObject;

namespace {
} // namespace

// Stops one short of the end: with five entries, 0 to 3 are switched off and 4 is left as it was.
void GameManager::ofCar()
{
    for (int i = 0; i < EnemyVehical.length() - 1; ++i) EnemyVehical[i]->setActive(false);
}

void GameManager::RotateTireof()
{
    for (int i = 0; i < tires.length() - 1; ++i) tires[i]->component<RotateTier>().setEnabled(true);
}

// Runs over the whole array, while RotateTireof() leaves the last entry alone.
void GameManager::StopTire()
{
    for (int i = 0; i < tires.length(); ++i) tires[i]->component<RotateTier>().setEnabled(false);
}

void GameManager::changeCameV()
{
    map->component<kb::Minimap>().target = &chosenVehicle().transform();
    auto& cam = mainCam->component<VehicleCamera>();
    cam.target = &chosenVehicle().transform();
    if (kelbrook::chosenVehicle() == 1) {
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
    // The idle flag goes through the animator that JoystickEvent holds, the movement flags below
    // through the one on the player object. Clearing all three leaves no movement flag set beside
    // the idle one.
    player->component<JoystickEvent>().anim->setBool("Idel", true);
    auto& anim = player->component<kb::Animator>();
    anim.setBool("walk", false);
    anim.setBool("run", false);
    anim.setBool("stop", false);
}

// Doubles the stick's forward speed from 3 to 6 but plays the animation at only 1.5 times its
// rate. pointerUp() must follow, or he keeps running.
void GameManager::pointerDown()
{
    joystick->component<kb::VirtualJoystick>().speed.y = 6;
    player->component<kb::Animator>().speed = 1.5f;
}

// Writes fixed values, so a speed set elsewhere before the press isn't restored.
void GameManager::pointerUp()
{
    joystick->component<kb::VirtualJoystick>().speed.y = 3;
    player->component<kb::Animator>().speed = 1;
}

// Follows the vehicle, not the inspector; afterLeav() turns the minimap back to him.
void GameManager::playerMapTransform() { map->component<kb::Minimap>().target = &chosenVehicle().transform(); }

void GameManager::sitOnCar()
{
    joystick->setActive(false);
    joystickWasShown_ = false; // a pause from now on gives back no joystick
    sitCarbtn->setActive(false);
    sitbikebtn->setActive(false);
    startSequence("SitCar", SitCar());
    if (Level != 11) kelbrook::nextObjective(*this).setActive(true);
}

kb::Sequence GameManager::SitCar()
{
    co_await kb::waitSeconds(0.1f);
    ImageFade();
    co_await kb::waitSeconds(1.0f);
    const int v = kelbrook::chosenVehicle();
    if (!kelbrook::ridingTheBike()) {
        changeCameV();
        player->setActive(false);
        hornon->setActive(true);
        RccCanvs->setEnabled(true);
        engine().destroy(VehicalPikups[v].checked());
    } else {
        map->component<kb::Minimap>().target = &chosenVehicle().transform();
        engine().destroy(VehicalPikups[v].checked());
        bikeCame->setActive(true);
        mainCam->setActive(false);
        player->setActive(false);
        bikeCanvas->setEnabled(true);
        hornon->setActive(true);
        riderFigure().setActive(true);
    }
    engine().trace("board", chosenVehicle().name());
    // The lamps and the siren of the vehicle he is in, car or bike.
    chosenVehicle().component<PoliceLights>().setEnabled(true);
    if (Level == 3 || Level == 5 || Level == 11) {
        hornon->setActive(false);
        if (kelbrook::ridingTheBike()) Vehical[0]->component<kb::BikeController>().setEnabled(true);
        EnemyVehical[2]->component<kb::NavMeshAgent>().speed = 8;
    }
}

void GameManager::playrActive()
{
    player->setActive(false);
    if (Level != 0) {
        kelbrook::objectiveGroup(*this).setActive(true);
        hornon->setActive(true);
        RccCanvs->setEnabled(true);
        changeCameV();
    } else {
        changeCameV();
        mainCam->component<VehicleCamera>().target = &chosenVehicle().transform();
        mainCam->component<Cameraaa>().Target = &chosenVehicle().transform();
        Success = true;
    }
}

kb::Sequence GameManager::AfterSitInCar()
{
    co_await kb::waitSeconds(3.0f);
    // The target becomes the manager's own transform, so where this object stands decides what the
    // camera looks at.
    mainCam->component<Cameraaa>().Target = &transform();
    Success = true;
}

void GameManager::LeavtheCar()
{
    // In levels 7, 8 and 10 his talk follows at once: he gets no joystick.
    joystick->setActive(Level != 7 && Level != 8 && Level != 10);
    // On foot the stick must move him again: the boarding point switched the
    // joystick component off when he reached it.
    joystick->component<kb::VirtualJoystick>().setEnabled(true);
    LeavCarbtn->setActive(false);
    Leavbikebtn->setActive(false);
    chosenVehicle().component<kb::AudioSource>().setEnabled(false);
    startSequence("LeavVehical", LeavVehical());
}

kb::Sequence GameManager::LeavVehical()
{
    ImageFade();
    // The HUD goes once the screen is dark, not while the picture is still
    // there (it would go off and, if something shows it again, come back).
    co_await kb::waitSeconds(0.5f);
    GUIOF();
    co_await kb::waitSeconds(0.5f);
    afterLeav();
    if (Level == 7 || Level == 8) {
        startSequence("waitL8", waitL8());
        joystick->setActive(false);
        co_return;
    }
    if (Level == 10) {
        startSequence("waitL10", waitL10());
        co_return;
    }
    co_await kb::waitSeconds(1.0f);
    if (Level == 0) {
        GUIOn();
        engine().destroy(&kelbrook::nextObjective(*this));
        engine().destroy(&kelbrook::levelView(*this));
        joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        JoyStickSpedbtn->setActive(true);
        EnemyVehical[0]->component<kb::MinimapMarker>().setEnabled(true);
    } else {
        GUIOn();
        player->transform().setRotation(chosenVehicle().transform().rotation());
        joystick->component<kb::VirtualJoystick>().inputEnabled = false;
        startSequence("InCutsceen", InCutsceen());
    }
}

void GameManager::afterLeav()
{
    riderFigure().setActive(false);
    player->setActive(true);
    if (!kelbrook::ridingTheBike()) {
        chosenVehicle().component<kb::Rigidbody>().drag = 0;
        hornon->setActive(true);
        RccCanvs->setEnabled(false);
        mainCam->setActive(true);
        mainCam->component<VehicleCamera>().target = &player->transform();
        changCameP();
    } else {
        Vehical[0]->component<kb::Rigidbody>().drag = (Level == 3 || Level == 5) ? 50.0f : 0.0f;
        bikeCanvas->setEnabled(false);
        hornon->setActive(false);
        hornoff->setActive(false);
        bikeCame->setActive(false);
        mainCam->setActive(true);
    }
    map->component<kb::Minimap>().target = &player->transform();
    auto& inspector = player->transform();
    if (Level == 7)
        inspector.placeAt(newLeave[0]->transform());
    else if (Level == 8)
        inspector.placeAt(newLeave[1]->transform());
    else if (Level == 10)
        inspector.placeAt(newLeave[2]->transform());
    else
        inspector.placeAt(LeavePostions[kelbrook::chosenVehicle()]->transform());
    engine().trace("leave", chosenVehicle().name());
}
