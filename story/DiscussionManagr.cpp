#include "story/DiscussionManagr.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/walkingPlayer.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "mission/PatrolShift.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "story/Cameraaa.hpp"

#include <iterator>
#include <span>

using kb::GameObject;
using kb::waitSeconds;

namespace {
constexpr float kVoiceVolume = 0.8f;

} // namespace

// ---------------------------------------------------------------- helpers

kb::AudioSource& DiscussionManagr::ownSource() { return gameObject().component<kb::AudioSource>(); }
// The source on GM's object. Level 0's first reply plays here, while the lines spoken through
// `line` and the greeting in `wait` use ownSource.
kb::AudioSource& DiscussionManagr::controllerSource() { return GM->gameObject().component<kb::AudioSource>(); }

void DiscussionManagr::stopControllerVoice() { controllerSource().stop(); }

void DiscussionManagr::showCamera(bool shown) { Camerasideview->gameObject().setActive(shown); }

// Speaks one line of a talk and moves to the next step. The clip is fetched with at(), so an index
// outside the list throws after the text has changed but before the pose and the counter do, and
// the talk stays on the same step.
void DiscussionManagr::line(const char* text, const std::vector<kb::Clip>& clips, int clip, Pose p, bool camera)
{
    // At step 0 a voice already playing on the controller's source may finish; later steps stop it
    // first. Level 2 speaks its first line at step 1, so there it is stopped.
    if (x != 0) stopControllerVoice();
    // False leaves the camera as it is rather than hiding it, so the view opened by a talk's first
    // line lasts until its ending hides it.
    if (camera) showCamera(true);
    GM->dialog_Text->text = text;
    ownSource().playOneShot(clips.at(static_cast<std::size_t>(clip)), kVoiceVolume);
    pose(p);
    // Moved on last: in level 3, step 0 plays clip 0 and leaves x at 1, so the next call plays
    // clip 1.
    ++x;
}

// Turns the pose named by a line into animator flags. None touches no animator, which the seated
// office talks of levels 1 and 9 rely on: both inspector poses clear "sit" and would bring him to
// his feet.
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

// The ending shared by levels 2, 6, 7, 8 and 10. It silences the controller, returns the inspector
// to idle, puts away the talk camera and the box, starts the fade and then runs the sequence given
// by `then` under the given name. The counter is not touched, so x stays at the closing step.
void DiscussionManagr::commonClosing(kb::Sequence (DiscussionManagr::*then)(), const char* name)
{
    stopControllerVoice();
    stopDiscussion();
    showCamera(false);
    GM->DialogBox->setActive(false);
    // The sequences passed in wait a second before they change the scene, so their changes come
    // one second after the fade is started.
    GM->ImageFade();
    startSequence(name, (this->*then)());
}

// ---------------------------------------------------------------- poses

void DiscussionManagr::startDiscussion()
{
    // "Idel" is set through JoystickEvent's anim, the other flags through the Animator on the
    // player's object. All are written, not just "talk", so the pose doesn't depend on whether he
    // was walking, sitting or signalling before.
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

// Adds to standUp the clearing of "talk" and "stop". The office talks end with standUp alone,
// since their lines never set those two flags.
void DiscussionManagr::stopDiscussion()
{
    standUp();
    auto& anim = GM->player->component<kb::Animator>();
    anim.setBool("talk", false);
    anim.setBool("stop", false);
}

// Raises one talk flag and clears the other, as does Person2Discussion, so the quarrel shows one
// speaker at a time.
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

// Needed when the inspector breaks in: the last speaker's flag stays set until something clears
// it.
void DiscussionManagr::PersonDiscussionStop()
{
    GM->Person2->component<kb::Animator>().setBool("talk", false);
    GM->Person1->component<kb::Animator>().setBool("talk", false);
}

void DiscussionManagr::SciptOn() { GM->gameObject().component<GameManager>().setEnabled(true); }

// ---------------------------------------------------------------- the talks

// Each level's talk as the dialogue button walks through it: the line the
// counter x stands at is shown and voiced, then x moves on; once x is past
// the last line, the next press closes the talk. Level 0 opens with a line
// of its own (the citizen answers on the controller's source and the
// counter jumps to 2) and level 2 with the driver getting out first, so
// their lines start at counter 2 and 1; level 11 speaks level 3's talk.
struct DiscussionManagr::TalkLine {
    const char* text;
    int voice; // index into the talk's clips
    Pose pose;
    bool camera; // show the talk camera with this line
};

struct DiscussionManagr::Talk {
    const std::vector<kb::Clip> DiscussionManagr::*voices;
    int firstLine; // the counter at the first line of the table
    std::span<const TalkLine> lines;
    void (DiscussionManagr::*opening)(); // at counter 0, where the level has one
    void (DiscussionManagr::*closing)();
};

const DiscussionManagr::Talk* DiscussionManagr::talkOf(int level)
{
    using P = Pose;
    using D = DiscussionManagr;
    // The citizen standing in the road with his bike.
    static constexpr TalkLine kLevel0[] = {
        {"Inspector: Mr. Peter! You are not supposed to be standing in mid of the road....", 2, P::InspectorTalks,
            false},
        {"Citizen: I was just waiting for someone...", 3, P::InspectorIdle, false},
        {"Inspector: Park your bike in the Parking area...", 4, P::InspectorTalks, false},
        {"Citizen: Ok sir. I'll...", 5, P::InspectorIdle, false},
    };
    // The chief's office; the inspector stays seated.
    static constexpr TalkLine kLevel1[] = {
        {"Chief: Hello! Mr. Johnathan. How are you?", 0, P::None, true},
        {"Inspector: I am Good, sir but you seem a bit worried", 1, P::None, false},
        {"Chief: well, one of our traffic warden is Sick...", 2, P::None, false},
        {"Inspector: what is the task for me? Sir! ....", 3, P::None, false},
        {"Chief: You have to route the city today and maintain all the traffic...", 4, P::None, false},
        {"Inspector: Ok sir. You don\u2019t have to be worried...", 5, P::None, false},
    };
    // The driver without a seat belt.
    static constexpr TalkLine kLevel2[] = {
        {"Inspector: Why you not fastening Seat Belt While Driving?", 0, P::InspectorTalks, true},
        {"Driver: Oops! I forgot to fasten...", 1, P::InspectorIdle, false},
        {"Inspector: It's Quite Dangerous...", 2, P::InspectorTalks, false},
        {"Driver: Sorry sir. I'll be careful...", 3, P::InspectorIdle, false},
        {"Inspector: Here is your Challan sir, Deposit it in the nearest bank. Thank You", 4, P::InspectorTalks, false},
    };
    // The speeding driver (levels 3 and 11).
    static constexpr TalkLine kLevel3[] = {
        {"Driver: No... Sir! I hadn't seen you....", 0, P::InspectorIdle, true},
        {"Inspector: You are Lying Mr.", 1, P::InspectorTalks, false},
        {"Driver: Sorry sir I was in a Hurry", 2, P::InspectorIdle, false},
        {"Inspector: Ok....Now you have to pay the challan fee of $100...", 3, P::InspectorTalks, false},
        {"Driver: Okay. Sir...", 4, P::InspectorIdle, false},
    };
    // The driver who ran the red light; no talk camera.
    static constexpr TalkLine kLevel5[] = {
        {"Driver: sorry! I have to reach my office in time, that's why I ignored the signal...", 0, P::InspectorIdle,
            false},
        {"Inspector: Look Mr. the traffic Rules are for your safety", 1, P::InspectorTalks, false},
        {"Driver: Well. I know that but was in a Hurry", 2, P::InspectorIdle, false},
        {"Inspector: Ok.... Now you have to pay the fine of $200 for risking others life...", 3, P::InspectorTalks,
            false},
        {"Driver: Ok sir! I will pay for this...", 4, P::InspectorIdle, false},
    };
    // The pedestrian who crossed away from the zebra crossing.
    static constexpr TalkLine kLevel6[] = {
        {"Citizen: sorry sir! My wife is in hospital...", 0, P::InspectorIdle, true},
        {"Inspector: Ooh... but you can hurt yourself by doing this...", 1, P::InspectorTalks, false},
        {"Citizen: sir! I will be more careful next time...", 2, P::InspectorIdle, false},
        {"Inspector: Ok. Take Care of her & yourself...", 3, P::InspectorTalks, false},
    };
    // The lost child.
    static constexpr TalkLine kLevel7[] = {
        {"Kid: I had lost the way to my home...", 0, P::InspectorIdle, true},
        {"Inspector: Don't worry kid. I will drop you to your home", 1, P::InspectorTalks, false},
        {"Kid: will you really drop me?", 2, P::InspectorIdle, false},
        {"Inspector: Yes I'll. Tell me your name and Father name...", 3, P::InspectorTalks, false},
        {"Kid: My name is Jenny... and his name is Peter...", 4, P::InspectorIdle, false},
        {"Inspector: let's find a way to your home...", 5, P::InspectorTalks, false},
    };
    // The child's father.
    static constexpr TalkLine kLevel8[] = {
        {"Peter: Yeah. She is my daughter. Where did you find her...?", 0, P::InspectorIdle, true},
        {"Inspector: I found her near the police station and she was lost...  ", 1, P::InspectorTalks, false},
        {"Peter: I was stuck in heavy traffic, that's why I was late to pick her from school...", 2, P::InspectorIdle,
            false},
        {"Inspector: Be careful next time...", 3, P::InspectorTalks, false},
        {"Peter: Ok. Thanks for this favor...", 4, P::InspectorIdle, false},
        {"Inspector: that's my responsibility...", 5, P::InspectorTalks, false},
    };
    // The chief's office at the end of the day; seated.
    static constexpr TalkLine kLevel9[] = {
        {"Chief: How was your Day Mr. Jonathan?", 0, P::None, true},
        {"Inspector: Sir. It was quite a busy day...", 1, P::None, false},
        {"Chief: Duty time is over. You leave for home & have some rest.", 2, P::None, false},
        {"Inspector: Ok sir, thanks a lot.", 3, P::None, false},
    };
    // Two drivers quarrelling after a crash.
    static constexpr TalkLine kLevel10[] = {
        {"Person1: This man just hit my car...", 0, P::Person1Talks, true},
        {"Person1:It was not my fault.he suddenly just stop the car...", 1, P::Person2Talks, false},
        {"Person1: You hit my car...", 2, P::Person1Talks, false},
        {"Inspector: Stop! we will go to police station to solve this matter...", 3, P::InspectorThenSilent, false},
    };

    static const Talk kTalks[] = {
        {&D::Level0ound, 2, kLevel0, &D::citizenAnswers, &D::citizenRidesOff},
        {&D::Level1ound, 0, kLevel1, nullptr, &D::chiefSendsHimOut},
        {&D::Level2ound, 1, kLevel2, &D::driverGetsOut, &D::closeThenDriverLeaves},
        {&D::Level3ound, 0, kLevel3, nullptr, &D::fadeToTheWin},
        {nullptr, 0, {}, nullptr, nullptr}, // level 4: no talk
        {&D::Level4ound, 0, kLevel5, nullptr, &D::fadeToTheWinNoCamera},
        {&D::Level5ound, 0, kLevel6, nullptr, &D::closeToTheWin},
        {&D::Level6ound, 0, kLevel7, nullptr, &D::closeToTheWin},
        {&D::Level7ound, 0, kLevel8, nullptr, &D::closeToTheWin},
        {&D::Level8ound, 0, kLevel9, nullptr, &D::chiefDismissesHim},
        {&D::Level10Sound, 0, kLevel10, nullptr, &D::closeToTheWin},
    };
    if (level == 11) return &kTalks[3]; // the fleeing driver answers as the speeding one did
    if (level < 0 || level >= static_cast<int>(std::size(kTalks)) || !kTalks[level].voices) return nullptr;
    return &kTalks[level];
}

void DiscussionManagr::DialogOK()
{
    // A free patrol's talks are the shift's own.
    if (GM->patrol) {
        if (GM->shift) GM->shift->talkNext();
        return;
    }
    const Talk* talk = talkOf(GM->Level);
    if (!talk) return; // level 4 and anything above 11: no talk
    // Level 2: a second tap before the driver has greeted him does nothing.
    if (GM->Level == 2 && x == 1 && !greeted_) return;
    const int end = talk->firstLine + static_cast<int>(talk->lines.size());
    if (x == 0 && talk->opening) {
        (this->*talk->opening)();
    } else if (x >= talk->firstLine && x < end) {
        const TalkLine& l = talk->lines[static_cast<std::size_t>(x - talk->firstLine)];
        line(l.text, this->*talk->voices, l.voice, l.pose, l.camera);
    } else if (x == end) {
        (this->*talk->closing)();
    }
}

// ---------------------------------------------------------------- openings and closings

// Level 0: the citizen gives his name, on the controller's source.
void DiscussionManagr::citizenAnswers()
{
    showCamera(true);
    stopControllerVoice();
    GM->dialog_Text->text = "Citizen: I am Peter, sir!";
    controllerSource().playOneShot(Level0ound.at(1), kVoiceVolume);
    stopDiscussion();
    x = 2;
}

// Level 0: he rides off, watched from the level's view.
void DiscussionManagr::citizenRidesOff()
{
    stopControllerVoice();
    GM->DialogBox->setActive(false);
    GM->EnemyVehical[0]->component<kb::PathMover>().setEnabled(true);
    GM->mainCam->setActive(false);
    kelbrook::levelView(*GM).setActive(true);
    startSequence("DialogCor", DialogCor());
}

// Level 1: the inspector gets up and walks out; the way out is shown.
void DiscussionManagr::chiefSendsHimOut()
{
    stopControllerVoice();
    GM->DialogBox->setActive(false);
    showCamera(false);
    standUp();
    GM->joystick->setActive(true);
    GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
    GM->JoyStickSpedbtn->setActive(true);
    kelbrook::nextObjective(*GM).setActive(true);
}

// Level 2: the driver leaves his seat before he greets the inspector.
void DiscussionManagr::driverGetsOut()
{
    engine().destroy(&GM->EnemyVehical[3]->child(kelbrook::kStop.driver));
    startSequence("wait", wait());
    x = 1;
}

void DiscussionManagr::closeThenDriverLeaves() { commonClosing(&DiscussionManagr::wait1, "wait1"); }

void DiscussionManagr::closeToTheWin() { commonClosing(&DiscussionManagr::final, "final"); }

// Levels 3 and 11: the box and the talk camera go behind a fade.
void DiscussionManagr::fadeToTheWin()
{
    stopControllerVoice();
    GM->DialogBox->setActive(false);
    showCamera(false);
    GM->ImageFade();
    startSequence("final", final());
}

// Level 5 (talked without the talk camera).
void DiscussionManagr::fadeToTheWinNoCamera()
{
    stopControllerVoice();
    GM->DialogBox->setActive(false);
    GM->ImageFade();
    startSequence("final", final());
}

// Level 9: he gets up from the chief's desk; the day is done.
void DiscussionManagr::chiefDismissesHim()
{
    stopControllerVoice();
    GM->DialogBox->setActive(false);
    showCamera(false);
    standUp();
    GM->JoyStickSpedbtn->setActive(true);
    GM->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
    startSequence("final", final());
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
    greeted_ = true;
}

// Level 2 won: the driver's car leaves.
kb::Sequence DiscussionManagr::wait1()
{
    co_await waitSeconds(1.0f);
    // The standing driver disappears in the same step in which his vehicle's walkingPlayer is
    // enabled, with no wait between them.
    GM->enemyPlayer[0]->setActive(false);
    GM->EnemyVehical[3]->component<walkingPlayer>().setEnabled(true);
    co_await waitSeconds(1.0f);
    GM->Success = true;
    // Set together with Success, with no wait in between: the win camera orbits this Target, and
    // without one its update only warns.
    GM->mainCam->component<Cameraaa>().Target = &GM->player->transform();
}

// The ending of every talk but those of levels 0, 1 and 2. Both waits run whatever the level, so
// Success is set two seconds after the start; levels 3 and 5 also hide their driver halfway
// through.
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
