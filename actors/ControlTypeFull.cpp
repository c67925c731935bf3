/*
 * Applies the player's choice of steering control and gear shifting to the shared vehicle settings
 * and the active player vehicle. The buttons apply a choice at once, and those for steering also
 * close the panel. At the start the scene's values are applied instead, with a saved control mode
 * taking the place of the scene's.
 */
#include "actors/ControlTypeFull.hpp"

#include "frontend/Settings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/physics/Vehicles.hpp"

void ControlTypeFull::Settingbtn() { controltypepanel->setActive(true); }
void ControlTypeFull::Select_ControlMode() { controltypepanel->setActive(true); }
void ControlTypeFull::Select_GearMode() {}

void ControlTypeFull::UseTouchMode()
{
    kb::VehicleSettings::of(engine()).mobileControl = kb::MobileControl::TouchButtons;
    controltypepanel->setActive(false);
}

void ControlTypeFull::UseTiltMode()
{
    kb::VehicleSettings::of(engine()).mobileControl = kb::MobileControl::Tilt;
    controltypepanel->setActive(false);
}

void ControlTypeFull::UseSteeringMode()
{
    kb::VehicleSettings::of(engine()).mobileControl = kb::MobileControl::SteeringWheel;
    controltypepanel->setActive(false);
}

// The active player vehicle's gear switch; no vehicle is a missing object.
void ControlTypeFull::setGearSwitch(bool semiAutomatic)
{
    kb::Ref<kb::VehicleController> car = kb::VehicleSettings::of(engine()).activePlayerVehicle();
    car->semiAutomaticGear = semiAutomatic;
}

void ControlTypeFull::UseAutoGear()
{
    setGearSwitch(false);
    Gear->setActive(false);
}

void ControlTypeFull::UseSemiAutoGear()
{
    setGearSwitch(true);
    Gear->setActive(true);
}

void ControlTypeFull::start()
{
    controltypepanel->setActive(false);
    auto& settings = kb::VehicleSettings::of(engine());
    // The player's own choice of controls, once made in the settings, is the default.
    if (engine().prefs().hasKey(kelbrook::Settings::range(kelbrook::Setting::ControlMode).key))
        controlMode = static_cast<ControlMode>(kelbrook::Settings::of(engine()).get(kelbrook::Setting::ControlMode));
    // The saved number is cast straight to the enum, so it has to be 0, 1 or 2; another value
    // matches no case and leaves mobileControl as it was.
    switch (controlMode) {
    case Touch: settings.mobileControl = kb::MobileControl::TouchButtons; break;
    case Tilt: settings.mobileControl = kb::MobileControl::Tilt; break;
    case Steering: settings.mobileControl = kb::MobileControl::SteeringWheel; break;
    }
    if (gearMode == Auto) {
        // Only the button is hidden here. The vehicle keeps its own semiAutomaticGear, unlike in
        // UseAutoGear, which clears it.
        Gear->setActive(false);
    } else if (gearMode == SemiAuto) {
        Gear->setActive(true);
        startSequence("SemiAutoLater", SemiAutoLater());
    }
}

// The player's vehicle is enabled by then.
kb::Sequence ControlTypeFull::SemiAutoLater()
{
    co_await kb::waitSeconds(0.1f);
    setGearSwitch(true);
}
