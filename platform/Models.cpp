#include "platform/Models.hpp"

#include "platform/Audio.hpp"
#include "platform/Joystick.hpp"
#include "platform/Vehicles.hpp"

namespace kb {

void installComponentModels(Engine& engine, const std::string& audioFolder)
{
    AudioClips::install(engine, audioFolder);
    JoystickEvents::of(engine);
    VehicleSettings::of(engine);
}

} // namespace kb
