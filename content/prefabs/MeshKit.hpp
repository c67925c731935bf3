#pragma once
// Building meshes in code: rounded boxes, solids of revolution, tapered
// tubes, ellipsoids and strips of quads, laid into one kb::Mesh under a
// placement (a matrix that moves, turns and scales what is added next),
// each in a paint: a colour or one of the shape's tints, and a finish.
// Vertices added while bones are set hang from them (people's skins).
//
//   MeshKit k;
//   k.box({0, 0.5f, 0}, {0.9f, 0.3f, 2.2f}, 0.08f, paint);
//   k.lathe(tyreProfile, 24, tyreRubber);
//   auto mesh = k.finish();

#include "platform/render/Mesh.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace kelbrook::prefabs {

struct Paint {
    kb::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t tint = 0; // 0: the colour; 1 to 8: the shape's tint
    kb::Finish finish = kb::Finish::Matte;
};
// The shape's n-th tint (1 is its own colour unless set), in a finish.
inline Paint tinted(std::uint8_t n, kb::Finish f = kb::Finish::Gloss) { return {{1, 1, 1, 1}, n, f}; }
inline Paint matte(kb::Color c) { return {c, 0, kb::Finish::Matte}; }

class MeshKit {
public:
    MeshKit();
    // What is added next is placed by this matrix (identity by default).
    void place(const glm::mat4& m) { place_ = m; }
    const glm::mat4& placement() const { return place_; }
    // What is added next hangs from these bones: the first with `weight`,
    // the second with the rest; or, with `blend`, by where the vertex lies
    // (its weight given by the function of its position, before placing).
    void bones(int b0, int b1 = 0, float weight = 1.0f);
    void blendBones(int b0, int b1, std::function<float(glm::vec3)> weight);

    // One vertex, placed; returns its index.
    std::uint32_t vertex(glm::vec3 p, glm::vec3 n, const Paint& paint);
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // a b c d counter-clockwise seen from outside.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    // A flat quad of its own, facing where its corners turn counter-clockwise.
    void flat(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, const Paint& paint);

    // A box of half sizes `half` round `center` with its edges rounded by
    // `bevel` (0 for sharp), square to the placement's axes.
    void box(glm::vec3 center, glm::vec3 half, float bevel, const Paint& paint, int bevelSteps = 1);
    // A solid of revolution about the x axis (a wheel's axle): the profile
    // as (x, radius) points, running with the outside on its left (from the
    // -x end up, over and down to the +x end), each span in its paint (one
    // per span, or the last for the rest); `sides` round. `wobble` may
    // change the radius round the turn (treads): radius times wobble(angle).
    void lathe(const std::vector<glm::vec2>& profile, int sides, const std::vector<Paint>& paints,
        const std::function<float(float)>& wobble = {});
    // A tube from `a` to `b`, its radius going from ra to rb, closed with
    // domes (a limb, a fork leg, an exhaust).
    void tube(glm::vec3 a, glm::vec3 b, float ra, float rb, int sides, const Paint& paint, bool domes = true);
    // An ellipsoid of radii `r` round `c`.
    void ellipsoid(glm::vec3 c, glm::vec3 r, int slices, int stacks, const Paint& paint);
    // A grid of points rows x columns (row major) joined by quads; each
    // quad's paint by its row and column, its own four vertices (so a
    // paint ends sharply) with normals from the grid, smooth across quads,
    // facing away from `inside` (a point inside the solid near the given one).
    void grid(const std::vector<glm::vec3>& points, int rows, int columns,
        const std::function<Paint(int row, int column)>& paintOf, bool closeColumns,
        const std::function<glm::vec3(glm::vec3)>& inside);

    // Bevels are scaled by this (0 makes every box sharp, for a plain stand-in).
    float bevelScale = 1.0f;

    std::shared_ptr<kb::Mesh> finish();
    kb::Mesh& mesh() { return *mesh_; }

private:
    std::shared_ptr<kb::Mesh> mesh_;
    glm::mat4 place_{1.0f};
    int bone0_ = 0, bone1_ = 0;
    float weight_ = 1.0f;
    std::function<float(glm::vec3)> blend_;
};

} // namespace kelbrook::prefabs
