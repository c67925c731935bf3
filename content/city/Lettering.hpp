#pragma once
// Block letters for the city's signs: a word written on a plate in thin
// boxes, one box for each horizontal run of lit cells of a 5 x 7 bitmap
// font (capitals and digits). The boxes are plain shapes without colliders
// or a physics layer, so a sign stays pure decoration: nothing walks, drives
// or looks into it, and under a static root it goes into the static batches.
//
//   auto& plate = deco(s, "Sign", &building, {0.0f, 3.6f, -11.15f}, {7.0f, 1.0f, 0.12f}, darkBlue);
//   writeOnPlate(s, plate, "POLICE", place.anchor.position); // read from the pavement

#include "platform/render/Render.hpp"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kb {
class GameObject;
class Scene;
} // namespace kb

namespace kelbrook::city {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;
// Empty columns between two letters, and the width of a space.
inline constexpr int kLetterGap = 1;
inline constexpr int kSpaceColumns = 3;

// A glyph's rows, top first. In each row bit 4 is the leftmost cell as the
// glyph reads, bit 0 the rightmost.
using Glyph = std::array<std::uint8_t, kGlyphRows>;

// The glyph of a capital letter or a digit; nullptr for anything else.
const Glyph* glyph(char c);
// Every character the font draws, in order (space aside).
std::string_view fontCharacters();

// A horizontal run of lit cells: its row (0 the top), its first column (0
// the left, as the glyph reads) and how many cells it spans.
struct Run {
    int row = 0;
    int column = 0;
    int length = 0;
    bool operator==(const Run&) const = default;
};
// The glyph's runs, row by row from the top, left to right within a row.
std::vector<Run> glyphRuns(const Glyph& g);

struct LetterStyle {
    float capHeight = 0.7f; // the letters' height (smaller when the word would not fit)
    kb::Color color{0.97f, 0.97f, 0.97f, 1.0f};
    float depth = 0.03f;    // how thick the letters stand
    float standOff = 0.01f; // the gap between the plate's face and the letters' backs
    float margin = 0.12f;   // plate left bare round the word
    // The least the letters are lit, as a share of their colour (Shape::selfLit):
    // white letters read white on a front the sun never reaches; printed dark
    // ink takes 0.
    float selfLit = 0.8f;
};

// Writes `text` (capitals, digits and spaces) centred on a plate, an object
// whose shape is a box: on the face of its two large ones (its local -z or
// +z) that looks towards `readFrom` (a point in the world, where the sign is
// read from), running left to right as seen from there. The letters are
// children of the plate: a "Lettering" object holding one "Letter<c>" object
// per drawn character, at the middle of its 5 x 7 cells, each holding its
// runs' boxes. Throws std::invalid_argument for a character the font lacks
// or a plate that is not a box; returns the "Lettering" object.
kb::GameObject& writeOnPlate(
    kb::Scene& s, kb::GameObject& plate, std::string_view text, glm::vec3 readFrom, const LetterStyle& style = {});

} // namespace kelbrook::city
