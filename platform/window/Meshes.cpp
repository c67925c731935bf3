#include "platform/window/Meshes.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace kb::window {

namespace {

struct Builder {
    MeshData m;
    std::uint16_t vertex(glm::vec3 p, glm::vec3 n)
    {
        auto i = static_cast<std::uint16_t>(m.vertices.size() / 6);
        m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        m.boundingRadius = std::max(m.boundingRadius, glm::length(p));
        return i;
    }
    void tri(std::uint16_t a, std::uint16_t b, std::uint16_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    // a b c d counter-clockwise seen from the side the normal points to.
    void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
    {
        tri(a, b, c);
        tri(a, c, d);
    }
};

// A ring of a surface of revolution about y: point at angle a of radius r, height y.
glm::vec3 around(float a, float r, float y) { return {r * std::sin(a), y, r * std::cos(a)}; }

} // namespace

MeshData makeBox()
{
    Builder b;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto n : normals) {
        // Two axes across the face, so that u x v = n.
        glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(n, u);
        glm::vec3 c = n * 0.5f;
        auto p0 = b.vertex(c - u * 0.5f - v * 0.5f, n);
        auto p1 = b.vertex(c + u * 0.5f - v * 0.5f, n);
        auto p2 = b.vertex(c + u * 0.5f + v * 0.5f, n);
        auto p3 = b.vertex(c - u * 0.5f + v * 0.5f, n);
        // u x v = n gives counter-clockwise p0 p1 p2 p3 seen from outside.
        if (glm::dot(glm::cross(u, v), n) > 0)
            b.quad(p0, p1, p2, p3);
        else
            b.quad(p0, p3, p2, p1);
    }
    return b.m;
}

MeshData makeSphere(int slices, int stacks)
{
    Builder b;
    const float pi = glm::pi<float>();
    for (int i = 0; i <= stacks; ++i) {
        float phi = pi * static_cast<float>(i) / static_cast<float>(stacks); // 0 top .. pi bottom
        for (int j = 0; j <= slices; ++j) {
            float a = 2 * pi * static_cast<float>(j) / static_cast<float>(slices);
            glm::vec3 n = around(a, std::sin(phi), std::cos(phi));
            b.vertex(n * 0.5f, n);
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint16_t>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) b.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return b.m;
}

MeshData makeCylinder(int slices)
{
    Builder b;
    const float pi = glm::pi<float>();
    // The side.
    std::uint16_t first = 0;
    for (int j = 0; j <= slices; ++j) {
        float a = 2 * pi * static_cast<float>(j) / static_cast<float>(slices);
        glm::vec3 n = around(a, 1, 0);
        auto top = b.vertex(around(a, 0.5f, 1), n);
        b.vertex(around(a, 0.5f, -1), n);
        if (j == 0) first = top;
    }
    for (int j = 0; j < slices; ++j) {
        auto t0 = static_cast<std::uint16_t>(first + 2 * j), b0 = static_cast<std::uint16_t>(t0 + 1);
        auto t1 = static_cast<std::uint16_t>(t0 + 2), b1 = static_cast<std::uint16_t>(t0 + 3);
        b.quad(t0, b0, b1, t1);
    }
    // The caps.
    for (int side = 0; side < 2; ++side) {
        float y = side == 0 ? 1.0f : -1.0f;
        glm::vec3 n(0, y, 0);
        auto centre = b.vertex({0, y, 0}, n);
        std::uint16_t ring = static_cast<std::uint16_t>(centre + 1);
        for (int j = 0; j <= slices; ++j)
            b.vertex(around(2 * pi * static_cast<float>(j) / static_cast<float>(slices), 0.5f, y), n);
        for (int j = 0; j < slices; ++j) {
            auto r0 = static_cast<std::uint16_t>(ring + j), r1 = static_cast<std::uint16_t>(ring + j + 1);
            if (side == 0)
                b.tri(centre, r0, r1);
            else
                b.tri(centre, r1, r0);
        }
    }
    return b.m;
}

MeshData makeCapsule(int slices, int capStacks)
{
    Builder b;
    const float pi = glm::pi<float>();
    // Rings from the top pole to the bottom pole: the upper half sphere
    // (centre y 0.5), then the lower one (centre y -0.5).
    int rings = 2 * (capStacks + 1);
    for (int i = 0; i < rings; ++i) {
        bool upper = i <= capStacks;
        int k = upper ? i : i - 1; // 0..2*capStacks
        float phi = 0.5f * pi * static_cast<float>(k) / static_cast<float>(capStacks);
        float centre = upper ? 0.5f : -0.5f;
        for (int j = 0; j <= slices; ++j) {
            float a = 2 * pi * static_cast<float>(j) / static_cast<float>(slices);
            glm::vec3 n = around(a, std::sin(phi), std::cos(phi));
            b.vertex(n * 0.5f + glm::vec3(0, centre, 0), n);
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint16_t>(i * (slices + 1) + j); };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < slices; ++j) b.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return b.m;
}

MeshData makePlane(int cells)
{
    // A grid rather than one quad, so that light worked out at the corners
    // (lamps on a wide ground) has places to show.
    Builder b;
    glm::vec3 n(0, 1, 0);
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            b.vertex({-5.0f + 10.0f * static_cast<float>(i) / static_cast<float>(cells), 0.0f,
                         -5.0f + 10.0f * static_cast<float>(j) / static_cast<float>(cells)},
                n);
    auto at = [&](int i, int j) { return static_cast<std::uint16_t>(i * (cells + 1) + j); };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    return b.m;
}

} // namespace kb::window
