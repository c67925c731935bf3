/*
 * Creates three engine-wide services in one call; only the clip registry takes a setting, its
 * folder.
 */
#include "platform/Models.hpp"

#include "platform/audio/Audio.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Joystick.hpp"

namespace kb {

void installComponentModels(Engine& engine, const std::string& audioFolder)
{
    AudioClips::install(engine, audioFolder);
    JoystickEvents::of(engine);
    VehicleSettings::of(engine);
}

} // namespace kb
