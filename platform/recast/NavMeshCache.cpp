/*
 * Works out what the navigation mesh file for a given geometry must contain, reads and writes that
 * file, and checks every tile in it. The load path is expectFor, readFile, then parse, which
 * verifies the envelope (sizes, key, checksum, parameters) before it hands each tile to checkTile.
 * encode writes the same layout that parse reads, so a change to one needs the same change in the
 * other and a new kVersion. The functions share no state; a refusal returns false and puts its
 * reason in why.
 */
#include "platform/recast/NavMeshCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace kb::navcache {

namespace {

// The largest coordinate a mesh of the city has, with room to spare.
constexpr float kFar = 1e7f;

// Copies the value out, because a tile can start at any byte offset in the file and a cast pointer
// could be misaligned for T.
template <class T> T load(const unsigned char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Appends the object's raw bytes, so T must be trivially copyable, and any padding in it would end
// up in the file and its checksum.
template <class T> void put(std::vector<unsigned char>& out, const T& v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Rounds up to a multiple of four: 5 becomes 8 and 8 stays 8.
std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

bool sane(float v) { return std::isfinite(v) && std::fabs(v) <= kFar; }

// How far apart two coordinates that the builder made equal can come out.
float slack(float v) { return 1e-3f + 1e-5f * std::fabs(v); }
// The tolerance grows with the coordinate, as float rounding does: about 0.001 near 0 and 0.011 at
// 1000.
bool near(float a, float b) { return std::fabs(a - b) <= slack(b); }

struct Vec {
    float c[3];
};

// Exact float comparison works here because the builder and the check both take these values from
// expectFor, given the same bounds and settings.
bool sameParams(const dtNavMeshParams& a, const dtNavMeshParams& b)
{
    return a.orig[0] == b.orig[0] && a.orig[1] == b.orig[1] && a.orig[2] == b.orig[2] && a.tileWidth == b.tileWidth &&
        a.tileHeight == b.tileHeight && a.maxTiles == b.maxTiles && a.maxPolys == b.maxPolys;
}

// A count from a header: within [lo, hi].
bool count(int v, long long lo, long long hi) { return v >= lo && v <= hi; }

} // namespace

// buildMesh takes its grid from here too, so a change in this arithmetic alters both the meshes
// built and the files accepted.
Expect expectFor(const float bmin[3], const float bmax[3], std::uint64_t key, const NavMeshSettings& s)
{
    Expect e;
    e.key = key;
    const double tileWorld = static_cast<double>(static_cast<float>(s.tileSize) * s.cellSize);
    auto tilesAlong = [&](int axis) {
        const double n = std::ceil((static_cast<double>(bmax[axis]) - static_cast<double>(bmin[axis])) / tileWorld);
        // At least one tile even for flat bounds, and a cap that keeps the conversion to int in
        // range; bounds that give no finite count fall back to one tile.
        return std::isfinite(n) ? static_cast<int>(std::clamp(n, 1.0, double(1 << kMaxTileBits))) : 1;
    };
    e.tilesX = tilesAlong(0);
    e.tilesY = tilesAlong(2);
    // Tile and polygon numbers share 22 bits. A grid of 10 by 7 has 70 tiles, which need 7 bits,
    // so maxTiles becomes 128 and maxPolys 1 << 15, or 32768.
    const long long tiles = static_cast<long long>(e.tilesX) * e.tilesY;
    int tileBits = 0;
    while (tileBits < kMaxTileBits && (1LL << tileBits) < tiles) ++tileBits;
    dtNavMeshParams& p = e.params;
    p.orig[0] = bmin[0];
    p.orig[1] = bmin[1];
    p.orig[2] = bmin[2];
    p.tileWidth = static_cast<float>(tileWorld);
    p.tileHeight = static_cast<float>(tileWorld);
    p.maxTiles = 1 << tileBits;
    p.maxPolys = 1 << (22 - tileBits);
    // Copied unrounded, since the builder writes the same settings into each tile header and
    // checkTile compares them exactly.
    e.walkableHeight = s.agentHeight;
    e.walkableRadius = s.agentRadius;
    e.walkableClimb = s.agentMaxClimb;
    return e;
}

std::uint64_t checksum(const unsigned char* bytes, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The checks look at the open descriptor and not at the path, so they describe the very file
    // that is read below, even if the name is replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ok = false;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        why = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        ok = false;
    }
    if (ok) {
        // Never more than the size it had, nor past the limit if it grows.
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A read interrupted by a signal is tried again; end of file or any other error leaves
            // got short, which is reported below.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != bytes.size()) {
            why = "shorter than its size";
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

// The order of the checks matters: the counts are bounded first, then the section sizes are
// matched to size, and only then are offsets computed from them and contents read. Later loops
// rely on the earlier limits and do not test the buffer's end again.
bool checkTile(const unsigned char* data, std::size_t size, const Expect& e, std::string& why)
{
    if (size < sizeof(dtMeshHeader)) return why = "a tile shorter than its header", false;
    const auto h = load<dtMeshHeader>(data);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return why = "a tile of another format", false;
    if (h.x < 0 || h.x >= e.tilesX || h.y < 0 || h.y >= e.tilesY || h.layer != 0)
        return why = "a tile outside the mesh's grid", false;
    // Neighbours are stored in 16 bits as index plus one, so a tile is held to 0xffff polygons
    // even when the mesh parameters would allow more.
    const long long maxPolys = std::min(e.params.maxPolys, 0xffff);
    // The builder makes no off-mesh connections: every polygon is ground with
    // a detail mesh of its own.
    if (!count(h.polyCount, 1, maxPolys) || !count(h.vertCount, 3, 0xffff) ||
        !count(h.maxLinkCount, 0, 4LL * DT_VERTS_PER_POLYGON * h.polyCount) || h.detailMeshCount != h.polyCount ||
        !count(h.detailVertCount, 0, 1 << 20) || !count(h.detailTriCount, 0, 1 << 20) ||
        !count(h.bvNodeCount, 0, 2LL * h.polyCount) || h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
        return why = "a tile header with impossible counts", false;
    if (h.walkableHeight != e.walkableHeight || h.walkableRadius != e.walkableRadius ||
        h.walkableClimb != e.walkableClimb)
        return why = "a tile built for other agents", false;
    if (!sane(h.bvQuantFactor) || h.bvQuantFactor <= 0) return why = "a tile with bad bounds", false;
    // The extent times bvQuantFactor must fit in 16 bits, because the nodes of the bounding-volume
    // tree store their bounds as unsigned shorts.
    for (int k = 0; k < 3; ++k)
        if (!sane(h.bmin[k]) || !sane(h.bmax[k]) || h.bmin[k] > h.bmax[k] ||
            static_cast<double>(h.bmax[k] - h.bmin[k]) * h.bvQuantFactor > 65535.0)
            return why = "a tile with bad bounds", false;

    // The sections, each padded to four bytes, must fill the tile exactly.
    const std::uint64_t hv = align4(sizeof(dtMeshHeader));
    // The products are taken in 64 bits, so a large count cannot wrap round and match size by
    // accident.
    const std::uint64_t vv = align4(sizeof(float) * 3 * static_cast<std::uint64_t>(h.vertCount));
    const std::uint64_t pv = align4(sizeof(dtPoly) * static_cast<std::uint64_t>(h.polyCount));
    const std::uint64_t lv = align4(sizeof(dtLink) * static_cast<std::uint64_t>(h.maxLinkCount));
    const std::uint64_t dmv = align4(sizeof(dtPolyDetail) * static_cast<std::uint64_t>(h.detailMeshCount));
    const std::uint64_t dvv = align4(sizeof(float) * 3 * static_cast<std::uint64_t>(h.detailVertCount));
    const std::uint64_t dtv = align4(4 * static_cast<std::uint64_t>(h.detailTriCount));
    const std::uint64_t bvv = align4(sizeof(dtBVNode) * static_cast<std::uint64_t>(h.bvNodeCount));
    if (hv + vv + pv + lv + dmv + dvv + dtv + bvv != size) return why = "a tile whose size is not its contents'", false;
    const unsigned char* verts = data + hv;
    const unsigned char* polys = verts + vv;
    // Steps over the link section without reading it, since Detour fills in the links itself when
    // the tile is added.
    const unsigned char* details = polys + pv + lv;
    const unsigned char* detailVerts = details + dmv;
    const unsigned char* detailTris = detailVerts + dvv;
    const unsigned char* bv = detailTris + dtv;

    for (int i = 0; i < 3 * h.vertCount; ++i)
        if (!sane(load<float>(verts + sizeof(float) * static_cast<std::size_t>(i))))
            return why = "a tile with a vertex out of reach", false;
    for (int i = 0; i < 3 * h.detailVertCount; ++i)
        if (!sane(load<float>(detailVerts + sizeof(float) * static_cast<std::size_t>(i))))
            return why = "a tile with a detail vertex out of reach", false;

    // The tile covers its cell of the grid, and its vertices lie in it: tiles
    // do not overlap, and their shared borders are where Detour joins them.
    const float cellX = e.params.orig[0] + static_cast<float>(h.x) * e.params.tileWidth;
    const float cellZ = e.params.orig[2] + static_cast<float>(h.y) * e.params.tileHeight;
    if (!near(h.bmin[0], cellX) || !near(h.bmin[2], cellZ) || !near(h.bmax[0], cellX + e.params.tileWidth) ||
        !near(h.bmax[2], cellZ + e.params.tileHeight))
        return why = "a tile whose bounds are not its cell's", false;
    auto vert = [&](int v) { return load<Vec>(verts + sizeof(Vec) * static_cast<std::size_t>(v)); };
    for (int v = 0; v < h.vertCount; ++v) {
        const Vec p = vert(v);
        for (int k = 0; k < 3; ++k)
            if (p.c[k] < h.bmin[k] - slack(h.bmin[k]) || p.c[k] > h.bmax[k] + slack(h.bmax[k]))
                return why = "a tile with a vertex outside its bounds", false;
    }

    for (int i = 0; i < h.polyCount; ++i) {
        const auto p = load<dtPoly>(polys + sizeof(dtPoly) * static_cast<std::size_t>(i));
        if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND)
            return why = "a tile with a malformed polygon", false;
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) return why = "a polygon with a vertex outside its tile", false;
            for (int k = 0; k < j; ++k)
                if (p.verts[k] == p.verts[j]) return why = "a polygon with a corner twice", false;
        }
        // Convex and wound as the builder winds them, so that polygons sharing
        // an edge lie on its two sides (a ray cast walking the mesh then
        // always moves on instead of going round in circles).
        bool turns = false;
        for (int j = 0; j < p.vertCount; ++j) {
            const Vec a = vert(p.verts[j]), b = vert(p.verts[(j + 1) % p.vertCount]),
                      c = vert(p.verts[(j + 2) % p.vertCount]);
            // Twice the signed area of the corner in the xz plane. Corners (0,0), (0,1), (1,1)
            // give 1 x 1 - 0 x 1 = 1, the accepted direction; the reverse order gives -1 and is
            // refused. The small tolerance lets collinear corners through.
            const double area = (double(c.c[0]) - a.c[0]) * (double(b.c[2]) - a.c[2]) -
                (double(b.c[0]) - a.c[0]) * (double(c.c[2]) - a.c[2]);
            if (area < -1e-4) return why = "a polygon that is not convex", false;
            turns = turns || area > 1e-4;
        }
        // Corners that are all collinear pass the convexity test above, so a polygon needs at
        // least one real turn.
        if (!turns) return why = "a polygon without area", false;
        for (int j = 0; j < p.vertCount; ++j) {
            const unsigned short n = p.neis[j];
            const unsigned short va = p.verts[j], vb = p.verts[(j + 1) % p.vertCount];
            if (n & DT_EXT_LINK) {
                // A portal to the next tile lies on the tile's border on that side.
                const int side = n & 0xff;
                if ((n & 0x7f00) != 0 || (side != 0 && side != 2 && side != 4 && side != 6))
                    return why = "a polygon with a neighbour outside its tile", false;
                // Sides 0 and 4 are the high and low x borders, 2 and 6 the high and low z
                // borders. For side 4 both ends of the edge must therefore lie at bmin[0].
                const int axis = side == 0 || side == 4 ? 0 : 2;
                const float border = side == 0 || side == 2 ? h.bmax[axis] : h.bmin[axis];
                if (!near(vert(va).c[axis], border) || !near(vert(vb).c[axis], border))
                    return why = "a portal that is not on the tile's border", false;
            } else if (n != 0) {
                // An inner neighbour shares the edge, the other way round, and
                // names this polygon back.
                if (n > h.polyCount) return why = "a polygon with a neighbour outside its tile", false;
                // Neighbours are numbered from one because 0 means a plain wall, so n = 1 is the
                // polygon at index 0.
                const auto q = load<dtPoly>(polys + sizeof(dtPoly) * static_cast<std::size_t>(n - 1));
                // The neighbour may come later in the list and not have been checked yet, so its
                // corner count is tested before the loop below uses it as a limit and a divisor.
                if (q.vertCount < 3 || q.vertCount > DT_VERTS_PER_POLYGON)
                    return why = "a tile with a malformed polygon", false;
                bool shared = false;
                for (int k = 0; k < q.vertCount && !shared; ++k)
                    shared = q.verts[k] == vb && q.verts[(k + 1) % q.vertCount] == va && q.neis[k] == i + 1;
                if (!shared) return why = "polygons that do not share the edge they say they share", false;
            }
        }
        const auto d = load<dtPolyDetail>(details + sizeof(dtPolyDetail) * static_cast<std::size_t>(i));
        // Widened before adding, so a base near the top of 32 bits cannot wrap round to a small
        // sum.
        if (std::uint64_t(d.vertBase) + d.vertCount > static_cast<std::uint64_t>(h.detailVertCount) ||
            std::uint64_t(d.triBase) + d.triCount > static_cast<std::uint64_t>(h.detailTriCount))
            return why = "a detail mesh outside its tile", false;
        // Detour's nearest-point search takes an edge of the polygon's detail
        // mesh for granted: at least one triangle, each of three different
        // corners, and some edge on the polygon's boundary (as every build
        // has: the detail mesh covers the polygon).
        if (d.triCount == 0) return why = "a polygon without detail triangles", false;
        // Detail triangles number the polygon's own corners first and its extra detail vertices
        // after them: with 4 corners and 2 extras, 0 to 5 are allowed.
        const unsigned corners = static_cast<unsigned>(p.vertCount) + d.vertCount;
        bool boundary = false;
        for (unsigned t = 0; t < d.triCount; ++t) {
            const unsigned char* tri = detailTris + 4 * (std::size_t(d.triBase) + t);
            if (tri[0] >= corners || tri[1] >= corners || tri[2] >= corners)
                return why = "a detail triangle with a corner outside its mesh", false;
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                return why = "a detail triangle without three corners", false;
            // The fourth byte holds two flag bits for each edge, at shifts 0, 2 and 4.
            for (int edge = 0; edge < 3; ++edge)
                boundary = boundary || ((tri[3] >> (2 * edge)) & DT_DETAIL_EDGE_BOUNDARY);
        }
        if (!boundary) return why = "a detail mesh without an edge on its polygon's boundary", false;
    }
    for (int i = 0; i < h.bvNodeCount; ++i) {
        // A skip may end exactly at the end of the list but not beyond it: node 4 of 10 may skip 6
        // nodes at most.
        const auto n = load<dtBVNode>(bv + sizeof(dtBVNode) * static_cast<std::size_t>(i));
        // A leaf names a polygon; any other node the number of nodes to skip.
        if (n.i >= 0 ? n.i >= h.polyCount : n.i < -(h.bvNodeCount - i))
            return why = "a bounding-volume node outside its tile", false;
    }
    return true;
}

// On failure out is left empty, because the tiles are gathered in a local mesh that is moved out
// only after the last check.
bool parse(const unsigned char* bytes, std::size_t size, const Expect& e, MeshData& out, std::string& why)
{
    out = MeshData{};
    // The fixed head is 52 bytes: the parameters start at 16 and take 28, the polygon count is at
    // 44 and the tile count at 48. With the closing checksum a file has at least 60.
    constexpr std::size_t head = 4 + 4 + 8 + sizeof(dtNavMeshParams) + 4 + 4;
    if (!bytes || size < head + 8) return why = "shorter than a mesh file", false;
    if (size > kMaxFileBytes) return why = "larger than a mesh file", false;
    if (load<std::uint32_t>(bytes) != kMagic) return why = "not a mesh file", false;
    if (load<std::uint32_t>(bytes + 4) != kVersion) return why = "a mesh file of another version", false;
    if (load<std::uint64_t>(bytes + 8) != e.key) return why = "the mesh of other geometry", false;
    // The checksum covers everything but its own last eight bytes; the fields after it are still
    // checked, since a matching sum says nothing about what was written.
    if (load<std::uint64_t>(bytes + size - 8) != checksum(bytes, size - 8))
        return why = "the checksum does not match", false;
    const auto params = load<dtNavMeshParams>(bytes + 16);
    if (!sameParams(params, e.params)) return why = "mesh parameters other than the build's", false;
    const auto polygons = load<std::int32_t>(bytes + 16 + sizeof(dtNavMeshParams));
    const auto tiles = load<std::uint32_t>(bytes + 20 + sizeof(dtNavMeshParams));
    if (tiles >
        static_cast<std::uint64_t>(std::min<long long>(static_cast<long long>(e.tilesX) * e.tilesY, e.params.maxTiles)))
        return why = "more tiles than the mesh has room for", false;

    std::size_t at = head;
    const std::size_t end = size - 8;
    long long polys = 0;
    std::set<std::pair<int, int>> places;
    MeshData mesh;
    mesh.params = params;
    for (std::uint32_t i = 0; i < tiles; ++i) {
        // at never passes end, so these unsigned subtractions cannot wrap, and comparing n with
        // what remains avoids the overflow that at + n could have.
        if (end - at < 4) return why = "cut short", false;
        const auto n = load<std::uint32_t>(bytes + at);
        at += 4;
        if (n > end - at) return why = "a tile longer than the file", false;
        if (!checkTile(bytes + at, n, e, why)) return false;
        const auto h = load<dtMeshHeader>(bytes + at);
        // Two tiles may each be valid alone and still claim the same cell, so the places taken are
        // remembered across the loop.
        if (!places.emplace(h.x, h.y).second) return why = "two tiles in one place", false;
        polys += h.polyCount;
        mesh.tiles.emplace_back(bytes + at, bytes + at + n);
        at += n;
    }
    if (at != end) return why = "bytes after the last tile", false;
    if (polygons != polys) return why = "a polygon count other than the tiles'", false;
    mesh.polygons = polygons;
    out = std::move(mesh);
    return true;
}

// Fields are written one by one in the order that parse expects at its fixed offsets; tiles must
// already be in their final order, which is kept.
std::vector<unsigned char> encode(std::uint64_t key, const MeshData& mesh)
{
    std::vector<unsigned char> out;
    put(out, kMagic);
    put(out, kVersion);
    put(out, key);
    put(out, mesh.params);
    put(out, static_cast<std::int32_t>(mesh.polygons));
    put(out, static_cast<std::uint32_t>(mesh.tiles.size()));
    for (const auto& t : mesh.tiles) {
        put(out, static_cast<std::uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    // The sum is computed before put appends it, so it covers exactly the bytes in front of it.
    put(out, checksum(out.data(), out.size()));
    return out;
}

} // namespace kb::navcache
