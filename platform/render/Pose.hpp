#pragma once
// Moving parts of the things made of shapes, for the window's poses.
//
// A character, a door or a vehicle is a tree of objects with Shapes. Put a
// PosePart on the joint objects (the hip, the shoulder, the neck, a door's
// hinge, a wheel's hub) with the shapes as their children; the window then
// turns the joints each frame from the nearest Animator on the part or
// above it (the switches the game names in PoseSwitches: walking, running,
// sitting, talking, fighting, the traffic stop, standing idle; for a door,
// open), and spins wheels as their vehicle moves. Knees and elbows are joints under a leg's or an arm's
// joint: they only ever bend one way (a shin back, a forearm forward), and
// straight is their rest. A pose only changes what is drawn: transforms, as scripts
// and physics see them, never move.

#include "platform/core/GameObject.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

class Animator;

// Which animator switches mean which motion. The engine has no names of its
// own: the game hands its names over (setPoseSwitches) before its scenes are
// drawn. A motion is on while any of its switches is on; an empty list is
// never on.
struct PoseSwitches {
    std::vector<std::string> walk, run, sit, talk, fight, stop;
    std::vector<std::string> idle; // marks an animator as a character's, moves nothing itself
    std::vector<std::string> open; // a door swings open while one is on
    bool operator==(const PoseSwitches&) const = default;
};
void setPoseSwitches(PoseSwitches switches);
const PoseSwitches& poseSwitches();
// Moves on whenever different switches are handed over (for those who
// keep what they worked out from them).
std::uint64_t poseSwitchesVersion();
// Whether any of `names` is on in `anim`.
bool anySwitchOn(const Animator& anim, const std::vector<std::string>& names);

class PosePart : public Component {
public:
    enum class Role {
        Body,    // the torso, joint at the hips: bobs when running, sinks when sitting
        Head,    // the neck: nods when talking
        LeftArm, // shoulders: swing when walking, gesture, punch
        RightArm,
        LeftLeg, // hips: swing when walking, fold forward when sitting
        RightLeg,
        Wheel,        // the hub: rolls about its parent's x axis as the vehicle moves
        SteeredWheel, // as Wheel, and turns with the vehicle's steering
        Door,         // the hinge: swings about its parent's y axis while "open" or "close" is on
        LeftKnee,     // under a leg: the shin bends back in a step's swing, hangs down when sitting
        RightKnee,
        LeftElbow, // under an arm: the forearm bends forward walking, more running, guards when fighting
        RightElbow,
    };
    Role role = Role::Body;
    // Doors: degrees of the open swing (the sign picks the way).
    float doorAngle = 90.0f;
    // Limbs: the size of their swings, 1 as designed, 0 keeps them still
    // (nor do they sink when the character sits: a script poses them).
    float amplitude = 1.0f;
    // Wheels: the rolling radius in world units; 0 takes half the width of
    // the first shape under the hub.
    float radius = 0.0f;

    PosePart() = default;
    explicit PosePart(Role r)
        : role(r)
    {
    }
};

} // namespace kb
