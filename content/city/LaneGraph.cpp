// Kelbrook's lane graph: see LaneGraph.hpp.

#include "content/city/LaneGraph.hpp"

#include "content/city/CityLayout.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace kelbrook::city {

namespace {

using traffic::Edge;
using traffic::Network;

// The four ways a lane can run, as (x, z) steps between junctions.
constexpr glm::ivec2 kWays[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

// In these vectors x is world x and y is world z, so right of north (0, 1) is east (1, 0), and
// right of east (1, 0) is south (0, -1). Right-hand traffic follows from this: lane offsets are
// added along it.
glm::vec2 rightOf(glm::vec2 d) { return {d.y, -d.x}; }

glm::vec2 nodeAt(int i, int k)
{
    const auto lines = streetLines();
    return {lines[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(k)]};
}

// The street a lane from node (i, k) going `way` runs along.
const Street& streetOf(int i, int k, glm::ivec2 way)
{
    // A way with no x step runs north-south, so the column i picks its street; otherwise the row k
    // does. Moving along the way leaves that index unchanged, so either end node gives the same
    // street.
    return way.x == 0 ? street(Axis::NorthSouth, i) : street(Axis::EastWest, k);
}

// The street crossing at node (i, k) for traffic going `way`.
const Street& crossOf(int i, int k, glm::ivec2 way)
{
    return way.x == 0 ? street(Axis::EastWest, k) : street(Axis::NorthSouth, i);
}

// Lane 0 is the kerb-side one, and any other number means the lane next to the centre. The turn
// rules and the bus stops rely on this numbering.
float laneOffset(const Street& st, int lane) { return lane == 0 ? st.kerbLane() : st.innerLane(); }

void finish(Edge& e)
{
    // Fills in the running distance at each point, so at[0] is 0 and the last entry is the edge's
    // length. The points must be in place first, at least one of them, since back() is read at the
    // end.
    e.at.assign(e.points.size(), 0.0f);
    for (std::size_t i = 1; i < e.points.size(); ++i)
        e.at[i] = e.at[i - 1] + glm::length(e.points[i] - e.points[i - 1]);
    e.length = e.at.back();
}

bool inRect(glm::vec2 p, glm::vec2 lo, glm::vec2 hi, float grow)
{
    return p.x >= lo.x - grow && p.x <= hi.x + grow && p.y >= lo.y - grow && p.y <= hi.y + grow;
}

float pointSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 ab = b - a;
    const float l2 = glm::dot(ab, ab);
    // Clamping t keeps the nearest point within the segment. When a and b coincide, t stays 0 and
    // the result is the distance to a, with no division by zero.
    const float t = l2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

float crossZ(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// The least distance between two centre lines (0 where they cross).
float polylineGap(const Edge& a, const Edge& b)
{
    float best = 1e9f;
    for (std::size_t i = 1; i < a.points.size(); ++i)
        for (std::size_t j = 1; j < b.points.size(); ++j) {
            const glm::vec2 p = a.points[i - 1], q = a.points[i], r = b.points[j - 1], s = b.points[j];
            const float d1 = crossZ(q - p, r - p), d2 = crossZ(q - p, s - p);
            const float d3 = crossZ(s - r, p - r), d4 = crossZ(s - r, q - r);
            // Each segment's ends must lie on opposite sides of the other for a true crossing.
            // Segments that only touch or lie in line fall through to the distances below, which
            // give 0 for them as well.
            if ((d1 > 0) != (d2 > 0) && (d3 > 0) != (d4 > 0)) return 0.0f;
            // Two segments that do not cross are closest at an end of one of them, so four
            // point-to-segment distances are enough.
            best = std::min(
                {best, pointSegment(p, r, s), pointSegment(q, r, s), pointSegment(r, p, q), pointSegment(s, p, q)});
        }
    return best;
}

// Two turns through one junction may not be driven at once when they come
// close (cross, or one sweeps past the other) or end in the same lane.
bool conflict(const Edge& a, const Edge& b)
{
    if (a.from == b.from) return false; // one queue: its vehicles follow each other
    // A turn has exactly one next edge, the lane it leads into, so comparing the fronts finds
    // turns that merge. This must only be called with connectors.
    if (a.next.front() == b.next.front()) return true;
    return polylineGap(a, b) < 3.4f;
}

} // namespace

// Builds in an order the later steps depend on: lanes first, then crossings, then the turns, which
// look up both by index, and last the stops on the finished lanes. Edges refer to one another by
// their place in net.edges, so entries must not be removed or reordered.
Network buildLaneGraph()
{
    Network net;
    const auto& junctions = signalJunctions();
    // Matches a node to a signal junction by position, within 0.5 on each axis, and gives -1 for a
    // node without lights. The node's y is compared with the junction's z.
    auto signalAt = [&](int i, int k) {
        const glm::vec2 c = nodeAt(i, k);
        for (std::size_t j = 0; j < junctions.size(); ++j)
            if (std::abs(junctions[j].center.x - c.x) < 0.5f && std::abs(junctions[j].center.z - c.y) < 0.5f)
                return static_cast<int>(j);
        return -1;
    };
    net.signals = static_cast<int>(junctions.size());

    // Lanes: (node, way, lane) -> edge index.
    auto key = [](int i, int k, int w, int lane) { return ((i * kLines + k) * 4 + w) * 2 + lane; };
    // One slot for each node, way and lane, with -1 where no lane leaves. The largest key, for i =
    // 6, k = 6, w = 3, lane = 1, is 391, the last of the 392 slots. The two slots per way limit a
    // street to two lanes each way.
    std::vector<int> laneIndex(static_cast<std::size_t>(kLines * kLines * 4 * 2), -1);
    for (int i = 0; i < kLines; ++i)
        for (int k = 0; k < kLines; ++k)
            for (int w = 0; w < 4; ++w) {
                const glm::ivec2 way = kWays[w];
                const int i2 = i + way.x, k2 = k + way.y;
                if (i2 < 0 || i2 >= kLines || k2 < 0 || k2 >= kLines) continue;
                const Street& st = streetOf(i, k, way);
                const glm::vec2 d{static_cast<float>(way.x), static_cast<float>(way.y)};
                for (int lane = 0; lane < st.lanesEachWay; ++lane) {
                    Edge e;
                    const glm::vec2 side = rightOf(d) * laneOffset(st, lane);
                    // Both ends are pulled back from the junction centres by the street crossed
                    // there: with a half width of 5 the lane starts or ends 9.6 from the centre.
                    // The gap left between lanes is what the turns bridge.
                    const float outA = crossOf(i, k, way).halfWidth + kStopLineOut;
                    const float outB = crossOf(i2, k2, way).halfWidth + kStopLineOut;
                    e.points = {nodeAt(i, k) + d * outA + side, nodeAt(i2, k2) - d * outB + side};
                    finish(e);
                    // The junction is the node the lane arrives at, numbered for every node, while
                    // signal is an index into signalJunctions and may be -1.
                    e.junction = i2 * kLines + k2;
                    e.signal = signalAt(i2, k2);
                    e.signalGroup = way.x == 0 ? 0 : 1;
                    const bool ring = way.x == 0 ? (i == 0 || i == kLines - 1) : (k == 0 || k == kLines - 1);
                    // The median is tested first, so a street with one keeps the highest speed
                    // even if it lies on the outer ring.
                    e.speed = st.median ? 13.9f : ring ? 12.5f : 11.1f;
                    e.lane = lane;
                    e.lanes = st.lanesEachWay;
                    // The index is taken before the push, when the size equals the place the new
                    // edge will get.
                    laneIndex[static_cast<std::size_t>(key(i, k, w, lane))] = static_cast<int>(net.edges.size());
                    net.edges.push_back(std::move(e));
                }
            }

    // The crossings for people: the four arms of every junction.
    std::vector<std::vector<int>> crossingsAt(static_cast<std::size_t>(kLines * kLines));
    for (int i = 0; i < kLines; ++i)
        for (int k = 0; k < kLines; ++k) {
            const glm::vec2 c = nodeAt(i, k);
            const float ns = street(Axis::NorthSouth, i).halfWidth, ew = street(Axis::EastWest, k).halfWidth;
            const int sig = signalAt(i, k);
            auto add = [&](glm::vec2 mid, glm::vec2 half, int walkPhase, bool exists) {
                // Nodes on the outer ring have no street on their outward side, so that arm gets
                // no crossing.
                if (!exists) return;
                traffic::Crossing x;
                x.min = mid - half;
                x.max = mid + half;
                x.signal = sig;
                x.walkPhase = walkPhase;
                crossingsAt[static_cast<std::size_t>(i * kLines + k)].push_back(static_cast<int>(net.crossings.size()));
                net.crossings.push_back(x);
            };
            // North and south arms cross the north-south street: people walk
            // while the east-west traffic has green, and the other way round.
            add(c + glm::vec2(0.0f, ew + 2.5f), {ns, 1.5f}, 2, k + 1 < kLines);
            add(c - glm::vec2(0.0f, ew + 2.5f), {ns, 1.5f}, 2, k > 0);
            // The zebra's middle is 2.5 past the kerb and it reaches 1.5 either way, so it covers
            // 1.0 to 4.0. The stop line at 4.6 lies 0.6 beyond it.
            add(c + glm::vec2(ns + 2.5f, 0.0f), {1.5f, ew}, 0, i + 1 < kLines);
            add(c - glm::vec2(ns + 2.5f, 0.0f), {1.5f, ew}, 0, i > 0);
        }

    // The turns: from each lane arriving at a node into the lanes leaving it.
    for (int i = 0; i < kLines; ++i)
        for (int k = 0; k < kLines; ++k) {
            const int node = i * kLines + k;
            std::vector<int> here;
            for (int w = 0; w < 4; ++w) {
                const glm::ivec2 in = kWays[w];
                const int i0 = i - in.x, k0 = k - in.y;
                if (i0 < 0 || i0 >= kLines || k0 < 0 || k0 >= kLines) continue;
                const int inLanes = streetOf(i0, k0, in).lanesEachWay;
                for (int li = 0; li < inLanes; ++li) {
                    // Always a real edge: the origin node is on the grid and li is below that
                    // street's lane count, so the lane pass filled this slot.
                    const int from = laneIndex[static_cast<std::size_t>(key(i0, k0, w, li))];
                    for (int w2 = 0; w2 < 4; ++w2) {
                        const glm::ivec2 out = kWays[w2];
                        if (out == -in) continue;
                        const int i2 = i + out.x, k2 = k + out.y;
                        if (i2 < 0 || i2 >= kLines || k2 < 0 || k2 >= kLines) continue;
                        const int outLanes = streetOf(i, k, out).lanesEachWay;
                        const glm::vec2 dIn{static_cast<float>(in.x), static_cast<float>(in.y)};
                        const glm::vec2 dOut{static_cast<float>(out.x), static_cast<float>(out.y)};
                        int turn = 0;
                        // Turning back is already ruled out, so a way that is not straight on is
                        // either right (1) or left (-1). Going north (0, 1), right is (1, 0), so
                        // out to the east gives 1.
                        if (out != in) turn = rightOf(dIn) == dOut ? 1 : -1;
                        for (int lo = 0; lo < outLanes; ++lo) {
                            // Right from the kerb-side lane into the kerb-side
                            // lane; left from the inner lane into the inner
                            // lane; straight on in the same lane.
                            if (turn == 1 && (li != 0 || lo != 0)) continue;
                            // On a one-lane street inLanes - 1 is 0, so the single lane serves
                            // left, right and straight on alike.
                            if (turn == -1 && (li != inLanes - 1 || lo != outLanes - 1)) continue;
                            if (turn == 0 && li != lo) continue;
                            const int to = laneIndex[static_cast<std::size_t>(key(i, k, w2, lo))];
                            Edge c;
                            c.connector = true;
                            c.junction = node;
                            c.from = from;
                            c.next = {to};
                            c.turn = turn;
                            // The end points are copied, not referenced, because pushing the turn
                            // below may move the edges in memory.
                            const glm::vec2 p = net.edges[static_cast<std::size_t>(from)].points.back();
                            const glm::vec2 q = net.edges[static_cast<std::size_t>(to)].points.front();
                            if (turn == 0) {
                                c.points = {p, q};
                            } else {
                                // A quadratic curve about the corner where the two lanes' lines meet.
                                const glm::vec2 corner =
                                    std::abs(dIn.x) > 0.5f ? glm::vec2(q.x, p.y) : glm::vec2(p.x, q.y);
                                // The corner takes one coordinate from each lane, so the curve
                                // leaves along the arriving lane and joins along the departing one
                                // without a kink. Steps 0 to 12 give 13 points, the first exactly
                                // p and the last exactly q.
                                constexpr int kSteps = 12;
                                for (int n = 0; n <= kSteps; ++n) {
                                    const float t = static_cast<float>(n) / kSteps;
                                    c.points.push_back((1 - t) * (1 - t) * p + 2 * (1 - t) * t * corner + t * t * q);
                                }
                            }
                            finish(c);
                            c.speed = net.edges[static_cast<std::size_t>(to)].speed;
                            for (int x : crossingsAt[static_cast<std::size_t>(node)]) {
                                const auto& cr = net.crossings[static_cast<std::size_t>(x)];
                                for (const glm::vec2& pt : c.points)
                                    if (inRect(pt, cr.min, cr.max, 1.0f)) {
                                        // The margin of 1.0 matters here: the zebra ends 4.0 past
                                        // the kerb and the turn starts at 4.6, which is inside the
                                        // grown edge at 5.0. Leaving the loop at the first hit
                                        // lists each crossing once.
                                        c.crossings.push_back(x);
                                        break;
                                    }
                                // A straight line has only its ends: test along it.
                                if (turn == 0 && (c.crossings.empty() || c.crossings.back() != x))
                                    for (int n = 1; n < 20; ++n) {
                                        const glm::vec2 pt = p + (q - p) * (static_cast<float>(n) / 20.0f);
                                        if (inRect(pt, cr.min, cr.max, 1.0f)) {
                                            c.crossings.push_back(x);
                                            break;
                                        }
                                    }
                            }
                            const int id = static_cast<int>(net.edges.size());
                            // The arriving lane's next holds turns, and a turn's next holds a
                            // lane, so a route alternates between the two.
                            net.edges[static_cast<std::size_t>(from)].next.push_back(id);
                            here.push_back(id);
                            net.edges.push_back(std::move(c));
                        }
                    }
                }
            }
            // Runs once all turns of this node exist. Both orders of each pair are visited and the
            // test is symmetric, so each turn of a conflicting pair lists the other.
            for (int a : here)
                for (int b : here)
                    if (a != b &&
                        conflict(net.edges[static_cast<std::size_t>(a)], net.edges[static_cast<std::size_t>(b)]))
                        net.edges[static_cast<std::size_t>(a)].conflicts.push_back(b);
        }

    // The bus stops on the avenue's kerb-side lanes: the bus halts with its
    // door (a little ahead of its middle) at the shelter.
    const Street& avenue = street(Axis::EastWest, 3);
    const auto lines = streetLines();
    for (int seg = 0; seg + 1 < kLines; seg += 2) {
        const float from = lines[static_cast<std::size_t>(seg)] + kRoadHalfWidth + 8.0f;
        const float to = lines[static_cast<std::size_t>(seg) + 1] - kRoadHalfWidth - 8.0f;
        const float mid = 0.5f * (from + to);
        for (Edge& e : net.edges) {
            if (e.connector || e.lane != 0 || e.lanes != 2) continue;
            const glm::vec2 a = e.points.front(), b = e.points.back();
            const bool east = b.x > a.x;
            // Eastbound traffic keeps to the south side, so its lane has the negative offset. The
            // z is compared with the bare offset, which relies on the avenue's centre line being
            // at z = 0.
            if (std::abs(a.y - (east ? -avenue.kerbLane() : avenue.kerbLane())) > 0.1f) continue;
            // The net shift is 3.8 past the block's middle in the direction of travel, so the two
            // directions stop on opposite sides of it.
            const float stopX = east ? mid + 8.0f - 4.2f : mid - 8.0f + 4.2f;
            // Besides keeping a stop 8 from either end, this rejects the avenue's lanes in other
            // blocks, and lanes running north-south, whose ends share one x.
            if (stopX < std::min(a.x, b.x) + 8.0f || stopX > std::max(a.x, b.x) - 8.0f) continue;
            // Stops are stored as the distance from the lane's start, the same measure as at; for
            // a straight east-west lane that is the difference in x.
            e.stops.push_back(std::abs(stopX - a.x));
        }
    }
    return net;
}

} // namespace kelbrook::city
