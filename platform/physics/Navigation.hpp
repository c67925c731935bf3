#pragma once
// Navigation-mesh agents: characters and traffic that walk or drive to a
// destination by themselves.
//
//   agent.speed = 8;
//   agent.setDestination(target.position());
//
// The agent moves its own transform every frame (update) along a path of
// corner points, at `speed` units per second of scaled game time, turning
// towards where it goes at `angularSpeed` degrees per second, and stops
// within `stoppingDistance` of the destination. The path comes from the
// Navigation system (the navigation mesh); without one it is the straight
// line to the destination, so the game runs the same headless, frame for
// frame.
//
// An agent that carries a GroundFollower (Grounding.hpp) has its origin put
// that follower's footOffset over the solid ground under it after each move,
// the mesh's own height being only near the ground; without one its origin
// is on the mesh.
//
// Disabled (or on an inactive object) an agent stands still and forgets its
// path; setDestination then returns false, with one warning per agent until
// it is enabled again.

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace kb {

class NavMeshAgent;

// Kinds of ground on the navigation mesh. Everything walkable is Ground
// unless a NavMeshArea box says otherwise; an agent keeps to the kinds in
// its areaMask (traffic to roads and crossings, people to the pavements,
// the crossings and the rest).
enum class NavArea : std::uint8_t { Ground = 0, Road = 1, Crossing = 2 };
inline constexpr std::uint32_t navAreaBit(NavArea a) { return 1u << static_cast<unsigned>(a); }
inline constexpr std::uint32_t kAnyNavArea = 0xffffu;
inline constexpr std::uint32_t kVehicleNavAreas = navAreaBit(NavArea::Road) | navAreaBit(NavArea::Crossing);
inline constexpr std::uint32_t kPedestrianNavAreas = navAreaBit(NavArea::Ground) | navAreaBit(NavArea::Crossing);

// The kind of some ground, read when the mesh is built. With no size: the
// walkable tops of the box colliders on its object (a road's surface).
// With a size: a box in the world, axis-aligned round its object's
// position, whose walkable floor inside takes `area` (a crossing over a
// road); of two such boxes over one place, the later in scene order wins.
class NavMeshArea : public Component {
public:
    NavArea area = NavArea::Road;
    glm::vec3 size{0.0f};
};

// Path planning on the navigation mesh, written on the navigation library.
class Navigation : public System {
public:
    // Fill corners with the path from `from` to (the reachable point nearest)
    // `to`: the points after `from`, the last one the end. False when there
    // is no path; corners is cleared first either way.
    virtual bool findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) = 0;
    // The same over the kinds of ground in areaMask only (navAreaBit).
    virtual bool findPath(
        const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners, std::uint32_t areaMask)
    {
        (void)areaMask;
        return findPath(from, to, corners);
    }

    // A system that moves the agents itself (a crowd: agents keep to the
    // mesh and make way for each other) answers true here; the agent's update
    // then leaves the moving to it, and the system reports each frame's
    // movement back with steered().
    virtual bool steers(NavMeshAgent&) { return false; }

    // False while the mesh is still being made (in the background): a path
    // asked for now waits for it, so what can wait should until this is true.
    virtual bool ready() const { return true; }

protected:
    // The agent's movement of this frame, and whether it has arrived (its path
    // ends); only a navigation system writes it.
    static void steered(NavMeshAgent& agent, const glm::vec3& velocity, bool arrived);
};

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;          // units per second
    float angularSpeed = 120.0f; // degrees per second
    float acceleration = 8.0f;   // units per second², for the navigation library's steering
    float stoppingDistance = 0.0f;
    bool updateRotation = true; // turn the transform towards the way it goes
    // The kinds of ground it may go over (navAreaBit): all by default;
    // kVehicleNavAreas keeps traffic on the roads, kPedestrianNavAreas
    // people off them but for the crossings.
    std::uint32_t areaMask = kAnyNavArea;

    // Head for a point. False when the agent is not active and enabled, or
    // when no path leads there.
    bool setDestination(const glm::vec3& target);
    const glm::vec3& destination() const { return destination_; }

    // A path is being followed (set, and the end not reached yet).
    bool hasPath() const { return hasPath_; }
    // Distance left along the path; 0 without one.
    float remainingDistance() const;
    // Halt in place, keeping the path; false resumes.
    bool isStopped = false;
    // Movement of the last frame, units per second.
    const glm::vec3& velocity() const { return velocity_; }
    // Drop the path (stands still; destination kept).
    void resetPath();
    // Move the agent to a point at once; a path is planned again from there.
    void warp(const glm::vec3& position);

    void update() override;
    void onEnable() override;
    void onDisable() override;

private:
    friend class Navigation;
    bool plan();
    void steered(const glm::vec3& velocity, bool arrived);

    glm::vec3 destination_{0.0f};
    std::vector<glm::vec3> corners_;
    std::size_t next_ = 0;
    bool hasPath_ = false;
    bool replan_ = false; // planned while the mesh was being made: again once it is there
    bool warned_ = false;
    glm::vec3 velocity_{0.0f};
};

} // namespace kb
