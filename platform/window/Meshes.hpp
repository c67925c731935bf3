#pragma once
// The unit shapes the scene is built from, as triangle lists with normals:
// a 1x1x1 box, a sphere of diameter 1, a cylinder and a capsule of diameter
// 1 and height 2 along y, a 10x10 plane facing up. All are centred on the
// origin; triangles turn counter-clockwise seen from outside.

#include <cstdint>
#include <vector>

namespace kb::window {

struct MeshData {
    std::vector<float> vertices; // x y z nx ny nz
    std::vector<std::uint16_t> indices;
    float boundingRadius = 0.0f; // from the origin
};

MeshData makeBox();
MeshData makeSphere(int slices = 16, int stacks = 10);
MeshData makeCylinder(int slices = 16);
MeshData makeCapsule(int slices = 16, int capStacks = 4);
MeshData makePlane(int cells = 16);

} // namespace kb::window
