#pragma once
// TalkStage: the talk camera's framing. On the side-view camera of the
// dialogue controller: while its object is shown, it looks from the side
// at the inspector and the one he talks to (the level's partner, and in the
// quarrel both drivers), far enough back to keep everyone in the shot, and
// when it comes on the speakers turn to face each other. It looks from the
// other side when something stands in the way on the first.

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
    float lookDrop = -0.35f;                // where it looks, from their middle
    float minDistance = 6.0f;               // closest the camera comes

    void onEnable() override;
    void lateUpdate() override;

    // Turns the speakers to face each other (the inspector faces the
    // partners' middle).
    void faceEachOther();
    // Places the camera beside the speakers, looking at their middle.
    void frame();

private:
    // Something stands between the camera and the speakers.
    bool blocked() const;
    float side_ = 1.0f; // which side of the speakers it looks from
    glm::vec3 lookedAt_{0.0f};
    // The level's speakers, inspector first; those not set or not shown are left out.
    int speakers(kb::GameObject* out[3]) const;
};
