// The city in the physics and navigation world: closed at its edge, and
// every named place reachable by road and on foot.

#include "WorldTestKit.hpp"

#include "content/city/City.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "content/SceneParts.hpp"
#include "platform/physics/Grounding.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Joystick.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kelbrook;
using worldtest::World;

// A patrol car as the gameplay scene has it: a body standing on its
// chassis box, the vehicle physics' default wheels under it.
kb::GameObject& patrolCar(kb::Scene& s, glm::vec3 at, float heading)
{
    auto& car = node(s, "Car", nullptr, at, heading);
    car.addComponent<kb::Rigidbody>().mass = 1400.0f;
    node(s, "Chassis", &car).addComponent<kb::BoxCollider>().size =
        glm::vec3(1.9f, 1.5f, 4.5f) * glm::vec3(0.9f, 0.6f, 0.95f);
    car.addComponent<kb::VehicleController>();
    return car;
}

struct Heading {
    const char* name;
    float degrees;
};

class ClosedWorld : public ::testing::TestWithParam<Heading> {};

TEST_P(ClosedWorld, AFullThrottleMinuteFromTheCentreEndsOnTheGroundInsideTheCity)
{
    World world([](kb::Scene& s) {
        city::buildCity(s);
        // The middle of the avenue's High Street junction.
        patrolCar(s, {0.0f, 0.9f, 0.0f}, GetParam().degrees);
    });
    kb::Transform& car = world.find("Car").transform();
    world.seconds(1.0f);
    world.engine->input().setAxis(kb::kDriveAxis, {0.0f, 1.0f});
    float farthest = 0.0f;
    for (int f = 0; f < 50 * 60; ++f) {
        world.frames(1);
        const glm::vec3 p = car.position();
        farthest = std::max(farthest, std::max(std::abs(p.x), std::abs(p.z)));
        ASSERT_LT(std::abs(p.x), city::kWorldHalf) << "frame " << f;
        ASSERT_LT(std::abs(p.z), city::kWorldHalf) << "frame " << f;
        ASSERT_GT(p.y, -0.5f) << "fell through the ground at frame " << f;
    }
    EXPECT_GT(farthest, 200.0f) << "it drove to the edge";
    EXPECT_LT(car.position().y, 3.0f) << "on the ground at the end";
}

INSTANTIATE_TEST_SUITE_P(City, ClosedWorld,
    ::testing::Values(
        Heading{"North", 0.0f}, Heading{"East", 90.0f}, Heading{"South", 180.0f}, Heading{"West", 270.0f}),
    [](const auto& param) { return std::string(param.param.name); });

// A patrol car driven at full throttle from the street at the lost child's
// garden fence, the school's fence and a flower tub on the avenue (over the
// kerb and the pavement), and at the bus standing at its stop: it comes up
// against it and stays in front of it.
TEST(CityProps, ACarDrivenAtTheFencesAndTheTubsStopsAtThem)
{
    struct Case {
        const char* what;
        const char* name; // the prop's object
        glm::vec3 start;  // on the road, the prop ahead
        float heading;
    };
    const city::Place& home = city::place(city::PlaceId::ChildHome);
    const city::Place& school = city::place(city::PlaceId::School);
    const Case cases[] = {
        {"the garden's front fence", "GardenFenceFront", {home.door.position.x - 4.0f, 0.9f, home.bay.position.z},
            180.0f},
        {"the school's fence", "Fence", {school.door.position.x - 10.0f, 0.9f, school.bay.position.z}, 0.0f},
        {"a flower tub", "FlowerTub", {-220.0f, 0.9f, -3.0f}, 0.0f},
        // From behind, down the westbound kerb lane it stands in.
        {"the bus at its stop", "ParkedBus", {-185.0f, 0.9f, 8.4f}, 270.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world([&](kb::Scene& s) {
            city::buildCity(s);
            patrolCar(s, c.start, c.heading);
        });
        kb::Transform& car = world.find("Car").transform();
        const glm::vec3 ahead = car.forward();
        // The prop the car is driven at, straight ahead at its bumper's
        // height, and how far its face is.
        const auto hit = kb::Physics::raycast(
            *world.engine, c.start - glm::vec3(0.0f, 0.3f, 0.0f), ahead, 40.0f, kb::LayerMask::layer(city::kPropLayer));
        ASSERT_TRUE(hit);
        ASSERT_EQ(hit->collider->gameObject().name(), c.name);
        const float face = hit->distance;
        world.seconds(0.5f);
        world.engine->input().setAxis(kb::kDriveAxis, {0.0f, 1.0f});
        float farthest = 0.0f;
        for (int f = 0; f < 6 * 60; ++f) {
            world.frames(1);
            farthest = std::max(farthest, glm::dot(car.position() - c.start, ahead));
        }
        const float halfLength = 0.5f * 4.5f * 0.95f;
        EXPECT_LT(farthest, face - halfLength + 0.3f) << "drove into or through it";
        EXPECT_GT(farthest, face - halfLength - 1.5f) << "stopped short of it";
    }
}

// The ground the city is built on: a block's slab (its lot and pavements),
// else the road.
float cityGroundAt(glm::vec3 p)
{
    for (int col = 0; col < city::kBlocks; ++col)
        for (int row = 0; row < city::kBlocks; ++row) {
            const city::Block b = city::block(col, row);
            if (p.x > b.min.x && p.x < b.max.x && p.z > b.min.y && p.z < b.max.y) return city::kPavementTop;
        }
    return 0.0f;
}

TEST(CityGround, TheInspectorWalkingOffAPavementAcrossTheRoadAndUpTheNextKeepsHisFeetOnTheGround)
{
    const city::Block west = city::block(1, 2), east = city::block(2, 2);
    const float z = west.min.y + (west.max.y - west.min.y) * 0.3f;
    const glm::vec3 start{west.max.x - 2.0f, city::kPavementTop + 0.9f, z};
    World world([start](kb::Scene& s) {
        city::buildCity(s);
        // As the gameplay scene has him: a kinematic box walked by the stick.
        auto& inspector = node(s, "Inspector", nullptr, start, 90.0f);
        inspector.addComponent<kb::Rigidbody>().isKinematic = true;
        inspector.addComponent<kb::BoxCollider>().size = {0.6f, 1.8f, 0.6f};
        inspector.addComponent<kb::GroundFollower>().footOffset = 0.9f;
        inspector.addComponent<kb::VirtualJoystick>().target = &inspector.transform();
    });
    kb::Transform& t = world.find("Inspector").transform();
    world.frames(1);
    world.engine->input().setAxis("Move_Turn_Joystick", {0.0f, 1.0f});
    bool onRoad = false;
    float worst = 0.0f;
    while (t.position().x < east.min.x + 3.0f) {
        world.frames(1);
        const glm::vec3 p = t.position();
        ASSERT_LT(p.x, east.min.x + 10.0f) << "walked east";
        ASSERT_NEAR(p.z, z, 0.01f);
        const float ground = cityGroundAt(p);
        onRoad = onRoad || ground == 0.0f;
        worst = std::max(worst, std::abs(p.y - 0.9f - ground));
        ASSERT_NEAR(p.y - 0.9f, ground, 0.02f) << "at x " << p.x;
    }
    EXPECT_TRUE(onRoad) << "he crossed the road";
    EXPECT_NEAR(t.position().y - 0.9f, city::kPavementTop, 0.005f) << "up on the far pavement";
    EXPECT_LT(worst, 0.02f);
}

struct Traveller {
    const char* who;
    std::uint32_t mask;
    const city::Anchor& (*from)();
    const city::Anchor& (*to)(const city::Place&);
};

TEST(CityNavigation, EveryPlaceIsReachedByRoadAndOnFootOverTheirOwnGround)
{
    World world([](kb::Scene& s) { city::buildCity(s); });
    kb::RecastNavigation& nav = world.navigation();
    const Traveller travellers[] = {
        {"vehicle", kb::kVehicleNavAreas,
            []() -> const city::Anchor& { return city::place(city::PlaceId::ChaseStart).bay; },
            [](const city::Place& p) -> const city::Anchor& { return p.bay; }},
        {"pedestrian", kb::kPedestrianNavAreas,
            []() -> const city::Anchor& { return city::place(city::PlaceId::Office).kerb; },
            [](const city::Place& p) -> const city::Anchor& { return p.kerb; }},
        {"visitor", kb::kPedestrianNavAreas,
            []() -> const city::Anchor& { return city::place(city::PlaceId::Office).kerb; },
            [](const city::Place& p) -> const city::Anchor& { return p.anchor; }},
    };
    for (const Traveller& t : travellers)
        for (const city::Place& p : city::places()) {
            // Visitors walk up to buildings; a street place's own anchor is on the road.
            if (std::string(t.who) == "visitor" && p.door.position == p.anchor.position) continue;
            SCOPED_TRACE(std::string(t.who) + " to " + std::string(p.name));
            const glm::vec3 from = t.from().position, to = t.to(p).position;
            std::vector<glm::vec3> corners;
            ASSERT_TRUE(nav.findPath(from, to, corners, t.mask));
            ASSERT_FALSE(corners.empty());
            EXPECT_LT(glm::length(glm::vec2(corners.back().x - to.x, corners.back().z - to.z)), 2.5f)
                << "ends at " << corners.back().x << "," << corners.back().z;
            // It stops on ground of its own kinds.
            kb::NavArea end;
            ASSERT_TRUE(nav.areaAt(corners.back(), end, 0.3f));
            EXPECT_NE(kb::navAreaBit(end) & t.mask, 0u) << "ends on ground of kind " << static_cast<int>(end);
        }
    // The chief's room is reached through the station's doors.
    std::vector<glm::vec3> corners;
    const city::Place& chief = city::place(city::PlaceId::ChiefRoom);
    ASSERT_TRUE(nav.findPath(
        city::place(city::PlaceId::Office).kerb.position, chief.kerb.position, corners, kb::kPedestrianNavAreas));
    EXPECT_LT(glm::length(corners.back() - chief.kerb.position), 1.5f);
}

TEST(CityNavigation, TrafficStaysOffThePavementAndPeopleOffTheRoad)
{
    World world([](kb::Scene& s) { city::buildCity(s); });
    kb::RecastNavigation& nav = world.navigation();
    const city::Place& office = city::place(city::PlaceId::Office);
    const city::Place& school = city::place(city::PlaceId::School);
    std::vector<glm::vec3> corners;
    // Asked for the pavement, a car gets the nearest point of the road.
    ASSERT_TRUE(nav.findPath(office.bay.position, school.kerb.position, corners, kb::kVehicleNavAreas));
    kb::NavArea end;
    ASSERT_TRUE(nav.areaAt(corners.back(), end, 0.3f));
    EXPECT_EQ(end, kb::NavArea::Road);
    // Asked for the middle of the avenue, a person stops up on its kerb.
    ASSERT_TRUE(nav.findPath(office.kerb.position, office.bay.position, corners, kb::kPedestrianNavAreas));
    EXPECT_GT(glm::length(corners.back() - office.bay.position), 2.0f);
    EXPECT_GT(corners.back().y, 0.06f) << "on the pavement, not the road";
    // With every kind of ground allowed, the same walk goes onto the road.
    ASSERT_TRUE(nav.findPath(office.kerb.position, office.bay.position, corners, kb::kAnyNavArea));
    EXPECT_LT(glm::length(corners.back() - office.bay.position), 1.0f);
}

// How far a point on the ground is outside a parked vehicle's box (0 inside).
float outsideOf(const kb::GameObject& vehicle, glm::vec3 p)
{
    const auto& box = vehicle.component<kb::BoxCollider>();
    const glm::vec3 local = vehicle.transform().inverseTransformPoint(p) - box.center;
    const float dx = std::max(std::abs(local.x) - 0.5f * box.size.x, 0.0f);
    const float dz = std::max(std::abs(local.z) - 0.5f * box.size.z, 0.0f);
    return std::sqrt(dx * dx + dz * dz);
}

// The nearest a path (from `from` through its corners) comes to a vehicle.
float closestPass(const kb::GameObject& vehicle, glm::vec3 from, const std::vector<glm::vec3>& corners)
{
    float closest = outsideOf(vehicle, from);
    glm::vec3 a = from;
    for (const glm::vec3& b : corners) {
        const int steps = 1 + static_cast<int>(glm::length(b - a) / 0.25f);
        for (int i = 1; i <= steps; ++i)
            closest = std::min(
                closest, outsideOf(vehicle, a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps))));
        a = b;
    }
    return closest;
}

TEST(CityNavigation, TrafficPassesTheBusAtItsStopAndTheChaseKeepsClearOfIt)
{
    World world([](kb::Scene& s) { city::buildCity(s); });
    kb::RecastNavigation& nav = world.navigation();
    const kb::GameObject& bus = world.find("City/StreetFurniture/ParkedBus");
    const glm::vec3 at = bus.transform().position();
    const glm::vec3 ahead = bus.transform().forward();
    // It stands on the road at the kerb: its box from the asphalt up, its
    // corners off the pavement but within a metre of the kerb.
    const auto& box = bus.component<kb::BoxCollider>();
    EXPECT_NEAR(bus.transform().transformPoint(box.center).y - 0.5f * box.size.y, 0.0f, 0.02f);
    for (float x : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f}) {
            const glm::vec3 corner = bus.transform().transformPoint(box.center + box.size * glm::vec3(x, 0.0f, z));
            EXPECT_EQ(cityGroundAt(corner), 0.0f) << "on the pavement at " << corner.x << "," << corner.z;
            EXPECT_LT(std::abs(corner.z), city::kAvenueHalfWidth) << "through the kerb";
            if (x > 0.0f) { EXPECT_GT(std::abs(corner.z), city::kAvenueHalfWidth - 1.0f) << "out in the lane"; }
        }
    std::vector<glm::vec3> corners;
    // Down its own lane from behind it to ahead of it, a car steers round
    // it on the road (the mesh is carved round the bus, not laid through it).
    const glm::vec3 behind = at - ahead * 20.0f, beyond = at + ahead * 20.0f;
    ASSERT_TRUE(nav.findPath(behind, beyond, corners, kb::kVehicleNavAreas));
    EXPECT_LT(glm::length(corners.back() - beyond), 1.0f) << "it gets past";
    EXPECT_GT(closestPass(bus, behind, corners), 0.3f) << "through the bus";
    for (const glm::vec3& c : corners) {
        kb::NavArea a;
        ASSERT_TRUE(nav.areaAt(c, a, 0.3f));
        EXPECT_EQ(a, kb::NavArea::Road) << c.x << "," << c.z;
    }
    // The chase down the avenue and the path a car takes along it keep well
    // clear of the bus, in the other carriageway.
    for (const city::Anchor& a : city::chaseRoute()) EXPECT_GT(outsideOf(bus, a.position), 5.0f) << a.position.x;
    const city::Anchor& start = city::place(city::PlaceId::ChaseStart).bay;
    ASSERT_TRUE(
        nav.findPath(start.position, city::place(city::PlaceId::ChaseEnd).bay.position, corners, kb::kVehicleNavAreas));
    EXPECT_GT(closestPass(bus, start.position, corners), 5.0f);
}

TEST(CityNavigation, RoadsAndPavementsAreTheirOwnKindsOfGround)
{
    World world([](kb::Scene& s) { city::buildCity(s); });
    kb::RecastNavigation& nav = world.navigation();
    struct Spot {
        glm::vec3 at;
        kb::NavArea kind;
    };
    const city::Place& office = city::place(city::PlaceId::Office);
    const city::Place& crossing = city::place(city::PlaceId::Crossing);
    for (Spot spot : {Spot{office.bay.position, kb::NavArea::Road}, Spot{office.kerb.position, kb::NavArea::Ground},
             Spot{crossing.anchor.position + glm::vec3(0.0f, -0.12f, 3.0f), kb::NavArea::Crossing},
             Spot{city::chaseRoute()[5].position, kb::NavArea::Road}}) {
        kb::NavArea a;
        ASSERT_TRUE(nav.areaAt(spot.at, a, 0.5f)) << spot.at.x << "," << spot.at.z;
        EXPECT_EQ(a, spot.kind) << spot.at.x << "," << spot.at.z;
    }
}

} // namespace
namespace {
// Traffic and pedestrians moved by the crowd: the navigation mesh lies only
// near the ground (a voxel over the road), so their followers put them on it.
TEST(CityGround, AgentsWalkedByTheCrowdStandOnTheGroundNotOnTheMesh)
{
    const city::Block west = city::block(1, 2);
    struct Walker {
        const char* name;
        glm::vec3 at;
        float over; // the origin over the ground
        float ground;
        std::uint32_t areas;
    };
    const Walker walkers[] = {
        {"Car", {west.max.x + 3.0f, 0.7f, west.min.y + 5.0f}, 0.7f, 0.0f, kb::kVehicleNavAreas},
        {"Walker", {west.max.x - 1.5f, city::kPavementTop + 0.9f, west.min.y + 8.0f}, 0.9f, city::kPavementTop,
            kb::kPedestrianNavAreas},
    };
    World world([&walkers](kb::Scene& s) {
        city::buildCity(s);
        for (const Walker& w : walkers) {
            auto& g = node(s, w.name, nullptr, w.at, 0.0f);
            g.addComponent<kb::Rigidbody>().isKinematic = true;
            g.addComponent<kb::BoxCollider>().size = {0.6f, 2.0f * w.over, 0.6f};
            g.addComponent<kb::NavMeshAgent>().areaMask = w.areas;
            g.addComponent<kb::GroundFollower>().footOffset = w.over;
        }
    });
    world.frames(2);
    for (const Walker& w : walkers)
        ASSERT_TRUE(world.get<kb::NavMeshAgent>(w.name).setDestination(w.at + glm::vec3(0, 0, 30)));
    for (int i = 0; i < 150; ++i) {
        world.frames(1);
        for (const Walker& w : walkers) {
            const glm::vec3 p = world.find(w.name).transform().position();
            ASSERT_NEAR(p.y - w.over, w.ground, 0.02f) << w.name << " at frame " << i;
        }
    }
    for (const Walker& w : walkers)
        EXPECT_GT(world.find(w.name).transform().position().z, w.at.z + 5.0f) << w.name << " went on";
}
} // namespace
