/*
 * Turns key presses into clicks on the on-screen buttons or a change of the bike camera's view.
 */
#include "actors/HotKeys.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"

void HotKeys::update()
{
    auto& in = engine().input();
    if (in.getKeyDown(kb::Key::H)) {
        // Stops at the first click taken: that click may bring the other button on screen, and
        // clicking it too would undo the first.
        for (kb::Button* b : {hornOn.get(), hornOff.get()})
            if (b && b->isActiveAndEnabled() && b->click()) break;
    }
    if (in.getKeyDown(kb::Key::C) && bikeCamera && bikeCamera->activeInHierarchy())
        if (auto* follow = bikeCamera->getComponent<kb::BikeFollowCamera>(); follow && follow->enabled())
            follow->nextView();
    if (in.getKeyDown(kb::Key::L)) {
        for (kb::Button* b : engine().findObjectsOfType<kb::Button>())
            if ((b->boundTo("PoliceLights.soundrountingon") || b->boundTo("PoliceLights.soundrountingof")) &&
                b->isActiveAndEnabled() && b->click())
                break;
    }
}
