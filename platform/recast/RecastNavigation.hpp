#pragma once
// Navigation on Recast and Detour: the navigation mesh of the loaded scenes
// and the crowd that moves the NavMeshAgent components on it.
//
// The mesh is built when a scene with agents loads (else when a path is
// first asked for), on the calling thread or, with setBuildInBackground, on
// worker threads while the frames go on, from the static geometry of every
// loaded scene: the box colliders that take part, are not triggers and
// belong to no Rigidbody (ground, kerbs, buildings). Their tops are walked
// on, their sides are walls. A build is kept in memory, and on disk under
// the engine's data folder ("navmesh/<hash>.bin"), keyed by a hash of the
// geometry and the settings, so loading the same level again costs a look-up;
// the game ships the meshes of its levels in the same form
// (setShippedFolder), so a first run finds them too.
// NavMeshArea boxes mark the kinds of ground (roads, crossings) on it; an
// agent plans and steers over the kinds in its areaMask only.
// A scene with no static geometry has no mesh; its agents then walk the
// straight line, as NavMeshAgent does on its own.
//
// Agents join the crowd at their first frame on the mesh. Each frame, after
// the scripts (afterLateUpdate), the crowd takes every agent's speed,
// acceleration and destination as the scripts left them, moves all agents
// by the frame's scaled time, keeping them on the mesh and out of each
// other's way, and writes their transforms. A destination off the mesh is
// replaced by the reachable point nearest to it. An agent arrives within
// its stoppingDistance (5 cm at the least) of the end of its path, and stops.
// A script that moves an agent's object puts it on the mesh there.

#include "platform/physics/Navigation.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kb {

class Engine;
class Scene;

struct NavMeshSettings {
    float cellSize = 0.3f;       // metres, across
    float cellHeight = 0.2f;     // metres, up
    float agentHeight = 2.0f;    // headroom a walkable surface needs
    float agentRadius = 0.4f;    // how far the mesh keeps from walls
    float agentMaxClimb = 0.45f; // steps (kerbs) climbed
    float agentMaxSlope = 45.0f; // degrees
    int tileSize = 96;           // cells along a tile's side
    int maxAgents = 512;
    float maxAgentRadius = 3.0f; // the widest agent (a car); wider ones are clamped
};

class RecastNavigation final : public Navigation {
public:
    explicit RecastNavigation(Engine& engine, NavMeshSettings settings = {});
    ~RecastNavigation() override;
    RecastNavigation(const RecastNavigation&) = delete;
    RecastNavigation& operator=(const RecastNavigation&) = delete;

    bool findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners) override;
    bool findPath(
        const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners, std::uint32_t areaMask) override;
    bool steers(NavMeshAgent& agent) override;

    void afterLateUpdate() override;
    void sceneLoaded(Scene& scene) override;
    void sceneUnloading(Scene& scene) override;

    // Build the mesh from the loaded scenes now (a scene load does it).
    void rebuild();
    // Move the crowd by dt seconds (each frame does it with its scaled time).
    void step(float dt);

    bool hasMesh() const;
    // The point of the mesh nearest to p, searching within `reach` metres
    // across (and twice that up and down); false when there is none.
    bool nearestPoint(const glm::vec3& p, glm::vec3& out, float reach = 10.0f) const;
    // The kind of ground (NavArea) of the mesh at the point nearest to p;
    // false when there is none within reach.
    bool areaAt(const glm::vec3& p, NavArea& out, float reach = 2.0f) const;

    struct BuildInfo {
        int boxes = 0; // static boxes the mesh was built from
        int tiles = 0;
        int polygons = 0;
        double milliseconds = 0.0;
        bool fromCache = false;
    };
    const BuildInfo& lastBuild() const;
    // Builds that no file or memory has go to worker threads: the frames go
    // on meanwhile, with no mesh; the agents wait where they stand, and a
    // question (a path, the nearest point) waits for the build. Off by
    // default, so a run on a fixed clock is the same every time.
    void setBuildInBackground(bool on);
    // False while a build runs in the background.
    bool ready() const override;
    // Forget the meshes kept in memory (those on disk stay).
    static void forgetCachedMeshes();
    // A folder of meshes that came with the game ("<folder>/navmesh/<key>.bin",
    // as in the data folder), read before the data folder's and never written:
    // a first run finds its level's mesh there. Empty: none (the default).
    static void setShippedFolder(std::string folder);
    int agentCount() const; // agents in the crowd now

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kb
