#pragma once
// The keyboard's keys for two on-screen buttons of the drive: H sounds the
// horn, L switches the siren (whichever of their buttons is on screen now),
// as a tap on it would. C turns the bike's own camera to its next view
// while it is the one on screen (the driving camera takes C itself).

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/ui/Button.hpp"

class HotKeys : public kb::Component {
public:
    kb::Ref<kb::Button> hornOn, hornOff; // the HUD's horn buttons
    kb::Ref<kb::GameObject> bikeCamera;  // carries the bike's follow camera

    void update() override;
};
