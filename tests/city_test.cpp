// The city's layout and its named places.

#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace kelbrook::city;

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

} // namespace
