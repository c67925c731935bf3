#pragma once
// A triangle mesh made by the game's own code, for a Shape of kind Mesh:
// vertices with their normals and colours, triangles counter-clockwise seen
// from outside, in the shape's own space (the shape's size scales it).
//
// A vertex takes its own colour or one of the shape's tints (so one mesh
// serves every paint), and a finish: matte, gloss (a clear coat that shows
// the sun and a little of the sky), glass (mostly the sky, reflected) or a
// glow (a lamp, lit from inside).
//
// A skinned mesh follows a skeleton: each vertex hangs from one or two
// bones, blended by its weight; the shape's `bones` are the bones' objects,
// in order, and `inverseBind` their rest pose in the mesh's space, inverted.
// Drawn, every bone carries its vertices with it as it is posed.
//
//   auto mesh = std::make_shared<kb::Mesh>();
//   ... add vertices and triangles ...
//   mesh->seal();
//   shape.kind = kb::Shape::Kind::Mesh;
//   shape.mesh = mesh;

#include "platform/ui/Ui.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace kb {

enum class Finish : std::uint8_t { Matte, Gloss, Glass, Glow };

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t tint = 0; // 0: its own colour; 1 to kTints: the shape's tints[tint - 1]
    Finish finish = Finish::Matte;
    std::uint8_t bone0 = 0, bone1 = 0;
    float weight = 1.0f; // of bone0; bone1 takes the rest
};

class Mesh {
public:
    static constexpr int kTints = 8;
    static constexpr int kMaxBones = 24;

    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Skinned when not empty: per bone, the inverse of its rest pose.
    std::vector<glm::mat4> inverseBind;
    // A plainer stand-in (fewer sides, no small parts; the same bones),
    // drawn where the shape is small on the screen, in the shadow map and on
    // the minimap; none draws this one everywhere.
    std::shared_ptr<const Mesh> coarse;

    // Works out the bounds; call once it is complete and before it is drawn.
    void seal();
    glm::vec3 lo() const { return lo_; }
    glm::vec3 hi() const { return hi_; }
    bool skinned() const { return !inverseBind.empty(); }
    // Unique for the run: the renderer keeps its copy of the mesh by it.
    std::uint64_t id() const { return id_; }

    Mesh();

private:
    glm::vec3 lo_{0.0f}, hi_{0.0f};
    std::uint64_t id_;
};

} // namespace kb
