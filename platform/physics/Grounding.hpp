#pragma once
// Feet on the ground: a walking character's height follows the ground
// under him.
//
// Whatever walks a character across the ground (the joystick, a navigation
// agent, a path mover) calls settle() after each move of an object carrying a
// GroundFollower. It
// casts a ray straight down from `stepHeight` over the character's soles,
// `stepHeight + dropHeight` long, against the solid colliders (trigger
// volumes are not ground), and puts the soles on the nearest hit: a kerb
// lower than the step is climbed, a drop off it no deeper than dropHeight is
// stepped down. A wall or a box taller than the step holds the ray's start
// inside it, so it is not ground and is not climbed; the ground at its foot
// is. With no ground in reach the height stays as it is.
//
// Only walking moves settle: a script that places a character (on a chair,
// in a doorway) puts him where it says.
//
//   auto& feet = walker.addComponent<kb::GroundFollower>();
//   feet.footOffset = 0.9f; // the object's origin is at the hips

#include "platform/core/GameObject.hpp"
#include "platform/physics/Physics.hpp"

#include <optional>

namespace kb {

class GroundFollower : public Component {
public:
    float footOffset = 0.9f; // height of the object's origin over its soles
    float stepHeight = 0.3f; // the highest step walked up (kerbs yes, walls no)
    float dropHeight = 0.5f; // the deepest step walked down
    LayerMask ground = LayerMask::all();
    // What stops a walk sideways (none: nothing does): a walk into it stops
    // `radius` short of it, and one at a slant slides along it. It is felt
    // for across the body's width (`radius` either side of its middle) at
    // two heights over the soles: kLowProbe over the highest step (a bench,
    // a low wall) and kChestProbe over it (what stands clear of the ground,
    // as a tree's trunk over its roots). What is no higher than the step is
    // walked up, never a wall.
    LayerMask walls = LayerMask::none();
    float radius = 0.3f;
    static constexpr float kLowProbe = 0.02f;
    static constexpr float kChestProbe = 0.5f;

    // The height of the ground under a point of the soles, within reach;
    // none when there is nothing to stand on there.
    std::optional<float> groundUnder(const glm::vec3& soles) const;
    // Put the soles on the ground under them. False (and not moved) when
    // there is no ground in reach or the component is off.
    bool settle();

    // For movers: settle the object if it carries an enabled follower.
    static void afterWalk(GameObject& walker);
    // For the joystick: moves the object by a step across the ground, kept
    // clear of its follower's walls, then settled.
    static void walk(GameObject& walker, const glm::vec3& step);
    // What is left of a step across the ground once the walls had their say.
    glm::vec3 clearOfWalls(glm::vec3 step) const;
    // For movers that know where the feet go (a point on the navigation
    // mesh): the object's origin goes there, or footOffset over it and then
    // onto the ground when it carries an enabled follower.
    static void placeFeet(GameObject& walker, const glm::vec3& feet);
};

} // namespace kb
