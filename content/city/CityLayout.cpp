// Kelbrook's layout: seven street lines each way 80 m apart, 480 m from the
// West Ring to the East Ring, six by six blocks between them, the avenue
// through the middle, and a belt of buildings and a wall outside the ring.

#include "content/city/CityLayout.hpp"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace kelbrook::city {

namespace {

constexpr std::array<float, kLines> kStreetLines = {-240.0f, -160.0f, -80.0f, 0.0f, 80.0f, 160.0f, 240.0f};

constexpr Axis NS = Axis::NorthSouth;
constexpr Axis EW = Axis::EastWest;
constexpr float R = kRoadHalfWidth;

// name, axis, line, half width, lanes each way, median
const Street kStreets[] = {
    {"West Ring", NS, 0, R, 1, false},
    {"Mill Street", NS, 1, R, 1, false},
    {"Station Road", NS, 2, R, 1, false},
    {"High Street", NS, 3, R, 1, false},
    {"Church Lane", NS, 4, R, 1, false},
    {"Market Street", NS, 5, R, 1, false},
    {"East Ring", NS, 6, R, 1, false},
    {"South Ring", EW, 0, R, 1, false},
    {"Orchard Road", EW, 1, R, 1, false},
    {"Bridge Street", EW, 2, R, 1, false},
    {"Kelbrook Avenue", EW, 3, kAvenueHalfWidth, 2, true},
    {"School Street", EW, 4, R, 1, false},
    {"Hill Road", EW, 5, R, 1, false},
    {"North Ring", EW, 6, R, 1, false},
};

// The blocks, north at the top, west on the left (see Use for the letters).
constexpr const char* kBlockUses[kBlocks] = {
    "RRTCTR", // row 5, between Hill Road and the North Ring
    "RHGSCR", // row 4: the hospital, the park, the school
    "CTOPCT", // row 3, north of the avenue: the office, the police station
    "CFKCTC", // row 2, south of the avenue: the fuel station, the car park
    "RCCCRR", // row 1: the shops of Bridge Street
    "RRRRLR", // row 0: houses; the lost child's home
};

float lineAt(int i) { return kStreetLines[static_cast<std::size_t>(i)]; }

// Which side of a block a place faces.
enum class Side { South, North, West, East };

float headingInto(Side s)
{
    switch (s) {
    case Side::South: return 0.0f;
    case Side::North: return 180.0f;
    case Side::West: return 90.0f;
    case Side::East: return 270.0f;
    }
    return 0.0f;
}

// Right-hand traffic: the lane by a block's south side (the street's north
// half) goes west, by its north side east, by its west side north, by its
// east side south.
float laneHeading(Side s)
{
    switch (s) {
    case Side::South: return 270.0f;
    case Side::North: return 90.0f;
    case Side::West: return 0.0f;
    case Side::East: return 180.0f;
    }
    return 0.0f;
}

// The street a block's side faces.
const Street& streetOn(int col, int row, Side s)
{
    switch (s) {
    case Side::South: return street(EW, row);
    case Side::North: return street(EW, row + 1);
    case Side::West: return street(NS, col);
    case Side::East: return street(NS, col + 1);
    }
    return street(EW, row);
}

// A building place on a block's side: `along` metres from the side's middle
// (east or north positive), its front `setback` metres in from the lot's
// edge, its inside `depth` metres behind the front.
Place frontPlace(
    PlaceId id, std::string_view name, int col, int row, Side side, float along, float setback, float depth)
{
    const Block b = block(col, row);
    const Street& st = streetOn(col, row, side);
    const float pt = kPavementTop;
    Place p{id, name, {}, {}, {}, {}, {}, b.lotMin, b.lotMax};
    const float into = headingInto(side);
    const float out = std::fmod(into + 180.0f, 360.0f);
    const float lane = st.kerbLane();
    if (side == Side::South || side == Side::North) {
        const float x = 0.5f * (b.lotMin.x + b.lotMax.x) + along;
        const float sign = side == Side::South ? 1.0f : -1.0f; // into the block
        const float edge = side == Side::South ? b.lotMin.y : b.lotMax.y;
        const float front = edge + sign * setback;
        p.door = {{x, pt, front}, into};
        p.anchor = {{x, pt, front - sign * 1.5f}, into};
        p.inside = {{x, pt, front + sign * depth}, into};
        p.kerb = {{x, pt, edge - sign * (kPavementWidth - 0.8f)}, out};
        p.bay = {{x, 0.0f, st.at() + sign * lane}, laneHeading(side)};
    } else {
        const float z = 0.5f * (b.lotMin.y + b.lotMax.y) + along;
        const float sign = side == Side::West ? 1.0f : -1.0f;
        const float edge = side == Side::West ? b.lotMin.x : b.lotMax.x;
        const float front = edge + sign * setback;
        p.door = {{front, pt, z}, into};
        p.anchor = {{front - sign * 1.5f, pt, z}, into};
        p.inside = {{front + sign * depth, pt, z}, into};
        p.kerb = {{edge - sign * (kPavementWidth - 0.8f), pt, z}, out};
        p.bay = {{st.at() + sign * lane, 0.0f, z}, laneHeading(side)};
    }
    return p;
}

struct Tables {
    std::vector<Place> places;
    std::vector<Anchor> bays, pumps, route, queue;
    std::vector<SignalJunction> junctions;
};

SignalJunction junctionAt(int ns, int ew)
{
    const Street& a = street(NS, ns);
    const Street& b = street(EW, ew);
    SignalJunction j;
    j.center = {a.at(), 0.0f, b.at()};
    // Each head stands on the far-right corner as the traffic it stops sees
    // it coming in, facing that traffic.
    const float dx = a.halfWidth + 1.0f, dz = b.halfWidth + 1.0f;
    j.heads[0] = {{a.at() + dx, kPavementTop, b.at() - dz}, 180.0f}; // northbound traffic
    j.heads[1] = {{a.at() - dx, kPavementTop, b.at() + dz}, 0.0f};   // southbound
    j.heads[2] = {{a.at() - dx, kPavementTop, b.at() - dz}, 270.0f}; // eastbound
    j.heads[3] = {{a.at() + dx, kPavementTop, b.at() + dz}, 90.0f};  // westbound
    return j;
}

Place streetPlace(
    PlaceId id, std::string_view name, Anchor anchor, Anchor bay, Anchor kerb, glm::vec2 min, glm::vec2 max)
{
    return Place{id, name, anchor, anchor, anchor, bay, kerb, min, max};
}

Tables makeTables()
{
    Tables t;
    auto& ps = t.places;
    const float pt = kPavementTop;
    const Street& avenue = street(EW, 3);

    ps.push_back(frontPlace(PlaceId::Office, "Traffic Office", 2, 3, Side::South, 0.0f, 4.0f, 6.0f));
    ps.push_back(frontPlace(PlaceId::PoliceStation, "Police Station", 3, 3, Side::South, 0.0f, 4.0f, 4.0f));
    {
        // The chief's room: the back of the station's ground floor. Its door
        // is the room's, its inside the chief's chair behind the desk facing
        // the door, its kerb where a visitor stands before the desk.
        Place chief = ps.back();
        chief.id = PlaceId::ChiefRoom;
        chief.name = "Chief's Room";
        const glm::vec3 front = chief.door.position;
        chief.door = {front + glm::vec3(0.0f, 0.0f, 10.0f), 0.0f};
        chief.anchor = {front + glm::vec3(0.0f, 0.0f, 8.5f), 0.0f};
        chief.inside = {front + glm::vec3(0.0f, 0.0f, 17.0f), 180.0f};
        chief.kerb = {front + glm::vec3(0.0f, 0.0f, 14.0f), 0.0f};
        chief.min = {front.x - 6.0f, front.z + 10.0f};
        chief.max = {front.x + 6.0f, front.z + 19.0f};
        ps.push_back(chief);
    }
    ps.push_back(frontPlace(PlaceId::FuelStation, "Fuel Station", 1, 2, Side::North, 0.0f, 22.0f, 4.0f));
    ps.push_back(frontPlace(PlaceId::Parking, "Car Park", 2, 2, Side::North, 0.0f, 2.0f, 10.0f));
    ps.push_back(frontPlace(PlaceId::School, "Kelbrook School", 3, 4, Side::South, 0.0f, 14.0f, 8.0f));
    ps.push_back(frontPlace(PlaceId::Hospital, "Hospital", 1, 4, Side::South, 0.0f, 8.0f, 8.0f));
    ps.push_back(frontPlace(PlaceId::Park, "Kelbrook Park", 2, 4, Side::South, 0.0f, 0.0f, 20.0f));
    {
        // The house with a garden, west of the middle of its block.
        Place home = frontPlace(PlaceId::ChildHome, "Lost Child's Home", 4, 0, Side::North, -7.75f, 7.5f, 5.0f);
        ps.push_back(home);
    }
    const float aw = avenue.halfWidth;
    {
        const SignalJunction j = junctionAt(3, 3);
        Anchor stop{{-aw - 14.0f, 0.0f, -avenue.kerbLane()}, 90.0f}; // eastbound, before the crossing
        ps.push_back(streetPlace(PlaceId::SignalJunction, "High Street Junction", {j.center, 90.0f}, stop,
            {{-aw - 14.0f, pt, -aw - 2.0f}, 0.0f}, {-aw - 20.0f, -aw - 4.0f}, {aw + 20.0f, aw + 4.0f}));
    }
    {
        const SignalJunction j = junctionAt(5, 3);
        const float x = j.center.x;
        ps.push_back(streetPlace(PlaceId::AccidentSite, "Market Street Junction", {j.center, 90.0f},
            {{x - aw - 24.0f, 0.0f, -avenue.kerbLane()}, 90.0f}, {{x - aw - 24.0f, pt, -aw - 2.0f}, 0.0f},
            {x - 30.0f, -aw - 4.0f}, {x + 30.0f, aw + 4.0f}));
    }
    const float west = lineAt(0) + 12.0f, east = lineAt(kLines - 1) - 12.0f;
    ps.push_back(streetPlace(PlaceId::ChaseStart, "Avenue West End", {{west, 0.0f, -avenue.innerLane()}, 90.0f},
        {{west, 0.0f, -avenue.kerbLane()}, 90.0f}, {{west, pt, -aw - 2.0f}, 0.0f}, {west - 6.0f, -aw},
        {west + 6.0f, aw}));
    ps.push_back(streetPlace(PlaceId::ChaseEnd, "Avenue East End", {{east, 0.0f, -avenue.innerLane()}, 90.0f},
        {{east, 0.0f, -avenue.kerbLane()}, 90.0f}, {{east, pt, -aw - 2.0f}, 0.0f}, {east - 6.0f, -aw},
        {east + 6.0f, aw}));
    {
        // Mill Street, northbound, queued from the Bridge Street junction.
        const Street& mill = street(NS, 1);
        const float x = mill.at() + mill.kerbLane();
        const float front = lineAt(2) - kRoadHalfWidth - 6.0f;
        for (int i = 0; i < 8; ++i) t.queue.push_back({{x, 0.0f, front - 7.0f * static_cast<float>(i)}, 0.0f});
        ps.push_back(streetPlace(PlaceId::TrafficJam, "Mill Street", t.queue.front(), t.queue.front(),
            {{x + mill.halfWidth, pt, front}, 270.0f}, {x - mill.halfWidth, front - 60.0f}, {x + 4.0f, front}));
    }
    ps.push_back(frontPlace(PlaceId::Market, "Bridge Street Shops", 2, 1, Side::North, 0.0f, 0.0f, 6.0f));
    {
        // The zebra across the avenue's west arm of the High Street junction
        // (its stripes 1 to 4 m out from High Street's kerb).
        const float x = -kRoadHalfWidth - 2.5f;
        ps.push_back(streetPlace(PlaceId::Crossing, "Avenue Crossing", {{x, pt, -aw - 1.0f}, 0.0f},
            {{x - 8.0f, 0.0f, -avenue.kerbLane()}, 90.0f}, {{x, pt, aw + 1.0f}, 180.0f}, {x - 2.0f, -aw},
            {x + 2.0f, aw}));
    }

    // The car park: two rows of ten bays, 2.6 m wide, 5 m deep, noses in.
    {
        const Block b = block(2, 2);
        const float x0 = 0.5f * (b.lotMin.x + b.lotMax.x) - 4.5f * 2.6f;
        for (int row = 0; row < 2; ++row) {
            const float z = row == 0 ? b.lotMax.y - 14.5f : b.lotMax.y - 27.5f;
            const float heading = row == 0 ? 0.0f : 180.0f;
            for (int i = 0; i < 10; ++i) t.bays.push_back({{x0 + 2.6f * static_cast<float>(i), pt, z}, heading});
        }
        Place& park = ps[static_cast<std::size_t>(PlaceId::Parking)];
        park.inside = t.bays.front();
    }
    // The fuel station: four pumps in two islands under the canopy.
    {
        const Place& fuel = ps[static_cast<std::size_t>(PlaceId::FuelStation)];
        const glm::vec3 c = fuel.door.position;
        for (int i = 0; i < 4; ++i) {
            const float x = c.x - 9.0f + 6.0f * static_cast<float>(i);
            t.pumps.push_back({{x, pt, c.z + 11.0f}, 90.0f});
        }
        Place& f = ps[static_cast<std::size_t>(PlaceId::FuelStation)];
        f.inside = {t.pumps.front().position + glm::vec3(0.0f, 0.0f, -2.5f), 90.0f};
    }
    for (int i = 0; i <= 24; ++i) {
        const float x = west + (east - west) * static_cast<float>(i) / 24.0f;
        t.route.push_back({{x, 0.0f, -avenue.innerLane()}, 90.0f});
    }
    for (int ns : {1, 2, 3, 4, 5}) t.junctions.push_back(junctionAt(ns, 3));
    t.junctions.push_back(junctionAt(3, 2));
    t.junctions.push_back(junctionAt(3, 4));

    for (std::size_t i = 0; i < ps.size(); ++i)
        if (static_cast<std::size_t>(ps[i].id) != i) throw std::logic_error("places out of order");
    return t;
}

const Tables& tables()
{
    static const Tables t = makeTables();
    return t;
}

} // namespace

std::span<const float> streetLines() { return kStreetLines; }

float Street::kerbLane() const
{
    const float medianHalf = median ? kMedianHalfWidth : 0.0f;
    const float lane = (halfWidth - medianHalf - kGutter) / static_cast<float>(lanesEachWay);
    return halfWidth - kGutter - 0.5f * lane;
}

float Street::innerLane() const
{
    const float medianHalf = median ? kMedianHalfWidth : 0.0f;
    const float lane = (halfWidth - medianHalf - kGutter) / static_cast<float>(lanesEachWay);
    return medianHalf + 0.5f * lane;
}

std::span<const Street> streets() { return kStreets; }

const Street& street(Axis axis, int line)
{
    for (const Street& s : kStreets)
        if (s.axis == axis && s.line == line) return s;
    throw std::out_of_range("no street on line " + std::to_string(line));
}

Block block(int col, int row)
{
    if (col < 0 || col >= kBlocks || row < 0 || row >= kBlocks) throw std::out_of_range("no such block");
    Block b;
    b.col = col;
    b.row = row;
    b.use = static_cast<Use>(kBlockUses[kBlocks - 1 - row][col]);
    b.min = {lineAt(col) + street(NS, col).halfWidth, lineAt(row) + street(EW, row).halfWidth};
    b.max = {lineAt(col + 1) - street(NS, col + 1).halfWidth, lineAt(row + 1) - street(EW, row + 1).halfWidth};
    b.lotMin = b.min + glm::vec2(kPavementWidth);
    b.lotMax = b.max - glm::vec2(kPavementWidth);
    return b;
}

const Place& place(PlaceId id) { return tables().places.at(static_cast<std::size_t>(id)); }
std::span<const Place> places() { return tables().places; }
std::span<const Anchor> parkingBays() { return tables().bays; }
std::span<const Anchor> fuelPumps() { return tables().pumps; }
std::span<const Anchor> chaseRoute() { return tables().route; }
std::span<const Anchor> jamQueue() { return tables().queue; }
std::span<const SignalJunction> signalJunctions() { return tables().junctions; }

} // namespace kelbrook::city
