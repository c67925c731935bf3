// The signs' block letters: the font's glyphs, a word laid out on a plate as
// a reader in front of it sees it, and the named places' plates in the city.

#include "content/city/City.hpp"
#include "content/city/Lettering.hpp"
#include "content/city/Places.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelbrook::city {
// Runs print as "row 3 column 1 length 3" in a failure.
void PrintTo(const Run& r, std::ostream* os)
{
    *os << "row " << r.row << " column " << r.column << " length " << r.length;
}
} // namespace kelbrook::city

namespace {

using namespace kelbrook::city;

// ---------------------------------------------------------------- reading a plate

// What a reader standing at a point sees on a plate: the text, read from
// the geometry alone (each letter's boxes turned back into cells and matched
// against the font, the letters ordered along the reader's own right), and
// every rule the boxes break.
struct Reading {
    std::string text;
    float cell = 0.0f; // the height of one cell
    int strokes = 0;
    std::vector<std::string> faults;
};

Reading readPlate(const kb::GameObject& plate, glm::vec3 reader)
{
    Reading out;
    const kb::Transform& pt = plate.transform();
    const glm::vec3 at = pt.position(), x = pt.right(), y = pt.up(), z = pt.forward();
    const glm::vec3 size = plate.getComponent<kb::Shape>()->size;
    // The face towards the reader, and the reader's right as he faces it.
    const glm::vec3 normal = glm::dot(z, reader - at) > 0.0f ? z : -z;
    const glm::vec3 right = glm::cross(normal, y);

    struct Letter {
        float along;
        char c;
    };
    std::vector<Letter> letters;
    for (const kb::Transform* group : pt.children()) {
        if (group->gameObject().name() != "Lettering") continue;
        for (const kb::Transform* lt : group->children()) {
            const glm::vec3 origin = lt->position();
            if (glm::dot(origin - at, normal) < 0.0f) continue;             // on the far face: out of sight
            std::array<std::array<int, kGlyphColumns>, kGlyphRows> cells{}; // which stroke lit each cell, 0 none
            int n = 0;
            for (const kb::Transform* st : lt->children()) {
                const auto* sh = st->gameObject().getComponent<kb::Shape>();
                if (!sh || sh->kind != kb::Shape::Kind::Box) {
                    out.faults.push_back("a stroke that is not a box");
                    continue;
                }
                ++out.strokes;
                ++n;
                const glm::vec3 c = st->position(), s = sh->size;
                if (out.cell == 0.0f) out.cell = s.y;
                if (std::abs(s.y - out.cell) > 1e-4f) out.faults.push_back("a stroke taller or shorter than a cell");
                // In front of the face, standing off it by less than a hand.
                const float d = glm::dot(c - at, normal);
                if (d - 0.5f * s.z < 0.5f * size.z + 0.003f) out.faults.push_back("a stroke in or behind the plate");
                if (d + 0.5f * s.z > 0.5f * size.z + 0.08f) out.faults.push_back("a stroke far off the plate");
                // Inside the plate's outline.
                if (std::abs(glm::dot(c - at, x)) + 0.5f * s.x > 0.5f * size.x + 1e-4f ||
                    std::abs(glm::dot(c - at, y)) + 0.5f * s.y > 0.5f * size.y + 1e-4f)
                    out.faults.push_back("a stroke over the plate's edge");
                // Back into cells, from the letter's middle.
                const float cell = out.cell;
                const int column = static_cast<int>(std::lround(
                    (glm::dot(c - origin, right) - 0.5f * s.x) / cell + 0.5f * static_cast<float>(kGlyphColumns)));
                const int row = static_cast<int>(
                    std::lround(0.5f * static_cast<float>(kGlyphRows) - glm::dot(c - origin, y) / cell - 0.5f));
                const int length = static_cast<int>(std::lround(s.x / cell));
                if (row < 0 || row >= kGlyphRows || column < 0 || column + length > kGlyphColumns || length < 1) {
                    out.faults.push_back("a stroke outside its letter's cells");
                    continue;
                }
                for (int k = column; k < column + length; ++k) {
                    auto& slot = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)];
                    if (slot) out.faults.push_back("two strokes over one cell");
                    slot = n;
                }
            }
            // A run is one box: two strokes side by side in a row are a run split.
            for (const auto& row : cells)
                for (std::size_t k = 0; k + 1 < row.size(); ++k)
                    if (row[k] && row[k + 1] && row[k] != row[k + 1]) out.faults.push_back("a run split in two");
            char seen = '?';
            for (char c : fontCharacters()) {
                const Glyph& g = *glyph(c);
                bool same = true;
                for (int r = 0; r < kGlyphRows; ++r)
                    for (int k = 0; k < kGlyphColumns; ++k)
                        same = same &&
                            (((g[static_cast<std::size_t>(r)] >> (kGlyphColumns - 1 - k)) & 1) != 0) ==
                                (cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] != 0);
                if (same) seen = c;
            }
            letters.push_back({glm::dot(origin - at, right), seen});
        }
    }
    std::sort(letters.begin(), letters.end(), [](const Letter& a, const Letter& b) { return a.along < b.along; });
    const float pitch = static_cast<float>(kGlyphColumns + kLetterGap) * out.cell;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0 && letters[i].along - letters[i - 1].along > 1.5f * pitch) out.text += ' ';
        out.text += letters[i].c;
    }
    return out;
}

// ---------------------------------------------------------------- the font

// A few glyphs as drawn by hand, and the runs (row, first column, length)
// their rows make.
struct GlyphCase {
    char c;
    std::array<const char*, kGlyphRows> rows;
    std::vector<Run> runs;
};

const std::vector<GlyphCase>& glyphCases()
{
    static const std::vector<GlyphCase> cases = {
        {'P', {"XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."},
            {{0, 0, 4}, {1, 0, 1}, {1, 4, 1}, {2, 0, 1}, {2, 4, 1}, {3, 0, 4}, {4, 0, 1}, {5, 0, 1}, {6, 0, 1}}},
        {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},
            {{0, 0, 5}, {1, 0, 1}, {2, 0, 1}, {3, 0, 4}, {4, 0, 1}, {5, 0, 1}, {6, 0, 5}}},
        {'S', {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."},
            {{0, 1, 4}, {1, 0, 1}, {2, 0, 1}, {3, 1, 3}, {4, 4, 1}, {5, 4, 1}, {6, 0, 4}}},
        {'H', {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},
            {{0, 0, 1}, {0, 4, 1}, {1, 0, 1}, {1, 4, 1}, {2, 0, 1}, {2, 4, 1}, {3, 0, 5}, {4, 0, 1}, {4, 4, 1},
                {5, 0, 1}, {5, 4, 1}, {6, 0, 1}, {6, 4, 1}}},
        {'W', {"X...X", "X...X", "X...X", "X.X.X", "X.X.X", "X.X.X", ".X.X."},
            {{0, 0, 1}, {0, 4, 1}, {1, 0, 1}, {1, 4, 1}, {2, 0, 1}, {2, 4, 1}, {3, 0, 1}, {3, 2, 1}, {3, 4, 1},
                {4, 0, 1}, {4, 2, 1}, {4, 4, 1}, {5, 0, 1}, {5, 2, 1}, {5, 4, 1}, {6, 1, 1}, {6, 3, 1}}},
        {'4', {"...X.", "..XX.", ".X.X.", "X..X.", "XXXXX", "...X.", "...X."},
            {{0, 3, 1}, {1, 2, 2}, {2, 1, 1}, {2, 3, 1}, {3, 0, 1}, {3, 3, 1}, {4, 0, 5}, {5, 3, 1}, {6, 3, 1}}},
    };
    return cases;
}

TEST(Lettering, GlyphsAreTheCellsTheyClaimAndTheirRunsAreMaximal)
{
    for (const GlyphCase& gc : glyphCases()) {
        SCOPED_TRACE(std::string(1, gc.c));
        const Glyph* g = glyph(gc.c);
        ASSERT_NE(g, nullptr);
        for (int r = 0; r < kGlyphRows; ++r)
            for (int k = 0; k < kGlyphColumns; ++k)
                EXPECT_EQ(((*g)[static_cast<std::size_t>(r)] >> (kGlyphColumns - 1 - k)) & 1,
                    gc.rows[static_cast<std::size_t>(r)][k] == 'X' ? 1 : 0)
                    << "row " << r << " column " << k;
        EXPECT_EQ(glyphRuns(*g), gc.runs);
    }
}

TEST(Lettering, TheFontDrawsEveryCapitalAndDigitEachItsOwnShape)
{
    std::set<Glyph> shapes;
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        SCOPED_TRACE(std::string(1, c));
        const Glyph* g = glyph(c);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(shapes.insert(*g).second) << "drawn the same as another character";
        int lit = 0;
        for (auto row : *g) {
            EXPECT_LT(row, 1 << kGlyphColumns);
            for (int k = 0; k < kGlyphColumns; ++k) lit += (row >> k) & 1;
        }
        EXPECT_GE(lit, 8);
        EXPECT_NE(fontCharacters().find(c), std::string_view::npos);
    }
    for (char c : {'a', 'z', ' ', '-', '\0', '?'}) EXPECT_EQ(glyph(c), nullptr) << int(c);
}

// ---------------------------------------------------------------- a word on a plate

struct Bench {
    kb::Engine engine{kb::EngineConfig{"", false, false}};
    kb::Scene* scene = nullptr;
    Bench()
    {
        engine.registerScene("Plates", [](kb::Scene&) {});
        engine.bootScene("Plates");
        scene = engine.activeScene();
    }
    // A plate on a turned stand, as the city's buildings carry theirs.
    kb::GameObject& plate(glm::vec3 at, float yaw, glm::vec3 size)
    {
        auto& stand = kelbrook::node(*scene, "Stand", nullptr, at, yaw);
        auto& p = kelbrook::node(*scene, "Plate", &stand, {0.0f, 0.0f, 0.5f});
        kelbrook::shape(p, kb::Shape::Kind::Box, size, {0.1f, 0.2f, 0.6f, 1.0f});
        return p;
    }
};

int runsIn(std::string_view text)
{
    int n = 0;
    for (char c : text)
        if (c != ' ') n += static_cast<int>(glyphRuns(*glyph(c)).size());
    return n;
}

// Read from in front of either face, on plates turned every way: the word
// reads left to right, in front of the face towards the reader, within the
// outline, centred, one box a run.
TEST(Lettering, AWordReadsLeftToRightFromTheSideItIsWrittenFor)
{
    struct Case {
        const char* text;
        float yaw;
        float side; // where the reader stands: before the plate's -z (-1) or +z (+1) face
        glm::vec3 size;
        float cap;
    };
    const Case cases[] = {
        {"POLICE", 0.0f, -1.0f, {7.0f, 1.0f, 0.12f}, 0.7f},
        {"FUEL", 0.0f, 1.0f, {10.0f, 1.0f, 0.12f}, 0.7f},
        {"SCHOOL", 90.0f, -1.0f, {8.0f, 1.0f, 0.2f}, 0.75f},
        {"TRAFFIC OFFICE", 210.0f, 1.0f, {10.0f, 1.1f, 0.12f}, 0.7f},
        {"BUS 42", 300.0f, -1.0f, {3.0f, 0.8f, 0.05f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " yaw " + std::to_string(c.yaw) + " side " + std::to_string(c.side));
        Bench b;
        auto& plate = b.plate({3.0f, 4.0f, -2.0f}, c.yaw, c.size);
        const glm::vec3 reader = plate.transform().transformPoint({0.7f, -2.0f, c.side * 15.0f});
        LetterStyle style;
        style.capHeight = c.cap;
        writeOnPlate(*b.scene, plate, c.text, reader, style);
        const Reading r = readPlate(plate, reader);
        EXPECT_EQ(r.text, c.text);
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_EQ(r.strokes, runsIn(c.text));
        EXPECT_NEAR(r.cell * static_cast<float>(kGlyphRows), c.cap, 1e-4f);
        // From the other side the plate is bare.
        const glm::vec3 behind = plate.transform().transformPoint({0.0f, 0.0f, -c.side * 15.0f});
        EXPECT_EQ(readPlate(plate, behind).text, "");
        // Centred: the first and the last letter equally far from the middle.
        const auto& letters = plate.transform().child(0).children();
        const float first = letters.front()->localPosition().x, last = letters.back()->localPosition().x;
        EXPECT_NEAR(first, -last, 1e-4f);
        // The first letter on the reader's left: facing the -z face, -x is on the left.
        EXPECT_LT(first * -c.side, 0.0f);
    }
}

TEST(Lettering, AWordTooLongForItsPlateShrinksInsideItsOutline)
{
    Bench b;
    auto& plate = b.plate({0.0f, 3.0f, 0.0f}, 0.0f, {3.0f, 1.0f, 0.12f});
    const glm::vec3 reader{0.0f, 1.7f, -10.0f};
    writeOnPlate(*b.scene, plate, "KELBROOK 1234567890", reader);
    const Reading r = readPlate(plate, reader);
    EXPECT_EQ(r.text, "KELBROOK 1234567890");
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_LT(r.cell * static_cast<float>(kGlyphRows), 0.7f);
}

TEST(Lettering, RefusesCharactersTheFontLacksAndPlatesThatAreNoBox)
{
    Bench b;
    auto& plate = b.plate({0.0f, 3.0f, 0.0f}, 0.0f, {3.0f, 1.0f, 0.12f});
    for (const char* text : {"Police", "FUEL!", "A-Z"})
        EXPECT_THROW(writeOnPlate(*b.scene, plate, text, {0.0f, 0.0f, -5.0f}), std::invalid_argument) << text;
    auto& disc = kelbrook::node(*b.scene, "Disc");
    kelbrook::shape(disc, kb::Shape::Kind::Cylinder, {1.0f, 0.05f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_THROW(writeOnPlate(*b.scene, disc, "P", {0.0f, 0.0f, -5.0f}), std::invalid_argument);
    auto& bare = kelbrook::node(*b.scene, "Bare");
    EXPECT_THROW(writeOnPlate(*b.scene, bare, "P", {0.0f, 0.0f, -5.0f}), std::invalid_argument);
}

// ---------------------------------------------------------------- the city's plates

float luminance(kb::Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// A plate of the city's: its name read, big enough to read from there, in a
// colour that stands out from the plate, and pure decoration (no collider or
// physics layer on the plate or its letters, under the city and nothing of
// it in the decoration the later levels lose).
void expectCityPlate(const kb::GameObject& plate, const Reading& r, float cap)
{
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_GE(r.cell * static_cast<float>(kGlyphRows), cap) << "capitals big enough to read from where one stands";
    const kb::GameObject* lettering = nullptr;
    for (const kb::Transform* ch : plate.transform().children())
        if (ch->gameObject().name() == "Lettering") lettering = &ch->gameObject();
    ASSERT_NE(lettering, nullptr);
    const kb::Color ink = lettering->transform().child(0).child(0).gameObject().getComponent<kb::Shape>()->color;
    EXPECT_GT(std::abs(luminance(ink) - luminance(plate.getComponent<kb::Shape>()->color)), 0.45f);
    std::vector<const kb::Transform*> todo{&plate.transform()};
    while (!todo.empty()) {
        const kb::Transform* t = todo.back();
        todo.pop_back();
        for (const kb::Transform* ch : t->children()) todo.push_back(ch);
        EXPECT_EQ(t->gameObject().getComponent<kb::Collider>(), nullptr) << t->gameObject().path();
        EXPECT_EQ(t->gameObject().layer, 0) << t->gameObject().path();
    }
    const kb::Transform* root = &plate.transform();
    while (root->parent()) root = root->parent();
    EXPECT_EQ(root->gameObject().name(), "City");
    EXPECT_TRUE(root->gameObject().isStatic);
}

// Each named place carries its name, read from the pavement by the road,
// over a person's head; every bus stop's flag reads "BUS" to the people
// walking up to it along the pavement from either way.
TEST(Lettering, TheCitysPlacesCarryTheirNamesReadableFromTheStreet)
{
    kb::Engine engine(kb::EngineConfig{"", false, false});
    engine.registerScene("City", [](kb::Scene& s) { buildCity(s); });
    ASSERT_TRUE(engine.bootScene("City"));
    struct Case {
        PlaceId place;
        const char* word;
        int plates; // the fuel station has its name on the shop and on the canopy
    };
    for (Case c : {Case{PlaceId::Office, "TRAFFIC OFFICE", 1}, Case{PlaceId::PoliceStation, "POLICE", 1},
             Case{PlaceId::FuelStation, "FUEL", 2}, Case{PlaceId::School, "SCHOOL", 1},
             Case{PlaceId::Hospital, "HOSPITAL", 1}}) {
        SCOPED_TRACE(c.word);
        const Place& p = place(c.place);
        // Standing on the pavement by the road, at a person's eye height.
        const glm::vec3 eye = p.kerb.position + glm::vec3(0.0f, 1.6f, 0.0f);
        int found = 0;
        for (auto& o : engine.activeScene()->objects()) {
            if (o->name() != "Lettering") continue;
            const kb::GameObject& plate = o->transform().parent()->gameObject();
            const glm::vec3 at = plate.transform().position();
            if (at.x < p.min.x || at.x > p.max.x || at.z < p.min.y || at.z > p.max.y) continue;
            const Reading r = readPlate(plate, eye);
            if (r.text != c.word) continue;
            ++found;
            expectCityPlate(plate, r, 0.6f);
            EXPECT_GT(at.y, 2.8f) << "over a person's head";
        }
        EXPECT_EQ(found, c.plates) << "the place's plates read its name from the street";
    }

    int stops = 0;
    for (auto& o : engine.activeScene()->objects()) {
        if (o->name() != "SignPlate") continue;
        SCOPED_TRACE(o->path());
        ++stops;
        const kb::Transform& stop = o->transform().parent()->parent()->gameObject().transform();
        ASSERT_EQ(stop.gameObject().name(), "BusStop");
        // Eight metres up and down the pavement from the stop's pole, at eye height.
        const glm::vec3 pole = o->transform().parent()->position();
        const glm::vec3 along = stop.right() * 8.0f;
        for (float way : {-1.0f, 1.0f}) {
            const glm::vec3 eye = glm::vec3(pole.x, kPavementTop + 1.6f, pole.z) + way * along;
            const Reading r = readPlate(*o, eye);
            EXPECT_EQ(r.text, "BUS") << "walking up from " << (way < 0 ? "its left" : "its right");
            expectCityPlate(*o, r, 0.2f);
            EXPECT_GT(o->transform().position().y - kPavementTop, 2.2f) << "over a person's head";
        }
    }
    EXPECT_GE(stops, 4) << "the avenue's bus stops";
}

// The bus's destination display reads from in front of the bus wherever it
// drives, and its letters go with it: built at one place, then driven and
// turned, it still reads from ahead of it, and not from behind.
TEST(Lettering, TheBusCarriesItsDestinationOverItsWindscreen)
{
    Bench b;
    auto& bus = kelbrook::node(*b.scene, "Bus", nullptr, {5.0f, 0.0f, 5.0f}, 30.0f);
    kelbrook::prefabs::VehicleOptions o;
    kelbrook::prefabs::buildVehicle(*b.scene, bus, kelbrook::prefabs::VehicleModel::Bus, o);
    kb::GameObject* sign = nullptr;
    for (auto& obj : b.scene->objects())
        if (obj->name() == "Sign") sign = obj.get();
    ASSERT_NE(sign, nullptr);
    const float length = kelbrook::prefabs::look(kelbrook::prefabs::VehicleModel::Bus).size.z;
    for (auto [where, heading] :
        {std::pair{glm::vec3(5.0f, 0.0f, 5.0f), 30.0f}, std::pair{glm::vec3(-120.0f, 0.0f, 60.0f), 200.0f}}) {
        SCOPED_TRACE("heading " + std::to_string(heading));
        bus.transform().setPosition(where);
        bus.transform().setEulerAngles({0.0f, heading, 0.0f});
        // On the kerb ahead of the bus, a little to its right.
        const glm::vec3 waiting = bus.transform().transformPoint({1.5f, 1.6f, 0.5f * length + 12.0f});
        const Reading r = readPlate(*sign, waiting);
        EXPECT_EQ(r.text, o.destination);
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_GE(r.cell * static_cast<float>(kGlyphRows), 0.2f);
        EXPECT_EQ(readPlate(*sign, bus.transform().transformPoint({0.0f, 1.6f, -12.0f})).text, "")
            << "nothing on its back";
    }
}

} // namespace
