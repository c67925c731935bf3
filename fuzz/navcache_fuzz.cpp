// The navigation mesh cache reader, and Detour behind it: whatever a file
// holds, it is refused, or Detour takes its tiles and answers queries on
// them without reading out of bounds.
//
// The checksum is made to fit each input (a forger can do that too), so the
// fuzzer reaches the checks behind it. The mesh expected is the one of the
// corpus's files: a 60 m square yard, 3 m high, at the origin the file names.

#include "platform/recast/NavMeshCache.hpp"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nc = kb::navcache;

namespace {

void exercise(const nc::MeshData& m)
{
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&m.params))) {
        dtFreeNavMesh(mesh);
        return;
    }
    for (const auto& t : m.tiles) {
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.size()), DT_ALLOC_PERM));
        std::memcpy(copy, t.data(), t.size());
        if (dtStatusFailed(mesh->addTile(copy, static_cast<int>(t.size()), DT_TILE_FREE_DATA, 0, nullptr)))
            dtFree(copy);
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (query && dtStatusSucceed(query->init(mesh, 512))) {
        dtQueryFilter filter;
        const float ext[3] = {10, 20, 10};
        const float* o = m.params.orig;
        const float a[3] = {o[0] + 5, o[1] + 1, o[2] + 5}, b[3] = {o[0] + 55, o[1] + 1, o[2] + 50};
        dtPolyRef ra = 0, rb = 0;
        float pa[3], pb[3];
        query->findNearestPoly(a, ext, &filter, &ra, pa);
        query->findNearestPoly(b, ext, &filter, &rb, pb);
        if (ra && rb) {
            dtPolyRef path[64];
            int n = 0;
            query->findPath(ra, rb, pa, pb, &filter, path, &n, 64);
            float straight[3 * 16];
            int ns = 0;
            if (n > 0) query->findStraightPath(pa, pb, path, n, straight, nullptr, nullptr, &ns, 16);
            float t = 0, normal[3];
            query->raycast(ra, pa, pb, &filter, &t, normal, path, &n, 64);
            float h = 0;
            query->getPolyHeight(ra, pa, &h);
            dtCrowd* crowd = dtAllocCrowd();
            if (crowd && crowd->init(2, 1.0f, mesh)) {
                dtCrowdAgentParams ap{};
                ap.radius = 0.4f;
                ap.height = 2.0f;
                ap.maxAcceleration = 8.0f;
                ap.maxSpeed = 3.5f;
                ap.collisionQueryRange = 4.0f;
                ap.pathOptimizationRange = 12.0f;
                ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
                int id = crowd->addAgent(pa, &ap);
                if (id >= 0) crowd->requestMoveTarget(id, rb, pb);
                for (int i = 0; i < 3; ++i) crowd->update(0.1f, nullptr);
            }
            dtFreeCrowd(crowd);
        }
    }
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 60) return 0;
    std::vector<unsigned char> bytes(data, data + size);
    const std::uint64_t sum = nc::checksum(bytes.data(), bytes.size() - 8);
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, sizeof sum);
    std::uint64_t key = 0;
    std::memcpy(&key, bytes.data() + 8, sizeof key);
    dtNavMeshParams p;
    std::memcpy(&p, bytes.data() + 16, sizeof p);
    const float lo[3] = {p.orig[0], p.orig[1], p.orig[2]};
    const float hi[3] = {lo[0] + 60.0f, lo[1] + 3.0f, lo[2] + 60.0f};
    const nc::Expect expect = nc::expectFor(lo, hi, key, kb::NavMeshSettings{});
    nc::MeshData mesh;
    std::string why;
    if (nc::parse(bytes.data(), bytes.size(), expect, mesh, why)) exercise(mesh);
    return 0;
}
