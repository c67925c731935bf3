#pragma once
// CutSceenManager: plays the opening cut scene of every level. It sits on
// the GameManager's object; LevelStart calls cutSceen once per level.
//
// The shots are the leading children of the level's root object: each shot
// holds its own camera (and the small camera movers of CutSceneCameras.hpp),
// and a cut scene shows them one after another, removing the current one
// and showing the next behind a fade. At the end it gives the view back to
// the player (the vehicle view or the main camera) and asks GameManager for
// the level's instruction. Levels 1 and 9 share L2CutS; L7CutS / L11CutS and
// L8CutS / L9CutS are pairs with the same steps.
//
// Trace lines (kind "cutscene"): "<level> <sequence> started" when cutSceen
// starts one, "<level> ended" after its last step.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"

#include <optional>

class GameManager;

class CutSceenManager : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    kb::Refs<kb::GameObject> lights;     // animators enabled by the cut scenes, entries 0, 1, 2 in turn
    kb::Refs<kb::GameObject> L5Vehicals; // level 4's convoy; entry 0 leads
    kb::Ref<kb::GameObject> PersonModel; // shown during the level 10 cut scene

    // Starts the cut scene of the current level (nothing for a level without one).
    void cutSceen();
    // Points the driving camera and the minimap at L5Vehicals[0] (end of level 4's cut scene).
    void CameAngele();

    // The sequence a level plays, "" for none.
    static const char* sequenceFor(int level);

private:
    struct CutScene {
        const char* name;
        kb::Sequence (CutSceenManager::*play)();
    };
    static const CutScene* cutSceneFor(int level); // nullptr for a level without one

    kb::Sequence L1CutS();
    kb::Sequence L2CutS();
    kb::Sequence L3CutS();
    kb::Sequence L4CutS();
    kb::Sequence L5CutS();
    kb::Sequence L6CutS();
    kb::Sequence L7CutS();
    kb::Sequence L8CutS();
    kb::Sequence L9CutS();
    kb::Sequence L10CutS();
    kb::Sequence L11CutS();

    // The steps the sequences are made of.
    kb::GameObject& root() const;             // levels[Level]
    kb::GameObject& group(int i) const;       // the level root->i
    kb::GameObject& shot(int i, int j) const; // the level root->i->j
    void remove(kb::GameObject& go);
    void fade();
    void removeEnv();
    void cut();
    void vehicleView();
    void mainView();
    void instruction();
    void lightUp(int i);
    void startDriving(kb::GameObject& vehicle, std::optional<float> speed = std::nullopt);
    kb::GameObject& inspectorProp() const;
    void ended();
};
