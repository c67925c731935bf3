/*
 * Drives the walking inspector's part of a level from what he touches. A contact runs at most one
 * branch, picked by the touched object's tag, and that branch changes state held by the game
 * manager: buttons, doors, vehicles and flags. Where the story needs pauses, a sequence takes
 * over: talk starts from a contact, wait from the sit button. Both move him to a prepared spot,
 * set his pose and say a line. They use the animator taken in start, so start has to run first.
 */
#include "actors/Player.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/Speech.hpp"
#include "actors/TriggerTrace.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/Cameraaa.hpp"
#include "story/DiscussionManagr.hpp"

using kb::GameObject;

namespace {


// Switches the animators of the two door leaves without touching their bools. The "on" volume
// enables them, the "off" volume sets the bools, and "chng1" disables them again.
void doorLeaves(GameManager& gm, bool enabled)
{
    gm.Doors[0]->component<kb::Animator>().setEnabled(enabled);
    gm.Doors[1]->component<kb::Animator>().setEnabled(enabled);
}
} // namespace

void Player::start()
{
    anim = &gameObject().component<kb::Animator>();
    engine().setTimeScale(1);
}

// Turns off the joystick's input but leaves its component enabled, unlike the "bike" branch, which
// disables the component itself.
void Player::stopJoystick()
{
    GM->joystick->component<kb::VirtualJoystick>().inputEnabled = false;
    GM->JoyStickSpedbtn->setActive(false);
}

void Player::onTriggerEnter(kb::Collider& other)
{
    GameManager& gm = *GM;
    GameObject& touched = other.gameObject();
    const std::string tag = touched.tag();
    // Also the way out for a volume already used up: "otherbike" retags its object to this.
    if (tag == "Untagged") return;

    if (tag == "three") {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched);
        gm.JoyStickSpedbtnOff->setActive(false);
        gm.run_fast = false;
        gm.fast();
    } else if (tag == "fill") {
        kelbrook::traceTrigger(*this, touched);
        stopJoystick();
        gm.StopPlayer();
        kelbrook::sayLine(gm, 0, "Hello! Mr. Get out of the Car...");
        // The volume itself stays and keeps its tag, so entering it again would run this branch
        // again.
        touched.child(0).setActive(false);
    } else if (tag == "piks") {
        kelbrook::traceTrigger(*this, touched);
        engine().destroy(&touched);
        kelbrook::secondObjective(gm).setActive(true);
    } else if (tag == "Finish") {
        kelbrook::traceTrigger(*this, touched);
        stopJoystick();
        gm.stopTimer = false;
        gm.Success = true;
        gm.mainCam->component<Cameraaa>().Target = &transform();
        gm.GUIOF();
        gm.StopPlayer();
        engine().destroy(&touched);
    } else if (tag == "otherbike") {
        kelbrook::traceTrigger(*this, touched);
        gm.StopPlayer();
        gm.chosenVehicle().component<kb::BoxCollider>().setEnabled(true);
        // A second contact now ends at the early return, so the ticket button is brought up once
        // per object.
        touched.setTag("Untagged");
        gm.chalanbutton->setActive(true);
        stopJoystick();
        gm.EnemyVehical[0]->component<kb::MinimapMarker>().remove();
    } else if (tag == "bike") {
        // No seat is offered during a talk, nor once he has boarded (the
        // boarding point goes then): a stop after the drive may set him down
        // inside his vehicle's box.
        if (gm.DialogBox->activeSelf() || !gm.VehicalPikups[kelbrook::chosenVehicle()]) return;
        kelbrook::traceTrigger(*this, touched);
        gm.VehicalPikups[0]->setActive(false);
        gm.StopPlayer();
        anim->setBool("Idel", true);
        (kelbrook::ridingTheBike() ? gm.sitbikebtn : gm.sitCarbtn)->setActive(true);
        gm.joystick->component<kb::VirtualJoystick>().setEnabled(false);
        gm.JoyStickSpedbtn->setActive(false);
    } else if (tag == "on") {
        kelbrook::traceTrigger(*this, touched);
        doorLeaves(gm, true);
    } else if (tag == "off") {
        kelbrook::traceTrigger(*this, touched);
        gm.Doors[0]->component<kb::Animator>().setBool("open", true);
        gm.Doors[1]->component<kb::Animator>().setBool("close", true);
    } else if (tag == "chng1") {
        kelbrook::traceTrigger(*this, touched);
        // Swaps what the next volumes do: touching Doors[3] now enables the leaves and touching
        // Doors[2] sets their bools.
        gm.Doors[3]->setTag("on");
        gm.Doors[2]->setTag("off");
        doorLeaves(gm, false);
        gm.Doors[0]->component<kb::Animator>().setBool("open", false);
        gm.Doors[1]->component<kb::Animator>().setBool("close", false);
        engine().destroy(&touched);
    } else if (tag == "sit") {
        kelbrook::traceTrigger(*this, touched);
        stopJoystick();
        gm.StopPlayer();
        gm.sitbutton->setActive(true);
        engine().destroy(&touched);
    } else if (tag == "cc1") {
        kelbrook::traceTrigger(*this, touched);
        gm.ImageFade();
        gm.GUIOF();
        stopJoystick();
        // Kept for talk, which reads its position a second later. The volume must therefore
        // outlive this branch and is not destroyed as others are.
        temp = &touched;
        gm.StopPlayer();
        startSequence("talk", talk());
    }
}

void Player::Sit()
{
    GM->sitbutton->setActive(false);
    GM->joystick->setActive(false);
    startSequence("wait", wait());
}

void Player::walksound() { GM->gameObject().component<kb::AudioSource>().playOneShot(GM->walksound, 0.8f); }

// Needs temp set beforehand. He is moved after 1 second and speaks at 3 seconds.
kb::Sequence Player::talk()
{
    co_await kb::waitSeconds(1.0f);
    GM->GUIOn();
    transform().placeAt(temp->transform());
    co_await kb::waitSeconds(2.0f);
    kelbrook::sayLine(*GM, 1, "Inspector : Mr. You crossed the road else the Zebra Crossing....");
    gameObject().component<JoystickEvent>().anim->setBool("Idel", false);
    anim->setBool("walk", false);
    anim->setBool("sit", false);
    anim->setBool("talk", true);
}

// Counted from the button press, he is moved and seated at 1.5 seconds and greets at 2.5 seconds.
kb::Sequence Player::wait()
{
    co_await kb::waitSeconds(0.5f);
    GM->ImageFade();
    GM->GUIOF();
    co_await kb::waitSeconds(1.0f);
    GM->GUIOn();
    transform().placeAt(sitPostion->transform());
    gameObject().component<JoystickEvent>().anim->setBool("Idel", false);
    anim->setBool("walk", false);
    // Clears the running pose too, which talk leaves alone.
    anim->setBool("run", false);
    anim->setBool("sit", true);
    co_await kb::waitSeconds(1.0f);
    kelbrook::sayLine(*GM, 2, "Inspector : Hello Sir");
}
