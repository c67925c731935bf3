#pragma once
// The patrol vehicle the player took out of the showroom, as the rest of the
// game asks for it. The showroom keeps the choice in its own static
// (gameplay::count, which survives the scene loads between the showroom and
// the level); everyone else reads it through these two, so that "bike or
// car" is worked out in one place and always the same way round.

#include "frontend/gameplay.hpp"

namespace kelbrook {

// The vehicle index: 0 the patrol bike, 1 to 3 the patrol cars.
inline int chosenVehicle() { return gameplay::count; }

// True on the bike, false in any of the cars.
inline bool ridingTheBike() { return chosenVehicle() == 0; }

} // namespace kelbrook
