#pragma once
// The hour of each level: the inspector's day runs from the morning's first
// ride (level 0) past noon to the evening when the chief sends him home
// (level 9) and on into the dusk of the last two.

namespace kb {
class GameObject;
}

namespace kelbrook {

struct HourLight {
    float hour;           // on the clock, 7.5 is half past seven
    float sunHeight;      // degrees over the horizon
    float sunBearing;     // degrees from north (+z) towards east (+x), where the sun stands
    float sun[3];         // its colour
    float zenith[3];      // the sky overhead
    float horizon[3];     // the sky low down, and the distance's haze
    float skyLight[3];    // the light from above in the shade
    float groundLight[3]; // and from below
    float haze;           // the fog's thickness, 1 as at noon
};

// The light of `level` (0 to 11; others get noon's).
const HourLight& hourOfLevel(int level);
// Puts the hour of `level` on `root` (a level's root object) as its Daylight.
void lightTheHour(kb::GameObject& root, int level);

} // namespace kelbrook
