// The city's layout and its named places.

#include "actors/RoomLights.hpp"
#include "content/city/City.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/Meshes.hpp"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kelbrook::city;

// Every shape of an object and of all its children, with its transform.
template <class Visit> void eachShapeBelow(kb::Transform& root, Visit&& visit)
{
    std::vector<kb::Transform*> todo{&root};
    while (!todo.empty()) {
        kb::Transform* t = todo.back();
        todo.pop_back();
        for (int i = 0; i < t->childCount(); ++i) todo.push_back(&t->child(i));
        if (const auto* sh = t->gameObject().getComponent<kb::Shape>()) visit(*t, *sh);
    }
}

// The street whose roadway holds a point (x, z), if any.
const Street* roadAt(float x, float z)
{
    for (const Street& st : streets()) {
        const float across = st.axis == Axis::NorthSouth ? x - st.at() : z - st.at();
        if (std::abs(across) < st.halfWidth) return &st;
    }
    return nullptr;
}

// The heading of right-hand traffic at a point of a street.
float rightHandHeading(const Street& st, float x, float z)
{
    if (st.axis == Axis::NorthSouth) return x > st.at() ? 0.0f : 180.0f;
    return z < st.at() ? 90.0f : 270.0f;
}

bool inWorld(glm::vec3 p) { return std::abs(p.x) < kWorldHalf - 20.0f && std::abs(p.z) < kWorldHalf - 20.0f; }

TEST(CityLayout, IsSixBySixBlocksAboutHalfAKilometreAcross)
{
    EXPECT_GE(kBlocks, 6);
    const auto lines = streetLines();
    EXPECT_GE(lines.back() - lines.front(), 450.0f);
    EXPECT_LE(lines.back() - lines.front(), 600.0f);
    for (int row = 0; row < kBlocks; ++row)
        for (int col = 0; col < kBlocks; ++col) {
            const Block b = block(col, row);
            EXPECT_LT(b.min.x, b.lotMin.x);
            EXPECT_GT(b.lotMax.y - b.lotMin.y, 40.0f) << col << "," << row;
            // A block never reaches into a street.
            EXPECT_EQ(roadAt(b.min.x + 0.01f, b.min.y + 0.01f), nullptr) << col << "," << row;
            EXPECT_EQ(roadAt(b.max.x - 0.01f, b.max.y - 0.01f), nullptr) << col << "," << row;
        }
    EXPECT_THROW(block(kBlocks, 0), std::out_of_range);
}

TEST(CityPlaces, EveryPlaceIsNamedOnceAndInsideTheWorld)
{
    std::set<std::string> names;
    ASSERT_EQ(places().size(), static_cast<std::size_t>(kPlaceCount));
    for (int i = 0; i < kPlaceCount; ++i) {
        const Place& p = place(static_cast<PlaceId>(i));
        EXPECT_EQ(static_cast<int>(p.id), i);
        EXPECT_TRUE(names.insert(std::string(p.name)).second) << p.name;
        for (const Anchor* a : {&p.anchor, &p.door, &p.inside, &p.bay, &p.kerb})
            EXPECT_TRUE(inWorld(a->position)) << p.name;
        EXPECT_LT(p.min.x, p.max.x) << p.name;
        EXPECT_LT(p.min.y, p.max.y) << p.name;
    }
}

TEST(CityPlaces, BaysAreInALaneFacingItsTrafficAndKerbsOnThePavementBeside)
{
    for (const Place& p : places()) {
        const glm::vec3 bay = p.bay.position;
        const Street* st = roadAt(bay.x, bay.z);
        ASSERT_NE(st, nullptr) << p.name << " bay is off the road";
        EXPECT_FLOAT_EQ(bay.y, 0.0f) << p.name;
        EXPECT_FLOAT_EQ(p.bay.heading, rightHandHeading(*st, bay.x, bay.z)) << p.name << " on " << st->name;
        // Clear of the centre line and of the kerb by half a car.
        const float across = std::abs(st->axis == Axis::NorthSouth ? bay.x - st->at() : bay.z - st->at());
        EXPECT_GT(across, 1.0f) << p.name;
        EXPECT_LT(across, st->halfWidth - 1.0f) << p.name;

        const glm::vec3 kerb = p.kerb.position;
        EXPECT_EQ(roadAt(kerb.x, kerb.z), nullptr) << p.name << " kerb point is on the road";
        EXPECT_FLOAT_EQ(kerb.y, kPavementTop) << p.name;
        EXPECT_LT(glm::length(glm::vec2(kerb.x - bay.x, kerb.z - bay.z)), 30.0f) << p.name;
    }
}

TEST(CityPlaces, BuildingPlacesFaceTheirDoorsAndTheChiefsRoomIsInsideTheStation)
{
    for (PlaceId id : {PlaceId::Office, PlaceId::PoliceStation, PlaceId::School, PlaceId::Hospital, PlaceId::ChildHome,
             PlaceId::FuelStation}) {
        const Place& p = place(id);
        const glm::vec3 toDoor = p.door.position - p.anchor.position;
        const float heading = std::fmod(glm::degrees(std::atan2(toDoor.x, toDoor.z)) + 360.0f, 360.0f);
        EXPECT_NEAR(heading, p.anchor.heading, 0.5f) << p.name;
        EXPECT_EQ(roadAt(p.door.position.x, p.door.position.z), nullptr) << p.name;
    }
    const Place& station = place(PlaceId::PoliceStation);
    const Place& chief = place(PlaceId::ChiefRoom);
    EXPECT_GT(chief.door.position.z, station.door.position.z);
    EXPECT_GT(chief.inside.position.z, chief.door.position.z);
    EXPECT_FLOAT_EQ(chief.inside.heading, 180.0f); // the chief faces his door
}

TEST(CityPlaces, RouteQueueBaysAndPumpsAreWhereTheirPlacesSay)
{
    const auto route = chaseRoute();
    ASSERT_GE(route.size(), 2u);
    EXPECT_GT(route.back().position.x - route.front().position.x, 400.0f); // a long road
    for (const Anchor& a : route) {
        const Street& avenue = street(Axis::EastWest, 3);
        EXPECT_EQ(avenue.name, "Kelbrook Avenue");
        EXPECT_LT(a.position.z, avenue.at() - 1.0f); // the eastbound half
        EXPECT_GT(a.position.z, avenue.at() - avenue.halfWidth + 1.0f);
        EXPECT_FLOAT_EQ(a.heading, 90.0f);
    }
    const auto queue = jamQueue();
    ASSERT_GE(queue.size(), 4u);
    for (std::size_t i = 1; i < queue.size(); ++i)
        EXPECT_GE(glm::length(queue[i].position - queue[i - 1].position), 6.0f); // a car length apart
    EXPECT_EQ(place(PlaceId::TrafficJam).bay.position, queue.front().position);

    const Place& lot = place(PlaceId::Parking);
    ASSERT_GE(parkingBays().size(), 10u);
    for (const Anchor& a : parkingBays()) {
        EXPECT_GT(a.position.x, lot.min.x);
        EXPECT_LT(a.position.x, lot.max.x);
        EXPECT_GT(a.position.z, lot.min.y);
        EXPECT_LT(a.position.z, lot.max.y);
    }
    for (std::size_t i = 1; i < parkingBays().size(); ++i)
        if (parkingBays()[i].position.z == parkingBays()[i - 1].position.z) {
            EXPECT_GE(parkingBays()[i].position.x - parkingBays()[i - 1].position.x, 2.4f);
        }
    EXPECT_GE(fuelPumps().size(), 2u);
    ASSERT_FALSE(signalJunctions().empty());
    for (const SignalJunction& j : signalJunctions())
        for (const Anchor& h : j.heads) EXPECT_EQ(roadAt(h.position.x, h.position.z), nullptr);
}

// The buildings one walks into (the office, the station with the chief's
// room) are painted inside: every inner face of a wall that carries the
// facade's windows outside has a plain lining in front of it, and the floor
// under the desk is tiled.
TEST(CityInteriors, HollowBuildingsArePaintedInsideNotFacadedAndHaveATiledFloor)
{
    kb::Engine engine(kb::EngineConfig{"", false, false});
    engine.registerScene("City", [](kb::Scene& s) { buildCity(s); });
    ASSERT_TRUE(engine.bootScene("City"));
    struct Box {
        glm::vec3 min, max;
        kb::Shape::Surface surface;
        bool holds(glm::vec3 p) const
        {
            return p.x > min.x && p.x < max.x && p.y > min.y && p.y < max.y && p.z > min.z && p.z < max.z;
        }
    };
    struct Case {
        const char* building;
        PlaceId place;
    };
    for (Case c : {Case{"TrafficOffice", PlaceId::Office}, Case{"PoliceStation", PlaceId::ChiefRoom}}) {
        SCOPED_TRACE(c.building);
        kb::GameObject* root = nullptr;
        for (auto& o : engine.activeScene()->objects())
            if (o->name() == c.building) root = o.get();
        ASSERT_NE(root, nullptr);
        // The building's boxes in the world (the city's buildings stand square).
        std::vector<Box> walls, others;
        eachShapeBelow(root->transform(), [&](kb::Transform& t, const kb::Shape& sh) {
            if (sh.kind != kb::Shape::Kind::Box) return;
            const glm::vec3 half = 0.5f * sh.size * t.localScale();
            const Box b{t.position() - half, t.position() + half, sh.surface};
            (sh.surface == kb::Shape::Surface::Facade ? walls : others).push_back(b);
        });
        ASSERT_GE(walls.size(), 5u);
        const glm::vec3 inside = place(c.place).inside.position;
        int checked = 0;
        for (const Box& w : walls) {
            // The wall's face towards the room, a little in front of it.
            const glm::vec3 size = w.max - w.min;
            const int across = size.x < size.z ? 0 : 2;
            const bool fromMin = inside[across] < w.min[across];
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j) {
                    glm::vec3 p = w.min +
                        size *
                            glm::vec3((static_cast<float>(i) + 0.5f) / 9.0f, (static_cast<float>(j) + 0.5f) / 9.0f,
                                (static_cast<float>(i) + 0.5f) / 9.0f);
                    p[across] = fromMin ? w.min[across] - 0.035f : w.max[across] + 0.035f;
                    bool inWall = false;
                    for (const Box& o : walls) inWall = inWall || o.holds(p);
                    if (inWall) continue;
                    bool painted = false;
                    for (const Box& o : others)
                        painted = painted || (o.holds(p) && o.surface == kb::Shape::Surface::Plain);
                    EXPECT_TRUE(painted) << "bare facade inside at " << p.x << "," << p.y << "," << p.z;
                    ++checked;
                }
        }
        EXPECT_GT(checked, 200);
        bool tiled = false;
        for (const Box& o : others)
            tiled = tiled ||
                (o.holds(inside + glm::vec3(0.0f, 0.01f - inside.y + kPavementTop, 0.0f)) &&
                    o.surface == kb::Shape::Surface::Pavement);
        EXPECT_TRUE(tiled) << "a tiled floor under the desk";
    }
}

// The lamps of the office and the station hang inside their building, under
// the ceiling and over a standing person's head, four at most (the renderer
// lights a place with four lamps), and are off as the city is built: the
// street never pays for them.
TEST(CityInteriors, TheRoomsLampsHangInsideTheirBuildingFourAtMostAndStartOff)
{
    kb::Engine engine(kb::EngineConfig{"", false, false});
    engine.registerScene("City", [](kb::Scene& s) { buildCity(s); });
    ASSERT_TRUE(engine.bootScene("City"));
    int rooms = 0;
    for (auto& o : engine.activeScene()->objects()) {
        const auto* lights = o->getComponent<RoomLights>();
        if (!lights) continue;
        SCOPED_TRACE(o->name());
        ++rooms;
        EXPECT_GE(lights->lamps.length(), 2);
        EXPECT_LE(lights->lamps.length(), 4);
        EXPECT_FALSE(lights->lit());
        for (const auto& l : lights->lamps) {
            const glm::vec3 p = l->transform().position();
            EXPECT_FALSE(l->isActiveAndEnabled());
            for (int a : {0, 2}) {
                EXPECT_GT(p[a], lights->min[a] + 1.0f);
                EXPECT_LT(p[a], lights->max[a] - 1.0f);
            }
            EXPECT_GT(p.y, lights->min.y + 2.5f) << "over a standing person's head";
            EXPECT_LT(p.y, lights->max.y - 0.5f) << "under the ceiling";
            EXPECT_GT(l->range, 0.5f * std::max(lights->max.x - lights->min.x, lights->max.z - lights->min.z) - 1.0f)
                << "reaches across its half of the room";
        }
    }
    EXPECT_EQ(rooms, 2) << "the office and the police station";
}


// The rooms' lamps are lit at the corners of what they fall on, and the
// light is carried straight across each triangle. Over the lit sheets of the
// ceilings and the walls that light keeps close to the lamps' own (the same
// sum worked out at every point): a sheet cut too coarse where the light
// changes fast, or split along the diagonal that cuts a lamp's pool across,
// shows as streaks. The bounds are in the lamps' light at full strength (a
// white surface right under a lamp gets about 0.7 of it).
TEST(CityInteriors, TheLampsLightCarriedAcrossTheSheetsTrianglesKeepsCloseToTheirOwn)
{
    kb::Engine engine(kb::EngineConfig{"", false, false});
    engine.registerScene("City", [](kb::Scene& s) { buildCity(s); });
    ASSERT_TRUE(engine.bootScene("City"));
    const kb::window::MeshData plane = kb::window::makePlane(1);
    struct Lamp {
        glm::vec3 at;
        float range;
    };
    int rooms = 0;
    for (auto& o : engine.activeScene()->objects()) {
        const auto* lights = o->getComponent<RoomLights>();
        if (!lights) continue;
        SCOPED_TRACE(o->name());
        ++rooms;
        std::vector<Lamp> lamps;
        for (const auto& l : lights->lamps) lamps.push_back({l->transform().position(), l->range});
        auto light = [&](glm::vec3 p, glm::vec3 n) {
            float sum = 0.0f;
            for (const Lamp& l : lamps) {
                const glm::vec3 d = l.at - p;
                const float dist = glm::length(d);
                const float fall = std::clamp(1.0f - dist / l.range, 0.0f, 1.0f);
                sum += fall * fall * std::max(glm::dot(n, d / dist), 0.0f);
            }
            return sum;
        };
        struct Worst {
            float error = 0.0f;
            glm::vec3 at{0.0f};
            int sheets = 0;
        };
        std::map<std::string, Worst> worst; // "ceiling", "walls"
        eachShapeBelow(o->transform(), [&](kb::Transform& t, const kb::Shape& sh) {
            if (sh.kind != kb::Shape::Kind::Plane) return;
            const std::string& name = t.gameObject().name();
            if (name.find("Lit") == std::string::npos || name.find("LitFloor") != std::string::npos)
                return; // the floor is tiled, far under the lamps, and cut only through them
            Worst& w = worst[name.find("Ceiling") != std::string::npos ? "ceiling" : "walls"];
            ++w.sheets;
            const glm::mat4 world = t.localToWorld();
            const glm::vec3 n = glm::normalize(glm::vec3(world * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f)));
            auto corner = [&](std::uint16_t i) {
                const float* v = &plane.vertices[static_cast<std::size_t>(i) * 6];
                return glm::vec3(world * glm::vec4(glm::vec3(v[0], v[1], v[2]) * sh.size, 1.0f));
            };
            for (std::size_t k = 0; k + 2 < plane.indices.size(); k += 3) {
                const glm::vec3 a = corner(plane.indices[k]), b = corner(plane.indices[k + 1]),
                                c = corner(plane.indices[k + 2]);
                const float la = light(a, n), lb = light(b, n), lc = light(c, n);
                constexpr int kSteps = 8;
                for (int i = 0; i <= kSteps; ++i)
                    for (int j = 0; i + j <= kSteps; ++j) {
                        const float u = static_cast<float>(i) / kSteps, v = static_cast<float>(j) / kSteps;
                        const glm::vec3 p = a + u * (b - a) + v * (c - a);
                        const float error = std::abs(la + u * (lb - la) + v * (lc - la) - light(p, n));
                        if (error > w.error) w = {error, p, w.sheets};
                    }
            }
        });
        for (auto [kind, bound] : {std::pair{"ceiling", 0.055f}, std::pair{"walls", 0.07f}}) {
            const Worst& w = worst[kind];
            EXPECT_GT(w.sheets, 10) << kind;
            EXPECT_LT(w.error, bound) << kind << " at " << w.at.x << "," << w.at.y << "," << w.at.z;
        }
    }
    EXPECT_EQ(rooms, 2);
}

} // namespace
