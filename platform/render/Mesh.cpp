/*
 * Numbers meshes from an atomic counter and works out their bounding boxes.
 */
#include "platform/render/Mesh.hpp"

#include <glm/common.hpp>

#include <atomic>

namespace kb {

namespace {
std::atomic<std::uint64_t> gNextMesh{1};
} // namespace

Mesh::Mesh()
    : id_(gNextMesh.fetch_add(1))
{
}

void Mesh::seal()
{
    lo_ = glm::vec3(0.0f);
    hi_ = glm::vec3(0.0f);
    // The first vertex replaces the zeros, so the box need not contain the origin; with no
    // vertices both corners stay zero.
    bool first = true;
    for (const MeshVertex& v : vertices) {
        lo_ = first ? v.position : glm::min(lo_, v.position);
        hi_ = first ? v.position : glm::max(hi_, v.position);
        first = false;
    }
}

} // namespace kb
