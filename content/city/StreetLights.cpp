/*
 * Hangs a warm spot light under a street lamp's head, as a child of the lamp so that it moves and
 * turns with the pole.
 */
#include "content/city/StreetLights.hpp"

#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"

namespace kelbrook::city {

kb::Light& lightStreetLamp(kb::Scene& s, kb::GameObject& lamp)
{
    auto& beam = s.create("Beam", &lamp);
    // Measured from the pole's foot: 5 cm below the lens, so 5.78 up.
    beam.transform().setLocalPosition(kStreetLampHead - glm::vec3(0.0f, 0.05f, 0.0f));
    beam.transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f}); // straight down
    auto& light = beam.addComponent<kb::Light>();
    light.type = kb::Light::Type::Spot;
    light.afterDark = true;
    light.color = {1.0f, 0.86f, 0.62f, 1.0f}; // sodium-warm
    light.intensity = 1.6f;
    light.range = kStreetLampReach;
    light.spotAngle = 130.0f;
    return light;
}

} // namespace kelbrook::city
