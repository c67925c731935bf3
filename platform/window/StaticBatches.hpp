#pragma once
// The static shapes of the world (see GameObject::isStatic), pre-transformed
// into large vertex buffers once, grouped by square cells of the ground, so
// that a whole cell is culled or drawn in one call. Each cell is built twice:
// in full, and coarse (fewer sides on round shapes, a plainer grid on flat
// ones) for what is far, the shadow map and the minimap.
//
// In a cell the shapes are laid out biggest first (the plain ones, then the
// textured ones), so that the ones larger than a given radius are a prefix
// of each run of its indices: a far cell draws only
// what would be more than a pixel or two across (the wide cell, always drawn
// whole, has the ground last instead). The shadow casters (not flat ground,
// not tiny) have an index range of their own.

#include "platform/window/Meshes.hpp"
#include "platform/window/World.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace kb::window {

struct BatchVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    std::uint8_t surface[4]; // the surface, the least light (0 to 255 for 0 to 1), 1 indoors or 0, then unused
};

struct BatchMesh {
    std::vector<BatchVertex> vertices;
    // The plain shapes biggest first, then the textured ones biggest first
    // (drawn by a program that samples the surfaces' texture: the plain ones
    // do not pay for it), then the casters again.
    std::vector<std::uint32_t> indices;
    std::uint32_t drawCount = 0;  // indices of every shape
    std::uint32_t plainCount = 0; // of them, those of the plain shapes
    // Per shape, in the order above: its radius and the index count up to its end.
    std::vector<std::pair<float, std::uint32_t>> ends;
    std::size_t plainShapes = 0;   // the first entries of `ends`, the plain shapes'
    std::uint32_t casterCount = 0; // indices after drawCount
};

// Whether a shape's surface samples the surfaces' texture.
bool isTextured(const ShapeInstance& s);

struct BatchCell {
    std::int64_t key = 0;
    std::uint64_t hash = 0;
    glm::vec3 lo{0.0f}, hi{0.0f}; // what it holds, world space
    int shapes = 0;
    int casters = 0; // of the shapes, those that cast shadows
    BatchMesh full, coarse;
};

class BatchBuilder {
public:
    BatchBuilder();
    static constexpr float kCellSize = 64.0f; // metres
    // Shapes wider than this go to one cell of their own, always considered.
    static constexpr float kWide = 48.0f;
    static constexpr std::int64_t kWideKey = INT64_MIN;

    static std::int64_t cellOf(const ShapeInstance& s);
    // The cells of the given shapes, keyed; each with the hash of its shapes.
    std::map<std::int64_t, std::vector<const ShapeInstance*>> bucket(const std::vector<ShapeInstance>& shapes) const;
    static std::uint64_t hashOf(const std::vector<const ShapeInstance*>& shapes);
    // Builds a cell's meshes from its shapes.
    void build(BatchCell& cell, std::vector<const ShapeInstance*> shapes) const;

private:
    void append(BatchMesh& m, const ShapeInstance& s, bool coarse, glm::vec3& lo, glm::vec3& hi) const;
    const MeshData& planeOf(int cells) const;
    MeshData full_[4], coarse_[4]; // box, cylinder, capsule, sphere
    std::vector<MeshData> planes_; // by grid cells, 1 to 16
};

} // namespace kb::window
