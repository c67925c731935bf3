// The navigation mesh's cache file as an attacker or a failing disk leaves
// it: damaged headers and tiles, counts that do not fit, files that are not
// files. Every one is refused before Detour reads it, and the level still
// gets its mesh, with one warning.

#include "platform/recast/NavMeshCache.hpp"
#include "WorldTestKit.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace worldtest;
namespace nc = kb::navcache;

namespace {

// Builds a yard with a wall and one agent, lets a World write its mesh file, and uses those bytes
// as the good example for every test. A test changes a copy and gives it to the parser, which must
// refuse it with a reason, or puts something at the file's place and loads the level, which must
// still get a mesh. The fixture holds the folder, the file's path, its good bytes and the build's
// expectations. Meshes held in memory must be forgotten before a load, or the file would not be
// read.
void yard(kb::Scene& s)
{
    ground(s, 60.0f);
    box(s, "Wall", {0.0f, 1.0f, 0.0f}, {20.0f, 2.0f, 1.0f});
    s.create("Walker").addComponent<kb::NavMeshAgent>();
}

// Gives an empty vector for a file that cannot be opened, so a lost file shows up as a difference
// from the good bytes.
std::vector<unsigned char> readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::vector<unsigned char>& b)
{
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before the caller opens it again.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int countIn(const std::string& text, const std::string& what)
{
    int n = 0;
    // Goes on one character after each hit, so overlapping matches would be counted too. The
    // warning texts searched for here cannot overlap themselves.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A data folder with the yard's mesh file in it.
struct CacheFixture : ::testing::Test {
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the name, which is why SetUp removes the folder first.
    fs::path dir = fs::temp_directory_path() / ("kb-navhostile-" + std::to_string(::getpid()));
    fs::path file;
    std::vector<unsigned char> good;
    // What parse compares a file with: the key, the grid parameters and the limits that follow
    // from the settings.
    nc::Expect expect;

    void SetUp() override
    {
        fs::remove_all(dir);
        kb::RecastNavigation::forgetCachedMeshes();
        {
            World w(yard, dir.string());
        }
        // The yard leaves one mesh file in the folder, so the last entry found is the one.
        for (auto& e : fs::directory_iterator(dir / "navmesh")) file = e.path();
        ASSERT_FALSE(file.empty());
        good = readAll(file);
        ASSERT_GT(good.size(), 100u);
        // What the yard's build expects: its key and parameters, a 60 m
        // square of 28.8 m tiles.
        dtNavMeshParams params;
        // The parameters start at byte 16 and the key at byte 8. They are copied out because a
        // byte buffer gives no promise of alignment for these types.
        std::memcpy(&params, good.data() + 16, sizeof params);
        std::uint64_t key = 0;
        std::memcpy(&key, good.data() + 8, sizeof key);
        // The origin is taken from the good file and only the extent is stated here. 60 m in tiles
        // of 28.8 m makes three to a side, as 60 / 28.8 is a little over 2.
        const float lo[3] = {params.orig[0], params.orig[1], params.orig[2]};
        const float hi[3] = {lo[0] + 60.0f, lo[1] + 3.0f, lo[2] + 60.0f};
        expect = nc::expectFor(lo, hi, key, kb::NavMeshSettings{});
    }
    void TearDown() override
    {
        kb::RecastNavigation::forgetCachedMeshes();
        fs::remove_all(dir);
    }

    nc::MeshData unpack()
    {
        nc::MeshData m;
        std::string why;
        // A failure is recorded but does not stop the test, and the caller then gets whatever was
        // parsed. That is why callers first assert that there are tiles.
        EXPECT_TRUE(nc::parse(good.data(), good.size(), expect, m, why)) << why;
        return m;
    }

    // Loads the yard with the file as it is now: the mesh is there either
    // way; returns whether it came from the file and the log's warnings.
    bool load(std::string& log, bool background = false)
    {
        kb::RecastNavigation::forgetCachedMeshes();
        fs::remove(dir / "kelbrook.log");
        bool cached = false;
        {
            World w(yard, dir.string(),
                [&](kb::Engine& e) { e.system<kb::RecastNavigation>()->setBuildInBackground(background); });
            EXPECT_TRUE(w.navigation().hasMesh());
            EXPECT_GT(w.navigation().lastBuild().polygons, 0);
            glm::vec3 on;
            EXPECT_TRUE(w.navigation().nearestPoint({5.0f, 0.0f, 5.0f}, on));
            cached = w.navigation().lastBuild().fromCache;
        }
        std::ifstream in(dir / "kelbrook.log");
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return cached;
    }
};

TEST_F(CacheFixture, TheMeshFileChecksOutAndDetourTakesIt)
{
    auto m = unpack();
    ASSERT_FALSE(m.tiles.empty());
    dtNavMesh* mesh = dtAllocNavMesh();
    ASSERT_TRUE(dtStatusSucceed(mesh->init(&m.params)));
    for (auto& t : m.tiles) {
        // With DT_TILE_FREE_DATA the mesh takes the buffer over and frees it with Detour's own
        // allocator. It must therefore come from dtAlloc and cannot be the vector's memory.
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.size()), DT_ALLOC_PERM));
        std::memcpy(copy, t.data(), t.size());
        EXPECT_TRUE(dtStatusSucceed(mesh->addTile(copy, static_cast<int>(t.size()), DT_TILE_FREE_DATA, 0, nullptr)));
    }
    dtFreeNavMesh(mesh);
    // Encoding what was parsed gives the same file byte for byte, so the tests below can edit
    // parsed tiles and be sure that only their edit differs.
    EXPECT_EQ(nc::encode(expect.key, m), good);
    std::string log;
    EXPECT_TRUE(load(log));
    EXPECT_EQ(countIn(log, "[warning]"), 0) << log;
}

// The file's own header: the checksum covers it, and its fields must be the
// build's even when the checksum is made to fit.
TEST_F(CacheFixture, AFileHeaderThatIsNotTheBuildsIsRefused)
{
    struct Case {
        const char* what;
        std::size_t offset; // in the file
        // Always four bytes wide. For the key, which has eight, only the first four are replaced,
        // and that is enough to make it another key.
        std::uint32_t value;
        const char* why;
    };
    // The parameters take 28 bytes, so the polygon count stands at 16 + 28 = 44 and the tile count
    // at 48.
    const std::size_t params = 16, polys = 16 + sizeof(dtNavMeshParams), tiles = polys + 4;
    const Case cases[] = {
        {"version", 4, 1, "another version"},
        {"key", 8, 0x12345, "other geometry"},
        {"origin", params, 0x7fc00000, "parameters"}, // NaN
        {"tile width", params + offsetof(dtNavMeshParams, tileWidth), 0, "parameters"},
        {"max tiles", params + offsetof(dtNavMeshParams, maxTiles), 0x7fffffff, "parameters"},
        {"max polygons", params + offsetof(dtNavMeshParams, maxPolys), 1, "parameters"},
        {"polygon count", polys, 1, "polygon count"},
        {"tile count", tiles, 32, "more tiles"},
        {"tile count", tiles, 2, "bytes after the last tile"},
    };
    for (const auto& c : cases) {
        // Each edit is tried twice: with the old checksum, which no longer fits, and with a new
        // one, so that the check on the field itself has to refuse it.
        for (bool fixSum : {false, true}) {
            auto b = good;
            std::memcpy(b.data() + c.offset, &c.value, sizeof c.value);
            if (fixSum) {
                // The last eight bytes are the checksum of all those before them, so they are left
                // out of the sum and then overwritten.
                auto sum = nc::checksum(b.data(), b.size() - 8);
                std::memcpy(b.data() + b.size() - 8, &sum, 8);
            }
            nc::MeshData m;
            std::string why;
            EXPECT_FALSE(nc::parse(b.data(), b.size(), expect, m, why)) << c.what;
            // The checksum is looked at once the file is known to be a mesh
            // file of this geometry.
            EXPECT_NE(why.find(fixSum || c.offset < 16 ? c.why : "checksum"), std::string::npos)
                << c.what << (fixSum ? " (checksum fixed): " : ": ") << why;
        }
    }
    // Cut short, a byte flipped anywhere, nothing at all.
    for (std::size_t cut : {std::size_t(0), std::size_t(10), good.size() / 2, good.size() - 1}) {
        nc::MeshData m;
        std::string why;
        EXPECT_FALSE(nc::parse(good.data(), cut, expect, m, why)) << cut;
    }
    // Tries one byte in every 997 across the file. The flip always changes the byte and the
    // checksum is left alone, so even a change in harmless data has to be noticed.
    for (std::size_t at = 0; at < good.size(); at += 997) {
        auto b = good;
        b[at] ^= 0x20;
        nc::MeshData m;
        std::string why;
        EXPECT_FALSE(nc::parse(b.data(), b.size(), expect, m, why)) << "byte " << at;
    }
}

// Tiles whose checksum fits but whose contents would send Detour out of
// bounds: each is caught by the tile checks.
TEST_F(CacheFixture, ATileThatDoesNotAddUpIsRefusedBeforeDetourSeesIt)
{
    const auto base = unpack();
    ASSERT_FALSE(base.tiles.empty());
    dtMeshHeader h;
    std::memcpy(&h, base.tiles[0].data(), sizeof h);
    // Rounds up to a multiple of 4, as Detour does for each section of a tile: 10 becomes 12, and
    // 12 stays 12.
    auto a4 = [](std::size_t n) { return (n + 3) & ~std::size_t(3); };
    const std::size_t vertsAt = a4(sizeof(dtMeshHeader));
    // The sections follow one another in a fixed order, so each offset is the one before plus that
    // section's padded size. A vertex is three floats, 12 bytes.
    const std::size_t polysAt = vertsAt + a4(12 * static_cast<std::size_t>(h.vertCount));
    // Detour keeps room for its links between the polygons and the detail meshes. That space has
    // to be stepped over although the links are filled in only when the tile is added.
    const std::size_t detailAt = polysAt + a4(sizeof(dtPoly) * static_cast<std::size_t>(h.polyCount)) +
        a4(sizeof(dtLink) * static_cast<std::size_t>(h.maxLinkCount));
    const std::size_t trisAt = detailAt + a4(sizeof(dtPolyDetail) * static_cast<std::size_t>(h.detailMeshCount)) +
        a4(12 * static_cast<std::size_t>(h.detailVertCount));
    // A detail triangle is four bytes: three corner numbers and one byte of edge flags.
    const std::size_t bvAt = trisAt + a4(4 * static_cast<std::size_t>(h.detailTriCount));
    // The cases that edit the tree's first node need one to be there, otherwise they would write
    // beyond the section.
    ASSERT_GT(h.bvNodeCount, 0);
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    // Copies as many bytes as the value's own type has. The casts in the table therefore matter: a
    // plain int written to a one-byte field would also change the three bytes after it.
    auto set = [](std::size_t at, auto v) {
        return Edit([at, v](std::vector<unsigned char>& t) { std::memcpy(t.data() + at, &v, sizeof v); });
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        {"magic", set(offsetof(dtMeshHeader, magic), 0)},
        {"tile x outside the grid", set(offsetof(dtMeshHeader, x), 99)},
        {"tile y negative", set(offsetof(dtMeshHeader, y), -1)},
        {"layer", set(offsetof(dtMeshHeader, layer), 1)},
        {"polygon count + 1", set(offsetof(dtMeshHeader, polyCount), h.polyCount + 1)},
        {"no polygons", set(offsetof(dtMeshHeader, polyCount), 0)},
        {"vertex count huge", set(offsetof(dtMeshHeader, vertCount), 0x7fffffff)},
        {"vertex count negative", set(offsetof(dtMeshHeader, vertCount), -3)},
        {"link count huge", set(offsetof(dtMeshHeader, maxLinkCount), INT_MAX)},
        {"detail meshes short", set(offsetof(dtMeshHeader, detailMeshCount), h.detailMeshCount - 1)},
        {"detail vertices + 1", set(offsetof(dtMeshHeader, detailVertCount), h.detailVertCount + 1)},
        {"bv nodes + 1", set(offsetof(dtMeshHeader, bvNodeCount), h.bvNodeCount + 1)},
        {"off-mesh links", set(offsetof(dtMeshHeader, offMeshConCount), 1)},
        {"off-mesh base", set(offsetof(dtMeshHeader, offMeshBase), 0)},
        {"agent radius", set(offsetof(dtMeshHeader, walkableRadius), 9.0f)},
        {"bounds NaN", set(offsetof(dtMeshHeader, bmin), nan)},
        {"bounds upside down", set(offsetof(dtMeshHeader, bmax), -1e6f)},
        {"quantisation zero", set(offsetof(dtMeshHeader, bvQuantFactor), 0.0f)},
        {"quantisation huge", set(offsetof(dtMeshHeader, bvQuantFactor), 1e5f)},
        {"vertex NaN", set(vertsAt + 4, nan)},
        {"vertex far away", set(vertsAt, 1e30f)},
        {"polygon corner outside", set(polysAt + offsetof(dtPoly, verts), std::uint16_t(0xfff0))},
        {"polygon of 7 corners", set(polysAt + offsetof(dtPoly, vertCount), std::uint8_t(7))},
        {"polygon of 0 corners", set(polysAt + offsetof(dtPoly, vertCount), std::uint8_t(0))},
        {"off-mesh polygon", set(polysAt + offsetof(dtPoly, areaAndtype), std::uint8_t(0x41))},
        {"neighbour outside", set(polysAt + offsetof(dtPoly, neis), std::uint16_t(h.polyCount + 1))},
        {"outer neighbour side", set(polysAt + offsetof(dtPoly, neis), std::uint16_t(0x80ff))},
        {"detail vertices outside", set(detailAt + offsetof(dtPolyDetail, vertBase), 0xfffffff0u)},
        {"detail triangles outside", set(detailAt + offsetof(dtPolyDetail, triBase), std::uint32_t(h.detailTriCount))},
        {"detail corner outside", set(trisAt, std::uint8_t(200))},
        // Found by fuzzing: Detour's nearest point on such a polygon reads
        // through a null pointer.
        {"detail triangle of one corner", set(trisAt, std::uint32_t(0))},
        {"no detail triangles", set(detailAt + offsetof(dtPolyDetail, triCount), std::uint8_t(0))},
        {"no detail edge on the boundary", Edit([&](std::vector<unsigned char>& t) {
             dtPolyDetail d;
             std::memcpy(&d, t.data() + detailAt, sizeof d);
             // The fourth byte holds two bits for each edge, and the lower of the two marks an
             // edge on the polygon's boundary. 0xaa is 10 10 10 10 in binary, so that bit is clear
             // for every edge of the first polygon's triangles.
             for (unsigned k = 0; k < d.triCount; ++k) t[trisAt + 4 * (d.triBase + k) + 3] = 0xaa;
         })},
        {"bv leaf outside", set(bvAt + offsetof(dtBVNode, i), h.polyCount)},
        {"bv skip past the end", set(bvAt + offsetof(dtBVNode, i), -(h.bvNodeCount + 1))},
        {"bv skip INT_MIN", set(bvAt + offsetof(dtBVNode, i), INT_MIN)},
        // Geometry that fits the sizes but not itself: found by fuzzing, a
        // neighbour that does not share its edge sent Detour's ray cast
        // round two polygons for ever.
        {"a polygon its own neighbour", Edit([&](std::vector<unsigned char>& t) {
             for (int i = 0; i < h.polyCount; ++i) {
                 dtPoly p;
                 std::memcpy(&p, t.data() + polysAt + sizeof(dtPoly) * std::size_t(i), sizeof p);
                 for (int j = 0; j < p.vertCount; ++j)
                     if (p.neis[j] != 0 && !(p.neis[j] & DT_EXT_LINK)) {
                         // An inner neighbour is stored as its index plus one, with 0 meaning
                         // none. Writing i + 1 makes polygon i point at itself, a number well
                         // within range that only a check of the shared edge can refuse. One such
                         // edge is enough, so the edit returns.
                         p.neis[j] = static_cast<unsigned short>(i + 1);
                         std::memcpy(t.data() + polysAt + sizeof(dtPoly) * std::size_t(i), &p, sizeof p);
                         return;
                     }
             }
             ADD_FAILURE() << "no inner neighbour in the first tile";
         })},
        {"a portal on the wrong border", Edit([&](std::vector<unsigned char>& t) {
             for (int i = 0; i < h.polyCount; ++i) {
                 dtPoly p;
                 std::memcpy(&p, t.data() + polysAt + sizeof(dtPoly) * std::size_t(i), sizeof p);
                 for (int j = 0; j < p.vertCount; ++j)
                     if (p.neis[j] & DT_EXT_LINK) {
                         // The low bits of a portal give its side in steps of eight directions, so
                         // adding 4 and keeping three bits turns it to the opposite one: 0 becomes
                         // 4, and 6 becomes 2.
                         p.neis[j] = static_cast<unsigned short>(DT_EXT_LINK | ((p.neis[j] + 4) & 7));
                         std::memcpy(t.data() + polysAt + sizeof(dtPoly) * std::size_t(i), &p, sizeof p);
                         return;
                     }
             }
             ADD_FAILURE() << "no portal in the first tile";
         })},
        {"a polygon wound the other way", Edit([&](std::vector<unsigned char>& t) {
             dtPoly p;
             std::memcpy(&p, t.data() + polysAt, sizeof p);
             // Only the order of the corners is reversed. Every index stays valid, so the polygon
             // has to be refused for its shape and not for its numbers.
             std::reverse(p.verts, p.verts + p.vertCount);
             std::memcpy(t.data() + polysAt, &p, sizeof p);
         })},
        {"a polygon with a corner twice", Edit([&](std::vector<unsigned char>& t) {
             dtPoly p;
             std::memcpy(&p, t.data() + polysAt, sizeof p);
             // The first edge now has no length, while the corner count and the indices still look
             // right.
             p.verts[1] = p.verts[0];
             std::memcpy(t.data() + polysAt, &p, sizeof p);
         })},
        {"a tile off its cell", set(offsetof(dtMeshHeader, bmin), h.bmin[0] + 1.0f)},
        {"a vertex outside its tile", set(vertsAt, h.bmax[0] + 5.0f)},
        {"cut short", Edit([](std::vector<unsigned char>& t) { t.resize(t.size() - 4); })},
        {"padded", Edit([](std::vector<unsigned char>& t) { t.resize(t.size() + 4); })},
        {"header only", Edit([](std::vector<unsigned char>& t) { t.resize(sizeof(dtMeshHeader) - 1); })},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so that edits do not add up and a refusal can only come from
        // this one.
        auto m = base;
        c.edit(m.tiles[0]);
        // The file is put together again around the edited tile with a checksum that fits, so
        // neither it nor the file header can be what refuses the case.
        const auto bytes = nc::encode(expect.key, m);
        nc::MeshData out;
        std::string why;
        EXPECT_FALSE(nc::parse(bytes.data(), bytes.size(), expect, out, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // Two tiles in one place.
    ASSERT_GT(base.tiles.size(), 1u);
    auto twice = base;
    dtMeshHeader second;
    std::memcpy(&second, base.tiles[1].data(), sizeof second);
    twice.tiles[1] = base.tiles[0];
    // The file's total must go on matching its tiles, or the polygon count would be refused first
    // and the doubled place never reached. With 5 polygons in the first tile and 3 in the second,
    // the total rises by 2.
    twice.polygons += h.polyCount - second.polyCount;
    auto bytes = nc::encode(expect.key, twice);
    nc::MeshData out;
    std::string why;
    EXPECT_FALSE(nc::parse(bytes.data(), bytes.size(), expect, out, why));
    EXPECT_NE(why.find("two tiles"), std::string::npos) << why;

    // In the game: a forged tile with a fitting checksum is rebuilt with one
    // warning, and the file is good again afterwards.
    auto forged = base;
    // Puts the vertex count where the polygon count belongs. The number is plausible, but the
    // section sizes worked out from it no longer add up to the tile's size.
    std::memcpy(forged.tiles[0].data() + offsetof(dtMeshHeader, polyCount), &h.vertCount, sizeof h.vertCount);
    writeAll(file, nc::encode(expect.key, forged));
    std::string log;
    EXPECT_FALSE(load(log));
    EXPECT_EQ(countIn(log, "[warning] Navigation mesh: the cached"), 1) << log;
    // The rebuild has to give the very same bytes, which holds only while the build is repeatable
    // for the same geometry and settings.
    EXPECT_EQ(readAll(file), good);
    // A second load then takes the mesh from the rewritten file, so one bad file costs one rebuild
    // and not one at every start.
    EXPECT_TRUE(load(log));
}

// What can sit at the file's place instead of a mesh file: the level loads
// (never waiting on a FIFO), builds its mesh and says so once.
TEST_F(CacheFixture, WhateverSitsAtTheFilesPlaceTheLevelLoadsWithOneWarning)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        bool rewritten; // the good file is back afterwards
    };
    // Returns a function that keeps its own copy of the bytes, since it is called later, in the
    // loop, after the arguments given here are gone.
    auto bytes = [&](std::vector<unsigned char> b) { return [this, b] { writeAll(file, b); }; };
    // Keeps the good start up to and including the polygon count, then adds two numbers: 32 tiles,
    // and 64 << 20 = 67108864 bytes for the first. The file ends there, so memory must not be set
    // aside on the strength of these claims.
    std::vector<unsigned char> claims(good.begin(), good.begin() + 16 + sizeof(dtNavMeshParams) + 4);
    for (std::uint32_t v : {32u, 64u << 20}) claims.insert(claims.end(), (unsigned char*)&v, (unsigned char*)&v + 4);
    const Case cases[] = {
        {"empty", bytes({}), true},
        {"text", bytes({'h', 'e', 'l', 'l', 'o'}), true},
        {"32 tiles of 64 MiB claimed", bytes(claims), true},
        {"cut in half", bytes({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}), true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, true},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, true},
        {"a folder", [&] { fs::create_directories(file / "x"); }, false},
        {"a sparse file of 65 MiB",
            [&] {
                writeAll(file, good);
                // Grows the good file with zeros to 1 MiB over the limit. It begins with valid
                // contents, so the size is what has to turn it away.
                fs::resize_file(file, nc::kMaxFileBytes + (1u << 20));
            },
            true},
    };
    for (const auto& c : cases) {
        // Removes whatever the previous case left, be it a file, a pipe, a link or a folder with
        // contents. A link is removed itself and not what it points to.
        fs::remove_all(file);
        c.make();
        std::string log;
        EXPECT_FALSE(load(log)) << c.what;
        EXPECT_EQ(countIn(log, "[warning] Navigation mesh: the cached"), 1) << c.what << "\n" << log;
        if (c.rewritten) {
            // Looks at the entry itself without following a link, so a link still in place does
            // not pass for the rewritten file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
            EXPECT_EQ(readAll(file), good) << c.what;
        }
    }
    fs::remove_all(file);
}

TEST_F(CacheFixture, AFolderWhereTheCacheCannotBeKeptIsSaidOnce)
{
    // A file where the cache's folder goes: every load builds afresh.
    fs::remove_all(dir / "navmesh");
    writeAll(dir / "navmesh", {'x'});
    std::string log;
    EXPECT_FALSE(load(log));
    EXPECT_EQ(countIn(log, "[warning] Navigation mesh: not kept on disk, the folder "), 1) << log;
    EXPECT_EQ(readAll(dir / "navmesh"), std::vector<unsigned char>{'x'});
    fs::remove_all(dir / "navmesh");
}

// The meshes that come with the game: read when the data folder has none,
// never written; one that does not check out is passed over with a warning
// and the mesh is built (and kept in the data folder) as without it.
TEST_F(CacheFixture, AShippedMeshServesAFirstRunAndADamagedOneIsPassedOver)
{
    const fs::path shipped = dir.string() + "-shipped";
    const fs::path shippedFile = shipped / "navmesh" / file.filename();
    fs::create_directories(shippedFile.parent_path());
    writeAll(shippedFile, good);
    kb::RecastNavigation::setShippedFolder(shipped.string());
    struct Reset {
        fs::path p;
        ~Reset()
        {
            kb::RecastNavigation::setShippedFolder({});
            fs::remove_all(p);
        }
    } reset{shipped};

    fs::remove(file); // a first run: nothing in the data folder
    std::string log;
    EXPECT_TRUE(load(log)) << log;
    EXPECT_EQ(countIn(log, "[warning]"), 0) << log;
    EXPECT_FALSE(fs::exists(file)) << "read from the game's folder, not copied";

    // Damaged, at once or in the background as a windowed game builds it.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "built in the background" : "built at once");
        fs::remove(file);
        writeAll(shippedFile, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)});
        EXPECT_FALSE(load(log, background));
        EXPECT_EQ(countIn(log, "[warning] Navigation mesh: the shipped"), 1) << log;
        EXPECT_EQ(readAll(file), good) << "built, and kept in the data folder";
        EXPECT_EQ(readAll(shippedFile).size(), good.size() / 2) << "the game's folder is left as it is";
    }
}

} // namespace
