#pragma once
// The control settings panel: chooses how the player steers (touch buttons,
// tilt or the on-screen wheel) and whether the car shifts by itself. Nothing
// is saved; every load of the gameplay scene starts from the scene's values.

#include "platform/core/GameObject.hpp"
#include "platform/core/Sequence.hpp"

class ControlTypeFull : public kb::Component {
public:
    enum ControlMode { Touch = 0, Tilt = 1, Steering = 2 };
    enum GearMode { Auto = 0, SemiAuto = 1 };

    ControlMode controlMode = Touch;
    GearMode gearMode = Auto;
    kb::Ref<kb::GameObject> controltypepanel; // the three control-mode buttons
    kb::Ref<kb::GameObject> Gear;             // the gear-shift button of the semi-automatic mode

    // Buttons.
    void Settingbtn();
    void Select_ControlMode();
    void Select_GearMode();
    void UseTouchMode();
    void UseTiltMode();
    void UseSteeringMode();
    void UseAutoGear();
    void UseSemiAutoGear();

    void start() override;

private:
    void setGearSwitch(bool semiAutomatic);
    kb::Sequence SemiAutoLater();
};
