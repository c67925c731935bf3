#pragma once
// The surfaces' textures, made at start: one square layer per textured
// Shape::Surface (asphalt, pavement, grass, facade, roof, brick, in that
// order), RGBA with 8 bits a channel, rows bottom first. The values tint
// the shape's colour, so they sit around 0.8 to 1.

#include <cstdint>
#include <vector>

namespace kb::window {

inline constexpr int kSurfaceLayers = 6;

// `size` pixels a side (a power of two); size x size x 4 bytes per layer.
std::vector<std::uint8_t> makeSurfaceTextures(int size);

} // namespace kb::window
