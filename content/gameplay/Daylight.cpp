#include "content/gameplay/Daylight.hpp"

#include "platform/core/GameObject.hpp"
#include "platform/render/Render.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelbrook {

namespace {

// Morning light is low from the east, clear and a little misty; noon's is
// the plain white sun high in the south under a blue sky (the look the city
// was made in); the afternoon yellows as the sun comes round to the west,
// and the evening's is low and orange, with a darker sky over a warm horizon.
// The sun is kept high enough in the last levels that a chase still reads.
// clang-format off
const std::array<HourLight, 12> kHours{{
    // hour   height bearing  sun                  zenith               horizon                 sky light            ground light         haze
    {  7.50f, 24.0f,  95.0f, {1.00f, 0.90f, 0.78f}, {0.42f, 0.60f, 0.86f}, {0.80f, 0.84f, 0.89f}, {0.50f, 0.55f, 0.64f}, {0.22f, 0.21f, 0.21f}, 1.10f}, // 0: the first ride
    {  8.25f, 30.0f, 108.0f, {1.00f, 0.94f, 0.85f}, {0.40f, 0.57f, 0.82f}, {0.78f, 0.82f, 0.87f}, {0.48f, 0.53f, 0.60f}, {0.22f, 0.21f, 0.20f}, 1.05f},
    {  9.00f, 36.0f, 120.0f, {1.00f, 0.97f, 0.90f}, {0.38f, 0.54f, 0.78f}, {0.72f, 0.78f, 0.86f}, {0.45f, 0.49f, 0.55f}, {0.22f, 0.21f, 0.20f}, 1.05f},
    { 10.00f, 44.0f, 135.0f, {1.00f, 0.99f, 0.96f}, {0.36f, 0.52f, 0.74f}, {0.68f, 0.75f, 0.85f}, {0.42f, 0.46f, 0.53f}, {0.22f, 0.21f, 0.20f}, 1.00f},
    { 11.50f, 50.0f, 150.0f, {1.00f, 1.00f, 1.00f}, {0.35f, 0.50f, 0.70f}, {0.66f, 0.74f, 0.84f}, {0.42f, 0.46f, 0.52f}, {0.22f, 0.21f, 0.20f}, 1.00f},
    { 12.50f, 52.0f, 172.0f, {1.00f, 1.00f, 1.00f}, {0.35f, 0.50f, 0.70f}, {0.66f, 0.74f, 0.84f}, {0.42f, 0.46f, 0.52f}, {0.22f, 0.21f, 0.20f}, 1.00f},
    { 13.50f, 50.0f, 195.0f, {1.00f, 0.99f, 0.95f}, {0.35f, 0.50f, 0.70f}, {0.67f, 0.74f, 0.83f}, {0.42f, 0.46f, 0.52f}, {0.22f, 0.21f, 0.20f}, 1.00f},
    { 14.50f, 44.0f, 212.0f, {1.00f, 0.97f, 0.90f}, {0.36f, 0.50f, 0.68f}, {0.70f, 0.74f, 0.80f}, {0.43f, 0.46f, 0.50f}, {0.23f, 0.21f, 0.20f}, 1.00f},
    { 15.50f, 36.0f, 228.0f, {1.00f, 0.93f, 0.82f}, {0.37f, 0.49f, 0.66f}, {0.76f, 0.75f, 0.77f}, {0.43f, 0.45f, 0.48f}, {0.23f, 0.21f, 0.19f}, 1.05f},
    { 18.75f, 22.0f, 262.0f, {1.00f, 0.80f, 0.60f}, {0.31f, 0.40f, 0.58f}, {0.84f, 0.74f, 0.67f}, {0.51f, 0.48f, 0.49f}, {0.23f, 0.21f, 0.19f}, 1.00f}, // 9: the duty's end
    { 19.00f, 20.0f, 268.0f, {1.00f, 0.77f, 0.57f}, {0.29f, 0.37f, 0.55f}, {0.83f, 0.72f, 0.66f}, {0.50f, 0.47f, 0.49f}, {0.22f, 0.20f, 0.19f}, 1.00f},
    { 19.50f, 18.0f, 275.0f, {0.98f, 0.74f, 0.55f}, {0.27f, 0.34f, 0.52f}, {0.81f, 0.70f, 0.65f}, {0.49f, 0.46f, 0.49f}, {0.22f, 0.20f, 0.19f}, 1.00f},
}};
// clang-format on

kb::Color colour(const float (&c)[3]) { return {c[0], c[1], c[2], 1.0f}; }

} // namespace

const HourLight& hourOfLevel(int level)
{
    if (level < 0 || level >= static_cast<int>(kHours.size())) return kHours[5];
    return kHours[static_cast<std::size_t>(level)];
}

void lightTheHour(kb::GameObject& root, int level)
{
    const HourLight& h = hourOfLevel(level);
    auto& d = root.addComponent<kb::Daylight>();
    const float up = h.sunHeight * 0.017453293f, round = h.sunBearing * 0.017453293f;
    // Towards the sun, then the way its light travels: the other way.
    const glm::vec3 toSun(std::cos(up) * std::sin(round), std::sin(up), std::cos(up) * std::cos(round));
    d.sunDirection = -toSun;
    d.sunColor = colour(h.sun);
    d.zenith = colour(h.zenith);
    d.horizon = colour(h.horizon);
    d.skyLight = colour(h.skyLight);
    d.groundLight = colour(h.groundLight);
    d.haze = h.haze;
    // The lamps come on from half past five and are full on by seven.
    d.dusk = std::clamp((h.hour - 17.5f) / 1.5f, 0.0f, 1.0f);
}

} // namespace kelbrook
