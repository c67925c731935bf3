/*
 * Turns the tagged triggers the player's vehicle touches into the level's next step. A matching
 * branch traces the contact, and those that halt the vehicle raise its body's drag and hide the
 * driving controls. What has to wait for a fade or a pause is left to a sequence, which resumes
 * later and reads the shared GameManager again. That object holds the level number, canvases,
 * cameras and people, so it must be set before any method runs. Apart from the triggers, level 3
 * runs a chase check on each update.
 */
#include "actors/VehicalPlayer.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/Speech.hpp"
#include "actors/TriggerTrace.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/Cues.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/DiscussionManagr.hpp"

#include <glm/geometric.hpp>

using kb::GameObject;

namespace {

kb::Canvas& controlCanvas(GameManager& gm) { return kelbrook::ridingTheBike() ? *gm.bikeCanvas : *gm.RccCanvs; }
GameObject& vehicleCamera(GameManager& gm) { return kelbrook::ridingTheBike() ? *gm.bikeCame : *gm.mainCam; }

// Both components go off together, so that neither the walking script nor the navigation agent is
// left running on the stopped vehicle.
void stopWalker(GameObject& vehicle)
{
    vehicle.component<walkingPlayer>().setEnabled(false);
    vehicle.component<kb::NavMeshAgent>().setEnabled(false);
}
} // namespace

// Target is set on levels 3 and 11 only, so other code must check the level before following it.
// Clearing a person's tag keeps later tag comparisons from matching that person.
void VehicalPlayer::start()
{
    const int level = GM->Level;
    if (level == 0 || level == 1) GM->map->component<kb::Minimap>().target = &transform();
    if (level == 3) target = &GM->EnemyVehical[2]->transform();
    if (level == 11) target = &GM->EnemyVehical[1]->transform();
    if (level == 3) GM->enemyPlayer[4]->setTag("Untagged");
    if (level == 5) GM->enemyPlayer[2]->setTag("Untagged");
}

// The early return also guards target, which start leaves alone on most levels. The speed-up is
// added on each update spent within reach, so it accumulates: three such updates add three times
// kChaseSpeedUp.
void VehicalPlayer::update()
{
    if (GM->Level != 3) return;
    distance = glm::distance(transform().position(), target->position());
    if (distance <= kChaseReach) GM->EnemyVehical[2]->component<kb::NavMeshAgent>().speed += kChaseSpeedUp;
}

// The trace reads the touched object's tag, so it comes first in each branch, before the object is
// destroyed or retagged.
void VehicalPlayer::onTriggerEnter(kb::Collider& other)
{
    GameManager& gm = *GM;
    GameObject& touched = other.gameObject();
    auto& body = gameObject().component<kb::Rigidbody>();
    const int level = gm.Level;

    if (touched.compareTag("three")) {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched);
    }
    if (touched.compareTag("wpark")) {
        kelbrook::traceTrigger(*this, touched);
        body.drag = 7;
        if (level == 2) engine().destroy(&kelbrook::nextObjective(gm).child(kelbrook::kNextObjectiveMark));
        controlCanvas(gm).setEnabled(false);
        // Outside level 0 this runs alongside changPosition: both wait one second, then the button
        // appears and the vehicle is moved. Level 0 has no fade and no move, just the sign and the
        // other camera.
        startSequence("waitTOLeave", waitTOLeave());
        if (level != 0) {
            gm.ImageFade();
            gm.GUIOF();
            startSequence("changPosition", changPosition());
        } else {
            engine().destroy(&touched.child(0)); // the parking's mark
            touched.child(1).setActive(true);    // its get-out sign
            vehicleCamera(gm).setActive(false);
            kelbrook::levelView(gm).setActive(true);
        }
    }
    if (touched.compareTag("piks")) {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched);
        kelbrook::secondObjective(gm).setActive(true);
    }
    if (touched.compareTag("kid")) {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched.child(0));
        body.drag = 7;
        controlCanvas(gm).setEnabled(false);
        gm.ImageFade();
        gm.GUIOF();
        startSequence("waitTOLeave", waitTOLeave());
    }
    if (touched.compareTag("stop")) {
        kelbrook::traceTrigger(*this, touched);
        stopWalker(*gm.EnemyVehical[2]);
        // With the tag gone, touching this object again cannot start a second reacher.
        touched.setTag("Untagged");
        body.drag = 50;
        if (level == 11) stopWalker(*gm.EnemyVehical[1]);
        if (level == 2) engine().destroy(&touched.child(0));
        if (!kelbrook::ridingTheBike()) {
            gm.RccCanvs->setEnabled(false);
        } else {
            gm.bikeCanvas->setEnabled(false);
            // The bike's controller is switched off as well as its canvas; for the car only the
            // canvas is.
            gameObject().component<kb::BikeController>().setEnabled(false);
        }
        gm.StopTire();
        gm.ImageFade();
        gm.GUIOF();
        if (gm.cues) gm.cues->show(Cues::Kind::Parked);
        startSequence("reacher", reacher());
    }
    if (touched.compareTag("Finish")) {
        kelbrook::traceTrigger(*this, touched);
        body.drag = 8;
        controlCanvas(gm).setEnabled(false);
        gm.stopTimer = false;
        if (gm.cues) gm.cues->show(Cues::Kind::Parked);
        engine().destroy(&kelbrook::nextObjective(gm));
        startSequence("Success", Success());
    }
}

void VehicalPlayer::StopCar()
{
    GM->RccCanvs->setEnabled(false);
    gameObject().component<kb::Rigidbody>().drag = 3;
}

void VehicalPlayer::GetingChild()
{
    if (GM->Level == 4) kelbrook::arrivalMarkers(*GM).setActive(true);
}

kb::Sequence VehicalPlayer::waitTOLeave()
{
    co_await kb::waitSeconds(1.0f);
    (kelbrook::ridingTheBike() ? GM->Leavbikebtn : GM->LeavCarbtn)->setActive(true);
    // The kid trigger starts no changPosition, so on levels 7 and 8 the move to the objective is
    // made here.
    if (GM->Level == 7 || GM->Level == 8) transform().placeAt(kelbrook::nextObjective(*GM).transform());
    co_await kb::waitSeconds(1.0f);
    // Still seated (the get-out button is up): no joystick, and the HUD
    // back. Once he has got out in that second, the joystick he walks with
    // stays, and getting out shows the HUD again after its own fade (shown
    // here, it would come on under that fade and go again).
    if ((kelbrook::ridingTheBike() ? GM->Leavbikebtn : GM->LeavCarbtn)->activeSelf()) {
        GM->joystick->setActive(false);
        GM->GUIOn();
    }
}

kb::Sequence VehicalPlayer::changPosition()
{
    co_await kb::waitSeconds(1.0f);
    // On level 2 the HUD is left to waitTOLeave, which brings it back about a second later if the
    // get-out button is still up.
    if (GM->Level != 2) GM->GUIOn();
    transform().placeAt(kelbrook::nextObjective(*GM).transform());
}

kb::Sequence VehicalPlayer::Success()
{
    co_await kb::waitSeconds(2.0f);
    GM->GUIOF();
    GM->Success = true;
}

// Sets up the roadside talk after the fade has had a second to run. Level 3 uses the speeder's
// spots, level 11 the fleeing car's and other levels the signal runner's, with some steps shared
// between them.
kb::Sequence VehicalPlayer::reacher()
{
    GameManager& gm = *GM;
    co_await kb::waitSeconds(1.0f);
    const int level = gm.Level;
    using kelbrook::kFleeingCarStop;
    using kelbrook::kStop;
    GameObject& speeder = kelbrook::speeder(gm);
    GameObject& fleeing = kelbrook::fleeingCar(gm);
    GameObject& signalRunner = kelbrook::signalRunner(gm);
    auto& inspector = gm.player->transform();

    gm.GUIOn();
    if (level == 3) transform().placeAt(speeder.child(kStop.patrolSpot).transform());
    if (level == 11) transform().placeAt(fleeing.child(kFleeingCarStop.patrolSpot).transform());
    gm.bikeCame->setActive(false);
    gm.GUIOn();
    inspector.placeAt(level == 11 ? fleeing.child(kFleeingCarStop.inspectorSpot).transform()
                                  : signalRunner.child(kStop.inspectorSpot).transform());
    engine().destroy(level == 3 ? &speeder.child(kStop.driverOut) : &signalRunner.child(kStop.driver));
    // Must follow the general placement above, which puts the inspector at the signal runner on
    // level 3 too; this one overrides it.
    if (level == 3) inspector.placeAt(speeder.child(kStop.inspectorChase).transform());
    gm.mainCam->setActive(true);
    gm.player->setActive(true);
    if (!kelbrook::ridingTheBike()) gm.changCameP();
    if (level == 3) {
        gm.enemyPlayer[1]->setActive(true);
        gm.enemyPlayer[1]->transform().setPosition(speeder.child(kStop.inspectorSpot).transform().position());
    }
    if (level == 11) {
        const kb::Transform& out = fleeing.child(kFleeingCarStop.driverOut).transform();
        gm.enemyPlayer[5]->setActive(true);
        gm.enemyPlayer[5]->transform().setPosition(out.position());
        gm.enemyPlayer[5]->transform().setRotation(out.rotation());
    } else {
        gm.enemyPlayer[3]->setActive(true);
        gm.enemyPlayer[3]->transform().setPosition(signalRunner.child(kStop.driverOut).transform().position());
        // On level 3 this completes the placement begun above, where only the position was set.
        gm.enemyPlayer[1]->transform().setRotation(speeder.child(kStop.inspectorSpot).transform().rotation());
    }
    co_await kb::waitSeconds(1.0f);
    if (level == 3 || level == 11)
        kelbrook::sayLine(gm, 3, "Inspector : I waved you to stop & you kept on driving?");
    else
        kelbrook::sayLine(gm, 4, "Inspector : you violate the traffic signal. why?");
    kelbrook::turnToTalk(gm);
    gm.player->setActive(true);
    // No wait lies between here and the end, so the last destroy still runs in the same
    // resumption, after the vehicle has been made inactive.
    gameObject().setActive(false);
    if (level == 3) engine().destroy(&speeder.child(kStop.driver));
}

// Sets the same flag as Success, but after three seconds instead of two and without hiding the
// HUD.
kb::Sequence VehicalPlayer::GOOD()
{
    co_await kb::waitSeconds(3.0f);
    GM->Success = true;
}

kb::Sequence VehicalPlayer::waitiit()
{
    co_await kb::waitSeconds(4.0f);
    GM->protectBackground->setActive(false);
    GM->GUIOF();
    GM->game_fail->setActive(true);
    // Comes last, once the fail panel is up; nothing here sets the time scale back, so whoever
    // leaves the panel has to.
    engine().setTimeScale(0);
}
