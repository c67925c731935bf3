#include "story/DiscussionManagr.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "story/Cameraaa.hpp"

using kb::GameObject;
using kb::waitSeconds;

namespace {
constexpr float kVoiceVolume = 0.8f;

} // namespace

// ---------------------------------------------------------------- helpers

kb::AudioSource& DiscussionManagr::ownSource() { return gameObject().component<kb::AudioSource>(); }
kb::AudioSource& DiscussionManagr::controllerSource() { return GM->gameObject().component<kb::AudioSource>(); }

void DiscussionManagr::stopControllerVoice() { controllerSource().stop(); }

void DiscussionManagr::showCamera(bool shown) { Camerasideview->gameObject().setActive(shown); }

void DiscussionManagr::line(const char* text, const std::vector<kb::Clip>& clips, int clip, Pose p, bool camera)
{
    if (x != 0) stopControllerVoice();
    if (camera) showCamera(true);
    GM->dialog_Text->text = text;
    ownSource().playOneShot(clips.at(static_cast<std::size_t>(clip)), kVoiceVolume);
    pose(p);
    ++x;
}

void DiscussionManagr::pose(Pose p)
{
    switch (p) {
    case Pose::None: break;
    case Pose::InspectorTalks: startDiscussion(); break;
    case Pose::InspectorIdle: stopDiscussion(); break;
    case Pose::Person1Talks: Person1Discussion(); break;
    case Pose::Person2Talks: Person2Discussion(); break;
    case Pose::InspectorThenSilent:
        startDiscussion();
        PersonDiscussionStop();
        break;
    }
}

void DiscussionManagr::commonClosing(kb::Sequence (DiscussionManagr::*then)(), const char* name)
{
    stopControllerVoice();
    stopDiscussion();
    showCamera(false);
    GM->DialogBox->setActive(false);
    GM->ImageFade();
    startSequence(name, (this->*then)());
}

// ---------------------------------------------------------------- poses

void DiscussionManagr::startDiscussion()
{
    GM->player->component<JoystickEvent>().anim->setBool("Idel", false);
    auto& anim = GM->player->component<kb::Animator>();
    anim.setBool("walk", false);
    anim.setBool("sit", false);
    anim.setBool("talk", true);
    anim.setBool("stop", false);
}

// The inspector back on his feet: idle, neither walking nor seated.
void DiscussionManagr::standUp()
{
    GM->player->component<JoystickEvent>().anim->setBool("Idel", true);
    auto& anim = GM->player->component<kb::Animator>();
    anim.setBool("walk", false);
    anim.setBool("sit", false);
}

void DiscussionManagr::stopDiscussion()
{
    standUp();
    auto& anim = GM->player->component<kb::Animator>();
    anim.setBool("talk", false);
    anim.setBool("stop", false);
}

void DiscussionManagr::Person1Discussion()
{
    GM->Person1->component<kb::Animator>().setBool("talk", true);
    GM->Person2->component<kb::Animator>().setBool("talk", false);
}

void DiscussionManagr::Person2Discussion()
{
    GM->Person2->component<kb::Animator>().setBool("talk", true);
    GM->Person1->component<kb::Animator>().setBool("talk", false);
}

void DiscussionManagr::PersonDiscussionStop()
{
    GM->Person2->component<kb::Animator>().setBool("talk", false);
    GM->Person1->component<kb::Animator>().setBool("talk", false);
}

void DiscussionManagr::SciptOn() { GM->gameObject().component<GameManager>().setEnabled(true); }

// ---------------------------------------------------------------- the talks

void DiscussionManagr::DialogOK()
{
    using P = Pose;
    switch (GM->Level) {
    case 0: // the citizen standing in the road with his bike
        switch (x) {
        case 0:
            showCamera(true);
            stopControllerVoice();
            GM->dialog_Text->text = "Citizen: I am Peter, sir!";
            controllerSource().playOneShot(Level0ound.at(1), kVoiceVolume);
            stopDiscussion();
            x = 2;
            break;
        case 2:
            line("Inspector: Mr. Peter! You are not supposed to be standing in mid of the road....", Level0ound, 2,
                P::InspectorTalks, false);
            break;
        case 3: line("Citizen: I was just waiting for someone...", Level0ound, 3, P::InspectorIdle, false); break;
        case 4:
            line("Inspector: Park your bike in the Parking area...", Level0ound, 4, P::InspectorTalks, false);
            break;
        case 5: line("Citizen: Ok sir. I'll...", Level0ound, 5, P::InspectorIdle, false); break;
        case 6:
            stopControllerVoice();
            GM->DialogBox->setActive(false);
            GM->EnemyVehical[0]->component<kb::PathMover>().setEnabled(true);
            GM->mainCam->setActive(false);
            kelbrook::levelView(*GM).setActive(true);
            startSequence("DialogCor", DialogCor());
            break;
        }
        break;

    case 1: // the chief's office; the inspector stays seated
        switch (x) {
        case 0: line("Chief: Hello! Mr. Johnathan. How are you?", Level1ound, 0, P::None, true); break;
        case 1: line("Inspector: I am Good, sir but you seem a bit worried", Level1ound, 1, P::None, false); break;
        case 2: line("Chief: well, one of our traffic warden is Sick...", Level1ound, 2, P::None, false); break;
        case 3: line("Inspector: what is the task for me? Sir! ....", Level1ound, 3, P::None, false); break;
        case 4:
            line("Chief: You have to route the city today and maintain all the traffic...", Level1ound, 4, P::None,
                false);
            break;
        case 5: line("Inspector: Ok sir. You don\u2019t have to be worried...", Level1ound, 5, P::None, false); break;
        case 6: {
            stopControllerVoice();
            GM->DialogBox->setActive(false);
            showCamera(false);
            standUp();
            GM->joystick->setActive(true);
            GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
            GM->JoyStickSpedbtn->setActive(true);
            kelbrook::nextObjective(*GM).setActive(true);
            break;
        }
        }
        break;

    case 2: // the driver without a seat belt; clip = counter - 1
        switch (x) {
        case 0:
            engine().destroy(&GM->EnemyVehical[3]->child(kelbrook::kStop.driver));
            startSequence("wait", wait());
            x = 1;
            break;
        case 1:
            line("Inspector: Why you not fastening Seat Belt While Driving?", Level2ound, 0, P::InspectorTalks, true);
            break;
        case 2: line("Driver: Oops! I forgot to fasten...", Level2ound, 1, P::InspectorIdle, false); break;
        case 3: line("Inspector: It's Quite Dangerous...", Level2ound, 2, P::InspectorTalks, false); break;
        case 4: line("Driver: Sorry sir. I'll be careful...", Level2ound, 3, P::InspectorIdle, false); break;
        case 5:
            line("Inspector: Here is your Challan sir, Deposit it in the nearest bank. Thank You", Level2ound, 4,
                P::InspectorTalks, false);
            break;
        case 6: commonClosing(&DiscussionManagr::wait1, "wait1"); break;
        }
        break;

    case 3:
    case 11: // the speeding driver
        switch (x) {
        case 0: line("Driver: No... Sir! I hadn't seen you....", Level3ound, 0, P::InspectorIdle, true); break;
        case 1: line("Inspector: You are Lying Mr.", Level3ound, 1, P::InspectorTalks, false); break;
        case 2: line("Driver: Sorry sir I was in a Hurry", Level3ound, 2, P::InspectorIdle, false); break;
        case 3:
            line("Inspector: Ok....Now you have to pay the challan fee of $100...", Level3ound, 3, P::InspectorTalks,
                false);
            break;
        case 4: line("Driver: Okay. Sir...", Level3ound, 4, P::InspectorIdle, false); break;
        case 5:
            stopControllerVoice();
            GM->DialogBox->setActive(false);
            showCamera(false);
            GM->ImageFade();
            startSequence("final", final());
            break;
        }
        break;

    case 5: // the driver who ran the red light; no talk camera
        switch (x) {
        case 0:
            line("Driver: sorry! I have to reach my office in time, that's why I ignored the signal...", Level4ound, 0,
                P::InspectorIdle, false);
            break;
        case 1:
            line("Inspector: Look Mr. the traffic Rules are for your safety", Level4ound, 1, P::InspectorTalks, false);
            break;
        case 2: line("Driver: Well. I know that but was in a Hurry", Level4ound, 2, P::InspectorIdle, false); break;
        case 3:
            line("Inspector: Ok.... Now you have to pay the fine of $200 for risking others life...", Level4ound, 3,
                P::InspectorTalks, false);
            break;
        case 4: line("Driver: Ok sir! I will pay for this...", Level4ound, 4, P::InspectorIdle, false); break;
        case 5:
            stopControllerVoice();
            GM->DialogBox->setActive(false);
            GM->ImageFade();
            startSequence("final", final());
            break;
        }
        break;

    case 6: // the pedestrian who crossed away from the zebra crossing
        switch (x) {
        case 0: line("Citizen: sorry sir! My wife is in hospital...", Level5ound, 0, P::InspectorIdle, true); break;
        case 1:
            line("Inspector: Ooh... but you can hurt yourself by doing this...", Level5ound, 1, P::InspectorTalks,
                false);
            break;
        case 2:
            line("Citizen: sir! I will be more careful next time...", Level5ound, 2, P::InspectorIdle, false);
            break;
        case 3: line("Inspector: Ok. Take Care of her & yourself...", Level5ound, 3, P::InspectorTalks, false); break;
        case 4: commonClosing(&DiscussionManagr::final, "final"); break;
        }
        break;

    case 7: // the lost child
        switch (x) {
        case 0: line("Kid: I had lost the way to my home...", Level6ound, 0, P::InspectorIdle, true); break;
        case 1:
            line("Inspector: Don't worry kid. I will drop you to your home", Level6ound, 1, P::InspectorTalks, false);
            break;
        case 2: line("Kid: will you really drop me?", Level6ound, 2, P::InspectorIdle, false); break;
        case 3:
            line("Inspector: Yes I'll. Tell me your name and Father name...", Level6ound, 3, P::InspectorTalks, false);
            break;
        case 4:
            line("Kid: My name is Jenny... and his name is Peter...", Level6ound, 4, P::InspectorIdle, false);
            break;
        case 5: line("Inspector: let's find a way to your home...", Level6ound, 5, P::InspectorTalks, false); break;
        case 6: commonClosing(&DiscussionManagr::final, "final"); break;
        }
        break;

    case 8: // the child's father
        switch (x) {
        case 0:
            line("Peter: Yeah. She is my daughter. Where did you find her...?", Level7ound, 0, P::InspectorIdle, true);
            break;
        case 1:
            line("Inspector: I found her near the police station and she was lost...  ", Level7ound, 1,
                P::InspectorTalks, false);
            break;
        case 2:
            line("Peter: I was stuck in heavy traffic, that's why I was late to pick her from school...", Level7ound, 2,
                P::InspectorIdle, false);
            break;
        case 3: line("Inspector: Be careful next time...", Level7ound, 3, P::InspectorTalks, false); break;
        case 4: line("Peter: Ok. Thanks for this favor...", Level7ound, 4, P::InspectorIdle, false); break;
        case 5: line("Inspector: that's my responsibility...", Level7ound, 5, P::InspectorTalks, false); break;
        case 6: commonClosing(&DiscussionManagr::final, "final"); break;
        }
        break;

    case 9: // the chief's office at the end of the day; seated
        switch (x) {
        case 0: line("Chief: How was your Day Mr. Jonathan?", Level8ound, 0, P::None, true); break;
        case 1: line("Inspector: Sir. It was quite a busy day...", Level8ound, 1, P::None, false); break;
        case 2:
            line("Chief: Duty time is over. You leave for home & have some rest.", Level8ound, 2, P::None, false);
            break;
        case 3: line("Inspector: Ok sir, thanks a lot.", Level8ound, 3, P::None, false); break;
        case 4: {
            stopControllerVoice();
            GM->DialogBox->setActive(false);
            showCamera(false);
            standUp();
            GM->JoyStickSpedbtn->setActive(true);
            GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
            startSequence("final", final());
            break;
        }
        }
        break;

    case 10: // two drivers quarrelling after a crash
        switch (x) {
        case 0: line("Person1: This man just hit my car...", Level10Sound, 0, P::Person1Talks, true); break;
        case 1:
            line("Person1:It was not my fault.he suddenly just stop the car...", Level10Sound, 1, P::Person2Talks,
                false);
            break;
        case 2: line("Person1: You hit my car...", Level10Sound, 2, P::Person1Talks, false); break;
        case 3:
            line("Inspector: Stop! we will go to police station to solve this matter...", Level10Sound, 3,
                P::InspectorThenSilent, false);
            break;
        case 4: commonClosing(&DiscussionManagr::final, "final"); break;
        }
        break;

    default: break; // level 4 and anything above 11: no talk
    }
}

// ---------------------------------------------------------------- sequences

// Level 2: the driver gets out of his car before he greets the inspector.
kb::Sequence DiscussionManagr::wait()
{
    co_await waitSeconds(0.1f);
    GM->ImageFade();
    GM->DialogBox->setActive(false);
    co_await waitSeconds(1.0f);
    GM->enemyPlayer[0]->setActive(true);
    const kb::Transform& talkSpot = GM->enemyPlayer[0]->child(0).transform();
    GM->player->transform().setRotation(talkSpot.rotation());
    GM->player->transform().setPosition(talkSpot.position());
    co_await waitSeconds(1.5f);
    GM->DialogBox->setActive(true);
    ownSource().playOneShot(othersound.at(2), kVoiceVolume);
    GM->dialog_Text->text = "Driver:Hello sir?";
}

// Level 2 won: the driver's car leaves.
kb::Sequence DiscussionManagr::wait1()
{
    co_await waitSeconds(1.0f);
    GM->enemyPlayer[0]->setActive(false);
    GM->EnemyVehical[3]->component<walkingPlayer>().setEnabled(true);
    co_await waitSeconds(1.0f);
    GM->Success = true;
    GM->mainCam->component<Cameraaa>().Target = &GM->player->transform();
}

kb::Sequence DiscussionManagr::final()
{
    co_await waitSeconds(1.0f);
    if (GM->Level == 3) GM->enemyPlayer[1]->setActive(false);
    if (GM->Level == 5) GM->enemyPlayer[3]->setActive(false);
    co_await waitSeconds(1.0f);
    GM->Success = true;
    GM->mainCam->component<Cameraaa>().Target = &GM->player->transform();
}

// Level 0: the citizen rides off, then the player walks to the vehicle.
kb::Sequence DiscussionManagr::DialogCor()
{
    co_await waitSeconds(3.0f);
    GM->ImageFade();
    co_await waitSeconds(1.0f);
    GM->mainCam->setActive(true);
    // The talk camera goes with the ride-off view: it would otherwise stay
    // over the driving camera for the rest of the level.
    showCamera(false);
    engine().destroy(&kelbrook::levelView(*GM));
    GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
    GM->JoyStickSpedbtn->setActive(true);
    GM->VehicalPikups[kelbrook::chosenVehicle()]->setActive(true);
}
