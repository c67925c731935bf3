/*
 * Turns lists of shapes into world-space vertex and index data, one set per ground cell and two
 * levels of detail in each set. Shapes are first sorted into cells, a cell's list can be hashed to
 * tell whether it changed, and building a cell then appends its shapes one after another to both
 * meshes. The cells hold pointers into the caller's vector, so that vector must stay unchanged
 * until they are built. Building reads the cell's key to choose the order and leaves key and hash
 * as they are, so the key must be set first.
 */
#include "platform/window/StaticBatches.hpp"

#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kb::window {

namespace {

std::uint8_t byteOf(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

bool casts(const ShapeInstance& s)
{
    // As for the shapes drawn one by one: flat ground, glass, lamps and
    // small things cast nothing.
    return s.kind != static_cast<std::uint8_t>(Shape::Kind::Plane) && s.color.a >= 0.5f && s.normal0.w <= 0.5f &&
        s.radius >= 0.2f;
}

} // namespace

bool isTextured(const ShapeInstance& s)
{
    // The surface number travels as a float, so it is rounded before the compare. The test needs
    // the textured surfaces to stay contiguous in the enum, from Asphalt to Brick.
    const int surface = static_cast<int>(s.normal1.w + 0.5f);
    return surface >= static_cast<int>(Shape::Surface::Asphalt) && surface <= static_cast<int>(Shape::Surface::Brick);
}

BatchBuilder::BatchBuilder()
{
    // A box has no sides to save, so both levels share one mesh. The slots follow the numbers of
    // the shape kinds, which append uses as the index.
    full_[0] = coarse_[0] = makeBox();
    full_[1] = makeCylinder(16);
    full_[2] = makeCapsule(16, 4);
    full_[3] = makeSphere(16, 10);
    coarse_[1] = makeCylinder(8);
    coarse_[2] = makeCapsule(8, 2);
    coarse_[3] = makeSphere(8, 5);
    // Indexed directly by the cell count, 1 to 16; entry 0 stays empty.
    planes_.resize(17);
}

// Makes each grid on its first use and keeps it. It writes to planes_ although it is const, so one
// builder must not build on two threads at once. The reference stays good because planes_ is never
// resized after the constructor.
const MeshData& BatchBuilder::planeOf(int cells) const
{
    cells = std::clamp(cells, 1, 16);
    auto& p = const_cast<std::vector<MeshData>&>(planes_)[static_cast<std::size_t>(cells)];
    if (p.vertices.empty()) p = makePlane(cells);
    return p;
}

std::int64_t BatchBuilder::cellOf(const ShapeInstance& s)
{
    if (s.radius > kWide) return kWideKey;
    // floor, not a cast, keeps the cells on both sides of zero apart: x = -10 gives cell -1, while
    // a cast would give 0.
    auto cx = static_cast<std::int64_t>(std::floor(s.center.x / kCellSize));
    auto cz = static_cast<std::int64_t>(std::floor(s.center.z / kCellSize));
    // The offset of 2^20 makes the cell numbers non-negative before packing, with z in the low 24
    // bits. Centre x = 100, z = -10 is cell (1, -1), packed as 1048577 and 1048575.
    return ((cx + (1 << 20)) << 24) | (cz + (1 << 20));
}

std::map<std::int64_t, std::vector<const ShapeInstance*>> BatchBuilder::bucket(
    const std::vector<ShapeInstance>& shapes) const
{
    std::map<std::int64_t, std::vector<const ShapeInstance*>> cells;
    for (const auto& s : shapes) cells[cellOf(s)].push_back(&s);
    return cells;
}

// Depends on the order of the shapes as well as on their values. Fields are mixed one by one, so
// padding bytes in ShapeInstance cannot change the result.
std::uint64_t BatchBuilder::hashOf(const std::vector<const ShapeInstance*>& shapes)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const ShapeInstance* s : shapes) {
        mix(&s->model, sizeof s->model);
        mix(&s->color, sizeof s->color);
        mix(&s->normal1.w, sizeof(float));
        mix(&s->normal2.w, sizeof(float));
        mix(&s->kind, sizeof s->kind);
    }
    std::size_t n = shapes.size();
    mix(&n, sizeof n);
    return h;
}

void BatchBuilder::append(BatchMesh& m, const ShapeInstance& s, bool coarse, glm::vec3& lo, glm::vec3& hi) const
{
    const MeshData* unit = nullptr;
    if (s.kind == static_cast<std::uint8_t>(Shape::Kind::Plane)) {
        // A grid fine enough for lamps' light to show on wide ground, and
        // no finer: a road mark is one quad.
        float extent = 10.0f * std::max(glm::length(glm::vec3(s.model[0])), glm::length(glm::vec3(s.model[2])));
        // An extent of 60 gives 10 cells in full and 3 coarse; one of 200 asks for 34 and is held
        // to 16 by planeOf.
        unit = &planeOf(static_cast<int>(std::ceil(extent / (coarse ? 24.0f : 6.0f))));
    } else {
        int k = std::min<int>(s.kind, 3);
        unit = coarse ? &coarse_[k] : &full_[k];
    }
    const glm::mat3 n(glm::vec3(s.normal0), glm::vec3(s.normal1), glm::vec3(s.normal2));
    // The unit mesh counts its vertices from 0, so its indices are shifted past those already in
    // the cell.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const std::uint8_t color[4] = {byteOf(s.color.r), byteOf(s.color.g), byteOf(s.color.b), byteOf(s.color.a)};
    const auto surface = static_cast<std::uint8_t>(std::clamp(static_cast<int>(s.normal1.w + 0.5f), 0, 255));
    const std::uint8_t selfLit = byteOf(selfLitOf(s));
    const std::vector<float>& v = unit->vertices;
    for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
        glm::vec3 p = glm::vec3(s.model * glm::vec4(v[i], v[i + 1], v[i + 2], 1.0f));
        glm::vec3 nn = n * glm::vec3(v[i + 3], v[i + 4], v[i + 5]);
        float len = glm::length(nn);
        // A normal flattened to nothing by the matrix points up instead of being divided by zero.
        nn = len > 1e-8f ? nn / len : glm::vec3(0, 1, 0);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        BatchVertex bv{};
        std::memcpy(bv.position, &p, sizeof bv.position);
        std::memcpy(bv.normal, &nn, sizeof bv.normal);
        std::memcpy(bv.color, color, sizeof color);
        bv.surface[0] = surface;
        bv.surface[1] = selfLit;
        bv.surface[2] = isIndoors(s) ? 1 : 0;
        m.vertices.push_back(bv);
    }
    const auto& idx = unit->indices;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        // A mirrored shape's triangles turn the other way.
        std::uint32_t a = base + idx[i], b = base + idx[i + 1], c = base + idx[i + 2];
        if (s.mirrored) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // One entry per shape, even if it added no indices: build compares the size of ends with the
    // number of plain shapes.
    m.ends.push_back({s.radius, static_cast<std::uint32_t>(m.indices.size())});
}

void BatchBuilder::build(BatchCell& cell, std::vector<const ShapeInstance*> shapes) const
{
    // Stable, so shapes of equal radius keep their incoming order and the same input gives the
    // same buffers.
    std::stable_sort(shapes.begin(), shapes.end(),
        [](const ShapeInstance* a, const ShapeInstance* b) { return a->radius > b->radius; });
    if (cell.key == kWideKey) {
        // Everything in it is wide enough to be drawn at any distance, so its
        // order is for the depth test: what stands on the ground (the blocks'
        // slabs) before it, the widest plane (the ground itself) last, so
        // the pixels they cover are not shaded twice.
        const auto plane = static_cast<std::uint8_t>(Shape::Kind::Plane);
        auto flat = std::stable_partition(
            shapes.begin(), shapes.end(), [&](const ShapeInstance* s) { return s->kind != plane; });
        // The planes are still widest first here, so reversing them puts the widest last: radii
        // 300, 80 become 80, 300.
        std::reverse(flat, shapes.end());
    }
    // The plain shapes first, each run in the order above.
    auto textured =
        std::stable_partition(shapes.begin(), shapes.end(), [](const ShapeInstance* s) { return !isTextured(*s); });
    const auto plainShapes = static_cast<std::size_t>(textured - shapes.begin());
    cell.shapes = static_cast<int>(shapes.size());
    cell.casters = 0;
    cell.lo = glm::vec3(1e30f);
    cell.hi = glm::vec3(-1e30f);
    for (int lod = 0; lod < 2; ++lod) {
        BatchMesh& m = lod == 0 ? cell.full : cell.coarse;
        m = {};
        glm::vec3 lo(1e30f), hi(-1e30f);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> casterRanges;
        for (const ShapeInstance* s : shapes) {
            // True just before the first textured shape is appended: with three plain shapes, on
            // the fourth turn. When all are plain the loop ends before that, and the check after
            // it sets the count.
            if (m.ends.size() == plainShapes) m.plainCount = static_cast<std::uint32_t>(m.indices.size());
            auto from = static_cast<std::uint32_t>(m.indices.size());
            append(m, *s, lod == 1, lo, hi);
            if (casts(*s)) casterRanges.push_back({from, static_cast<std::uint32_t>(m.indices.size())});
            if (lod == 0 && casts(*s)) ++cell.casters;
        }
        m.drawCount = static_cast<std::uint32_t>(m.indices.size());
        if (plainShapes == shapes.size()) m.plainCount = m.drawCount;
        m.plainShapes = plainShapes;
        std::size_t extra = 0;
        for (auto [from, to] : casterRanges) extra += to - from;
        m.indices.reserve(m.indices.size() + extra);
        // Caster indices are copied behind the drawn ones and reuse the same vertices. With 132
        // drawn indices and casters at 0 to 36 and 96 to 132, 72 are added, so all casters draw as
        // one range from drawCount.
        for (auto [from, to] : casterRanges)
            for (std::uint32_t i = from; i < to; ++i) m.indices.push_back(m.indices[i]);
        m.casterCount = static_cast<std::uint32_t>(m.indices.size()) - m.drawCount;
        // The bounds cover both levels, so one box serves for culling whichever is drawn. A cell
        // without shapes keeps lo above hi.
        cell.lo = glm::min(cell.lo, lo);
        cell.hi = glm::max(cell.hi, hi);
    }
}

} // namespace kb::window
