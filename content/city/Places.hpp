#pragma once
// Where things are in Kelbrook: the city's streets, blocks and named places,
// for anything that puts level content in the city.
//
// Units are metres; x runs east, z north, y up; the ground is at y = 0 and
// the pavements' top at kPavementTop. A heading is degrees about the
// vertical, as an object's yaw: 0 faces north (+z), 90 east (+x), 180
// south, 270 west. Traffic keeps to the right.
//
//   const auto& office = kelbrook::city::place(kelbrook::city::PlaceId::Office);
//   node(s, "Level0Start", parent, office.kerb.position, office.kerb.heading);
//   car.transform().setPosition(office.bay.position);
//
// Every place has the same five anchors, so a level can ask any place for
// "where a vehicle stops" or "where a person stands" without knowing what
// kind of place it is (see Place below). The layout itself, a readable table
// of streets and blocks, is in CityLayout.cpp; the scene parts are built by
// buildCity (City.hpp).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <span>
#include <string_view>

namespace kelbrook::city {

// The top of the pavements and of the kerbs, above the road.
inline constexpr float kPavementTop = 0.12f;

struct Anchor {
    glm::vec3 position{0.0f};
    float heading = 0.0f; // degrees, 0 north, 90 east
};

enum class PlaceId {
    Office,         // the inspector's office: the start and end of the office levels
    PoliceStation,  // the police station; its door leads to the chief's room
    ChiefRoom,      // inside the station: inside is the chief's chair, kerb the visitor's place
    FuelStation,    // pumps under a canopy; bay is the car beside pump 0
    Parking,        // a car park with marked bays (parkingBays); bay is the first bay
    School,         // the school and its yard
    Hospital,       // the hospital, its ambulance bay
    Park,           // the park where the lost child waits (inside: the bench by the pond)
    ChildHome,      // the lost child's home: a house with a garden on a quiet street
    SignalJunction, // a crossing with traffic lights on the avenue (its lamps: signalHeads)
    AccidentSite,   // a junction with lights where level content can dress an accident
    ChaseStart,     // the west end of the avenue, the long road east (chaseRoute)
    ChaseEnd,       // the east end of the avenue
    TrafficJam,     // a street long enough to queue a row of vehicles (bay = the front car)
    Market,         // the shopping street where two drivers quarrel
    Crossing,       // a zebra crossing by the signal junction, where a jaywalker crosses
};
inline constexpr int kPlaceCount = 16;

// A named place and its anchors. For a building: `anchor` is on the pavement
// before its front door facing it; `door` is the doorway, facing in;
// `inside` a point within (the chief's chair, the desk). For every place:
// `bay` is on the road beside the place, in the kerb-side lane, facing the
// way that lane's traffic goes (where a vehicle pulls up); `kerb` is on the
// pavement next to the bay, facing the road (where a person waits or gets
// out). Points on the road are at y = 0, on pavements at kPavementTop,
// inside buildings at their floor. `min` and `max` bound the place on the
// ground (x, z), for the minimap and the tests.
struct Place {
    PlaceId id;
    std::string_view name;
    Anchor anchor;
    Anchor door;
    Anchor inside;
    Anchor bay;
    Anchor kerb;
    glm::vec2 min{0.0f}, max{0.0f};
};

const Place& place(PlaceId id);
std::span<const Place> places();

// The car park's marked bays, each a car's centre facing into the bay.
std::span<const Anchor> parkingBays();
// The fuel station's pumps (a car stands on the bay of each, facing along it).
std::span<const Anchor> fuelPumps();
// Points along the avenue from ChaseStart to ChaseEnd, in the eastbound lane.
std::span<const Anchor> chaseRoute();
// The queue positions of TrafficJam, front first, one car length apart.
std::span<const Anchor> jamQueue();

// A junction with traffic lights: its centre and the four heads, one at each
// corner, each facing the traffic it stops.
struct SignalJunction {
    glm::vec3 center{0.0f};
    Anchor heads[4];
};
std::span<const SignalJunction> signalJunctions();

// The edge of the world: nothing stands or drives beyond +-kWorldHalf on x
// and z (walls and buildings close it).
inline constexpr float kWorldHalf = 270.0f;

} // namespace kelbrook::city
