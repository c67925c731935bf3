/*
 * Brings up each engine-wide system at boot by calling its accessor; only the clip registry is
 * given something to use, its folder.
 */
#include "platform/Models.hpp"

#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Joystick.hpp"

namespace kb {

void installComponentModels(Engine& engine, const std::string& audioFolder)
{
    AudioClips::install(engine, audioFolder);
    AudioSettings::of(engine);
    JoystickEvents::of(engine);
    VehicleSettings::of(engine);
}

} // namespace kb
