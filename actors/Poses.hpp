#pragma once
// The animator switches the game's people and doors are posed by, in one
// place: the scripts set them, and the content hands the list to the
// window's poser (which knows no names of its own). "Idel" and "idle" are
// two switches of the inspector's: the scripts set the first after a talk
// or a ride, the joystick the second when he stops walking.

#include "platform/render/Pose.hpp"

#include <string_view>

namespace kelbrook::poses {

inline constexpr std::string_view kWalk = "walk";
inline constexpr std::string_view kRun = "run";
inline constexpr std::string_view kSit = "sit";
inline constexpr std::string_view kTalk = "talk";
inline constexpr std::string_view kFight = "Fight";
inline constexpr std::string_view kStop = "stop"; // the traffic stop: the right arm straight out
inline constexpr std::string_view kIdel = "Idel";
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kOpen = "open";   // a door's
inline constexpr std::string_view kClose = "close"; // the other leaf of a pair: it swings open too

// What each switch does to a pose, for kb::setPoseSwitches.
inline kb::PoseSwitches switches()
{
    auto one = [](std::string_view n) { return std::vector<std::string>{std::string(n)}; };
    kb::PoseSwitches s;
    s.walk = one(kWalk);
    s.run = one(kRun);
    s.sit = one(kSit);
    s.talk = one(kTalk);
    s.fight = one(kFight);
    s.stop = one(kStop);
    s.idle = {std::string(kIdel), std::string(kIdle)};
    s.open = {std::string(kOpen), std::string(kClose)};
    return s;
}

} // namespace kelbrook::poses
