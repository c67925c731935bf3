// make-sprites: draws the front end's pictures into a folder as PNG files, at
// build time: the twelve level buttons' pictures (level_0.png to
// level_11.png, a scene of each mission in the city) and the locked button
// (level_locked.png), the free patrol's (level_patrol.png); with --icons, the program's icon at the sizes a
// desktop asks for (kelbrook_<size>.png, 16 to 512 pixels, transparent
// round the corners).
//
//   make-sprites <folder>
//   make-sprites --icons <folder>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Paints each picture from plain shapes on a canvas of float colours and writes it out as a PNG.
// main picks the set from the arguments, makes the folder, then for each picture creates a canvas,
// hands it to a drawing function and saves it. The shape methods reduce to a test of whether a
// point is inside, which fill samples and blends over what is already there, so later shapes cover
// earlier ones and the order of calls is part of each picture. The buttons use fixed pixel
// positions on one canvas size, while the icon scales its measures to the canvas. The exit code is
// 0 when all is written, 1 when a picture could not be saved and 2 for wrong arguments.
struct Rgba {
    float r, g, b, a = 1.0f;
};

// Goes in a straight line from x at t = 0 to y at t = 1, alpha included; t is not clamped, so
// callers keep it within 0 to 1.
Rgba mix(Rgba x, Rgba y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// A picture drawn with shapes, each blended by its coverage (4x4 samples a pixel).
class Canvas {
public:
    // A clear canvas (transparent) keeps its colours premultiplied by their
    // coverage and writes the coverage as the alpha.
    Canvas(int w, int h, bool clear = false)
        : w_(w)
        , h_(h)
        , clear_(clear)
        , px_(static_cast<std::size_t>(w * h), {0, 0, 0, clear ? 0.0f : 1.0f})
    {
    }
    int width() const { return w_; }
    int height() const { return h_; }

    // Fills where inside(x, y) holds; x right, y down, in pixels.
    void fill(Rgba c, const std::function<bool(float, float)>& inside, float x0 = 0, float y0 = 0, float x1 = 1e9f,
        float y1 = 1e9f)
    {
        // The box just saves work, as inside still decides each sample, but a box smaller than the
        // shape would cut it off. It is clipped to the canvas, so shapes may hang over the edges,
        // and the default far corner of 1e9 comes down to the whole picture.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))),
                  iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        // The end is exclusive and one pixel generous; an extra pixel costs sixteen tests and
        // stays as it was when none of them hits.
        const int ix1 = std::min(w_, static_cast<int>(std::ceil(x1)) + 1),
                  iy1 = std::min(h_, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                int hits = 0;
                // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way, so a
                // straight edge through the middle of a pixel hits 8 of 16.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f,
                                static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f))
                            ++hits;
                if (!hits) continue;
                auto& p = px_[static_cast<std::size_t>(y * w_ + x)];
                // The blend goes towards the opaque colour by alpha times coverage: alpha 0.35
                // with 8 hits moves the pixel by 0.175. On a clear canvas, white at half coverage
                // turns (0, 0, 0, 0) into 0.5 in all four channels, which is the premultiplied
                // form save expects. On an opaque one the alpha stays 1.
                p = mix(p, {c.r, c.g, c.b, 1.0f}, c.a * static_cast<float>(hits) / 16.0f);
            }
    }
    void rect(float x, float y, float w, float h, Rgba c)
    {
        // The left and top edges belong to the rectangle and the right and bottom do not, so two
        // rectangles side by side never both claim a sample.
        fill(
            c, [&](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; }, x, y, x + w, y + h);
    }
    void round(float x, float y, float w, float h, float r, Rgba c)
    {
        fill(
            c,
            [&](float px, float py) {
                // Takes the nearest point of the rectangle shrunk by r and asks whether the sample
                // is within r of it, which rounds just the corners. r must be no more than half of
                // either side, or the clamp would get a low bound above its high one.
                const float cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
                return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r && px >= x && px <= x + w && py >= y &&
                    py <= y + h;
            },
            x, y, x + w, y + h);
    }
    void circle(float cx, float cy, float r, Rgba c)
    {
        fill(
            c, [&](float px, float py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r; }, cx - r,
            cy - r, cx + r, cy + r);
    }
    // The thickness is measured inwards from r: a radius of 34 with a thickness of 11 fills from
    // 23 to 34.
    void ring(float cx, float cy, float r, float thick, Rgba c)
    {
        fill(
            c,
            [&](float px, float py) {
                const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                return d <= r && d >= r - thick;
            },
            cx - r, cy - r, cx + r, cy + r);
    }
    void polygon(const std::vector<std::pair<float, float>>& pts, Rgba c)
    {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        // Gathers the box round the points for fill. With no points the box stays inside out and
        // nothing is drawn.
        for (auto [x, y] : pts) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        fill(
            c,
            [&](float px, float py) {
                // Even-odd rule: each edge crossed to the right of the sample flips the answer.
                // For the triangle (150, 60), (196, 140), (104, 140) and the sample (150, 100),
                // the sloping edges lie at x 173 and 127; only the first is to the right, so one
                // flip leaves it inside.
                bool in = false;
                // j trails one point behind i and starts at the last, which closes the outline
                // without repeating the first point.
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    auto [xi, yi] = pts[i];
                    auto [xj, yj] = pts[j];
                    // The first half lets through only edges whose ends lie on different sides of
                    // the sample's row, so level edges are skipped and the division never meets a
                    // zero height.
                    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
                }
                return in;
            },
            x0, y0, x1, y1);
    }
    void line(float ax, float ay, float bx, float by, float thick, Rgba c)
    {
        fill(
            c,
            [&](float px, float py) {
                const float dx = bx - ax, dy = by - ay;
                // How far along the segment the nearest point lies, held to 0..1 so that the ends
                // come out round. The two ends must differ, since the squared length is the
                // divisor.
                const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                const float ex = ax + dx * t - px, ey = ay + dy * t - py;
                // thick is the full width, so the limit is half of it; squared, that is the
                // quarter here, and no root is needed.
                return ex * ex + ey * ey <= thick * thick * 0.25f;
            },
            std::min(ax, bx) - thick, std::min(ay, by) - thick, std::max(ax, bx) + thick, std::max(ay, by) + thick);
    }
    // A top-to-bottom gradient over a band.
    void gradient(float y0, float y1, Rgba top, Rgba bottom)
    {
        // Writes whole rows straight into the pixels without blending, so it wipes what was there
        // and belongs first in a picture. The row y1 is left for the next band.
        for (int y = std::max(0, static_cast<int>(y0)); y < std::min(h_, static_cast<int>(y1)); ++y) {
            // The divisor is at least 1, which keeps a band of no height from dividing by zero.
            const Rgba c = mix(top, bottom, (static_cast<float>(y) - y0) / std::max(1.0f, y1 - y0));
            for (int x = 0; x < w_; ++x) px_[static_cast<std::size_t>(y * w_ + x)] = c;
        }
    }
    // Turns the floats into four bytes a pixel and reports whether the file was written. The
    // folder must be there already, which main sees to.
    bool save(const std::string& file) const
    {
        std::vector<unsigned char> bytes(px_.size() * 4);
        for (std::size_t i = 0; i < px_.size(); ++i) {
            Rgba p = px_[i];
            // PNG keeps colours not multiplied by alpha, so the coverage is divided out again: a
            // half-covered white edge, 0.5 in all four, becomes full white with alpha 128.
            // Untouched pixels have alpha 0 and are passed over, as they cannot be divided.
            if (clear_ && p.a > 0.0f) p = {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
            // Clamped before the cast, because a float out of a byte's range has no defined
            // result; adding 0.5 rounds to the nearest, and 1.0 still gives 255.
            bytes[i * 4 + 0] = static_cast<unsigned char>(std::clamp(p.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 1] = static_cast<unsigned char>(std::clamp(p.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 2] = static_cast<unsigned char>(std::clamp(p.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 3] = clear_ ? static_cast<unsigned char>(std::clamp(p.a, 0.0f, 1.0f) * 255.0f + 0.5f) : 255;
        }
        return stbi_write_png(file.c_str(), w_, h_, 4, bytes.data(), w_ * 4) != 0;
    }

private:
    int w_, h_;
    // Set once by the constructor; it decides the starting alpha there, and in save whether the
    // alpha is divided out and written or a plain 255.
    bool clear_;
    // Row after row from the top left, so pixel (x, y) is at y * w_ + x.
    std::vector<Rgba> px_;
};

// The size of a button picture. The motifs, the lock and the patrol car are placed in pixels of
// this size, so another size would mean moving them all.
constexpr int kW = 240, kH = 280;
constexpr float kHorizon = 150.0f;

const Rgba kWhite{0.97f, 0.97f, 0.97f}, kDark{0.1f, 0.1f, 0.12f}, kRed{0.86f, 0.18f, 0.16f}, kGold{0.99f, 0.76f, 0.13f},
    kBlue{0.16f, 0.42f, 0.88f}, kSkin{0.93f, 0.76f, 0.6f}, kGreen{0.25f, 0.6f, 0.3f};

// The street: the sky of the mission's hour, the houses on the horizon, the
// road running away from the viewer.
void street(Canvas& c, Rgba skyTop, Rgba skyLow, Rgba houses, int seed)
{
    // The two gradients meet at the horizon and together cover the whole canvas, leaving nothing
    // of the black it starts with.
    c.gradient(0, kHorizon, skyTop, skyLow);
    c.gradient(kHorizon, kH, {0.36f, 0.5f, 0.3f}, {0.22f, 0.36f, 0.2f});
    for (int i = 0; i < 9; ++i) {
        // Widths of 22 to 35 and heights of 30 to 79 come from remainders of the index and the
        // seed, so they look irregular yet are the same at every build. With seed 0 the second
        // house is 29 wide and 43 high.
        const float bw = 22.0f + static_cast<float>((i * 7 + seed * 3) % 14);
        const float bh = 30.0f + static_cast<float>((i * 13 + seed * 5) % 50);
        const float x = static_cast<float>(i) * 28.0f - 8.0f;
        // Every third house keeps its full colour; the others lean 12 or 24 percent towards the
        // low sky and seem further off.
        c.rect(x, kHorizon - bh, bw, bh, mix(houses, skyLow, static_cast<float>(i % 3) * 0.12f));
        // The windows keep clear of the walls and of the ground: the house 29 wide and 43 high
        // gets three rows of three.
        for (float wy = kHorizon - bh + 6; wy < kHorizon - 8; wy += 10)
            for (float wx = x + 4; wx < x + bw - 5; wx += 7) c.rect(wx, wy, 3, 4, {1.0f, 0.92f, 0.6f, 0.55f});
    }
    // Narrows from 220 pixels at the foot to 40 at the horizon, and goes on after the ground it
    // lies over.
    c.polygon({{100, kHorizon}, {140, kHorizon}, {230, kH}, {10, kH}}, {0.25f, 0.26f, 0.29f});
    for (float y = kHorizon + 6; y < kH; y += 26) {
        // 0 at the horizon and 1 at the foot. The dashes grow with it from 2 by 8 towards 8 by 18,
        // and the left edge moves out by half the width, so they stay centred on x = 120.
        const float t = (y - kHorizon) / (kH - kHorizon);
        c.rect(120.0f - 1.0f - 3.0f * t, y, 2.0f + 6.0f * t, 8.0f + 10.0f * t, {0.95f, 0.9f, 0.7f});
    }
}

void car(Canvas& c, float x, float y, float s, Rgba body)
{
    // x and y are the top left of the car, which is 80 * s wide and 47 * s high down to the bottom
    // of the wheels. The wheels come after the body, and their hubs after them, so that they show.
    c.round(x, y + 14 * s, 80 * s, 24 * s, 6 * s, body);
    c.round(x + 16 * s, y, 46 * s, 20 * s, 7 * s, body);
    c.rect(x + 22 * s, y + 4 * s, 16 * s, 11 * s, {0.15f, 0.22f, 0.3f});
    c.rect(x + 42 * s, y + 4 * s, 15 * s, 11 * s, {0.15f, 0.22f, 0.3f});
    c.circle(x + 18 * s, y + 38 * s, 9 * s, kDark);
    c.circle(x + 62 * s, y + 38 * s, 9 * s, kDark);
    c.circle(x + 18 * s, y + 38 * s, 4 * s, {0.7f, 0.7f, 0.7f});
    c.circle(x + 62 * s, y + 38 * s, 4 * s, {0.7f, 0.7f, 0.7f});
}

void person(Canvas& c, float x, float y, float s, Rgba shirt)
{
    // x and y are the middle of the head, not a corner; the feet end 53 * s below it.
    c.circle(x, y, 8 * s, kSkin);
    c.round(x - 9 * s, y + 9 * s, 18 * s, 26 * s, 5 * s, shirt);
    // The legs begin 2 * s above the shirt's lower edge, so its rounded corners leave no gap.
    c.rect(x - 8 * s, y + 33 * s, 7 * s, 20 * s, {0.2f, 0.22f, 0.35f});
    c.rect(x + 1 * s, y + 33 * s, 7 * s, 20 * s, {0.2f, 0.22f, 0.35f});
}

void star(Canvas& c, float cx, float cy, float r, Rgba col)
{
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 10; ++i) {
        // Ten points a tenth of a turn apart, starting straight up because y runs down; the even
        // ones lie at r and the odd ones at 0.45 of it, which makes five tips.
        const float a = -1.5708f + static_cast<float>(i) * 0.6283f;
        const float rr = i % 2 ? r * 0.45f : r;
        pts.emplace_back(cx + std::cos(a) * rr, cy + std::sin(a) * rr);
    }
    c.polygon(pts, col);
}

void motif(Canvas& c, int level)
{
    // Paints over the street already there. Any number without a case of its own takes the last
    // picture, which is how level 11 gets the accident.
    switch (level) {
    case 0: // the office
        c.rect(80, 50, 80, 100, {0.82f, 0.8f, 0.74f});
        for (float y = 60; y < 130; y += 18)
            for (float x = 88; x < 150; x += 18) c.rect(x, y, 11, 11, {0.3f, 0.45f, 0.65f});
        c.rect(110, 128, 20, 22, {0.45f, 0.3f, 0.2f});
        c.rect(84, 38, 72, 14, kBlue);
        break;
    case 1: // the chief's badge
        c.circle(120, 100, 44, kGold);
        c.circle(120, 100, 37, {0.82f, 0.6f, 0.1f});
        star(c, 120, 100, 30, kGold);
        break;
    case 2: // the fuel pump
        c.round(92, 60, 50, 90, 6, kRed);
        c.rect(100, 70, 34, 24, {0.9f, 0.95f, 0.9f});
        c.line(142, 80, 160, 96, 5, kDark);
        // Starts where the line before ended, and the round ends of both fill the bend.
        c.line(160, 96, 160, 130, 5, kDark);
        c.rect(86, 146, 62, 8, kDark);
        break;
    case 3: // the speeding car
        for (float y = 118; y < 150; y += 12) c.line(20, y, 70, y, 4, {1, 1, 1, 0.8f});
        car(c, 80, 100, 1.3f, kRed);
        break;
    case 4: // the traffic jam
        // Each car is 68 pixels wide at this scale and they stand 72 apart, leaving 4 between
        // bumpers.
        car(c, 10, 130, 0.85f, {0.3f, 0.5f, 0.8f});
        car(c, 82, 130, 0.85f, {0.9f, 0.7f, 0.2f});
        car(c, 154, 130, 0.85f, {0.6f, 0.2f, 0.5f});
        break;
    case 5: // the red light
        c.rect(116, 110, 8, 60, kDark);
        c.round(98, 40, 44, 90, 8, kDark);
        c.circle(120, 58, 11, kRed);
        // The lower two lamps are painted dark, so the red alone looks lit.
        c.circle(120, 85, 11, {0.35f, 0.3f, 0.1f});
        c.circle(120, 112, 11, {0.1f, 0.3f, 0.12f});
        break;
    case 6: // the jaywalker on the crossing
        // The stripes go first, because the person's feet reach down to about y = 179 and stand on
        // them.
        for (float x = 48; x < 200; x += 26) c.rect(x, 168, 15, 30, kWhite);
        person(c, 120, 110, 1.3f, {0.2f, 0.6f, 0.3f});
        break;
    case 7: // the lost child
        c.circle(120, 100, 10, kSkin);
        c.polygon({{120, 108}, {138, 150}, {102, 150}}, {0.95f, 0.45f, 0.65f});
        c.rect(111, 150, 6, 16, kSkin);
        c.rect(123, 150, 6, 16, kSkin);
        // The ring, the stem joined to its foot and the block 4 pixels below read as a question
        // mark beside the child.
        c.ring(160, 68, 16, 6, kWhite);
        c.rect(155, 82, 8, 12, kWhite);
        c.rect(155, 98, 8, 8, kWhite);
        break;
    case 8: // the child's home
        c.rect(72, 90, 96, 70, {0.95f, 0.85f, 0.7f});
        c.polygon({{62, 92}, {120, 44}, {178, 92}}, {0.7f, 0.25f, 0.2f});
        c.rect(110, 120, 22, 40, {0.45f, 0.3f, 0.2f});
        c.rect(82, 106, 20, 18, {0.4f, 0.6f, 0.85f});
        c.rect(140, 106, 20, 18, {0.4f, 0.6f, 0.85f});
        break;
    case 9: // the report
        c.round(84, 44, 72, 100, 6, {0.6f, 0.4f, 0.25f});
        c.rect(92, 56, 56, 82, kWhite);
        c.rect(106, 38, 28, 12, {0.7f, 0.7f, 0.72f});
        for (float y = 68; y < 130; y += 13) c.rect(100, y, 40, 4, {0.5f, 0.5f, 0.55f});
        break;
    case 10: // the quarrel
        person(c, 82, 100, 1.2f, {0.95f, 0.55f, 0.15f});
        person(c, 158, 100, 1.2f, {0.55f, 0.3f, 0.75f});
        c.polygon({{124, 70}, {110, 100}, {122, 100}, {114, 126}, {134, 92}, {122, 92}, {130, 70}}, kGold);
        break;
    default: // the accident
        car(c, 20, 120, 0.9f, {0.5f, 0.5f, 0.55f});
        c.polygon({{150, 60}, {196, 140}, {104, 140}}, kGold);
        // A smaller triangle over the gold one, which leaves the gold as a border.
        c.polygon({{150, 74}, {184, 133}, {116, 133}}, {0.95f, 0.55f, 0.1f});
        c.rect(146, 90, 8, 26, kDark);
        c.rect(146, 121, 8, 7, kDark);
        break;
    }
}

void level(Canvas& c, int l)
{
    // The missions go from morning to night.
    const float t = static_cast<float>(l) / 11.0f;
    // t is 0 for level 0 and 1 for level 11. Squared, it holds the upper sky back, so it darkens
    // late: at level 5, t is 0.45 but the square only 0.21.
    const Rgba top = mix({0.35f, 0.62f, 0.95f}, {0.08f, 0.1f, 0.3f}, t * t);
    const Rgba low = mix({0.75f, 0.88f, 1.0f}, {0.95f, 0.5f, 0.35f}, t);
    // The level serves as the seed too, so the row of houses changes with the mission.
    street(c, top, low, mix({0.55f, 0.58f, 0.66f}, {0.25f, 0.22f, 0.35f}, t), l);
    motif(c, l);
    // A soft frame.
    c.fill({0, 0, 0, 0.35f}, [](float x, float y) { return x < 4 || y < 4 || x > kW - 4 || y > kH - 4; });
}

void locked(Canvas& c)
{
    c.gradient(0, kH, {0.2f, 0.23f, 0.3f}, {0.1f, 0.12f, 0.17f});
    // Each line lands 140 pixels to the right of where it starts, so the count begins well below
    // zero to reach the lower left: i = -5 starts at -120 and ends at 20.
    for (int i = -10; i < 20; ++i)
        c.line(static_cast<float>(i) * 24.0f, 0, static_cast<float>(i) * 24.0f + 140, kH, 6, {1, 1, 1, 0.04f});
    // The ring comes before the strip and the body, which hide it from y = 92 down past its foot
    // at 126 and leave an arch.
    c.ring(120, 92, 34, 11, {0.75f, 0.77f, 0.82f});
    c.rect(76, 92, 88, 14, {0.2f, 0.23f, 0.3f}); // the ring's lower half hides in the body
    c.round(74, 96, 92, 72, 10, kGold);
    c.round(80, 102, 80, 60, 8, {0.92f, 0.68f, 0.1f});
    c.circle(120, 124, 9, kDark);
    // Begins inside the circle above, so that the two join into one keyhole.
    c.rect(116, 126, 8, 22, kDark);
}

// The free patrol's button: the avenue at dusk, a patrol car with its
// light bar lit and the siren's glow, and a ticket pad beside it.
void patrol(Canvas& c)
{
    street(c, {0.12f, 0.14f, 0.36f}, {0.9f, 0.45f, 0.35f}, {0.22f, 0.2f, 0.32f}, 13);
    // The two glows are see-through and overlap in the middle, where their colours mix; they go
    // before the car so that it stands in front of them.
    c.circle(104, 92, 42, {0.2f, 0.4f, 1.0f, 0.25f});
    c.circle(136, 92, 42, {1.0f, 0.2f, 0.2f, 0.25f});
    car(c, 48, 100, 1.8f, kWhite);
    // As wide as the car exactly: 80 * 1.8 is 144, from x = 48.
    c.rect(48, 138, 144, 9, kBlue);
    c.round(92, 90, 26, 11, 3, {0.2f, 0.45f, 1.0f});
    c.round(120, 90, 26, 11, 3, kRed);
    c.round(184, 14, 44, 54, 5, kWhite);
    for (float y = 28; y < 62; y += 9) c.rect(190, y, 32, 3, {0.5f, 0.5f, 0.55f});
    // Goes over the white sheet, covering its rounded top corners with a square red edge.
    c.rect(184, 14, 44, 8, kRed);
    // Darkens a border 4 pixels wide, last, so that it lies over the whole picture.
    c.fill({0, 0, 0, 0.35f}, [](float x, float y) { return x < 4 || y < 4 || x > kW - 4 || y > kH - 4; });
}

// The program's icon: a traffic light on the inspector's blue, with the
// gold band of his cap along the foot; drawn on a 512-unit square scaled to
// the icon's size, so every size is drawn, not shrunk.
void icon(Canvas& c)
{
    // 1 at the largest size and 1/32 at 16 pixels, where the gold band is still about one pixel
    // high. Every measure below must be multiplied by it.
    const float s = static_cast<float>(c.width()) / 512.0f;
    c.round(24 * s, 24 * s, 464 * s, 464 * s, 100 * s, {0.07f, 0.16f, 0.36f});
    c.round(40 * s, 40 * s, 432 * s, 300 * s, 84 * s, {0.12f, 0.28f, 0.58f, 0.8f});
    c.rect(44 * s, 392 * s, 424 * s, 34 * s, kGold);
    // Comes after the gold band, so the light's case stands in front of it; the lamps then go on
    // the case, 104 units apart with a radius of 46.
    c.round(176 * s, 58 * s, 160 * s, 356 * s, 48 * s, kDark);
    c.circle(256 * s, 132 * s, 46 * s, kRed);
    c.circle(256 * s, 236 * s, 46 * s, {0.98f, 0.66f, 0.1f});
    c.circle(256 * s, 340 * s, 46 * s, {0.2f, 0.85f, 0.35f});
    c.circle(242 * s, 118 * s, 14 * s, {1, 1, 1, 0.45f});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        const std::filesystem::path dir = argv[2];
        // Must come before the first save, since writing a PNG does not make folders. A folder
        // that is already there is fine.
        std::filesystem::create_directories(dir);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            // Clear, unlike the button canvases, so the margin and the corners of the icon stay
            // transparent.
            Canvas c(size, size, true);
            icon(c);
            // Stops at the first picture that cannot be written; those already saved stay in the
            // folder.
            if (!c.save((dir / ("kelbrook_" + std::to_string(size) + ".png")).string())) return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sprites <folder>, or make-sprites --icons <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // The twelve numbers match the cases of motif and the division by 11 in level, so another
    // mission needs a change in all three.
    for (int l = 0; l < 12; ++l) {
        Canvas c(kW, kH);
        level(c, l);
        if (!c.save((dir / ("level_" + std::to_string(l) + ".png")).string())) return 1;
    }
    Canvas shift(kW, kH);
    patrol(shift);
    if (!shift.save((dir / "level_patrol.png").string())) return 1;
    Canvas lock(kW, kH);
    locked(lock);
    return lock.save((dir / "level_locked.png").string()) ? 0 : 1;
}
