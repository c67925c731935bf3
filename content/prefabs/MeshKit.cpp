/*
 * Turns simple solids into the vertices and indices of one kb::Mesh. The shapes pass their points
 * through vertex(), which applies the current placement, paint and bones, and join them with
 * quad() and triangle(), which settle the winding from the normals. Placement and bones are state:
 * they affect only what is added afterwards, so set them before the shape they are for. Vertices
 * are appended and not merged, so an index stays good while the mesh grows. finish() comes last.
 */
#include "content/prefabs/MeshKit.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace kelbrook::prefabs {

namespace {
constexpr float kTau = 6.2831853f;

// Guards against dividing by a length near zero. The fallback is returned as it is, so pass one of
// unit length.
glm::vec3 safeNormal(glm::vec3 n, glm::vec3 fallback)
{
    const float l = glm::length(n);
    return l > 1e-8f ? n / l : fallback;
}
} // namespace

MeshKit::MeshKit()
    : mesh_(std::make_shared<kb::Mesh>())
{
}

// Clears any blend function, because vertex() prefers one to the fixed weight and would go on
// using the old joint's.
void MeshKit::bones(int b0, int b1, float weight)
{
    bone0_ = b0;
    bone1_ = b1;
    weight_ = weight;
    blend_ = {};
}

// The fixed weight is left alone and ignored until bones() is called. The function is kept and run
// later, once per vertex, so whatever it captures must live that long; capture by value.
void MeshKit::blendBones(int b0, int b1, std::function<float(glm::vec3)> weight)
{
    bone0_ = b0;
    bone1_ = b1;
    blend_ = std::move(weight);
}

std::uint32_t MeshKit::vertex(glm::vec3 p, glm::vec3 n, const Paint& paint)
{
    kb::MeshVertex v;
    v.position = glm::vec3(place_ * glm::vec4(p, 1.0f));
    // Normals need the inverse transpose, or uneven scaling would tilt them off the surface.
    // Scaling x by 2 turns a slope along (1, -1, 0) into (2, -1, 0), and its normal (1, 1, 0) into
    // (0.5, 1, 0), still at right angles. The placement must therefore be invertible: no axis
    // scaled to zero.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(place_)));
    v.normal = safeNormal(nm * n, glm::vec3(0.0f, 1.0f, 0.0f));
    v.color = paint.color;
    v.tint = paint.tint;
    v.finish = paint.finish;
    // Bone numbers are stored in a byte, so they must lie between 0 and 255.
    v.bone0 = static_cast<std::uint8_t>(bone0_);
    v.bone1 = static_cast<std::uint8_t>(bone1_);
    // The blend sees the point before placing, in the same space as the shape's own arguments. Its
    // result is clamped, so a plain linear ramp may run past 0 and 1; the fixed weight is not
    // clamped.
    v.weight = blend_ ? std::clamp(blend_(p), 0.0f, 1.0f) : weight_;
    mesh_->vertices.push_back(v);
    return static_cast<std::uint32_t>(mesh_->vertices.size() - 1);
}

void MeshKit::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // Turned to face the way its vertices' normals say, whichever order
    // they came in: counter-clockwise seen from outside.
    const auto& v = mesh_->vertices;
    // With normals along +z, the points (0,0,0), (0,1,0), (1,0,0) give a cross product along -z,
    // so b and c are swapped. Positions and normals are both already placed here, so a mirroring
    // placement comes out the right way round too.
    const glm::vec3 face = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
    if (glm::dot(face, v[a].normal + v[b].normal + v[c].normal) < 0.0f) std::swap(b, c);
    mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
}

// Splits along the diagonal from a to c, so the corners must be given in order round the edge.
// Each half is turned on its own.
void MeshKit::quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    triangle(a, b, c);
    triangle(a, c, d);
}

void MeshKit::flat(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, const Paint& paint)
{
    // Taken from a, b and c only, so d should lie in their plane. If those three are in one line,
    // the normal points up.
    const glm::vec3 n = safeNormal(glm::cross(b - a, c - a), glm::vec3(0, 1, 0));
    quad(vertex(a, n, paint), vertex(b, n, paint), vertex(c, n, paint), vertex(d, n, paint));
}

void MeshKit::box(glm::vec3 center, glm::vec3 half, float bevel, const Paint& paint, int bevelSteps)
{
    // The cap keeps the inner box from shrinking to nothing. With half sizes 0.9, 0.3 and 2.2 the
    // limit is 0.285, so a bevel of 0.08 stays and the inner box is 0.82, 0.22 and 2.12.
    bevel = std::clamp(bevel * bevelScale, 0.0f, std::min({half.x, half.y, half.z}) * 0.95f);
    const glm::vec3 inner = half - glm::vec3(bevel);
    // Along each face's two axes: the flat part's edges and steps round the bevel.
    auto stations = [&](float h, float b) {
        // For h = 0.9, b = 0.08 and one step this gives -0.9, -0.82, 0.82, 0.9; the second half
        // mirrors the first. A sharp box gets just -0.9 and 0.9.
        std::vector<float> s;
        const int n = b > 0.0f ? std::max(bevelSteps, 1) : 0;
        for (int i = 0; i <= n; ++i) s.push_back(-h + b * static_cast<float>(i) / static_cast<float>(std::max(n, 1)));
        if (b <= 0.0f) s = {-h};
        std::vector<float> out = s;
        for (auto it = s.rbegin(); it != s.rend(); ++it) out.push_back(-*it);
        return out;
    };
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        const int k = f / 2;
        const float sign = f % 2 == 0 ? 1.0f : -1.0f;
        const glm::vec3 n = axes[k] * sign;
        // Taken in cyclic order, so that u cross w is the positive axis k on all three pairs of
        // faces.
        const int u = (k + 1) % 3, w = (k + 2) % 3;
        const std::vector<float> su = stations(half[u], bevel), sw = stations(half[w], bevel);
        std::vector<std::uint32_t> ids;
        for (float a : su)
            for (float b : sw) {
                glm::vec3 g = n * half[k];
                g[u] = a;
                g[w] = b;
                // Rounds the box by pulling the point to the nearest one of the inner box and
                // going out again by the bevel. The corner (0.9, 0.3, 2.2) goes in to (0.82, 0.22,
                // 2.12), then out along the diagonal to about (0.866, 0.266, 2.166). Neighbouring
                // faces reach the same points and normals along their shared edge, so no seam
                // shows.
                const glm::vec3 in = glm::clamp(g, -inner, inner);
                const glm::vec3 dir = safeNormal(g - in, n);
                ids.push_back(vertex(center + in + dir * bevel, bevel > 0.0f ? dir : n, paint));
            }
        const int nw = static_cast<int>(sw.size());
        for (int i = 0; i + 1 < static_cast<int>(su.size()); ++i)
            for (int j = 0; j + 1 < nw; ++j) {
                const std::uint32_t a = ids[static_cast<std::size_t>(i * nw + j)],
                                    b = ids[static_cast<std::size_t>((i + 1) * nw + j)],
                                    c = ids[static_cast<std::size_t>((i + 1) * nw + j + 1)],
                                    d = ids[static_cast<std::size_t>(i * nw + j + 1)];
                // u x w = the face's axis for a positive face: a b c d turn
                // counter-clockwise seen from outside there.
                if (sign > 0)
                    quad(a, b, c, d);
                else
                    quad(a, d, c, b);
            }
    }
}

// The ends are closed only if the profile itself starts and ends at radius 0. The wobble moves the
// points but not the normals, and must give the same value at 0 and at a full turn, or the surface
// splits there.
void MeshKit::lathe(const std::vector<glm::vec2>& profile, int sides, const std::vector<Paint>& paints,
    const std::function<float(float)>& wobble)
{
    if (profile.size() < 2 || paints.empty()) return;
    const std::size_t spans = profile.size() - 1;
    // Each span's normal in the (x, r) plane: the outside is on the
    // profile's left as it runs. At a point between two spans that meet
    // at a gentle angle the two are averaged (a smooth shoulder); at a
    // sharp one each keeps its own (a crease).
    std::vector<glm::vec2> spanN(spans);
    for (std::size_t i = 0; i < spans; ++i) {
        const glm::vec2 d = profile[i + 1] - profile[i];
        // Going up from (-1, 0) to (-1, 1) gives (-1, 0), the end facing -x; going on to (1, 1)
        // gives (0, 1), straight out. A span without length gets (0, 1) too.
        spanN[i] = glm::length(d) > 1e-7f ? glm::normalize(glm::vec2(-d.y, d.x)) : glm::vec2(0, 1);
    }
    auto pointN = [&](std::size_t span, bool end) {
        // For the first span this wraps round to a huge number, so the check for the ends must
        // stay ahead of its use.
        const std::size_t other = end ? span + 1 : span - 1;
        if ((end && span + 1 >= spans) || (!end && span == 0)) return spanN[span];
        // 0.6 is the cosine of about 53 degrees: spans that turn by more than that keep a crease.
        if (glm::dot(spanN[span], spanN[other]) < 0.6f) return spanN[span];
        return glm::normalize(spanN[span] + spanN[other]);
    };
    for (std::size_t i = 0; i < spans; ++i) {
        const Paint& paint = paints[std::min(i, paints.size() - 1)];
        const glm::vec2 p0 = profile[i], p1 = profile[i + 1];
        const glm::vec2 n0 = pointN(i, false), n1 = pointN(i, true);
        // Each span makes both its rings afresh, so that creases and changes of paint stay sharp.
        std::vector<std::uint32_t> ring0, ring1;
        for (int j = 0; j <= sides; ++j) {
            const float a = kTau * static_cast<float>(j) / static_cast<float>(sides);
            const float k = wobble ? wobble(a) : 1.0f;
            const glm::vec3 dir(0.0f, std::cos(a), std::sin(a));
            ring0.push_back(vertex(glm::vec3(p0.x, 0, 0) + dir * (p0.y * k),
                safeNormal(glm::vec3(n0.x, 0, 0) + dir * n0.y, glm::vec3(n0.x, 0, 0)), paint));
            ring1.push_back(vertex(glm::vec3(p1.x, 0, 0) + dir * (p1.y * k),
                safeNormal(glm::vec3(n1.x, 0, 0) + dir * n1.y, glm::vec3(n1.x, 0, 0)), paint));
        }
        for (int j = 0; j < sides; ++j)
            quad(ring0[static_cast<std::size_t>(j)], ring0[static_cast<std::size_t>(j + 1)],
                ring1[static_cast<std::size_t>(j + 1)], ring1[static_cast<std::size_t>(j)]);
    }
}

void MeshKit::tube(glm::vec3 a, glm::vec3 b, float ra, float rb, int sides, const Paint& paint, bool domes)
{
    const glm::vec3 axis = b - a;
    const float len = glm::length(axis);
    // Without a direction there is nothing to build, so not even the domes are added.
    if (len < 1e-6f) return;
    const glm::vec3 z = axis / len;
    // Any vector not nearly parallel to the tube will do. For an upright limb the y axis would
    // give a cross product of zero, so x is used.
    const glm::vec3 helper = std::abs(z.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 x = glm::normalize(glm::cross(helper, z)), y = glm::cross(z, x);
    // Rings from a's dome over the side to b's dome.
    struct Ring {
        glm::vec3 c;
        float r;
        glm::vec3 nAxis; // how much the normal leans along the axis
        float nOut;
    };
    std::vector<Ring> rings;
    const int cap = domes ? 3 : 0;
    // Tilts the side's normals towards the thinner end: from radius 0.2 to 0.1 over a length of 1
    // the slope is 0.1.
    const float slope = (ra - rb) / len;
    // Runs from the tip, where the radius falls to 0, down to 30 degrees. The ring at 0 degrees is
    // left to the side below, which shares it with the dome, so the two join smoothly. The domes
    // reach past a and b by ra and rb.
    for (int i = cap; i >= 1; --i) {
        const float t = static_cast<float>(i) / static_cast<float>(cap) * 1.5707963f;
        rings.push_back({a - z * (ra * std::sin(t)), ra * std::cos(t), -z * std::sin(t), std::cos(t)});
    }
    const glm::vec2 sideN = glm::normalize(glm::vec2(1.0f, slope));
    rings.push_back({a, ra, z * sideN.y, sideN.x});
    rings.push_back({b, rb, z * sideN.y, sideN.x});
    for (int i = 1; i <= cap; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(cap) * 1.5707963f;
        rings.push_back({b + z * (rb * std::sin(t)), rb * std::cos(t), z * std::sin(t), std::cos(t)});
    }
    std::vector<std::uint32_t> ids;
    for (const Ring& r : rings)
        for (int j = 0; j <= sides; ++j) {
            const float t = kTau * static_cast<float>(j) / static_cast<float>(sides);
            const glm::vec3 out = x * std::cos(t) + y * std::sin(t);
            ids.push_back(vertex(r.c + out * r.r, out * r.nOut + r.nAxis, paint));
        }
    const int n = sides + 1;
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < sides; ++j) {
            const auto i0 = static_cast<std::size_t>(static_cast<int>(i) * n + j);
            const auto i1 = static_cast<std::size_t>(static_cast<int>(i + 1) * n + j);
            // x, y, z right-handed: the turn from x to y seen from +z is
            // counter-clockwise, so going along +z the outside is a, a+1, b+1, b.
            quad(ids[i0], ids[i0 + 1], ids[i1 + 1], ids[i1]);
        }
}

void MeshKit::ellipsoid(glm::vec3 c, glm::vec3 r, int slices, int stacks, const Paint& paint)
{
    std::vector<std::uint32_t> ids;
    for (int i = 0; i <= stacks; ++i) {
        const float phi = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j <= slices; ++j) {
            const float a = kTau * static_cast<float>(j) / static_cast<float>(slices);
            const glm::vec3 u(std::sin(phi) * std::sin(a), std::cos(phi), std::sin(phi) * std::cos(a));
            // Dividing by the radii gives the true direction of an ellipsoid's normal, and
            // vertex() brings it to unit length. No radius may be 0. At the poles a whole row lies
            // in one point, so half of each quad there has no area.
            ids.push_back(vertex(c + u * r, u / r, paint));
        }
    }
    const int n = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const auto a = static_cast<std::size_t>(i * n + j), b = static_cast<std::size_t>((i + 1) * n + j);
            quad(ids[a], ids[b], ids[b + 1], ids[a + 1]);
        }
}

void MeshKit::grid(const std::vector<glm::vec3>& pts, int rows, int cols, const std::function<Paint(int, int)>& paintOf,
    bool closeColumns, const std::function<glm::vec3(glm::vec3)>& inside)
{
    auto at = [&](int r, int c) {
        // C++ keeps the sign in a remainder, hence the added cols: with 14 columns, -1 becomes 13.
        // Rows don't wrap but stop at the ends, so differences there are one-sided.
        if (closeColumns) c = (c % cols + cols) % cols;
        r = std::clamp(r, 0, rows - 1);
        c = std::clamp(c, 0, cols - 1);
        return pts[static_cast<std::size_t>(r * cols + c)];
    };
    // A point's normal from its neighbours across the rows and the columns;
    // where they meet in one point, from further along.
    auto normal = [&](int r, int c, glm::vec3 fallback) {
        // Where a row has shrunk to a point the difference across columns is zero, so it looks up
        // to three steps away before settling for the quad's own normal.
        for (int k = 1; k <= 3; ++k) {
            const glm::vec3 dr = at(r + k, c) - at(r - k, c), dc = at(r, c + k) - at(r, c - k);
            glm::vec3 n = glm::cross(dr, dc);
            if (glm::length(n) < 1e-9f) continue;
            const glm::vec3 p = at(r, c);
            if (glm::dot(n, p - inside(p)) < 0.0f) n = -n;
            return glm::normalize(n);
        }
        return fallback;
    };
    const int lastCol = closeColumns ? cols : cols - 1;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c < lastCol; ++c) {
            const int c1 = closeColumns ? (c + 1) % cols : c + 1;
            const glm::vec3 a = at(r, c), b = at(r + 1, c), cc = at(r + 1, c1), d = at(r, c1);
            // Adds up both triangles, so a quad with two corners in one place still gets a
            // direction from the other half.
            glm::vec3 face = glm::cross(b - a, cc - a) + glm::cross(cc - a, d - a);
            if (glm::length(face) < 1e-12f) continue; // collapsed to a line
            face = glm::normalize(face);
            if (glm::dot(face, a - inside(a)) < 0.0f) face = -face;
            const Paint p = paintOf(r, c);
            // Neighbouring quads work out the same normal for a point they share, so shading runs
            // smoothly although the vertices are separate.
            quad(vertex(a, normal(r, c, face), p), vertex(b, normal(r + 1, c, face), p),
                vertex(cc, normal(r + 1, c1, face), p), vertex(d, normal(r, c1, face), p));
        }
}

std::shared_ptr<kb::Mesh> MeshKit::finish()
{
    // Whatever is put in through mesh(), such as the bones' rest places, has to be there before
    // this. The kit keeps the same mesh it returns, so adding more afterwards would change what
    // the caller holds.
    mesh_->seal();
    return mesh_;
}

} // namespace kelbrook::prefabs
