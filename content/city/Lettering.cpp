// The signs' block letters: the font drawn as text, read into bits once, and
// a word laid out on a plate's face as one box per run of lit cells.

#include "content/city/Lettering.hpp"

#include "content/SceneParts.hpp"

#include "platform/core/Scene.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kelbrook::city {

namespace {

// The font, as it looks: each band is a row of glyphs side by side, 5 cells
// wide and a space apart, seven text lines from the top down.
struct Band {
    std::string_view characters;
    std::array<std::string_view, kGlyphRows> rows;
};

constexpr Band kBands[] = {
    {"ABCDEFGHIJKL",
        {
            ".XXX. XXXX. .XXX. XXXX. XXXXX XXXXX .XXX. X...X .XXX. ..XXX X...X X....",
            "X...X X...X X...X X...X X.... X.... X...X X...X ..X.. ...X. X..X. X....",
            "X...X X...X X.... X...X X.... X.... X.... X...X ..X.. ...X. X.X.. X....",
            "XXXXX XXXX. X.... X...X XXXX. XXXX. X.XXX XXXXX ..X.. ...X. XX... X....",
            "X...X X...X X.... X...X X.... X.... X...X X...X ..X.. ...X. X.X.. X....",
            "X...X X...X X...X X...X X.... X.... X...X X...X ..X.. X..X. X..X. X....",
            "X...X XXXX. .XXX. XXXX. XXXXX X.... .XXXX X...X .XXX. .XX.. X...X XXXXX",
        }},
    {"MNOPQRSTUVWX",
        {
            "X...X X...X .XXX. XXXX. .XXX. XXXX. .XXXX XXXXX X...X X...X X...X X...X",
            "XX.XX X...X X...X X...X X...X X...X X.... ..X.. X...X X...X X...X X...X",
            "X.X.X XX..X X...X X...X X...X X...X X.... ..X.. X...X X...X X...X .X.X.",
            "X.X.X X.X.X X...X XXXX. X...X XXXX. .XXX. ..X.. X...X X...X X.X.X ..X..",
            "X...X X..XX X...X X.... X.X.X X.X.. ....X ..X.. X...X X...X X.X.X .X.X.",
            "X...X X...X X...X X.... X..X. X..X. ....X ..X.. X...X .X.X. X.X.X X...X",
            "X...X X...X .XXX. X.... .XX.X X...X XXXX. ..X.. .XXX. ..X.. .X.X. X...X",
        }},
    {"YZ0123456789",
        {
            "X...X XXXXX .XXX. ..X.. .XXX. XXXXX ...X. XXXXX ..XX. XXXXX .XXX. .XXX.",
            "X...X ....X X...X .XX.. X...X ...X. ..XX. X.... .X... ....X X...X X...X",
            ".X.X. ...X. X..XX ..X.. ....X ..X.. .X.X. XXXX. X.... ...X. X...X X...X",
            "..X.. ..X.. X.X.X ..X.. ...X. ...X. X..X. ....X XXXX. ..X.. .XXX. .XXXX",
            "..X.. .X... XX..X ..X.. ..X.. ....X XXXXX ....X X...X .X... X...X ....X",
            "..X.. X.... X...X ..X.. .X... X...X ...X. X...X X...X .X... X...X ...X.",
            "..X.. XXXXX .XXX. .XXX. XXXXX .XXX. ...X. .XXX. .XXX. .X... .XXX. .XX..",
        }},
};

struct Font {
    std::string characters;
    std::vector<Glyph> glyphs;
};

const Font& font()
{
    static const Font f = [] {
        Font built;
        for (const Band& band : kBands)
            for (std::size_t i = 0; i < band.characters.size(); ++i) {
                Glyph g{};
                for (std::size_t r = 0; r < kGlyphRows; ++r)
                    for (std::size_t c = 0; c < kGlyphColumns; ++c)
                        if (band.rows[r][i * (kGlyphColumns + 1) + c] == 'X')
                            g[r] = static_cast<std::uint8_t>(g[r] | (1u << (kGlyphColumns - 1 - c)));
                built.characters.push_back(band.characters[i]);
                built.glyphs.push_back(g);
            }
        return built;
    }();
    return f;
}

bool lit(const Glyph& g, int row, int column)
{
    return ((g[static_cast<std::size_t>(row)] >> (kGlyphColumns - 1 - column)) & 1u) != 0;
}

} // namespace

const Glyph* glyph(char c)
{
    const Font& f = font();
    const auto at = f.characters.find(c);
    return at == std::string::npos ? nullptr : &f.glyphs[at];
}

std::string_view fontCharacters() { return font().characters; }

std::vector<Run> glyphRuns(const Glyph& g)
{
    std::vector<Run> runs;
    for (int row = 0; row < kGlyphRows; ++row)
        for (int column = 0; column < kGlyphColumns; ++column) {
            if (!lit(g, row, column)) continue;
            Run run{row, column, 0};
            while (column < kGlyphColumns && lit(g, row, column)) ++run.length, ++column;
            runs.push_back(run);
        }
    return runs;
}

kb::GameObject& writeOnPlate(
    kb::Scene& s, kb::GameObject& plate, std::string_view text, glm::vec3 readFrom, const LetterStyle& style)
{
    const auto* board = plate.getComponent<kb::Shape>();
    if (!board || board->kind != kb::Shape::Kind::Box)
        throw std::invalid_argument("a sign's plate must be a box: " + plate.name());
    // The word's width in cells.
    int columns = 0;
    for (char c : text) {
        if (c != ' ' && !glyph(c)) throw std::invalid_argument("no letter '" + std::string(1, c) + "' for a sign");
        if (columns > 0) columns += kLetterGap;
        columns += c == ' ' ? kSpaceColumns : kGlyphColumns;
    }
    const glm::vec3 size = board->size;

    // The face that looks towards the reader (the plate's local z), and the
    // reader's right along it: facing the plate's -z face one looks along +z,
    // with +x on the right; facing its +z face, -x is on the right.
    const glm::vec3 local = glm::inverse(plate.transform().rotation()) * (readFrom - plate.transform().position());
    const float face = local.z < 0.0f ? -1.0f : 1.0f;
    const float right = -face;

    // One cell: the capitals' height over seven rows, smaller if the word
    // would reach into the plate's margin.
    float cell = style.capHeight / static_cast<float>(kGlyphRows);
    if (columns > 0) cell = std::min(cell, (size.x - 2.0f * style.margin) / static_cast<float>(columns));
    cell = std::min(cell, (size.y - 2.0f * style.margin) / static_cast<float>(kGlyphRows));
    cell = std::max(cell, 0.0f);

    const float z = face * (0.5f * size.z + style.standOff + 0.5f * style.depth);
    auto& lettering = node(s, "Lettering", &plate, {0.0f, 0.0f, z});
    float left = -0.5f * static_cast<float>(columns) * cell; // the next letter's left edge, along the reader's right
    for (char c : text) {
        if (c == ' ') {
            left += static_cast<float>(kSpaceColumns + kLetterGap) * cell;
            continue;
        }
        const float mid = left + 0.5f * static_cast<float>(kGlyphColumns) * cell;
        auto& letter = node(s, "Letter" + std::string(1, c), &lettering, {right * mid, 0.0f, 0.0f});
        for (const Run& run : glyphRuns(*glyph(c))) {
            // The run's middle from the letter's middle, in cells.
            const float across = static_cast<float>(run.column) + 0.5f * static_cast<float>(run.length) -
                0.5f * static_cast<float>(kGlyphColumns);
            const float up = 0.5f * static_cast<float>(kGlyphRows) - static_cast<float>(run.row) - 0.5f;
            auto& stroke = node(s, "Stroke", &letter, {right * across * cell, up * cell, 0.0f});
            shape(stroke, kb::Shape::Kind::Box, {static_cast<float>(run.length) * cell, cell, style.depth}, style.color)
                .selfLit = style.selfLit;
        }
        left += static_cast<float>(kGlyphColumns + kLetterGap) * cell;
    }
    return lettering;
}

} // namespace kelbrook::city
