/*
 * Builds a walkable mesh from the box colliders that belong to no body, answers path and
 * nearest-point questions on it, and moves agents over it with Detour's crowd. A scene change only
 * marks the mesh dirty; ensure() later takes one from memory, the shipped folder or the data
 * folder, or builds its tiles on several threads, in the background if asked. A hash of geometry
 * and settings ties a stored mesh to what it was made from. Each step brings the crowd in line
 * with the agent components, advances it, then writes positions and velocities back.
 */
#include "platform/recast/RecastNavigation.hpp"

#include "platform/recast/NavMeshCache.hpp"

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Grounding.hpp"
#include "platform/physics/Physics.hpp"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <list>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace kb {

namespace {

// Caps both the polygons and the corners of a path in findPath, whose buffers are on the stack. A
// path that fills the cap ends short of its goal and is then treated like one whose goal is out of
// reach.
constexpr int kMaxPath = 512;
// The least distance that counts as arrived; with a stopping distance of 0 an agent would
// otherwise have to hit its goal exactly.
constexpr float kArrive = 0.05f;
constexpr float kMoved = 1e-3f; // a transform further than this from where the crowd put it was moved
// Hashed into the mesh key as well, so a new file version also gives new file names and old files
// are no longer looked up.
constexpr std::uint32_t kCacheVersion = navcache::kVersion;
constexpr std::size_t kMemoryCacheSize = 4;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A world-aligned box that repaints the walkable ground inside it. Where two overlap, the one
// gathered later wins, as they are applied in order.
struct AreaBox {
    float bmin[3], bmax[3];
    unsigned char area; // the Recast area id
};

// Recast's area ids for the kinds of ground, and the poly flags the filters test.
unsigned char recastArea(NavArea a)
{
    // Ground keeps Recast's own walkable id, and 0 cannot be used because it means unwalkable.
    // flagOfArea and areaAt read the same 1 and 2, so the three must change together.
    switch (a) {
    case NavArea::Road: return 1;
    case NavArea::Crossing: return 2;
    default: return RC_WALKABLE_AREA;
    }
}
// Filters test poly flags, not area ids, so each polygon gets the bit of its kind. Ids other than
// 1 and 2 count as Ground; a polygon left with no flag would pass no filter.
unsigned short flagOfArea(unsigned char area)
{
    switch (area) {
    case 1: return static_cast<unsigned short>(navAreaBit(NavArea::Road));
    case 2: return static_cast<unsigned short>(navAreaBit(NavArea::Crossing));
    default: return static_cast<unsigned short>(navAreaBit(NavArea::Ground));
    }
}

// The input of a build in world space. Each box adds exactly 8 vertices, 36 triangle indices, 6
// bounds and one area, and buildTile finds a box's share by these strides: box 2 owns indices 72
// to 107.
struct Geometry {
    std::vector<AreaBox> areas;
    std::vector<unsigned char> boxArea; // per box: the area of its walkable tops
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<float> boxBounds; // per box: min xyz, max xyz
    int boxes = 0;
    // The bounds of all boxes together, meaningful once boxes is above 0. Area boxes do not widen
    // them.
    float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
};

void addBox(Geometry& g, const BoxCollider& box)
{
    glm::vec3 c = box.worldCenter();
    glm::vec3 h = box.worldHalfExtents();
    glm::quat q = glm::normalize(box.transform().rotation());
    // Refused before anything is appended, so the arrays stay in step with the box count. A value
    // that is not finite would also spoil the bounds from which the tile grid is worked out.
    if (!finite(c) || !finite(h) || h.x <= 0 || h.y <= 0 || h.z <= 0) return;
    const int base = static_cast<int>(g.verts.size() / 3);
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the corner number choose the sign on x, y and z, so corner 5 is +x,
        // -y, +z. The face table relies on this numbering.
        glm::vec3 p = c + q * glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        g.verts.insert(g.verts.end(), {p.x, p.y, p.z});
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Faces by corner bits, each wound so that its normal points out.
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    auto at = [&](int i) {
        const float* v = &g.verts[static_cast<std::size_t>(base + i) * 3];
        return glm::vec3(v[0], v[1], v[2]);
    };
    for (auto& f : faces) {
        glm::vec3 a = at(f[0]), b = at(f[1]), cc = at(f[2]);
        glm::vec3 n = glm::cross(b - a, cc - a);
        glm::vec3 mid = 0.25f * (at(f[0]) + at(f[1]) + at(f[2]) + at(f[3]));
        // A normal that points towards the box's centre means the face is listed the wrong way
        // round, and swapping its second and fourth corners turns it over. The top face 2, 3, 7, 6
        // points down as listed and becomes 2, 6, 7, 3. Recast judges slope by the normal, so a
        // top left pointing down would not be walkable.
        bool flip = glm::dot(n, mid - c) < 0.0f;
        int i0 = base + f[0], i1 = base + f[1], i2 = base + f[2], i3 = base + f[3];
        if (flip) std::swap(i1, i3);
        g.tris.insert(g.tris.end(), {i0, i1, i2, i0, i2, i3});
    }
    g.boxBounds.insert(g.boxBounds.end(), {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z});
    unsigned char area = RC_WALKABLE_AREA;
    if (auto* a = box.gameObject().getComponent<NavMeshArea>();
        a && a->isActiveAndEnabled() && a->size == glm::vec3(0.0f))
        area = recastArea(a->area);
    g.boxArea.push_back(area);
    if (g.boxes == 0) {
        for (int k = 0; k < 3; ++k) g.bmin[k] = lo[k], g.bmax[k] = hi[k];
    } else {
        for (int k = 0; k < 3; ++k) g.bmin[k] = std::min(g.bmin[k], lo[k]), g.bmax[k] = std::max(g.bmax[k], hi[k]);
    }
    ++g.boxes;
}

Geometry gather(const Engine& engine)
{
    // Boxes go in by scene, object and component order, and the hash sees that order too: the same
    // boxes met in another order give another key and a new build.
    Geometry g;
    for (auto& s : engine.scenes())
        for (auto& o : s->objects()) {
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            for (auto& comp : o->components()) {
                if (auto* area = dynamic_cast<NavMeshArea*>(comp.get())) {
                    // A box of its own (one of no size marks its object's colliders, in addBox).
                    if (!area->isActiveAndEnabled() || area->size == glm::vec3(0.0f)) continue;
                    // The area is centred on the transform and keeps to the world axes, whatever
                    // the object's rotation or scale. size is the full width: 4 at x = 10 covers 8
                    // to 12.
                    const glm::vec3 c = area->transform().position(), h = 0.5f * glm::abs(area->size);
                    if (!finite(c) || !finite(h)) continue;
                    AreaBox b{
                        {c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z + h.z}, recastArea(area->area)};
                    g.areas.push_back(b);
                    continue;
                }
                auto* box = dynamic_cast<BoxCollider*>(comp.get());
                // A box on a body, kinematic or not, may move after the build, and the mesh would
                // keep its old place. Triggers do not block or carry anyone.
                if (!box || !box->takesPart() || box->isTrigger || box->attachedRigidbody()) continue;
                addBox(g, *box);
            }
        }
    return g;
}

// One FNV-1a run that goes on from h, so several buffers hash as one stream. The first call has to
// start from the offset basis, as hashOf does.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n)
{
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Whatever changes a build's result has to be hashed here, or a stale mesh would be taken for the
// right one; a new setting read by buildTile needs its line too. The crowd's limits are left out
// because they do not shape the mesh. Floats are hashed bit by bit, so the least movement of a
// corner gives a new key.
std::uint64_t hashOf(const Geometry& g, const NavMeshSettings& s)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    h = fnv(h, &kCacheVersion, sizeof kCacheVersion);
    float f[] = {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentMaxClimb, s.agentMaxSlope};
    h = fnv(h, f, sizeof f);
    h = fnv(h, &s.tileSize, sizeof s.tileSize);
    h = fnv(h, g.verts.data(), g.verts.size() * sizeof(float));
    h = fnv(h, g.tris.data(), g.tris.size() * sizeof(int));
    for (const AreaBox& a : g.areas) { // field by field: the struct has padding
        h = fnv(h, a.bmin, sizeof a.bmin);
        h = fnv(h, a.bmax, sizeof a.bmax);
        h = fnv(h, &a.area, sizeof a.area);
    }
    h = fnv(h, g.boxArea.data(), g.boxArea.size());
    return h;
}

using navcache::MeshData;

// Passing false switches Recast's logging and timers off. Each worker thread makes its own
// context.
class Context : public rcContext {
public:
    Context()
        : rcContext(false)
    {
    }
};

// Runs Recast's steps for one tile: boxes to voxels, walkable spans, regions, contours, polygons
// and height detail, then Detour's tile format. The result is empty for a tile without boxes or
// walkable ground, and also when a step fails. It only reads the shared geometry and writes polys,
// a slot of its own for each tile, so buildMesh can run it on several threads.
std::vector<unsigned char> buildTile(
    Context& ctx, const Geometry& g, const NavMeshSettings& s, int tx, int ty, const float* origin, int& polys)
{
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Sizes become whole cells on the cautious side: height and radius round up, climb rounds
    // down. With cells 0.2 high a climb of 0.5 becomes 2 cells, or 0.4; with cells 0.3 wide a
    // radius of 0.5 becomes 2 cells, or 0.6.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    // The tile is voxelised with a margin, so that erosion and regions at its edge see the ground
    // next door and neighbouring tiles meet. A radius of 2 cells gives a border of 5, and a
    // 64-cell tile a field 74 cells wide.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = 1.0f * cfg.ch;

    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    cfg.bmin[0] = origin[0] + static_cast<float>(tx) * tileWorld;
    // The floor is the same for every tile, so heights are rounded alike and edges match across
    // tile borders. The extra unit below and above keeps the boxes inside the field.
    cfg.bmin[1] = g.bmin[1] - 1.0f;
    cfg.bmin[2] = origin[2] + static_cast<float>(ty) * tileWorld;
    cfg.bmax[0] = cfg.bmin[0] + tileWorld;
    cfg.bmax[1] = g.bmax[1] + 1.0f;
    cfg.bmax[2] = cfg.bmin[2] + tileWorld;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // Only x and z grow by the margin, and only after the tile's own square has been worked out
    // from tileWorld; the upper corner is taken from the unwidened lower one.
    cfg.bmin[0] -= border;
    cfg.bmin[2] -= border;
    cfg.bmax[0] += border;
    cfg.bmax[2] += border;

    // The boxes reaching into this tile.
    std::vector<int> tris;
    std::vector<unsigned char> boxAreas; // per 12 triangles
    for (int b = 0; b < g.boxes; ++b) {
        const float* bb = &g.boxBounds[static_cast<std::size_t>(b) * 6];
        // The bounds hold the minimum at 0 to 2 and the maximum at 3 to 5. Height is not tested,
        // since a tile spans the full height. A box over a border goes into each tile it touches.
        if (bb[3] < cfg.bmin[0] || bb[0] > cfg.bmax[0] || bb[5] < cfg.bmin[2] || bb[2] > cfg.bmax[2]) continue;
        tris.insert(tris.end(), g.tris.begin() + b * 36, g.tris.begin() + (b + 1) * 36);
        boxAreas.push_back(g.boxArea[static_cast<std::size_t>(b)]);
    }
    if (tris.empty()) return {};
    const int nt = static_cast<int>(tris.size() / 3);
    // The copied indices still point into the whole vertex array, so the full count goes with
    // them.
    const int nv = static_cast<int>(g.verts.size() / 3);

    std::vector<unsigned char> data;
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    // A loop that runs once: a failed step breaks out to the frees below with data still empty.
    // Those accept null, so a failed allocation takes the same way out.
    do {
        if (!hf || !chf || !cset || !pmesh || !dmesh) break;
        if (!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) break;
        std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, tris.data(), nt, areas.data());
        // Triangles flat enough to walk on take their box's area, the steep ones stay unwalkable.
        // With 12 triangles a box, triangle 30 belongs to entry 2 of boxAreas.
        for (std::size_t t = 0; t < areas.size(); ++t)
            if (areas[t] != RC_NULL_AREA) areas[t] = boxAreas[t / 12];
        if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, tris.data(), areas.data(), nt, *hf, cfg.walkableClimb))
            break;
        // This pass can make spans walkable, such as a kerb no higher than the climb, while the
        // next two take marks away at ledges and under low ceilings. Run after them it would undo
        // part of their work.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) break;
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) break;
        // Painted after the erosion, so only ground that is still walkable changes kind, and
        // before the regions, which must not run across a change of area.
        for (const AreaBox& a : g.areas) {
            if (a.bmax[0] < cfg.bmin[0] || a.bmin[0] > cfg.bmax[0] || a.bmax[2] < cfg.bmin[2] ||
                a.bmin[2] > cfg.bmax[2])
                continue;
            rcMarkBoxArea(&ctx, a.bmin, a.bmax, a.area, *chf);
        }
        if (!rcBuildDistanceField(&ctx, *chf)) break;
        if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) break;
        if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) break;
        if (cset->nconts == 0) break;
        if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) break;
        // Vertex indices are 16 bits wide, so a tile with 65535 vertices or more is given up.
        if (pmesh->nverts == 0 || pmesh->npolys == 0 || pmesh->nverts >= 0xffff) break;
        if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) break;
        // rcBuildPolyMesh leaves the flags to its caller, and the tile data made below copies
        // them, so they have to be set first.
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = flagOfArea(pmesh->areas[i]);
        dtNavMeshCreateParams p{};
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        p.detailMeshes = dmesh->meshes;
        p.detailVerts = dmesh->verts;
        p.detailVertsCount = dmesh->nverts;
        p.detailTris = dmesh->tris;
        p.detailTriCount = dmesh->ntris;
        p.walkableHeight = s.agentHeight;
        p.walkableRadius = s.agentRadius;
        p.walkableClimb = s.agentMaxClimb;
        p.tileX = tx;
        p.tileY = ty;
        p.tileLayer = 0;
        // The poly mesh's bounds no longer include the margin, which Recast takes off when it
        // builds the contours. The widened bounds in cfg would put the tile in the wrong place.
        rcVcopy(p.bmin, pmesh->bmin);
        rcVcopy(p.bmax, pmesh->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* out = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&p, &out, &size)) break;
        // The buffer comes from Detour's allocator, so it is copied out and given back with
        // dtFree.
        data.assign(out, out + size);
        dtFree(out);
        polys += pmesh->npolys;
    } while (false);
    rcFreePolyMeshDetail(dmesh);
    rcFreePolyMesh(pmesh);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(hf);
    return data;
}

// The processors this process may run on (its affinity: a run pinned to two
// cores has two, whatever the machine has).
unsigned processorsToUse()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // Also reached when the affinity call fails. hardware_concurrency may return 0 when it cannot
    // tell, hence the floor of 1.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

std::shared_ptr<MeshData> buildMesh(const Geometry& g, const NavMeshSettings& s)
{
    auto mesh = std::make_shared<MeshData>();
    // The same function describes what a cached file must hold, so a mesh built here has the
    // parameters its file is later checked against. Only the grid and parameters are used, so the
    // key can be 0.
    const navcache::Expect grid = navcache::expectFor(g.bmin, g.bmax, 0, s);
    const int tw = grid.tilesX, th = grid.tilesY;
    dtNavMeshParams& p = mesh->params;
    p = grid.params;
    // Tiles are built on their own, so on several threads; the mesh takes
    // them in a fixed order whatever finished first.
    const int count = std::min(tw * th, p.maxTiles);
    std::vector<std::vector<unsigned char>> tiles(static_cast<std::size_t>(count));
    std::vector<int> polys(static_cast<std::size_t>(count), 0);
    std::atomic<int> next{0};
    auto work = [&] {
        Context ctx;
        // The threads draw tile numbers from one counter, so each slot is written by a single
        // thread and needs no lock. Tile i is column i % tw, row i / tw: with tw = 5, tile 7 is
        // column 2, row 1.
        for (int i = next++; i < count; i = next++)
            tiles[static_cast<std::size_t>(i)] =
                buildTile(ctx, g, s, i % tw, i / tw, g.bmin, polys[static_cast<std::size_t>(i)]);
    };
    // One thread a processor: more only take turns, each with the
    // heightfields of a tile and a malloc arena of its own.
    unsigned threads = std::clamp(processorsToUse(), 1u, 8u);
    // A thread is added only for four tiles or more each: 10 tiles use at most 2 threads, and
    // fewer than 8 stay on the calling thread.
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(count / 4, 1)));
    {
        // The helpers join when the pool goes, also when this thread's share throws.
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
    }
    // The helpers have joined at the end of the block above, so their slots can be read here.
    // Empty tiles are left out; the others carry their own grid position.
    for (int i = 0; i < count; ++i) {
        mesh->polygons += polys[static_cast<std::size_t>(i)];
        if (!tiles[static_cast<std::size_t>(i)].empty())
            mesh->tiles.push_back(std::move(tiles[static_cast<std::size_t>(i)]));
    }
    return mesh;
}

// The build's threads freed their heightfields into malloc arenas of their
// own, which the game's thread never allocates from again: hand the pages
// back to the system.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// ---- the cache: the last few meshes in memory, every mesh on disk

struct MemoryCache {
    // Most recently used first: find moves a hit to the front, so put drops the mesh unused for
    // longest. The pointers are shared, so a dropped mesh lives on while someone still holds it.
    std::list<std::pair<std::uint64_t, std::shared_ptr<MeshData>>> entries;
    std::shared_ptr<MeshData> find(std::uint64_t key)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == key) {
                entries.splice(entries.begin(), entries, it);
                return it->second;
            }
        return nullptr;
    }
    void put(std::uint64_t key, std::shared_ptr<MeshData> m)
    {
        entries.emplace_front(key, std::move(m));
        while (entries.size() > kMemoryCacheSize) entries.pop_back();
    }
};

MemoryCache& memoryCache()
{
    // One cache for the whole process, so a mesh outlives the system that built it. It has no lock
    // and must be used from one thread; the background worker only hands back its mesh and never
    // touches it.
    static MemoryCache cache;
    return cache;
}

std::string& shippedFolder()
{
    static std::string folder;
    return folder;
}

std::string cachePath(const std::string& dataDir, std::uint64_t key)
{
    char name[32];
    // The key in 16 hex digits with leading zeros: 0xab gives 00000000000000ab.bin.
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
    return (std::filesystem::path(dataDir) / "navmesh" / name).string();
}

// The mesh kept on disk for this geometry; null (with the reason) when
// there is none or it does not check out.
std::shared_ptr<MeshData> loadCached(const std::string& path, const navcache::Expect& expect, std::string& why)
{
    std::error_code ec;
    // With no file of that name, why stays empty, and build() takes that as an ordinary miss
    // without a warning. symlink_status does not follow links, so a dangling one goes on to
    // readFile.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return nullptr;
    std::vector<unsigned char> bytes;
    auto mesh = std::make_shared<MeshData>();
    if (!navcache::readFile(path, bytes, why) || !navcache::parse(bytes.data(), bytes.size(), expect, *mesh, why))
        return nullptr;
    return mesh;
}

// Written beside and renamed into place, so a reader sees a whole file or
// none; a file or link of that name is replaced, not followed. Returns why
// the mesh could not be kept ("" when it was).
std::string storeCached(const std::string& path, std::uint64_t key, const MeshData& mesh)
{
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return "the folder " + folder.string() + " cannot be made (" + ec.message() + ")";
    const std::vector<unsigned char> bytes = navcache::encode(key, mesh);
    // An empty answer counts as kept, so no warning is given, though a later run will have to
    // build this mesh again.
    if (bytes.size() > navcache::kMaxFileBytes) return {}; // would not be read back
    std::string tmp = path + ".tmp";
    // Whatever stands under the temporary name goes first, so the stream makes a new file and does
    // not write through a link.
    std::filesystem::remove(tmp, ec);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return tmp + " cannot be written (" + std::strerror(errno) + ")";
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            // Saved before the removal, which may change errno.
            const std::string why = std::strerror(errno);
            std::filesystem::remove(tmp, ec);
            return tmp + " cannot be written (" + why + ")";
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The removal below overwrites ec, so the message is taken first.
        const std::string why = ec.message();
        std::filesystem::remove(tmp, ec);
        return path + " cannot be put in place (" + why + ")";
    }
    return {};
}

float yawOf(const glm::quat& q)
{
    // 0 faces +z and a quarter turn faces +x. step() takes the heading of a velocity by the same
    // atan2(x, z), so the two angles can be subtracted.
    glm::vec3 f = q * glm::vec3(0, 0, 1);
    return std::atan2(f.x, f.z);
}

} // namespace

// ================================================================ the system

struct RecastNavigation::Impl {
    Engine& engine;
    NavMeshSettings settings;
    // The query and the crowd work on the mesh and are made and dropped with it. Outside install()
    // either all three are set or all three are null.
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    dtQueryFilter filter;
    // Cleared at the start of build(), so if it is set while a background build runs, the scenes
    // changed after the geometry was gathered.
    bool dirty = true;
    BuildInfo info;
    bool toldNotKept = false; // a cache that cannot be written is said once a run

    // A build on a worker thread (setBuildInBackground), for the geometry
    // gathered when it started: until it is done there is no mesh, agents
    // wait where they stand, and whatever asks the mesh a question waits
    // for it.
    bool background = false;
    // The worker holds a pointer to geometry, so this struct must stay at one address until the
    // result is ready. That is why it sits behind a unique_ptr, which can change hands without
    // moving it.
    struct Pending {
        std::future<std::shared_ptr<MeshData>> result;
        Geometry geometry;
        std::uint64_t key = 0;
        std::string path;
        std::chrono::steady_clock::time_point started;
    };
    std::unique_ptr<Pending> pending;
    bool building() const { return pending != nullptr; }

    void keep(const std::string& path, std::uint64_t key, const MeshData& data)
    {
        const std::string why = storeCached(path, key, data);
        if (why.empty() || toldNotKept) return;
        toldNotKept = true;
        engine.log().warning("Navigation mesh: not kept on disk, " + why + "; every load builds it afresh");
    }

    // ref tells when the component is gone. agent is the plain pointer used as the key of index,
    // and null marks an entry to be erased. params holds what the crowd was last told, for
    // comparison at each step.
    struct Agent {
        Ref<NavMeshAgent> ref;
        NavMeshAgent* agent = nullptr;
        int idx = -1; // in the crowd
        bool hasTarget = false;
        glm::vec3 target{0.0f}; // the destination asked for
        glm::vec3 placed{0.0f}; // where the crowd put the transform
        dtCrowdAgentParams params{};
    };
    std::vector<Agent> agents;
    std::unordered_map<const NavMeshAgent*, std::size_t> index;

    Impl(Engine& e, NavMeshSettings s)
        : engine(e)
        , settings(s)
    {
        filter.setIncludeFlags(static_cast<unsigned short>(kAnyNavArea));
    }
    ~Impl()
    {
        if (pending) pending->result.wait(); // the worker reads the pending geometry
        clear();
    }

    void clear()
    {
        // Crowd slots end with the crowd. The agents stay listed with idx -1, and step() or
        // steers() joins them to the next one.
        for (auto& a : agents) a.idx = -1;
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        crowd = nullptr;
        query = nullptr;
        mesh = nullptr;
    }

    // With `wait`, a build under way is waited for; without, it is taken
    // only once done.
    void ensure(bool wait = true)
    {
        // A wait of zero seconds only asks whether the build is done. If the scenes changed
        // meanwhile, dirty is still set afterwards and the next line starts another build.
        if (pending && (wait || pending->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
            finishPending();
        if (dirty && !pending) build();
    }

    void build();
    void finishPending();
    // Sets up the mesh, its queries and the crowd from a mesh's data.
    void install(std::shared_ptr<MeshData> data, const Geometry& g, std::uint64_t key, const std::string& path,
        bool fromDisk, std::chrono::steady_clock::time_point started);
    bool nearest(const glm::vec3& p, float reach, dtPolyRef& ref, float* out) const
    {
        return nearest(p, reach, ref, out, filter);
    }
    bool nearest(const glm::vec3& p, float reach, dtPolyRef& ref, float* out, const dtQueryFilter& f) const;
    bool nearestEscalating(const glm::vec3& p, dtPolyRef& ref, float* out) const
    {
        return nearestEscalating(p, ref, out, filter);
    }
    bool nearestEscalating(const glm::vec3& p, dtPolyRef& ref, float* out, const dtQueryFilter& f) const;
    // The crowd's filter for a mask of kinds of ground (0 lets all); a mask
    // beyond the crowd's filters shares the first.
    int filterFor(std::uint32_t mask) const;
    const dtQueryFilter& crowdFilter(int type) const { return crowd ? *crowd->getFilter(type) : filter; }
    // The position in this list is the crowd's filter number, and 0 lets all ground through. It
    // only grows, so numbers already given to agents stay right and install() can set the same
    // filters on a new crowd. Mutable because paramsFor, which is const, may add one.
    mutable std::vector<std::uint32_t> filterMasks{kAnyNavArea};
    dtCrowdAgentParams paramsFor(const NavMeshAgent& a) const;
    bool join(Agent& a);
    void leave(Agent& a);
    void reindex();
    void step(float dt);

    // Within the agent's stopping distance (5 cm at the least) of a point,
    // or standing within its radius of it (a point on the mesh's edge, which
    // the agent keeps its radius from).
    bool arrivedAt(const Agent& a, const float* end) const
    {
        // Needs an agent that is in the crowd. Distance is measured flat, and the height must
        // differ by less than the agent's own, so a goal one floor up is not reached from below.
        // With radius 0.5 and no stopping distance, an agent 0.4 away has arrived only if it is
        // slower than 0.05.
        const dtCrowdAgent* c = crowd->getAgent(a.idx);
        float stop = std::isfinite(a.agent->stoppingDistance) ? std::max(a.agent->stoppingDistance, kArrive) : kArrive;
        float dx = end[0] - c->npos[0], dz = end[2] - c->npos[2];
        float d2 = dx * dx + dz * dz;
        if (std::fabs(end[1] - c->npos[1]) >= a.params.height) return false;
        if (d2 <= stop * stop) return true;
        float speed2 = c->vel[0] * c->vel[0] + c->vel[2] * c->vel[2];
        return d2 <= a.params.radius * a.params.radius && speed2 < 0.05f * 0.05f;
    }
};

// Looks in memory, then in the shipped folder, then in the data folder, and builds only when all
// three miss. A mesh found in a file also goes into memory for the next load.
void RecastNavigation::Impl::build()
{
    // Cleared before the work, so a scene without boxes or a failed setup is not gone through
    // again at every question.
    dirty = false;
    clear();
    auto started = std::chrono::steady_clock::now();
    Geometry g = gather(engine);
    info = {};
    info.boxes = g.boxes;
    // Without boxes there is no mesh, and findPath answers with the straight line.
    if (g.boxes == 0) return;

    std::uint64_t key = hashOf(g, settings);
    std::shared_ptr<MeshData> data = memoryCache().find(key);
    const std::string& dir = engine.config().dataDir;
    std::string path = dir.empty() ? std::string() : cachePath(dir, key);
    bool fromDisk = false;
    if (!data && !shippedFolder().empty()) {
        // The game's own: a file that does not check out is passed over.
        std::string why;
        const std::string shipped = cachePath(shippedFolder(), key);
        data = loadCached(shipped, navcache::expectFor(g.bmin, g.bmax, key, settings), why);
        if (data)
            memoryCache().put(key, data);
        else if (!why.empty())
            engine.log().warning("Navigation mesh: the shipped " + shipped + " is damaged (" + why + ")");
    }
    if (!data && !path.empty()) {
        std::string why;
        data = loadCached(path, navcache::expectFor(g.bmin, g.bmax, key, settings), why);
        // Set for the data folder alone: install() may delete and rewrite that file when Detour
        // refuses a tile, but never a shipped one.
        fromDisk = data != nullptr;
        if (data)
            memoryCache().put(key, data);
        else if (!why.empty())
            engine.log().warning("Navigation mesh: the cached " + path + " is damaged (" + why + "); built afresh");
    }
    info.fromCache = data != nullptr;
    if (!data && background) {
        // Built on a worker thread while the frames go on; taken up by the
        // first frame after it is done (step) or by the first question.
        pending = std::make_unique<Pending>();
        // The geometry has to be in its final place before the worker gets its address below.
        pending->geometry = std::move(g);
        pending->key = key;
        pending->path = path;
        pending->started = started;
        pending->result = std::async(
            std::launch::async, [geometry = &pending->geometry, s = settings] { return buildMesh(*geometry, s); });
        return;
    }
    if (!data) {
        data = buildMesh(g, settings);
        memoryCache().put(key, data);
        if (!path.empty()) keep(path, key, *data);
        releaseFreedMemory();
    }
    install(std::move(data), g, key, path, fromDisk, started);
}

void RecastNavigation::Impl::finishPending()
{
    // Taken out of pending first, so building() is false on every way out, also after a failure.
    // done keeps the geometry alive until install() has used it.
    std::unique_ptr<Pending> done = std::move(pending);
    std::shared_ptr<MeshData> data;
    try {
        data = done->result.get();
    } catch (const std::exception& e) {
        engine.log().error(std::string("Navigation mesh: the build failed (") + e.what() + ")");
        // The failure leaves no mesh. If dirty is not set, nothing is tried again until a scene
        // change or rebuild() sets it.
        return;
    }
    memoryCache().put(done->key, data);
    if (!done->path.empty()) keep(done->path, done->key, *data);
    releaseFreedMemory();
    // The scenes changed meanwhile: the mesh is kept for when they come
    // back, and the one they need now is made anew.
    if (dirty) return;
    install(std::move(data), done->geometry, done->key, done->path, false, done->started);
}

// clear() must have run before, as the pointers are overwritten here, not freed. If the mesh or
// its queries cannot be set up, clear() runs again, so that no half-made set is left.
void RecastNavigation::Impl::install(std::shared_ptr<MeshData> data, const Geometry& g, std::uint64_t key,
    const std::string& path, bool fromDisk, std::chrono::steady_clock::time_point started)
{
    mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&data->params))) {
        engine.log().error("Navigation mesh: could not be set up");
        clear();
        return;
    }
    for (auto& t : data->tiles) {
        // Each mesh gets its own copy: Detour writes links into a tile's data and frees it with
        // the mesh, while the original may stay in the memory cache for the next load.
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.size()), DT_ALLOC_PERM));
        if (!copy) continue;
        std::memcpy(copy, t.data(), t.size());
        if (dtStatusFailed(mesh->addTile(copy, static_cast<int>(t.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            // Detour takes over the data only of a tile it accepts; a refused one is still ours to
            // free.
            dtFree(copy);
            if (fromDisk) { // a damaged cache file: build afresh
                engine.log().warning(
                    "Navigation mesh: the cached " + path + " has a tile Detour refuses; built afresh");
                std::error_code ec;
                if (!path.empty()) std::filesystem::remove(path, ec);
                auto fresh = buildMesh(g, settings);
                // Put in front of the refused mesh under the same key, so the build() below finds
                // this one in memory. fromDisk is then false, and this branch is not entered a
                // second time.
                memoryCache().put(key, fresh);
                if (!path.empty()) keep(path, key, *fresh);
                dirty = true;
                clear();
                build();
                return;
            }
        } else {
            ++info.tiles;
        }
    }
    info.polygons = data->polygons;
    query = dtAllocNavMeshQuery();
    crowd = dtAllocCrowd();
    if (!query || dtStatusFailed(query->init(mesh, 4096)) || !crowd ||
        !crowd->init(settings.maxAgents, settings.maxAgentRadius, mesh)) {
        engine.log().error("Navigation mesh: could not set up the queries");
        clear();
        return;
    }
    // A new crowd starts with default filters, so the masks seen so far are set again under their
    // old numbers.
    for (std::size_t i = 0; i < filterMasks.size(); ++i)
        crowd->getEditableFilter(static_cast<int>(i))->setIncludeFlags(static_cast<unsigned short>(filterMasks[i]));
    // Steering round each other: a medium sampling of velocities (the
    // library's default samples five levels deep, at twice the cost).
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    info.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

bool RecastNavigation::Impl::nearest(
    const glm::vec3& p, float reach, dtPolyRef& ref, float* out, const dtQueryFilter& f) const
{
    // Detour can report success without having found a polygon, so ref is tested as well as the
    // status; out may then be unset and must not be read.
    ref = 0;
    if (!query || !finite(p)) return false;
    // These are half sizes, and the box is twice as tall as it is wide, so a point held above the
    // ground still finds it: a reach of 2 looks 4 up and 4 down.
    const float ext[3] = {reach, 2.0f * reach, reach};
    const float at[3] = {p.x, p.y, p.z};
    if (dtStatusFailed(query->findNearestPoly(at, ext, &f, &ref, out))) return false;
    return ref != 0;
}

bool RecastNavigation::Impl::nearestEscalating(
    const glm::vec3& p, dtPolyRef& ref, float* out, const dtQueryFilter& f) const
{
    // Small boxes first, as they are cheaper to search; only a point far from the mesh costs the
    // widest one.
    for (float reach : {2.0f, 10.0f, 50.0f})
        if (nearest(p, reach, ref, out, f)) return true;
    return false;
}

int RecastNavigation::Impl::filterFor(std::uint32_t mask) const
{
    // Returns the filter number for a mask and makes the filter at its first use. If the list
    // holds all ground and Road, a mask of Ground and Road is added as number 2, and the next
    // agent with that mask gets 2 again.
    mask &= kAnyNavArea;
    if (mask == 0 || mask == kAnyNavArea) return 0;
    for (std::size_t i = 0; i < filterMasks.size(); ++i)
        if (filterMasks[i] == mask) return static_cast<int>(i);
    if (filterMasks.size() >= DT_CROWD_MAX_QUERY_FILTER_TYPE) return 0;
    filterMasks.push_back(mask);
    if (crowd)
        crowd->getEditableFilter(static_cast<int>(filterMasks.size() - 1))
            ->setIncludeFlags(static_cast<unsigned short>(mask));
    return static_cast<int>(filterMasks.size() - 1);
}

dtCrowdAgentParams RecastNavigation::Impl::paramsFor(const NavMeshAgent& a) const
{
    dtCrowdAgentParams p{};
    // Used when there is no box to measure. A box of 1 x 2 x 3 gives a radius of 1.5, the wider
    // half, and a height of 2.
    float radius = 0.5f, height = 2.0f;
    if (auto* box = a.gameObject().getComponent<BoxCollider>()) {
        glm::vec3 h = box->worldHalfExtents();
        if (finite(h)) {
            radius = std::max(h.x, h.z);
            height = 2.0f * h.y;
        }
    }
    // The crowd is set up for agents no wider than maxAgentRadius, so a larger body is steered as
    // if it had that radius.
    p.radius = std::clamp(radius, 0.1f, settings.maxAgentRadius);
    p.height = std::clamp(height, 0.2f, 10.0f);
    p.maxSpeed = std::isfinite(a.speed) ? std::max(a.speed, 0.0f) : 0.0f;
    p.maxAcceleration = std::isfinite(a.acceleration) ? std::max(a.acceleration, 0.0f) : 0.0f;
    // Both ranges follow the radius: at 0.5 the agent looks 4 units around for others and
    // straightens its path over 15; the second is cut at 20.
    p.collisionQueryRange = p.radius * 8.0f;
    p.pathOptimizationRange = std::min(p.radius * 30.0f, 20.0f);
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = static_cast<unsigned char>(filterFor(a.areaMask));
    return p;
}

bool RecastNavigation::Impl::join(Agent& a)
{
    if (!crowd) return false;
    glm::vec3 at = a.agent->transform().position();
    dtPolyRef ref = 0;
    float on[3];
    // Worked out before the search, because the area mask chooses the filter: the agent joins on
    // ground it may walk on, or not at all.
    a.params = paramsFor(*a.agent);
    if (!nearest(at, 2.0f, ref, on, crowdFilter(a.params.queryFilterType))) return false;
    a.idx = crowd->addAgent(on, &a.params);
    if (a.idx < 0) return false;
    a.hasTarget = false;
    // The mesh lies near the ground, not on it, and the agent's origin may
    // stand over its feet: a follower puts it on the ground there.
    GroundFollower::placeFeet(a.agent->gameObject(), glm::vec3(on[0], on[1], on[2]));
    // Read back from the transform, whose origin may stand above the point on the mesh. step()
    // compares against this; with the mesh point it would see a move at every step.
    a.placed = a.agent->transform().position();
    return true;
}

void RecastNavigation::Impl::leave(Agent& a)
{
    if (crowd && a.idx >= 0) crowd->removeAgent(a.idx);
    a.idx = -1;
    a.hasTarget = false;
}

// The map holds positions in agents, which shift after an erase, so this has to follow each one.
void RecastNavigation::Impl::reindex()
{
    index.clear();
    for (std::size_t i = 0; i < agents.size(); ++i) index[agents[i].agent] = i;
}

void RecastNavigation::Impl::step(float dt)
{
    if (pending) ensure(false); // a build in the background: taken up once done
    if (agents.empty()) return;
    // Placed after the test for agents, so a changed scene where no one walks costs nothing until
    // somebody asks for the mesh.
    ensure(false);
    bool removed = false;
    for (auto& a : agents) {
        NavMeshAgent* ag = a.ref.get();
        if (!ag || !ag->isActiveAndEnabled() || ag->gameObject().destroyQueued()) {
            leave(a);
            // Only marked here; erasing now would upset the loop over the same list.
            a.agent = nullptr;
            removed = true;
            continue;
        }
        // Tried again at every step, so an agent joins as soon as there is a mesh or it comes near
        // enough.
        if (a.idx < 0 && !join(a)) continue;
        // Moved by a script (a placement, warp): back on the mesh from there.
        glm::vec3 at = ag->transform().position();
        if (glm::distance(at, a.placed) > kMoved) {
            // Leaving also drops the target, so the code below asks for the path again from the
            // new place.
            leave(a);
            if (!join(a)) continue;
        }
        // Worked out at each step, so a script's change of speed, box or area mask takes effect,
        // but the crowd is told only when something differs.
        dtCrowdAgentParams p = paramsFor(*ag);
        if (p.maxSpeed != a.params.maxSpeed || p.maxAcceleration != a.params.maxAcceleration ||
            p.radius != a.params.radius || p.height != a.params.height ||
            p.queryFilterType != a.params.queryFilterType) {
            a.params = p;
            crowd->updateAgentParameters(a.idx, &a.params);
        }
        bool going = ag->hasPath() && !ag->isStopped;
        // The crowd is asked only for a new goal; asking each frame would restart its path search
        // over and over. When no ground is found near the goal, an earlier target stands and the
        // next step tries again.
        if (going && (!a.hasTarget || ag->destination() != a.target)) {
            dtPolyRef ref = 0;
            float to[3];
            if (nearestEscalating(ag->destination(), ref, to, crowdFilter(a.params.queryFilterType))) {
                if (arrivedAt(a, to)) { // already there (a walker sending its point again)
                    crowd->resetMoveTarget(a.idx);
                    a.hasTarget = false;
                    steered(*ag, glm::vec3(0.0f), true);
                } else if (crowd->requestMoveTarget(a.idx, ref, to)) {
                    a.hasTarget = true;
                    a.target = ag->destination();
                }
            }
        } else if (!going && a.hasTarget) {
            crowd->resetMoveTarget(a.idx);
            a.hasTarget = false;
        }
    }
    if (removed) {
        std::erase_if(agents, [](const Agent& a) { return a.agent == nullptr; });
        reindex();
    }
    // At a dt of 0 agents still join, leave and get their targets above, but nobody moves. Written
    // as a negation so that NaN stops here too.
    if (!crowd || !(dt > 0.0f)) return;

    crowd->update(dt, nullptr);

    for (auto& a : agents) {
        if (a.idx < 0) continue;
        NavMeshAgent& ag = *a.agent;
        const dtCrowdAgent* c = crowd->getAgent(a.idx);
        if (!c || !c->active) continue;
        glm::vec3 pos(c->npos[0], c->npos[1], c->npos[2]);
        glm::vec3 vel(c->vel[0], c->vel[1], c->vel[2]);
        Transform& t = ag.transform();
        GroundFollower::placeFeet(ag.gameObject(), pos);
        a.placed = t.position();
        // Below 0.01 units per second the direction says little, and the agent keeps its facing.
        if (ag.updateRotation && vel.x * vel.x + vel.z * vel.z > 1e-4f) {
            float yaw = yawOf(t.rotation());
            float want = std::atan2(vel.x, vel.z);
            // Gives the shorter way round: from 170 to -170 degrees the difference is +20, not
            // -340.
            float delta = std::remainder(want - yaw, 2.0f * glm::pi<float>());
            // The turning speed is in degrees per second: 120 with a dt of 0.05 allows 6 degrees
            // in this step.
            float maxTurn = (std::isfinite(ag.angularSpeed) ? std::max(ag.angularSpeed, 0.0f) : 0.0f) * dt *
                glm::pi<float>() / 180.0f;
            float turn = std::clamp(delta, -maxTurn, maxTurn);
            if (turn != 0.0f) t.setRotation(glm::angleAxis(yaw + turn, glm::vec3(0, 1, 0)));
        }
        // Until the request is settled the corridor may end somewhere other than the goal, so its
        // end counts only once the target is valid.
        bool arrived =
            a.hasTarget && c->targetState == DT_CROWDAGENT_TARGET_VALID && arrivedAt(a, c->corridor.getTarget());
        if (arrived) {
            crowd->resetMoveTarget(a.idx);
            a.hasTarget = false;
            // Dropping the target does not stop the agent at once; the speed it had would carry it
            // on in the next update.
            crowd->getEditableAgent(a.idx)->vel[0] = crowd->getEditableAgent(a.idx)->vel[2] = 0.0f;
            vel = glm::vec3(0.0f);
        }
        steered(ag, vel, arrived);
    }
}

// ================================================================ interface

RecastNavigation::RecastNavigation(Engine& engine, NavMeshSettings settings)
    : impl_(std::make_unique<Impl>(engine, settings))
{
}

RecastNavigation::~RecastNavigation() = default;

bool RecastNavigation::findPath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners)
{
    return findPath(from, to, corners, kAnyNavArea);
}

bool RecastNavigation::findPath(
    const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners, std::uint32_t areaMask)
{
    dtQueryFilter f;
    f.setIncludeFlags(static_cast<unsigned short>(areaMask & kAnyNavArea));
    // Cleared before the first return, so a failed search leaves no corners of an earlier path.
    corners.clear();
    Impl& m = *impl_;
    m.ensure();
    if (!finite(from) || !finite(to)) return false;
    if (!m.mesh) { // no mesh in this scene: the straight line
        corners.push_back(to);
        return true;
    }
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    // The start must lie close to the mesh, while a goal off it is moved to the nearest ground in
    // a box reaching up to 50 units to each side.
    if (!m.nearest(from, 2.0f, startRef, start, f) || !m.nearestEscalating(to, endRef, end, f)) return false;
    dtPolyRef path[kMaxPath];
    int n = 0;
    if (dtStatusFailed(m.query->findPath(startRef, endRef, start, end, &f, path, &n, kMaxPath)) || n == 0) return false;
    if (path[n - 1] != endRef) { // out of reach: the nearest point it can reach
        float closest[3];
        if (dtStatusSucceed(m.query->closestPointOnPoly(path[n - 1], end, closest, nullptr))) dtVcopy(end, closest);
    }
    float straight[kMaxPath * 3];
    unsigned char flags[kMaxPath];
    dtPolyRef refs[kMaxPath];
    int ns = 0;
    if (dtStatusFailed(m.query->findStraightPath(start, end, path, n, straight, flags, refs, &ns, kMaxPath)) ||
        ns == 0) {
        corners.push_back(glm::vec3(end[0], end[1], end[2]));
        return true;
    }
    // Point 0 is the start, where the walker already stands: start, A, goal gives A and goal. When
    // start and goal are the same point nothing is added, and the next line supplies the goal.
    for (int i = 1; i < ns; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    if (corners.empty()) corners.emplace_back(end[0], end[1], end[2]);
    return true;
}

bool RecastNavigation::steers(NavMeshAgent& agent)
{
    Impl& m = *impl_;
    m.ensure(false);
    if (m.building()) return true; // it waits where it stands for the mesh
    if (!m.crowd) return false;
    auto it = m.index.find(&agent);
    if (it == m.index.end()) {
        Impl::Agent a;
        a.ref = Ref<NavMeshAgent>(&agent);
        a.agent = &agent;
        if (!m.join(a)) return false; // off the mesh: it walks by itself
        // The position the entry gets from the push_back below. An agent is listed only after
        // joining, so a failed join leaves no trace here.
        m.index[&agent] = m.agents.size();
        m.agents.push_back(std::move(a));
        return true;
    }
    // An agent that lost its place, as after a rebuild, tries to join again.
    return m.agents[it->second].idx >= 0 || m.join(m.agents[it->second]);
}

void RecastNavigation::afterLateUpdate() { impl_->step(impl_->engine.time().deltaTime); }

void RecastNavigation::step(float dt) { impl_->step(dt); }

void RecastNavigation::sceneLoaded(Scene&)
{
    // Built now when some agent will walk on it, else at the first path asked for.
    impl_->dirty = true;
    for (auto& s : impl_->engine.scenes())
        for (auto& o : s->objects())
            if (o->getComponent<NavMeshAgent>()) {
                impl_->ensure(false);
                return;
            }
}

void RecastNavigation::sceneUnloading(Scene& scene)
{
    Impl& m = *impl_;
    // Let go here so that index keeps no plain pointer into the departing scene. Entries whose
    // component is already gone go with them.
    for (auto& a : m.agents)
        if (NavMeshAgent* ag = a.ref.get(); !ag || &ag->scene() == &scene) {
            m.leave(a);
            a.agent = nullptr;
        }
    std::erase_if(m.agents, [](const Impl::Agent& a) { return a.agent == nullptr; });
    m.reindex();
    m.dirty = true; // built again without it when next needed
}

void RecastNavigation::rebuild()
{
    impl_->dirty = true;
    impl_->ensure();
}

bool RecastNavigation::hasMesh() const
{
    // A const question that may still build the mesh or wait for it: Impl is held by pointer, so
    // const does not reach into it.
    impl_->ensure();
    return impl_->mesh != nullptr;
}

bool RecastNavigation::nearestPoint(const glm::vec3& p, glm::vec3& out, float reach) const
{
    impl_->ensure();
    dtPolyRef ref = 0;
    float at[3];
    // On failure out keeps the caller's value.
    if (!impl_->nearest(p, reach, ref, at)) return false;
    out = glm::vec3(at[0], at[1], at[2]);
    return true;
}

bool RecastNavigation::areaAt(const glm::vec3& p, NavArea& out, float reach) const
{
    impl_->ensure();
    dtPolyRef ref = 0;
    float at[3];
    if (!impl_->nearest(p, reach, ref, at) || !impl_->mesh) return false;
    unsigned char area = 0;
    if (dtStatusFailed(impl_->mesh->getPolyArea(ref, &area))) return false;
    out = area == 1 ? NavArea::Road : area == 2 ? NavArea::Crossing : NavArea::Ground;
    return true;
}

// A reference to the live record, which the next build resets; copy it to compare builds.
const RecastNavigation::BuildInfo& RecastNavigation::lastBuild() const { return impl_->info; }

// Read when a build starts, so one already under way is not affected.
void RecastNavigation::setBuildInBackground(bool on) { impl_->background = on; }

bool RecastNavigation::ready() const
{
    // Asking also takes up a finished build, without waiting for the next step. True means only
    // that no build is running: a scene without boxes is ready with no mesh.
    if (impl_->pending) impl_->ensure(false);
    return !impl_->building();
}

// Empties the memory cache only. Files stay, and meshes in use go on working, since they own
// copies of their tiles.
void RecastNavigation::forgetCachedMeshes() { memoryCache().entries.clear(); }

// Holds for the whole process and counts from the next build that misses in memory. The files are
// looked for in a navmesh folder inside this one.
void RecastNavigation::setShippedFolder(std::string folder) { shippedFolder() = std::move(folder); }

int RecastNavigation::agentCount() const
{
    int n = 0;
    // Agents listed but not in the crowd, such as those waiting to join again, are not counted.
    for (auto& a : impl_->agents) n += a.idx >= 0 ? 1 : 0;
    return n;
}

} // namespace kb
