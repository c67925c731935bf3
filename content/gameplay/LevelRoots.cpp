// STAND-IN for the level roots' content: the story side replaces this whole
// file with the real groups and shots of every level and the cut-scene
// director (see buildLevelRoots in GameplayScene.hpp).
//
// Each level root gets what the mission controller itself uses: child 0, the
// objective group, with its next objective (->0->0), and child 1, the group
// shown later in the level. There is no cut-scene director, so a level start
// goes straight to the level's instruction.

#include "content/gameplay/GameplayScene.hpp"

#include "mission/GameManager.hpp"
#include "platform/Render.hpp"
#include "platform/Scene.hpp"

#include <string>

namespace kelbrook {

void buildLevelRoots(kb::Scene& scene, GameManager& gm)
{
    for (int l = 0; l < gm.levels.length(); ++l) {
        kb::GameObject& root = *gm.levels[l];
        auto& objective = scene.create("Objective", &root);
        objective.setActive(false);
        auto& next = scene.create("NextObjective", &objective);
        next.transform().setLocalPosition({0.0f, 0.5f, 20.0f + 2.0f * static_cast<float>(l)});
        auto& mark = next.addComponent<kb::Shape>();
        mark.kind = kb::Shape::Kind::Cylinder;
        mark.size = {3.0f, 0.05f, 3.0f};
        mark.color = {1.0f, 0.85f, 0.1f, 0.8f};
        next.setActive(false);
        scene.create("Scene", &root).setActive(false);
    }
}

} // namespace kelbrook
