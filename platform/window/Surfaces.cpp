/*
 * Paints the surface textures in code: makeSurfaceTextures walks every texel of every layer, asks
 * that layer's painter for a colour and stores it as four bytes. The painters take u and v from 0
 * to 1 and build their patterns from hash, which is random from cell to cell, and noise, which is
 * smooth. Nothing depends on earlier calls, so a given size gives the same picture each time.
 */
#include "platform/window/Surfaces.hpp"

#include <algorithm>
#include <cmath>

namespace kb::window {

namespace {

// A repeatable hash of a cell, 0 to 1.
float hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
        static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Folds the high bits into the low 16, the only ones used below.
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Smooth noise that wraps every `period` cells.
float noise(float x, float y, int period, int seed)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        // % keeps the sign in C++, hence the second step: with a period of 6, -1 becomes 5 and 6
        // becomes 0. The period must be above zero.
        return hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    // Eases the blend so that its slope is zero at the cell corners and no creases show there:
    // 0.25 becomes about 0.16.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

struct Rgb {
    float r, g, b;
};

void put(std::vector<std::uint8_t>& out, std::size_t at, Rgb c)
{
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    out[at] = byte(c.r);
    out[at + 1] = byte(c.g);
    out[at + 2] = byte(c.b);
    out[at + 3] = 255;
}

Rgb grey(float v) { return {v, v, v}; }

Rgb asphalt(float u, float v, int size)
{
    // At a texel's centre u * size is x + 0.5, which truncates to x, so each texel gets its own
    // value.
    const float fine =
        hash(static_cast<int>(u * static_cast<float>(size)), static_cast<int>(v * static_cast<float>(size)), 1);
    // The period equals the factor on u and v, so the noise meets itself at the tile's edges;
    // change them together.
    const float patch = noise(u * 6.0f, v * 6.0f, 6, 2);
    return grey(0.78f + 0.12f * fine + 0.1f * patch);
}

Rgb pavement(float u, float v, int)
{
    // Four by four slabs, joints between them, each slab a little different.
    const float su = u * 4.0f, sv = v * 4.0f;
    const float ju = su - std::floor(su), jv = sv - std::floor(sv);
    // A joint takes 0.04 from the slabs on both sides, also across the tile's edge, where the
    // neighbouring tile supplies the other half.
    const bool joint = ju < 0.04f || ju > 0.96f || jv < 0.04f || jv > 0.96f;
    const float slab = hash(static_cast<int>(su), static_cast<int>(sv), 3);
    const float grain = noise(u * 32.0f, v * 32.0f, 32, 4);
    return grey(joint ? 0.62f : 0.86f + 0.08f * slab + 0.06f * grain);
}

Rgb grass(float u, float v, int size)
{
    const float blades =
        hash(static_cast<int>(u * static_cast<float>(size)), static_cast<int>(v * static_cast<float>(size)), 5);
    const float clumps = noise(u * 8.0f, v * 8.0f, 8, 6);
    const float k = 0.72f + 0.16f * blades + 0.12f * clumps;
    return {k * (0.92f + 0.08f * clumps), k, k * 0.9f};
}

// One window a tile: u along the wall, v up a storey.
Rgb facade(float u, float v, int)
{
    const float grain = noise(u * 16.0f, v * 16.0f, 16, 7);
    const Rgb wall = grey(0.9f + 0.08f * grain);
    const bool inFrame = u > 0.2f && u < 0.8f && v > 0.26f && v < 0.88f;
    const bool inGlass = u > 0.24f && u < 0.76f && v > 0.3f && v < 0.84f;
    // Tested before the frame, whose rectangle contains the glass and would otherwise hide it.
    if (inGlass) {
        // Glass: dark blue-grey, lighter towards the top (the sky in it).
        const float sky = (v - 0.3f) / 0.54f;
        const bool bar = std::abs(u - 0.5f) < 0.012f;
        if (bar) return grey(0.8f);
        return {0.28f + 0.18f * sky, 0.34f + 0.2f * sky, 0.44f + 0.22f * sky};
    }
    if (inFrame) return grey(1.0f);
    if (v > 0.2f && v < 0.26f && u > 0.17f && u < 0.83f) return grey(1.0f); // the sill
    return wall;
}

Rgb roof(float u, float v, int size)
{
    const float gravel =
        hash(static_cast<int>(u * static_cast<float>(size)), static_cast<int>(v * static_cast<float>(size)), 8);
    const float stain = noise(u * 4.0f, v * 4.0f, 4, 9);
    // Eight dark lines a tile, each a twentieth of the spacing wide.
    const float seam = std::fmod(u * 8.0f, 1.0f) < 0.05f ? 0.85f : 1.0f;
    return grey((0.74f + 0.14f * gravel + 0.12f * stain) * seam);
}

// Eight courses a tile, four bricks a course, every other course offset.
Rgb brick(float u, float v, int)
{
    const float course = v * 8.0f;
    const int row = static_cast<int>(course);
    const float cu = u * 4.0f + (row % 2 ? 0.5f : 0.0f);
    const float fu = cu - std::floor(cu), fv = course - std::floor(course);
    // The two limits give joints of equal width: 0.05 of a quarter tile and 0.1 of an eighth are
    // both 0.0125 of the tile.
    if (fu < 0.05f || fv < 0.1f) return grey(1.0f); // mortar
    const float b = hash(static_cast<int>(cu), row, 10);
    return {0.78f + 0.12f * b, 0.7f + 0.1f * b, 0.66f + 0.1f * b};
}

} // namespace

std::vector<std::uint8_t> makeSurfaceTextures(int size)
{
    const std::size_t side = static_cast<std::size_t>(std::max(size, 1));
    std::vector<std::uint8_t> out(side * side * 4 * kSurfaceLayers);
    using Fn = Rgb (*)(float, float, int);
    // The place in this list is the layer's index in the result. It needs kSurfaceLayers entries,
    // as a missing one would be a null pointer that the loop calls.
    const Fn layers[kSurfaceLayers] = {asphalt, pavement, grass, facade, roof, brick};
    for (int l = 0; l < kSurfaceLayers; ++l)
        for (std::size_t y = 0; y < side; ++y)
            for (std::size_t x = 0; x < side; ++x) {
                // Sampling at texel centres keeps u and v strictly between 0 and 1, so the
                // painters' casts stay within the tile.
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(side);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(side);
                // Layers follow one another whole, rows from v = 0 up. With a side of 4, layer 1,
                // row 2, column 3 is texel 27 and starts at byte 108.
                put(out, ((static_cast<std::size_t>(l) * side + y) * side + x) * 4,
                    layers[static_cast<std::size_t>(l)](u, v, static_cast<int>(side)));
            }
    return out;
}

} // namespace kb::window
