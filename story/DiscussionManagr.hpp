#pragma once
// DiscussionManagr: the scripted talks of the gameplay scene, one per level.
//
// Another script opens a talk: it shows GameManager's DialogBox, writes the
// inspector's opening line and plays the opening clip from othersound on
// this object's audio source. Each press of the box's button then calls
// DialogOK, which shows the next line of the level's script (the line, its
// voice, the speakers' poses) and, after the last line, closes the talk:
// the box goes, and the level is won (final, wait1) or play goes on (levels
// 0 and 1).
//
// The scripts are fixed here, chosen by GameManager's Level; level 11 speaks
// level 3's lines. Levels 4 and 12 or above have no talk: a press does
// nothing. The line counter x starts at 0 with the scene and only a line
// moves it; a closing leaves it, so a press after the closing closes again.
//
// A line stops GameManager's audio source before it plays its voice on this
// object's audio source (the first press of a talk stops nothing, except in
// level 0). In the gameplay scene this script sits on GameManager's object,
// so the two sources are one and each press cuts the voice before it.

#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/render/Render.hpp"

#include <cstdint>
#include <vector>

class GameManager;

class DiscussionManagr : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Ref<kb::Camera> Camerasideview; // the talk camera; its object is shown and hidden

    // The voices of each talk, indexed by the line counter (level 2: counter - 1).
    std::vector<kb::Clip> Level0ound;   // level 0 (entry 0 is never played)
    std::vector<kb::Clip> Level1ound;   // level 1
    std::vector<kb::Clip> Level2ound;   // level 2
    std::vector<kb::Clip> Level3ound;   // levels 3 and 11
    std::vector<kb::Clip> Level4ound;   // level 5
    std::vector<kb::Clip> Level5ound;   // level 6
    std::vector<kb::Clip> Level6ound;   // level 7
    std::vector<kb::Clip> Level7ound;   // level 8
    std::vector<kb::Clip> Level8ound;   // level 9
    std::vector<kb::Clip> Level10Sound; // level 10
    std::vector<kb::Clip> othersound;   // the openings other scripts play, and level 2's greeting

    // The dialogue box's button: one step of the current talk.
    void DialogOK();

    // Poses.
    void startDiscussion();      // the inspector talks
    void stopDiscussion();       // the inspector idles
    void Person1Discussion();    // Person1 talks, Person2 listens
    void Person2Discussion();    // Person2 talks, Person1 listens
    void PersonDiscussionStop(); // both silent

    // Switches GameManager's per-frame processing back on.
    void SciptOn();

    // The line counter, for tests and the trace.
    std::int32_t counter() const { return x; }

private:
    kb::Sequence DialogCor();
    kb::Sequence wait();
    kb::Sequence wait1();
    kb::Sequence final();

    enum class Pose { None, InspectorTalks, InspectorIdle, Person1Talks, Person2Talks, InspectorThenSilent };
    // One line of a talk: stop the controller's voice (not on a talk's first
    // press), show the talk camera where asked, write the line, play its
    // voice, pose the speakers, move the counter on.
    void line(const char* text, const std::vector<kb::Clip>& clips, int clip, Pose pose, bool showCamera);
    void pose(Pose p);
    void showCamera(bool shown);
    void stopControllerVoice();
    void standUp();
    void commonClosing(kb::Sequence (DiscussionManagr::*then)(), const char* name);

    // The talks as tables, one per level (DiscussionManagr.cpp), with the
    // openings and closings that are not a line.
    struct TalkLine;
    struct Talk;
    static const Talk* talkOf(int level);
    void citizenAnswers();
    void citizenRidesOff();
    void chiefSendsHimOut();
    void driverGetsOut();
    void closeThenDriverLeaves();
    void closeToTheWin();
    void fadeToTheWin();
    void fadeToTheWinNoCamera();
    void chiefDismissesHim();
    kb::AudioSource& ownSource();
    kb::AudioSource& controllerSource();

    std::int32_t x = 0;
    bool greeted_ = false; // level 2: the driver has said hello
};
