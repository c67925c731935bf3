#pragma once
// TalkStage: the talk camera's framing. On the side-view camera of the
// dialogue controller: while its object is shown, it looks from the side
// at the inspector and the one he talks to (the level's partner, and in the
// quarrel both drivers), far enough back to keep everyone in the shot, and
// when it comes on the speakers turn to face each other. It picks the first
// of a few viewpoints (this side, the other side, closer, higher, from an
// angle) from which every speaker's head is in plain sight, and keeps it
// until something comes in the way. The heads stand in the upper part of
// the picture, above the dialogue box.
//
// OpeningView: a second camera with the same framing, shown while a talk's
// box is up and the talk camera is not (the opening line, before the first
// press brings the talk camera; and the talks that never show it).

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <glm/vec3.hpp>

class GameManager;

class TalkStage : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Refs<kb::GameObject> partner;       // per level: who the inspector talks to
    kb::Refs<kb::GameObject> secondPartner; // per level: a third speaker, where there is one
    float height = 0.6f;                    // eye height above the speakers' middle
    float minDistance = 6.0f;               // closest the camera comes in its first view
    float headHeight = 0.75f;               // a speaker's head above his origin
    float headsAt = 0.2f;                   // where the heads stand, -1 bottom to 1 top of the picture
    float fieldOfView = 50.0f;              // vertical, degrees (the camera's)

    void onEnable() override;
    void lateUpdate() override;

    // Turns the speakers to face each other (the inspector faces the
    // partners' middle).
    void faceEachOther();
    // Places the camera at its chosen viewpoint, looking at the speakers.
    void frame();
    // The level's speakers, inspector first; those not set or not shown are left out.
    int speakers(kb::GameObject* out[3]) const;
    // How many speakers' heads something solid hides from where the camera stands.
    int hiddenHeads() const;
    // Which of the viewpoints it uses (0: the first side, full distance).
    int viewpoint() const { return view_; }

private:
    // Chooses the first viewpoint that sees every head (or, none doing so,
    // the one that sees the most).
    void choose();
    void place(int view);
    int view_ = 0;
};

class OpeningView : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> view; // a camera with its own TalkStage, hidden

    void lateUpdate() override;
};
