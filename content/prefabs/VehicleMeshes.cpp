/*
 * Makes the meshes that vehicles are drawn with and keeps them for reuse. A car, van or bus body
 * starts as a Plan of curves along its length; buildBody() samples them at chosen stations,
 * section() turns each station into half a cross-section, and the mirrored rings are lofted into
 * one skin, painted strip by strip, before bumpers, lamps and lettering are added. Wheels, lenses,
 * light bars and the motorbike are put together from simple solids instead. The public functions
 * fill function-local caches on first use without a lock, so they must be called from one thread
 * at a time.
 */
#include "content/prefabs/VehicleMeshes.hpp"

#include "content/city/Lettering.hpp"
#include "content/prefabs/MeshKit.hpp"

#include "platform/render/Mesh.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>

namespace kelbrook::prefabs {

namespace {

using kb::Finish;

constexpr kb::Color kGlassTint{0.1f, 0.13f, 0.17f, 1.0f};
constexpr kb::Color kTrimDark{0.09f, 0.09f, 0.1f, 1.0f};
constexpr kb::Color kArch{0.05f, 0.05f, 0.055f, 1.0f};
constexpr kb::Color kChrome{0.75f, 0.77f, 0.8f, 1.0f};
constexpr kb::Color kHead{1.0f, 0.97f, 0.86f, 1.0f};
constexpr kb::Color kTail{0.75f, 0.06f, 0.05f, 1.0f};
constexpr kb::Color kIndicator{1.0f, 0.6f, 0.1f, 1.0f};
constexpr kb::Color kPlate{0.95f, 0.95f, 0.92f, 1.0f};
constexpr kb::Color kPlateRear{0.98f, 0.82f, 0.15f, 1.0f};
constexpr kb::Color kInk{0.06f, 0.06f, 0.07f, 1.0f};

// Tint 1 stands for the main paint in the meshes made here, 2 and 3 for the livery band and 4 for
// its lettering, so whoever fills the tints has to keep to these numbers. Glass and trim carry
// fixed colours instead.
const Paint kBody = tinted(1);
const Paint kGlass{kGlassTint, 0, Finish::Glass};
const Paint kDark = matte(kTrimDark);

// A curve through (t, value) points, smooth and without overshoot
// (monotone cubic Hermite), flat beyond its ends.
class Curve {
public:
    // The points must come in rising t, because the lookup walks them in order.
    Curve(std::initializer_list<glm::vec2> pts)
        : p_(pts)
    {
        const std::size_t n = p_.size();
        m_.assign(n, 0.0f);
        std::vector<float> d(n > 1 ? n - 1 : 0);
        for (std::size_t i = 0; i + 1 < n; ++i) d[i] = (p_[i + 1].y - p_[i].y) / std::max(p_[i + 1].x - p_[i].x, 1e-6f);
        // An inner slope is the harmonic mean of its two neighbours, or 0 where they differ in
        // sign or one is flat; this prevents overshoot and also avoids dividing by zero. For the
        // sedan's sill, 0.34, 0.24, 0.24, 0.3 at t 0, 0.05, 0.95, 1, the segment slopes are -2, 0
        // and 1.2 and the point slopes -2, 0, 0 and 1.2, so the sill stays level at 0.24 along the
        // middle.
        for (std::size_t i = 0; i < n; ++i) {
            if (i == 0)
                m_[i] = n > 1 ? d[0] : 0.0f;
            else if (i + 1 == n)
                m_[i] = d[i - 1];
            else
                m_[i] = d[i - 1] * d[i] <= 0.0f ? 0.0f : 2.0f / (1.0f / d[i - 1] + 1.0f / d[i]);
        }
    }
    float operator()(float t) const
    {
        if (p_.empty()) return 0.0f;
        if (t <= p_.front().x) return p_.front().y;
        if (t >= p_.back().x) return p_.back().y;
        // Past the two end checks t lies strictly between the first and last point, so there are
        // at least two points and the loop stops where p_[i].x < t <= p_[i + 1].x. That keeps h
        // above zero.
        std::size_t i = 0;
        while (i + 2 < p_.size() && t > p_[i + 1].x) ++i;
        const float h = p_[i + 1].x - p_[i].x, s = (t - p_[i].x) / h;
        // Cubic Hermite weights: at s = 0 only h00 is 1 and at s = 1 only h01, so the curve passes
        // through its points. The stored slopes are per unit of t while s runs from 0 to 1, hence
        // the factor h on them.
        const float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s,
                    h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
        return h00 * p_[i].y + h10 * h * m_[i] + h01 * p_[i + 1].y + h11 * h * m_[i + 1];
    }

private:
    std::vector<glm::vec2> p_;
    std::vector<float> m_;
};

// A body's shape: its profiles along t (0 the tail, 1 the nose) in metres.
struct Plan {
    // planOf() fills the members by position, so one inserted in the middle shifts the values
    // after it in each of its initialisers.
    float length, width;
    Curve belt, roof, sill, halfWidth; // halfWidth as a share of width / 2
    float tumble;                      // the roof's half width over the body's
    // Where the windows are along t: the rear window from rearBase up to
    // roofRear, the windscreen from roofFront down to windBase; the side
    // windows between sideFrom and sideTo, parted by pillars.
    float rearBase, roofRear, roofFront, windBase;
    float sideFrom, sideTo;
    // The middle of each pillar in t; buildBody() makes it 0.024 of the length wide.
    std::vector<float> pillars;
    float bandLo, bandHi;     // the band along the sides (m)
    // In metres from the middle of the body, unlike the windows and pillars, which are shares of
    // the length.
    std::vector<float> axles; // z of the wheels
    float wheelRadius;
    // The first two are upper limits that section() reduces where the body is low. The bulge is
    // how far the side swells out half way between sill and belt.
    float roofRound = 0.08f, bevel = 0.06f, bulge = 0.03f;
    float lightBarT = 0.5f;
};

// Heights are measured from the ground at y = 0, with the wheel hubs at y = wheelRadius. The four
// curves come in the order belt, roof, sill, half width; swapping two of them still compiles.
Plan planOf(VehicleModel model)
{
    const VehicleLook lk = look(model);
    const float L = lk.size.z, W = lk.size.x, r = lk.wheelRadius;
    switch (model) {
    case VehicleModel::PatrolSedan:
    case VehicleModel::Sedan: {
        const float k = model == VehicleModel::Sedan ? 0.97f : 1.0f; // a touch lower
        return {L, W,
            Curve{{0.0f, 0.74f}, {0.04f, 0.9f}, {0.22f, 0.95f}, {0.6f, 0.96f}, {0.74f, 0.93f}, {0.96f, 0.8f},
                {1.0f, 0.66f}},
            Curve{{0.22f, 0.95f}, {0.35f, 1.36f * k}, {0.42f, 1.42f * k}, {0.58f, 1.43f * k}, {0.64f, 1.36f * k},
                {0.74f, 0.93f}},
            Curve{{0.0f, 0.34f}, {0.05f, 0.24f}, {0.95f, 0.24f}, {1.0f, 0.3f}},
            Curve{{0.0f, 0.86f}, {0.05f, 0.96f}, {0.2f, 1.0f}, {0.8f, 1.0f}, {0.95f, 0.95f}, {1.0f, 0.84f}}, 0.8f,
            0.22f, 0.37f, 0.62f, 0.74f, 0.26f, 0.7f, {0.47f}, 0.46f, 0.72f, {1.35f, -1.35f}, r, 0.08f, 0.06f, 0.03f,
            0.47f};
    }
    case VehicleModel::PatrolHatchback:
    case VehicleModel::Hatchback:
        return {L, W, Curve{{0.0f, 0.8f}, {0.03f, 0.95f}, {0.5f, 0.97f}, {0.72f, 0.94f}, {0.96f, 0.82f}, {1.0f, 0.66f}},
            Curve{{0.0f, 0.95f}, {0.03f, 1.3f}, {0.1f, 1.47f}, {0.55f, 1.49f}, {0.62f, 1.4f}, {0.72f, 0.94f}},
            Curve{{0.0f, 0.34f}, {0.05f, 0.23f}, {0.95f, 0.23f}, {1.0f, 0.3f}},
            Curve{{0.0f, 0.9f}, {0.05f, 0.98f}, {0.2f, 1.0f}, {0.8f, 1.0f}, {0.95f, 0.95f}, {1.0f, 0.84f}}, 0.8f, 0.0f,
            0.08f, 0.58f, 0.72f, 0.06f, 0.69f, {0.42f}, 0.47f, 0.73f,
            {model == VehicleModel::Hatchback ? 1.225f : 1.25f, model == VehicleModel::Hatchback ? -1.225f : -1.25f}, r,
            0.08f, 0.06f, 0.03f, 0.4f};
    case VehicleModel::Estate:
        return {L, W, Curve{{0.0f, 0.78f}, {0.03f, 0.95f}, {0.5f, 0.97f}, {0.74f, 0.94f}, {0.96f, 0.8f}, {1.0f, 0.66f}},
            Curve{{0.0f, 0.95f}, {0.02f, 1.36f}, {0.06f, 1.48f}, {0.6f, 1.5f}, {0.65f, 1.42f}, {0.74f, 0.94f}},
            Curve{{0.0f, 0.34f}, {0.05f, 0.24f}, {0.95f, 0.24f}, {1.0f, 0.3f}},
            Curve{{0.0f, 0.9f}, {0.05f, 0.98f}, {0.2f, 1.0f}, {0.8f, 1.0f}, {0.95f, 0.95f}, {1.0f, 0.84f}}, 0.82f, 0.0f,
            0.05f, 0.63f, 0.74f, 0.04f, 0.71f, {0.29f, 0.5f}, 0.47f, 0.73f, {1.4f, -1.4f}, r, 0.08f, 0.06f, 0.03f,
            0.45f};
    case VehicleModel::PatrolSuv:
        return {L, W, Curve{{0.0f, 0.95f}, {0.03f, 1.08f}, {0.5f, 1.1f}, {0.76f, 1.08f}, {0.96f, 1.0f}, {1.0f, 0.86f}},
            Curve{{0.0f, 1.1f}, {0.015f, 1.62f}, {0.04f, 1.72f}, {0.66f, 1.74f}, {0.7f, 1.64f}, {0.78f, 1.08f}},
            Curve{{0.0f, 0.48f}, {0.05f, 0.34f}, {0.95f, 0.34f}, {1.0f, 0.44f}},
            Curve{{0.0f, 0.92f}, {0.04f, 0.99f}, {0.2f, 1.0f}, {0.8f, 1.0f}, {0.95f, 0.97f}, {1.0f, 0.9f}}, 0.86f, 0.0f,
            0.04f, 0.68f, 0.78f, 0.04f, 0.74f, {0.3f, 0.53f}, 0.62f, 0.86f, {1.4f, -1.4f}, r, 0.08f, 0.07f, 0.02f,
            0.5f};
    case VehicleModel::Van:
        return {L, W, Curve{{0.0f, 1.2f}, {0.75f, 1.2f}, {0.82f, 1.18f}, {0.97f, 1.06f}, {1.0f, 0.92f}},
            Curve{{0.0f, 2.28f}, {0.74f, 2.3f}, {0.78f, 2.2f}, {0.85f, 1.18f}},
            Curve{{0.0f, 0.4f}, {0.03f, 0.34f}, {0.97f, 0.34f}, {1.0f, 0.42f}},
            Curve{{0.0f, 0.98f}, {0.03f, 1.0f}, {0.97f, 1.0f}, {1.0f, 0.92f}}, 0.94f, -1.0f, -1.0f, 0.76f, 0.85f, 0.64f,
            0.8f, {}, 0.6f, 0.8f, {L * 0.5f - 0.9f, -L * 0.5f + 1.0f}, r, 0.1f, 0.06f, 0.015f, 0.7f};
    case VehicleModel::Bus:
        // A rearBase of -1 means the roof runs the whole length and there is no sloping rear
        // window. The 2.0 for roofFront and windBase lies beyond the nose, so the loft gets no
        // windscreen either; buildBody() puts flat glass panels on the bus's two ends instead.
        return {L, W, Curve{{0.0f, 1.15f}, {1.0f, 1.15f}}, Curve{{0.0f, 3.08f}, {1.0f, 3.08f}},
            Curve{{0.0f, 0.42f}, {0.01f, 0.36f}, {0.99f, 0.36f}, {1.0f, 0.42f}},
            Curve{{0.0f, 0.985f}, {0.01f, 1.0f}, {0.99f, 1.0f}, {1.0f, 0.985f}}, 0.97f, -1.0f, -1.0f, 2.0f, 2.0f, 0.03f,
            0.97f, {0.18f, 0.3f, 0.42f, 0.54f, 0.66f, 0.78f}, 0.5f, 0.7f, {L * 0.5f - 2.2f, -L * 0.5f + 2.6f}, r, 0.3f,
            0.08f, 0.01f, 0.5f};
    default: break;
    }
    // The two-wheelers end up here and get the sedan's whole plan, its own length, width and wheel
    // radius included. The call goes no deeper, as the sedan has a case of its own.
    return planOf(VehicleModel::Sedan);
}

Livery liveryOf(VehicleModel model)
{
    switch (model) {
    case VehicleModel::PatrolSedan:
    case VehicleModel::PatrolHatchback: return Livery::Checks;
    case VehicleModel::PatrolSuv: return Livery::Band;
    default: return Livery::None;
    }
}

// Decides on the lettering only. The band comes from liveryOf(), so a new patrol body needs an
// entry in both.
bool isPolice(VehicleModel m)
{
    return m == VehicleModel::PatrolSedan || m == VehicleModel::PatrolSuv || m == VehicleModel::PatrolHatchback;
}

// Text in the block font as flat quads on a plane: `origin` the middle of
// the text, `right` and `up` the plane's axes (unit), `cap` the letters'
// height; the quads face `right x up`.
void letters(
    MeshKit& k, std::string_view text, glm::vec3 origin, glm::vec3 right, glm::vec3 up, float cap, const Paint& paint)
{
    // The width is added up first, without the gap after the last character, so that x can start
    // at minus half of it and the text sits centred on the origin.
    const float cell = cap / static_cast<float>(city::kGlyphRows);
    int columns = 0;
    for (char c : text) columns += (c == ' ' ? city::kSpaceColumns : city::kGlyphColumns) + city::kLetterGap;
    columns -= city::kLetterGap;
    float x = -0.5f * static_cast<float>(columns) * cell;
    for (char c : text) {
        if (c == ' ') {
            x += static_cast<float>(city::kSpaceColumns + city::kLetterGap) * cell;
            continue;
        }
        const city::Glyph* g = city::glyph(c);
        if (!g) continue;
        for (const city::Run& run : city::glyphRuns(*g)) {
            // A run is a stretch of filled cells in one row and becomes a single quad. Rows count
            // from the top, so row 0 has its upper edge at half the cap height.
            const float x0 = x + static_cast<float>(run.column) * cell, x1 = x0 + static_cast<float>(run.length) * cell;
            const float y1 = 0.5f * cap - static_cast<float>(run.row) * cell, y0 = y1 - cell;
            const glm::vec3 a = origin + right * x0 + up * y0, b = origin + right * x1 + up * y0,
                            c2 = origin + right * x1 + up * y1, d = origin + right * x0 + up * y1;
            k.flat(a, d, c2, b, paint); // facing up x right: towards the reader
        }
        x += static_cast<float>(city::kGlyphColumns + city::kLetterGap) * cell;
    }
}

// The cross-section at one station, right half, from the bottom's middle
// up to the roof's middle: the sill's bevel, the side (the band's edges on
// it), the shoulder at the belt, the deck inboard of it, the window's foot
// and top, the roof's edge and middle.
constexpr int kHalf = 11;
// One slice of the body after the arches and the end rounding have been applied. w is the half
// width at the side, wr the one at the roof.
struct Station {
    float z, t;
    float sill, belt, roof, w, wr;
    bool arch;
};

std::array<glm::vec2, kHalf> section(const Plan& p, const Station& s)
{
    const float h = s.roof - s.belt;
    // With at most 0.3 of the side's height in the bevel, sill + bev stays below belt - bev as
    // long as the belt is above the sill, and std::clamp below needs its bounds in that order. At
    // t = 0.6 the sedan's side is 0.96 - 0.24 = 0.72 high, so bev stays 0.06 and the band keeps
    // its full 0.46 to 0.72.
    const float bev = std::min(p.bevel, 0.3f * (s.belt - s.sill));
    // Over a car's bonnet the roof equals the belt, so h and the rounding are both 0. The window's
    // foot and top and the roof's edge then all lie at belt height, and the upper part of the
    // section turns into the bonnet with a crown of 0.02.
    const float rr = std::min(p.roofRound, 0.45f * h);
    auto side = [&](float y) {
        const float u = std::clamp((y - s.sill) / std::max(s.belt - s.sill, 1e-3f), 0.0f, 1.0f);
        return s.w + p.bulge * std::sin(3.14159f * u);
    };
    const float lo = std::clamp(p.bandLo, s.sill + bev, s.belt - bev), hi = std::clamp(p.bandHi, lo, s.belt - bev);
    const float deck = s.w - bev - 0.25f * (s.w - s.wr);
    const float crown = h > 0.05f ? 0.03f : 0.02f;
    // The count stays at eleven whatever the shape, because the loft joins point i of one station
    // to point i of the next. paintOf() also relies on the order: points 3 to 4 bound the band, 7
    // to 8 the side window, 8 to 10 the roof or a sloping screen. Adding a point means changing
    // kHalf and those segment numbers.
    return {glm::vec2{0.0f, s.sill}, {s.w - bev, s.sill}, {side(s.sill + bev), s.sill + bev}, {side(lo), lo},
        {side(hi), hi}, {s.w, s.belt - bev}, {s.w - bev, s.belt}, {deck, s.belt + std::min(0.01f, h)},
        {s.wr, s.roof - rr}, {s.wr - rr, s.roof}, {0.0f, s.roof + crown}};
}

// The steps depend on each other: stations first, then rings, paint and end caps, and last the
// fittings, which take their places from the finished first and last stations. Without `fine` the
// grille, door lines, handles, mirror glass and lettering are left out as well.
BodyMesh buildBody(VehicleModel model, bool fine)
{
    const Plan p = planOf(model);
    const Livery livery = liveryOf(model);
    const float L = p.length, half = 0.5f * p.width;
    auto zOf = [&](float t) { return (t - 0.5f) * L; };
    auto tOf = [&](float z) { return z / L + 0.5f; };
    // Leaves 0.07 m between the tyre and the arch.
    const float archR = p.wheelRadius + 0.07f;
    // The stations: evenly along the body, and at every edge of a window,
    // pillar and arch, so that paint and glass part along them.
    std::vector<float> ts;
    const int even = fine ? 28 : 10;
    for (int i = 0; i <= even; ++i) ts.push_back(static_cast<float>(i) / static_cast<float>(even));
    for (float t : {p.rearBase, p.roofRear, p.roofFront, p.windBase, p.sideFrom, p.sideTo})
        if (t > 0.0f && t < 1.0f) ts.push_back(t);
    // The 0.012 must match the one in sideGlass(), which tests the middle of a strip; with these
    // two edges exactly the strips between them stay painted.
    for (float t : p.pillars) {
        ts.push_back(t - 0.012f);
        ts.push_back(t + 0.012f);
    }
    // Nine stations, or five when coarse, trace the curve of an arch. The pair 0.01 m outside it
    // still has the ordinary sill, so the arch starts with a step; without them the sill would
    // slope up from the nearest even station.
    for (float z : p.axles) {
        for (float d = -1.0f; d <= 1.001f; d += fine ? 0.25f : 0.5f) ts.push_back(tOf(z + d * archR));
        ts.push_back(tOf(z - archR - 0.01f));
        ts.push_back(tOf(z + archR + 0.01f));
    }
    // And close to the ends, for the bevel round the nose and the tail.
    for (float t : {0.006f, 0.015f, 0.985f, 0.994f}) ts.push_back(t);
    // The values arrive in groups, and the loft needs them from tail to nose. Those closer than
    // 0.0001 are merged so that no two rings practically coincide.
    std::sort(ts.begin(), ts.end());
    ts.erase(std::unique(ts.begin(), ts.end(), [](float a, float b) { return std::abs(a - b) < 1e-4f; }), ts.end());
    std::vector<Station> stations;
    for (float t : ts) {
        Station s;
        s.t = t;
        s.z = zOf(t);
        s.sill = p.sill(t);
        s.belt = p.belt(t);
        // Keeps the height between belt and roof from going negative where the roof's curve ends
        // lower than the belt.
        s.roof = std::max(p.roof(t), s.belt);
        if (t < std::min(p.rearBase, p.windBase) || t > p.windBase || p.rearBase < 0.0f) {
            // Past the glasshouse (or a van's and a bus's, whose roof runs the whole length).
            if (p.rearBase >= 0.0f) s.roof = s.belt;
        }
        s.w = half * p.halfWidth(t);
        s.arch = false;
        for (float z : p.axles) {
            const float dz = s.z - z;
            if (std::abs(dz) <= archR) {
                // The upper half of a circle round the hub. With a wheel radius of 0.32, archR is
                // 0.39 and the sill rises to 0.71 right above the hub, falling to about hub height
                // at the arch's edges; the max keeps the ordinary sill wherever that is higher.
                s.sill = std::max(s.sill, p.wheelRadius + std::sqrt(archR * archR - dz * dz));
                s.arch = true;
            }
        }
        // Rounded into the nose and the tail.
        const float end = std::min(t, 1.0f - t);
        if (end < 0.02f) {
            // A quarter circle over the last 0.02 of the length, 0.0004 being 0.02 squared. At the
            // very end e is 1 and the side moves in by 0.06; at t = 0.006 the root is taken of 1 -
            // 0.49, so e is about 0.29 and the side moves in by about 0.017.
            const float e = 1.0f - std::sqrt(std::max(0.0f, 1.0f - (0.02f - end) * (0.02f - end) / 0.0004f));
            const float in = 0.06f * e;
            s.w -= in;
            s.sill += 0.5f * in;
            s.belt -= 0.3f * in;
            s.roof -= 0.3f * in;
        }
        // The roof stays at least 0.04 narrower per side, even where the body is slim or the
        // tumble is close to 1.
        s.wr = std::min(s.w * p.tumble, s.w - 0.04f);
        stations.push_back(s);
    }
    // The loft: each station's ring, from the bottom's middle round the
    // left (+x) side over the roof and down the right.
    const int ringSize = 2 * (kHalf - 1);
    std::vector<glm::vec3> pts;
    for (const Station& s : stations) {
        const auto sec = section(p, s);
        for (int i = 0; i < kHalf; ++i)
            pts.push_back({sec[static_cast<std::size_t>(i)].x, sec[static_cast<std::size_t>(i)].y, s.z});
        // Going from 9 down to 1 leaves out the two points on the middle line, which would
        // otherwise be doubled: 11 + 9 = 20 points to a ring.
        for (int i = kHalf - 2; i >= 1; --i)
            pts.push_back({-sec[static_cast<std::size_t>(i)].x, sec[static_cast<std::size_t>(i)].y, s.z});
    }
    const int rows = static_cast<int>(stations.size());
    auto inWindow = [&](float t) {
        const bool screen = t > p.roofFront && t < p.windBase;
        const bool rear = p.rearBase >= 0.0f && t > p.rearBase && t < p.roofRear;
        return screen || rear;
    };
    // A strip is glazed as a whole or not at all, so its middle is tested against the pillars and
    // its lower end against the 0.22 m that a window needs at least.
    auto sideGlass = [&](const Station& a, const Station& b) {
        const float t = 0.5f * (a.t + b.t);
        if (t < p.sideFrom || t > p.sideTo) return false;
        if (std::min(a.roof - a.belt, b.roof - b.belt) < 0.22f) return false;
        for (float pillar : p.pillars)
            if (std::abs(t - pillar) < 0.012f) return false;
        return true;
    };
    auto paintOf = [&](int r, int c) -> Paint {
        // Column c joins ring points c and c + 1. Columns 10 to 19 come down the mirrored side, so
        // 19 - c gives them the number of their twin: column 12 is segment 7, side glass just like
        // column 7.
        const Station& a = stations[static_cast<std::size_t>(r)];
        const Station& b = stations[static_cast<std::size_t>(r + 1)];
        // The segment of the section, 0 at the bottom to 9 at the roof.
        const int seg = c < kHalf - 1 ? c : ringSize - 1 - c;
        const float t = 0.5f * (a.t + b.t), z = 0.5f * (a.z + b.z);
        if (seg == 0) return matte(kArch);
        if (seg == 1 && (a.arch || b.arch)) return matte(kArch);
        // The checks change every 0.42 m: z = 0.1 gives floor(100.24) = 100, even, so tint 2, and
        // z = -0.1 gives 99, so tint 3. The middle of the strip decides, so the edges fall on
        // stations and not exactly on multiples of 0.42.
        if (seg == 3 && livery != Livery::None) {
            if (livery == Livery::Band) return tinted(2);
            return tinted(static_cast<int>(std::floor(z / 0.42f + 100.0f)) % 2 == 0 ? 2 : 3);
        }
        if (seg == 7 && sideGlass(a, b)) return kGlass;
        if ((seg == 8 || seg == 9) && inWindow(t) && std::min(a.roof - a.belt, b.roof - b.belt) > 0.02f) return kGlass;
        return kBody;
    };
    // A point on the body's middle plane at the same z, half way up the side, which grid() is
    // given as the inside of the skin.
    auto inside = [&](glm::vec3 q) {
        const float t = tOf(q.z);
        return glm::vec3(0.0f, 0.5f * (p.sill(t) + p.belt(t)), q.z);
    };
    MeshKit k;
    if (!fine) k.bevelScale = 0.0f;
    k.grid(pts, rows, ringSize, paintOf, true, inside);
    // The nose and the tail closed, each ring to its middle.
    for (int end = 0; end < 2; ++end) {
        const int r = end == 0 ? 0 : rows - 1;
        const Station& s = stations[static_cast<std::size_t>(r)];
        const glm::vec3 n(0.0f, 0.0f, end == 0 ? -1.0f : 1.0f);
        const glm::vec3 mid(0.0f, 0.5f * (s.sill + s.belt), s.z);
        // The caps get vertices of their own with the end's normal, so they shade flat and do not
        // share normals with the sides. The modulo below joins the last ring point back to the
        // first.
        const auto centre = k.vertex(mid, n, kBody);
        for (int c = 0; c < ringSize; ++c) {
            const glm::vec3 a = pts[static_cast<std::size_t>(r * ringSize + c)],
                            b = pts[static_cast<std::size_t>(r * ringSize + (c + 1) % ringSize)];
            k.triangle(centre, k.vertex(a, n, kBody), k.vertex(b, n, kBody));
        }
    }

    const Station& nose = stations.back();
    const Station& tail = stations.front();
    const float frontZ = nose.z, rearZ = tail.z;
    const bool bus = model == VehicleModel::Bus;
    // Bumpers, the grille, the lamps and the plates on the two ends.
    const float bumperY = tail.sill + 0.1f;
    for (int end = 0; end < 2; ++end) {
        const float sgn = end == 0 ? -1.0f : 1.0f;
        const Station& s = end == 0 ? tail : nose;
        const float zf = s.z + sgn * 0.02f;
        k.box({0.0f, (end == 0 ? tail.sill : nose.sill) + 0.06f, s.z}, {half * 0.97f, 0.09f, 0.08f}, 0.035f,
            matte(kTrimDark), 1);
        // bumperY is measured at the tail and serves both ends; the belt then limits how high a
        // lamp may sit. The sedan's tail has its sill at 0.37 and its belt at 0.722 after
        // rounding, so 0.47 + 0.32 = 0.79 loses to 0.622.
        const float lampY = bus ? 0.75f : std::min(s.belt - 0.1f, bumperY + 0.32f);
        // On a body with half width 0.9 this is 0.648. Below a half width of about 0.71 the second
        // term wins and keeps the 0.17 wide half of a head lamp inside the side.
        const float lampX = std::min(0.72f * half, half - 0.2f);
        for (float x : {-lampX, lampX}) {
            if (end == 1) {
                k.box({x, lampY, zf}, {0.17f, bus ? 0.1f : 0.065f, 0.03f}, 0.025f, {kHead, 0, Finish::Glow}, 1);
                k.box({x + (x > 0 ? 0.19f : -0.19f), lampY - 0.02f, zf - 0.01f}, {0.03f, 0.03f, 0.025f}, 0.01f,
                    {kIndicator, 0, Finish::Glow}, 1);
            } else {
                k.box({x, lampY, zf}, {0.14f, bus ? 0.12f : 0.06f, 0.03f}, 0.02f, {kTail, 0, Finish::Glow}, 1);
            }
        }
        if (end == 1 && !bus && fine) {
            k.box({0.0f, lampY - 0.06f, zf}, {lampX - 0.22f, 0.07f, 0.025f}, 0.02f, kDark, 1);
            for (int i = 0; i < 3; ++i)
                k.box({0.0f, lampY - 0.1f + 0.04f * static_cast<float>(i), zf + 0.02f}, {lampX - 0.25f, 0.006f, 0.01f},
                    0.0f, matte(kChrome), 0);
        }
        // The number plate, and its number.
        const float plateY = bus ? 0.72f : bumperY + 0.16f;
        k.box(
            {0.0f, plateY, zf + sgn * 0.01f}, {0.26f, 0.058f, 0.01f}, 0.005f, matte(end == 0 ? kPlateRear : kPlate), 0);
        // letters() makes quads that face up x right: with up at +y, a right of -x faces them to
        // +z for the nose, and +x faces them to -z for the tail.
        const glm::vec3 right = end == 0 ? glm::vec3(1, 0, 0) : glm::vec3(-1, 0, 0); // as its reader sees it
        if (fine) letters(k, "KB57 LMR", {0.0f, plateY, zf + sgn * 0.022f}, right, {0, 1, 0}, 0.07f, matte(kInk));
    }
    // Mirrors on stalks at the foot of the windscreen; a van's and a bus's
    // stand further out.
    if (!bus) {
        const float t = p.windBase - 0.025f;
        const float zm = zOf(t), y = p.belt(t) + 0.1f, x = half * p.halfWidth(t);
        for (float sx : {-1.0f, 1.0f}) {
            k.box({sx * (x + 0.05f), y - 0.04f, zm}, {0.05f, 0.015f, 0.03f}, 0.0f, kBody, 0);
            k.box({sx * (x + 0.12f), y, zm - 0.02f}, {0.07f, 0.055f, 0.045f}, 0.025f, kBody, 1);
            if (fine) k.box({sx * (x + 0.12f), y, zm - 0.062f}, {0.06f, 0.045f, 0.005f}, 0.0f, kGlass, 0);
        }
    } else {
        for (float sx : {-1.0f, 1.0f}) {
            k.tube(
                {sx * half, 2.4f, frontZ - 0.45f}, {sx * (half + 0.25f), 2.6f, frontZ - 0.12f}, 0.02f, 0.02f, 6, kDark);
            k.box({sx * (half + 0.25f), 2.35f, frontZ - 0.12f}, {0.04f, 0.22f, 0.1f}, 0.03f, kDark, 1);
        }
        // The windscreen over the front and the back window.
        k.box({0.0f, 1.95f, frontZ + 0.005f}, {half * 0.9f, 0.75f, 0.01f}, 0.05f, kGlass, 1);
        k.box({0.0f, 2.15f, rearZ - 0.005f}, {half * 0.8f, 0.45f, 0.01f}, 0.05f, kGlass, 1);
        // The door, on the kerb's side.
        k.box({half + 0.005f, 1.6f, L * 0.38f}, {0.01f, 1.18f, 0.6f}, 0.0f, kGlass, 0);
        k.box({half + 0.012f, 1.6f, L * 0.38f}, {0.004f, 1.18f, 0.02f}, 0.0f, kDark, 0);
    }
    // Door lines and handles on a car's sides.
    if (!bus && model != VehicleModel::Van && fine) {
        // With one pillar the third line goes just ahead of the rear end of the side windows: the
        // sedan's are at t 0.72, 0.47 and 0.28. With two pillars, as on the estate, they are at
        // 0.72, 0.29 and 0.5.
        const float tDoors[3] = {p.windBase - 0.02f, p.pillars.empty() ? 0.5f : p.pillars.front(),
            p.pillars.size() > 1 ? p.pillars[1] : p.sideFrom + 0.02f};
        for (float t : tDoors) {
            const float z = zOf(t);
            bool clear = true;
            // A line that would come within 0.05 m of a wheel arch is dropped altogether, not
            // shortened.
            for (float ax : p.axles) clear = clear && std::abs(z - ax) > archR + 0.05f;
            if (!clear) continue;
            const float y0 = std::max(p.sill(t) + 0.08f, 0.0f), y1 = p.belt(t) - 0.02f;
            const float w = half * p.halfWidth(t) + p.bulge + 0.004f;
            for (float sx : {-1.0f, 1.0f})
                k.box({sx * w, 0.5f * (y0 + y1), z}, {0.002f, 0.5f * (y1 - y0), 0.006f}, 0.0f, kDark, 0);
        }
        for (float t : {tDoors[1] + 0.04f, tDoors[0] - 0.04f}) {
            const float z = zOf(t), y = p.belt(t) - 0.1f, w = half * p.halfWidth(t) + p.bulge * 0.8f;
            for (float sx : {-1.0f, 1.0f}) k.box({sx * w, y, z}, {0.012f, 0.012f, 0.06f}, 0.006f, matte(kChrome), 0);
        }
    }
    // The livery's lettering on both sides, over the band.
    if (isPolice(model) && fine) {
        const float y = p.bandHi + 0.1f;
        const float t = 0.5f;
        // Most of the bulge plus 6 mm keeps the letters in front of the side, which falls back
        // inwards above the band.
        const float w = half * p.halfWidth(t) + p.bulge * 0.85f + 0.006f;
        const Paint ink = tinted(4, Finish::Gloss);
        letters(k, "POLICE", {w, y, 0.0f}, {0, 0, 1}, {0, 1, 0}, 0.12f, ink);
        letters(k, "POLICE", {-w, y, 0.0f}, {0, 0, -1}, {0, 1, 0}, 0.12f, ink);
        // And on the bonnet, read from in front.
        const float tb = 0.5f * (p.windBase + 1.0f);
        // The bonnet's middle is 0.02 above the belt, the crown from section(), so 0.026 puts the
        // letters 6 mm over it. Right -x and up -z make them face upwards.
        letters(k, "POLICE", {0.0f, p.belt(tb) + 0.026f, zOf(tb)}, {-1, 0, 0}, {0, 0, -1}, 0.16f, ink);
    }

    BodyMesh out;
    out.mesh = k.finish();
    out.lightBarZ = zOf(p.lightBarT);
    // The 0.03 is the crown that section() adds in the middle of a roof, so this is the height of
    // the skin itself where a light bar stands.
    out.roofTop = p.roof(p.lightBarT) + 0.03f;
    out.frontZ = frontZ;
    out.rearZ = rearZ;
    out.lampY = bus ? 0.75f : std::min(p.belt(0.0f) - 0.1f, bumperY + 0.32f);
    out.lampX = std::min(0.72f * half, half - 0.2f);
    out.axles = p.axles;
    // Repeats the formula of the head lamps drawn above, as lampX does; change them together or
    // the values given out no longer match the mesh.
    out.headY = bus ? 0.75f : std::min(nose.belt - 0.1f, bumperY + 0.32f);
    // The driver sits on the -x side, across from the bus's door on +x. In the other bodies the
    // seat is just under the belt, half way along the side windows.
    if (bus)
        out.driverSeat = {-0.6f, 1.2f, L * 0.5f - 1.2f};
    else
        out.driverSeat = {-0.22f * p.width, p.belt(0.5f) - 0.03f, zOf(0.5f * (p.sideFrom + p.sideTo))};
    return out;
}

} // namespace

// Builds a model's body on the first call and hands out the same one afterwards. The reference
// stays good while other models are added, because a std::map does not move its elements.
const BodyMesh& bodyMesh(VehicleModel model)
{
    static std::map<VehicleModel, BodyMesh> made;
    auto it = made.find(model);
    if (it == made.end()) {
        // The mesh is held as const in BodyMesh, so its coarse version has to be attached through
        // a cast, before the body enters the cache and is shared.
        BodyMesh body = buildBody(model, true);
        // Its stand-in at a distance: fewer stations, sharp small parts, no lettering.
        std::const_pointer_cast<kb::Mesh>(body.mesh)->coarse = buildBody(model, false).mesh;
        it = made.emplace(model, body).first;
    }
    return it->second;
}

namespace {

// The axle runs along x through the origin, and each lathe() point is a position on x and a
// radius. `twoFaced` gives the -x side the same rim and spokes as the +x side instead of a plain
// disc.
std::shared_ptr<kb::Mesh> buildWheel(float r, float width, bool twoFaced, bool fine)
{
    MeshKit k;
    if (!fine) {
        // Far off: the tyre's wall, shoulders and tread, the rim's face and the hub.
        const float w = 0.5f * width, rim = 0.64f * r, sh = std::min(0.05f, 0.3f * w);
        const Paint rubber = matte({0.07f, 0.07f, 0.075f, 1.0f});
        k.lathe({{-w, rim}, {-w, r - sh}, {-w + sh, r}, {w - sh, r}, {w, r - sh}, {w, rim}}, 10, {rubber});
        const Paint silver{kChrome, 0, Finish::Gloss};
        k.lathe({{w, rim}, {w - 0.03f, rim * 0.5f}, {w - 0.01f, 0.0f}}, 10, {silver});
        k.lathe({{-w, 0.0f}, {-w, rim}}, 8, {twoFaced ? silver : matte({0.18f, 0.18f, 0.2f, 1.0f})});
        return k.finish();
    }
    const float w = 0.5f * width, rim = 0.64f * r;
    const Paint rubber = matte({0.07f, 0.07f, 0.075f, 1.0f});
    const Paint wall = matte({0.1f, 0.1f, 0.11f, 1.0f});
    const Paint groove = matte({0.03f, 0.03f, 0.035f, 1.0f});
    const Paint silver{kChrome, 0, Finish::Gloss};
    const Paint dish = matte({0.18f, 0.18f, 0.2f, 1.0f});
    // The tyre: the inner wall, a rounded shoulder, the tread in two rows
    // of blocks either side of a groove, the other shoulder and the wall.
    const float sh = std::min(0.05f, 0.3f * w);
    // sh is at most 0.3 w, so 1.3 sh is at most 0.39 w and the shoulders end no nearer the middle
    // than 0.61 w. The tread rows run from there to the groove at 0.12 w, so they keep a positive
    // width on the narrowest tyre.
    k.lathe({{-w, rim}, {-w, r - sh * 1.3f}, {-w + sh * 0.35f, r - sh * 0.35f}, {-w + sh * 1.3f, r}}, 20,
        {wall, wall, rubber});
    k.lathe(
        {{w - sh * 1.3f, r}, {w - sh * 0.35f, r - sh * 0.35f}, {w, r - sh * 1.3f}, {w, rim}}, 20, {rubber, wall, wall});
    // Tread blocks: the radius steps down between them.
    const int blocks = 12;
    // The sine is positive twelve times round the wheel, giving twelve blocks at radius r with
    // gaps 0.012 m deep between them. The lathe gets 48 segments, four to each block and its gap.
    auto tread = [blocks, r](float a) {
        const float s = std::sin(a * static_cast<float>(blocks));
        return s > 0.0f ? 1.0f : 1.0f - 0.012f / r;
    };
    k.lathe({{-w + sh * 1.3f, r}, {-0.12f * w, r}}, blocks * 4, {rubber}, tread);
    k.lathe({{-0.12f * w, r - 0.01f}, {0.12f * w, r - 0.01f}}, 20, {groove});
    k.lathe({{-0.12f * w, r}, {-0.12f * w, r - 0.01f}}, 20, {groove});
    k.lathe({{0.12f * w, r - 0.01f}, {0.12f * w, r}}, 20, {groove});
    // Adding 1.5 inside the sine turns this row by 1.5 / 12 = 0.125 radians, about 7 of the 30
    // degrees from one block to the next, so the two rows are staggered.
    k.lathe({{0.12f * w, r}, {w - sh * 1.3f, r}}, blocks * 4, {rubber}, [blocks, r](float a) {
        const float s = std::sin(a * static_cast<float>(blocks) + 1.5f);
        return s > 0.0f ? 1.0f : 1.0f - 0.012f / r;
    });
    // The rim on the outer (+x) face: its lip, the dish set in, the hub;
    // the inner face closed, dark.
    k.lathe({{w, rim}, {w + 0.008f, rim * 0.97f}, {w - 0.005f, rim * 0.88f}}, 20, {silver, silver});
    k.lathe({{w - 0.005f, rim * 0.88f}, {w - 0.04f, rim * 0.8f}, {w - 0.04f, rim * 0.3f}}, 20, {dish, dish});
    k.lathe(
        {{w - 0.04f, rim * 0.3f}, {w - 0.02f, rim * 0.26f}, {w - 0.012f, rim * 0.1f}, {w - 0.01f, 0.0f}}, 16, {silver});
    // Five spokes from the hub to the lip; a bike's wheel shows them both sides.
    for (int face = 0; face < (twoFaced ? 2 : 1); ++face) {
        // Half a turn about the upright axis carries the +x face over to -x, so the second face
        // reuses the same numbers.
        const glm::mat4 turn =
            face == 0 ? glm::mat4(1.0f) : glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::vec3(0, 1, 0));
        for (int i = 0; i < 5; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 5.0f;
            k.place(turn * glm::rotate(glm::mat4(1.0f), a, glm::vec3(1, 0, 0)));
            // Reaches from 0.28 to 0.86 of the rim's radius, so it starts under the hub's edge at
            // 0.3 and stops just short of the lip at 0.88. Its width grows with the wheel and is
            // 0.055 either side at r = 0.33.
            k.box({w - 0.03f, rim * 0.57f, 0.0f}, {0.014f, rim * 0.29f, 0.055f * r / 0.33f}, 0.0f, silver, 0);
        }
        if (face == 1) {
            k.place(turn);
            k.lathe({{w, rim}, {w + 0.008f, rim * 0.97f}, {w - 0.005f, rim * 0.88f}}, 20, {silver, silver});
            k.lathe({{w - 0.005f, rim * 0.88f}, {w - 0.04f, rim * 0.8f}, {w - 0.04f, rim * 0.3f}}, 20, {dish, dish});
            k.lathe({{w - 0.04f, rim * 0.3f}, {w - 0.02f, rim * 0.26f}, {w - 0.012f, rim * 0.1f}, {w - 0.01f, 0.0f}},
                16, {silver});
        }
    }
    // place() applies to whatever is added after it, so the last spoke's turn is cleared before
    // the inner disc.
    k.place(glm::mat4(1.0f));
    if (!twoFaced) k.lathe({{-w, 0.0f}, {-w, rim}}, 12, {dish});
    return k.finish();
}

} // namespace

std::shared_ptr<const kb::Mesh> wheelMesh(float r, float width, bool twoFaced)
{
    static std::map<std::tuple<float, float, bool>, std::shared_ptr<const kb::Mesh>> made;
    // The key compares the sizes exactly, so two radii that differ only by rounding get a mesh
    // each. A new key starts out as an empty pointer, which is how the first request is
    // recognised.
    auto& slot = made[{r, width, twoFaced}];
    if (slot) return slot;
    auto wheel = buildWheel(r, width, twoFaced, true);
    // Set while the wheel is still a non-const pointer; the cache only hands out const ones.
    wheel->coarse = buildWheel(r, width, twoFaced, false);
    slot = wheel;
    return slot;
}

std::shared_ptr<const kb::Mesh> lensMesh()
{
    static std::shared_ptr<const kb::Mesh> made;
    if (made) return made;
    MeshKit k;
    // One metre along each axis and centred on the origin, so an object's scale is directly the
    // size of its lens. The rounding is stretched along with it.
    k.box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.22f, tinted(1), 2);
    made = k.finish();
    return made;
}

std::shared_ptr<const kb::Mesh> lightBarMesh(float length)
{
    // Kept by exact length. The top plate is 0.03 shorter at each end than the base, so the length
    // has to be more than 0.06.
    static std::map<float, std::shared_ptr<const kb::Mesh>> made;
    auto& slot = made[length];
    if (slot) return slot;
    MeshKit k;
    const Paint base = matte({0.12f, 0.12f, 0.14f, 1.0f});
    // The base's underside is at y = 0 and its top at 0.08; the plate above begins at 0.143, which
    // leaves an open gap of about 0.06 between them along the bar. The feet reach down to -0.05.
    k.box({0, 0.04f, 0}, {0.5f * length, 0.04f, 0.15f}, 0.035f, base, 2);
    k.box({0, 0.155f, 0}, {0.5f * length - 0.03f, 0.012f, 0.13f}, 0.01f, {kChrome, 0, Finish::Gloss}, 1);
    for (float x : {-0.38f * length, 0.38f * length}) k.box({x, -0.02f, 0}, {0.05f, 0.03f, 0.12f}, 0.015f, base, 1);
    slot = k.finish();
    return slot;
}

std::shared_ptr<const kb::Mesh> bikeMesh()
{
    static std::shared_ptr<const kb::Mesh> made;
    if (made) return made;
    MeshKit k;
    const Paint paint = tinted(1);
    const Paint metal{kChrome, 0, Finish::Gloss};
    const Paint black = matte({0.08f, 0.08f, 0.09f, 1.0f});
    const Paint engine = matte({0.35f, 0.36f, 0.38f, 1.0f});
    // The tank: a rounded teardrop over the frame, in front of the saddle.
    k.ellipsoid({0.0f, 0.84f, 0.22f}, {0.16f, 0.11f, 0.27f}, 16, 10, paint);
    k.ellipsoid({0.0f, 0.9f, 0.25f}, {0.05f, 0.05f, 0.05f}, 8, 5, metal); // the cap
    // The frame's spine, the engine and its cylinders, the exhaust.
    k.tube({0.0f, 0.78f, 0.5f}, {0.0f, 0.72f, -0.45f}, 0.035f, 0.03f, 8, black);
    k.box({0.0f, 0.45f, 0.05f}, {0.15f, 0.15f, 0.22f}, 0.05f, engine, 1);
    for (float x : {-0.1f, 0.1f}) k.tube({x, 0.5f, 0.12f}, {x * 2.2f, 0.62f, 0.28f}, 0.06f, 0.055f, 10, engine);
    for (int i = 0; i < 4; ++i)
        k.box({0.0f, 0.58f + 0.03f * static_cast<float>(i), 0.2f}, {0.2f, 0.006f, 0.07f}, 0.0f, black, 0);
    k.tube({-0.14f, 0.38f, 0.2f}, {-0.17f, 0.36f, -0.3f}, 0.03f, 0.03f, 8, metal, false);
    k.tube({-0.17f, 0.36f, -0.3f}, {-0.19f, 0.45f, -0.72f}, 0.045f, 0.05f, 10, metal);
    // Forks from the steering head down to the front hub, raked.
    for (float x : {-0.07f, 0.07f}) {
        // The forks end at height 0.32 and z 0.72, the same point the front mudguard is drawn
        // around, so moving the front hub means changing both.
        k.tube({x, 0.96f, 0.58f}, {x, 0.32f, 0.72f}, 0.025f, 0.022f, 8, metal);
        k.tube({x, 0.58f, 0.665f}, {x, 0.34f, 0.72f}, 0.032f, 0.03f, 8, black, false);
    }
    // Mudguards over both wheels.
    for (int i = 0; i < 2; ++i) {
        const float z = i == 0 ? 0.72f : -0.68f, r = 0.37f;
        std::vector<glm::vec3> pts;
        for (int a = 0; a <= 8; ++a) {
            // Each guard is an arc of 1.5 radians, nine pairs of points at 0.37 m from its hub.
            // The front one runs from y 0.18, z 1.06 up to y 0.65, z 0.89; the rear one is
            // mirrored in z and runs from y 0.39, z -1.04 to just past the top of its wheel.
            const float ang = (i == 0 ? -0.4f : 0.2f) + 1.5f * static_cast<float>(a) / 8.0f;
            for (float x : {-0.08f, 0.08f})
                pts.push_back({x, 0.32f + r * std::sin(ang), z + r * std::cos(ang) * (i == 0 ? 1.0f : -1.0f)});
        }
        k.grid(
            pts, 9, 2, [&](int, int) { return paint; }, false, [z](glm::vec3 q) { return glm::vec3(q.x, 0.32f, z); });
    }
    // The seat's base and the tail under it, the fairing round the headlamp.
    k.box({0.0f, 0.79f, -0.42f}, {0.13f, 0.06f, 0.25f}, 0.05f, paint, 2);
    k.box({0.0f, 0.82f, -0.66f}, {0.09f, 0.05f, 0.07f}, 0.03f, paint, 1);
    k.box({0.0f, 0.82f, -0.72f}, {0.07f, 0.02f, 0.02f}, 0.008f, {kTail, 0, Finish::Glow}, 1);
    k.ellipsoid({0.0f, 1.0f, 0.6f}, {0.24f, 0.2f, 0.14f}, 16, 10, paint);
    k.ellipsoid({0.0f, 0.98f, 0.725f}, {0.075f, 0.065f, 0.03f}, 12, 6, {kHead, 0, Finish::Glow});
    for (float x : {-0.2f, 0.2f})
        k.ellipsoid({x, 0.96f, 0.66f}, {0.025f, 0.02f, 0.02f}, 6, 4, {kIndicator, 0, Finish::Glow});
    // Its screen, leaning back over the bars.
    std::vector<glm::vec3> screen;
    for (int r = 0; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) {
            // u runs across from -0.5 to 0.5 and v up from 0 to 1. The screen narrows from 0.4 m
            // at its foot to 0.28 at the top, leans back by 0.1 over its height, and its side
            // edges curve back by 0.06 * 0.25 = 0.015.
            const float u = static_cast<float>(c) / 4.0f - 0.5f, v = static_cast<float>(r) / 3.0f;
            screen.push_back({u * 0.4f * (1.0f - 0.3f * v), 1.14f + 0.26f * v, 0.64f - 0.1f * v - 0.06f * u * u});
        }
    k.grid(
        screen, 4, 5,
        [&](int, int) {
            return Paint{kGlassTint, 0, Finish::Glass};
        },
        false, [](glm::vec3 q) { return glm::vec3(q.x, q.y, q.z - 1.0f); });
    // Panniers either side of the rear wheel.
    for (float x : {-0.22f, 0.22f}) k.box({x, 0.62f, -0.55f}, {0.07f, 0.16f, 0.2f}, 0.05f, paint, 2);
    // The rear plate.
    k.box({0.0f, 0.7f, -0.78f}, {0.1f, 0.06f, 0.006f}, 0.0f, matte(kPlateRear), 0);
    made = k.finish();
    return made;
}

} // namespace kelbrook::prefabs
