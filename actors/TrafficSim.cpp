/*
 * Drives vehicles along a graph of lanes and connectors, the turns through junctions. Each step
 * lists the vehicles by edge, lets those near a stop line ask for a hold on their turn, takes the
 * lowest acceleration that the rules ask for, moves them and reports pairs that begin to touch.
 * The counts of holds, crossings in use and promised room are rebuilt by sortEdges at the start of
 * a step and adjusted as holds are taken or given up, so later vehicles in the same step see them.
 * People on crossings are counted between steps through personOn.
 */
#include "actors/TrafficSim.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace traffic {

namespace {

// Positive when b points to the left of a: east (1, 0) with north (0, 1) gives 1.
float cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// The right-hand side of a direction (x east, y north).
glm::vec2 rightOf(glm::vec2 d) { return {d.y, -d.x}; }

// Projects p onto the segment and clamps to its ends. For p (5, 1) and a segment from (0, 0) to
// (3, 0), t is 15 / 9, clamped to 1, so the distance is taken to (3, 0): about 2.24. A segment of
// no length counts as the point a.
float pointSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// Two segments cross when the ends of each lie on different sides of the other. A zero counts as
// not positive, so segments that merely touch or lie in one line may give false; segmentSegment
// still finds 0 for them from its end points.
bool segmentsCross(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d)
{
    const float d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const float d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

float segmentSegment(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d)
{
    if (segmentsCross(a, b, c, d)) return 0.0f;
    // Segments that do not cross are nearest at an end of one of them, so four point distances are
    // enough.
    return std::min({pointSegment(a, c, d), pointSegment(b, c, d), pointSegment(c, a, b), pointSegment(d, a, b)});
}

// Zero when an end lies inside the rectangle or the segment passes through it, since it then
// crosses a side; otherwise the distance to the nearest side. The corner lo must be the smaller in
// both axes.
float segmentRect(glm::vec2 a, glm::vec2 b, glm::vec2 lo, glm::vec2 hi)
{
    auto inside = [&](glm::vec2 p) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; };
    if (inside(a) || inside(b)) return 0.0f;
    const glm::vec2 c[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    float best = 1e9f;
    for (int i = 0; i < 4; ++i) best = std::min(best, segmentSegment(a, b, c[i], c[(i + 1) % 4]));
    return best;
}

// The IDM's acceleration towards a leader `gap` metres ahead going `lead`.
float idm(const Settings& k, float v, float v0, float gap, float lead)
{
    // The pull towards the wished speed: 1 from standstill, about 0.94 at half of v0, 0 at v0 and
    // negative above it. A v0 near zero would divide by nothing, so it simply brakes.
    const float freeRoad = v0 > 0.1f ? 1.0f - std::pow(v / v0, 4.0f) : -1.0f;
    // A gap this large means there is no leader; step passes 1e9 for an open road.
    if (gap >= 1e8f) return k.maxAcceleration * freeRoad;
    // The wished gap grows with speed and with the speed of closing in. The max keeps it from
    // falling under minGap when the leader is pulling away fast.
    const float want = k.minGap +
        std::max(0.0f, v * k.timeGap + v * (v - lead) / (2.0f * std::sqrt(k.maxAcceleration * k.comfortBraking)));
    // The ratio below is squared, so a negative gap would look like a positive one; the floor
    // turns an overlap into the hardest braking instead.
    const float g = std::max(gap, 0.05f);
    return k.maxAcceleration * (freeRoad - (want / g) * (want / g));
}

} // namespace

// ---------------------------------------------------------------- network

glm::vec2 Edge::pointAt(float s) const
{
    // The entries of at are the distances of the points from the start, ascending and one per
    // point. With at {0, 4, 10} and s 7 the second segment is picked and t is 3 / 6, halfway along
    // it. An s outside the edge gives its first or last point.
    if (points.empty()) return glm::vec2(0.0f);
    if (s <= 0.0f) return points.front();
    for (std::size_t i = 1; i < points.size(); ++i)
        if (s <= at[i]) {
            const float seg = at[i] - at[i - 1];
            // A repeated point makes a segment of no length; t stays 0 rather than dividing by it.
            const float t = seg > 0.0f ? (s - at[i - 1]) / seg : 0.0f;
            return points[i - 1] + (points[i] - points[i - 1]) * t;
        }
    return points.back();
}

glm::vec2 Edge::directionAt(float s) const
{
    if (points.size() < 2) return {0.0f, 1.0f};
    // Smoothed over a metre either way, so a turn does not jerk.
    const glm::vec2 d = pointAt(std::min(s + 1.0f, length)) - pointAt(std::max(s - 1.0f, 0.0f));
    const float l = glm::length(d);
    // Where the two samples fall together, the line from the first point to the last stands in for
    // them.
    return l > 1e-4f ? d / l : glm::normalize(points.back() - points.front());
}

// Closes the open edges whose centre line comes within margin of the rectangle and returns how
// many it closed. Edges closed before are skipped and not counted, so the same call again returns
// 0.
int Network::closeNear(glm::vec2 min, glm::vec2 max, float margin)
{
    int n = 0;
    for (Edge& e : edges) {
        if (e.closed) continue;
        for (std::size_t i = 1; i < e.points.size(); ++i)
            if (segmentRect(e.points[i - 1], e.points[i], min, max) <= margin) {
                e.closed = true;
                ++n;
                break;
            }
    }
    return n;
}

// As closeNear, but measured from the line a to b instead of a rectangle.
int Network::closeAlong(glm::vec2 a, glm::vec2 b, float margin)
{
    int n = 0;
    for (Edge& e : edges) {
        if (e.closed) continue;
        for (std::size_t i = 1; i < e.points.size(); ++i)
            if (segmentSegment(e.points[i - 1], e.points[i], a, b) <= margin) {
                e.closed = true;
                ++n;
                break;
            }
    }
    return n;
}

// Nothing records which call closed an edge, so closures cannot be undone one by one.
void Network::reopenAll()
{
    for (Edge& e : edges) e.closed = false;
}

// A lane is usable when it is open and at least one open turn leads on to an open lane; a
// connector just has to be open itself. It looks one junction ahead, so the lane beyond may still
// be a dead end. A connector must have a lane in next, as front() is read without a check.
bool Network::usable(int edge) const
{
    const Edge& e = edges[static_cast<std::size_t>(edge)];
    if (e.closed) return false;
    if (e.connector) return true;
    for (int c : e.next) {
        const Edge& turn = edges[static_cast<std::size_t>(c)];
        if (!turn.closed && !edges[static_cast<std::size_t>(turn.next.front())].closed) return true;
    }
    return false;
}

// Group 0 has phases 0 and 1 for green and amber, any other group 2 and 3: at phase 3 group 0 sees
// red and group 1 amber. A negative phase, which callers also pass for a signal that has no entry
// in phases, is red for both.
Light lightFor(int phase, int group)
{
    if (phase < 0) return Light::Red;
    const int green = group == 0 ? 0 : 2;
    if (phase == green) return Light::Green;
    if (phase == green + 1) return Light::Amber;
    return Light::Red;
}

bool View::sees(glm::vec2 p, float radius) const
{
    const glm::vec2 d = p - position;
    const float dist = glm::length(d);
    // Within two metres of its edge a thing is seen whichever way the view faces. This also keeps
    // a zero distance out of the divisions below.
    if (dist <= radius + 2.0f) return true;
    if (dist - radius > range) return false;
    const float along = glm::dot(d, forward);
    // The cone widened by the object's size at its distance.
    const float widen = std::asin(std::min(1.0f, radius / dist));
    // Takes forward to be of unit length. The clamp keeps rounding from pushing the cosine out of
    // acos's range. An object of radius 1 at 10 m widens the cone by about 5.7 degrees.
    const float angle = std::acos(std::clamp(along / dist, -1.0f, 1.0f));
    return angle <= glm::radians(halfAngle) + widen;
}

// ---------------------------------------------------------------- sim

Sim::Sim(Network network, Settings settings)
    : net_(std::move(network))
    , settings_(settings)
{
    // Sized from net_, since the parameter has been moved from by now. The lists are indexed by
    // edge or crossing number, so those numbers must stay as they are here.
    onEdge_.resize(net_.edges.size());
    holds_.assign(net_.edges.size(), 0);
    people_.assign(net_.crossings.size(), 0);
    crossingHolds_.assign(net_.crossings.size(), 0);
    claims_.assign(net_.crossings.size(), 0);
}

// Removed vehicles leave dead slots in cars_, so its size is not the count.
int Sim::liveCount() const
{
    int n = 0;
    for (const Vehicle& c : cars_) n += c.live ? 1 : 0;
    return n;
}

int Sim::movingCount() const
{
    int n = 0;
    for (const Vehicle& c : cars_) n += c.live && c.v > 0.5f ? 1 : 0;
    return n;
}

// Position and direction are derived from edge, s and offset and go stale when one of them
// changes, so this has to follow. A positive offset lies to the right: for a lane going north it
// moves the vehicle east.
void Sim::place(Vehicle& c) const
{
    const Edge& e = net_.edges[static_cast<std::size_t>(c.edge)];
    c.direction = e.directionAt(c.s);
    c.position = e.pointAt(c.s) + rightOf(c.direction) * c.offset;
}

void Sim::sortEdges()
{
    for (auto& list : onEdge_) list.clear();
    std::fill(holds_.begin(), holds_.end(), 0);
    std::fill(crossingHolds_.begin(), crossingHolds_.end(), 0);
    incoming_.assign(net_.edges.size(), 0.0f);
    for (std::size_t i = 0; i < cars_.size(); ++i) {
        const Vehicle& c = cars_[i];
        if (!c.live) continue;
        // External vehicles are not listed, so the others do not follow them as leaders, but a
        // hold of theirs still counts below.
        if (!c.external) onEdge_[static_cast<std::size_t>(c.edge)].push_back(static_cast<int>(i));
        if (c.held >= 0) {
            ++holds_[static_cast<std::size_t>(c.held)];
            const int into = net_.edges[static_cast<std::size_t>(c.held)].next.front();
            // A holder that has not yet reached the lane beyond its turn has its length and a gap
            // reserved there. Once on that lane it is in the lane's list, and counting both would
            // take its room twice.
            if (c.edge != into) incoming_[static_cast<std::size_t>(into)] += c.length + settings_.minGap;
            for (int k : net_.edges[static_cast<std::size_t>(c.held)].crossings)
                ++crossingHolds_[static_cast<std::size_t>(k)];
        }
    }
    for (auto& list : onEdge_)
        std::sort(list.begin(), list.end(), [this](int a, int b) {
            // Ascending along the edge: the front of a list is the rearmost vehicle, its back the
            // one nearest the junction. roomOn, lookAhead and step rely on this.
            return cars_[static_cast<std::size_t>(a)].s < cars_[static_cast<std::size_t>(b)].s;
        });
}

// Free room runs from the lane's start to the rear of its last vehicle, less what is promised. If
// that vehicle is at 12 m and 4 m long, its rear is at 10; with 6 m promised 4 m remain, too
// little for a need of 7.
bool Sim::roomOn(int lane, float need) const
{
    const auto& list = onEdge_[static_cast<std::size_t>(lane)];
    float space = net_.edges[static_cast<std::size_t>(lane)].length;
    if (!list.empty()) {
        const Vehicle& last = cars_[static_cast<std::size_t>(list.front())];
        space = last.s - 0.5f * last.length;
    }
    // Those already on their way into it take their room first.
    space -= incoming_[static_cast<std::size_t>(lane)];
    return space >= need;
}

// Draws a turn by weight, straight on counting double: with one straight, one left and one right
// the chances are 2, 1 and 1 in 4. Returns -1 when no turn leads to a usable lane, and the vehicle
// then waits at the line.
int Sim::chooseNext(int lane, std::mt19937& rng) const
{
    const Edge& e = net_.edges[static_cast<std::size_t>(lane)];
    int options[8];
    float weights[8];
    int n = 0;
    float total = 0.0f;
    for (int c : e.next) {
        // The two arrays hold eight turns; further ones are not considered.
        if (n == 8) break;
        const Edge& turn = net_.edges[static_cast<std::size_t>(c)];
        if (turn.closed || !net_.usable(turn.next.front())) continue;
        options[n] = c;
        weights[n] = turn.turn == 0 ? 2.0f : 1.0f;
        total += weights[n];
        ++n;
    }
    if (n == 0) return -1;
    float r = std::uniform_real_distribution<float>(0.0f, total)(rng);
    for (int i = 0; i < n; ++i) {
        if (r < weights[i]) return options[i];
        r -= weights[i];
    }
    // Reached when rounding leaves r at or just past the last weight.
    return options[n - 1];
}

// Puts a vehicle on a lane and returns its slot, or -1 if the lane is a connector, out of range or
// not usable, or if there is no room at s.
int Sim::spawn(Kind kind, int edge, float s, float speed, std::mt19937& rng)
{
    if (edge < 0 || edge >= static_cast<int>(net_.edges.size())) return -1;
    const Edge& e = net_.edges[static_cast<std::size_t>(edge)];
    if (e.connector || !net_.usable(edge)) return -1;
    Vehicle c;
    c.live = true;
    c.kind = kind;
    if (kind == Kind::Van) {
        c.length = 5.2f;
        c.width = 2.0f;
    } else if (kind == Kind::Bus) {
        c.length = 11.0f;
        c.width = 2.5f;
    }
    // Clear of both ends: an 11 m bus needs s between 7.5 m and 17.5 m short of the lane's end.
    if (s < 0.5f * c.length + 2.0f || s > e.length - 0.5f * c.length - 12.0f) return -1;
    const float keep = 0.5f * c.length + settings_.minGap + speed * settings_.timeGap;
    for (const Vehicle& o : cars_) {
        if (!o.live) continue;
        // Measured straight between centres, whatever lane the other is in, so a vehicle in the
        // opposite lane can refuse the place too.
        if (glm::length(o.position - e.pointAt(s)) < keep + 0.5f * o.length) return -1;
        // Nor where one is about to come into the lane behind it.
        if (o.held >= 0 && o.edge != edge && net_.edges[static_cast<std::size_t>(o.held)].next.front() == edge &&
            s < keep + 25.0f)
            return -1;
    }
    c.edge = edge;
    c.s = s;
    c.v = speed;
    // A lasting factor on the lane's speed, so that vehicles differ: on a 10 m/s lane they wish
    // for 8.5 to 10.5.
    c.eagerness = std::uniform_real_distribution<float>(0.85f, 1.05f)(rng);
    c.nextEdge = chooseNext(edge, rng);
    // Finds the first stop beyond s; stops must be ascending. With stops at 20 and 60 and s 40,
    // the index becomes 1. If all are passed it equals the number of stops, which means none is
    // left.
    for (std::size_t k = 0; k < e.stops.size(); ++k)
        if (e.stops[k] > s) {
            c.nextBusStop = static_cast<int>(k);
            break;
        } else {
            c.nextBusStop = static_cast<int>(k) + 1;
        }
    place(c);
    // Reusing a dead slot leaves the indices of the others alone, but an index kept after remove
    // may later name a new vehicle.
    for (std::size_t i = 0; i < cars_.size(); ++i)
        if (!cars_[i].live) {
            cars_[i] = c;
            return static_cast<int>(i);
        }
    cars_.push_back(c);
    return static_cast<int>(cars_.size()) - 1;
}

void Sim::remove(int index)
{
    if (index < 0 || index >= static_cast<int>(cars_.size())) return;
    cars_[static_cast<std::size_t>(index)].live = false;
    cars_[static_cast<std::size_t>(index)].held = -1;
    const auto u = static_cast<std::uint64_t>(index);
    // The keys hold one index in the upper 32 bits and the other in the lower. Forgetting the
    // pairs lets a new vehicle in this slot report its own contacts.
    std::erase_if(touching_, [u](std::uint64_t key) { return (key >> 32) == u || (key & 0xffffffffu) == u; });
}

// True when no vehicle holds a turn over the crossing. The count follows the last step: a hold
// dropped when a rear clears the junction is still counted until the next sortEdges.
bool Sim::crossingClear(int crossing) const { return crossingHolds_[static_cast<std::size_t>(crossing)] == 0; }

// A delta of 1 steps on and -1 steps off; each should be matched by the other, because tryHold
// refuses turns over the crossing while the count is above zero.
void Sim::personOn(int crossing, int delta)
{
    int& n = people_[static_cast<std::size_t>(crossing)];
    n = std::max(0, n + delta);
}

// Finds the nearest thing in front, as a gap from nose to rear and a speed. Vehicles are sought by
// their place on the route's edges, obstacles by their distance from its centre line.
Sim::Ahead Sim::lookAhead(int index, const std::vector<Obstacle>& obstacles) const
{
    const Vehicle& c = cars_[static_cast<std::size_t>(index)];
    Ahead best;
    // The route ahead: this edge from here, then up to two more.
    int route[3] = {c.edge, -1, -1};
    const Edge& here = net_.edges[static_cast<std::size_t>(c.edge)];
    route[1] = here.connector ? here.next.front() : c.nextEdge;
    if (route[1] >= 0) {
        const Edge& e1 = net_.edges[static_cast<std::size_t>(route[1])];
        route[2] = e1.connector ? e1.next.front() : -1;
    }
    // The nearest vehicle ahead on the route.
    float base = -c.s; // distance from here to the start of the edge being looked at
    // At 90 m on a 100 m lane base starts at -90 and becomes 10 for the next edge, so a vehicle 5
    // m along that one is 15 m ahead.
    for (int r = 0; r < 3 && route[r] >= 0; ++r) {
        const auto& list = onEdge_[static_cast<std::size_t>(route[r])];
        for (int o : list) {
            if (o == index) continue;
            const Vehicle& other = cars_[static_cast<std::size_t>(o)];
            const float along = base + other.s;
            if (along <= 0.0f) continue;
            const float gap = along - 0.5f * (other.length + c.length);
            if (gap < best.gap) {
                best.gap = gap;
                best.speed = other.v;
            }
            // The list ascends, so the first vehicle found ahead is the nearest on this edge.
            break;
        }
        // A turn leaving the same lane: its first metres run alongside.
        const Edge& re = net_.edges[static_cast<std::size_t>(route[r])];
        if (re.connector)
            for (int sibling : net_.edges[static_cast<std::size_t>(re.from)].next) {
                if (sibling == route[r]) continue;
                for (int o : onEdge_[static_cast<std::size_t>(sibling)]) {
                    if (o == index) continue;
                    const Vehicle& other = cars_[static_cast<std::size_t>(o)];
                    const float along = base + other.s;
                    if (along <= 0.0f || other.s > 12.0f) continue;
                    const float gap = along - 0.5f * (other.length + c.length);
                    if (gap < best.gap) {
                        best.gap = gap;
                        best.speed = other.v;
                    }
                    break;
                }
            }
        // Anything on a later edge would be farther away still.
        if (best.gap < 1e8f) break;
        base += net_.edges[static_cast<std::size_t>(route[r])].length;
        if (base > settings_.lookAhead) break;
    }
    // People and vehicles of the level in the way.
    const float reach = settings_.lookAhead + 5.0f;
    for (const Obstacle& ob : obstacles) {
        const glm::vec2 d = ob.position - c.position;
        if (glm::dot(d, d) > reach * reach) continue;
        float base2 = -c.s;
        bool found = false;
        for (int r = 0; r < 3 && route[r] >= 0 && !found; ++r) {
            const Edge& e = net_.edges[static_cast<std::size_t>(route[r])];
            for (std::size_t i = 1; i < e.points.size(); ++i) {
                const glm::vec2 a = e.points[i - 1], b = e.points[i];
                const glm::vec2 ab = b - a;
                const float len = e.at[i] - e.at[i - 1];
                if (len <= 0.0f) continue;
                // Dividing by the square of len relies on at agreeing with the real distances
                // between the points.
                const float t = std::clamp(glm::dot(ob.position - a, ab) / (len * len), 0.0f, 1.0f);
                const float along = base2 + e.at[i - 1] + t * len;
                if (along < -0.5f * c.length) continue; // behind the vehicle
                const float side = glm::length(ob.position - (a + ab * t));
                // The lane's half width of concern: for a van 2 m wide and an obstacle of radius
                // 0.3 it is 1.7 m either side of the centre line. The vehicle's own offset is not
                // counted.
                if (side > 0.5f * c.width + ob.radius + 0.4f) continue;
                const float gap = along - 0.5f * c.length - ob.radius;
                if (gap < best.gap) {
                    best.gap = gap;
                    // Obstacles are treated as standing, even when they move.
                    best.speed = 0.0f;
                    best.obstacle = ob.id;
                    best.obstacleRadius = ob.radius;
                }
                found = true;
                break;
            }
            base2 += e.length;
            if (base2 > settings_.lookAhead) break;
        }
    }
    return best;
}

// Asks for the right to drive a turn: the light first, then people on its crossings, conflicting
// turns and room beyond. Nothing is counted until all have passed, and then every count changes at
// once so that the next vehicle asking in this step sees the hold.
bool Sim::tryHold(int index, int connector, const std::vector<int>& phases)
{
    Vehicle& c = cars_[static_cast<std::size_t>(index)];
    const Edge& lane = net_.edges[static_cast<std::size_t>(c.edge)];
    const Edge& turn = net_.edges[static_cast<std::size_t>(connector)];
    const float toLine = lane.length - c.s - 0.5f * c.length;
    if (lane.signal >= 0 && !c.misdeed.runsRed) {
        const int phase =
            lane.signal < static_cast<int>(phases.size()) ? phases[static_cast<std::size_t>(lane.signal)] : -1;
        const Light l = lightFor(phase, lane.signalGroup);
        if (l == Light::Red) return false;
        if (l == Light::Amber) {
            // At amber, whoever can still brake in comfort stops. At 10 m/s with a comfortable
            // braking of 2 that takes 25 m, so with half a metre added a nose 30 m away stops and
            // one 20 m away goes on.
            if (toLine > c.v * c.v / (2.0f * settings_.comfortBraking) + 0.5f) return false;
            // Lets step keep the hold if the light turns red before the line, and not report the
            // crossing as a red light run.
            c.amberGo = true;
        }
    }
    bool people = false;
    for (int k : turn.crossings) people = people || people_[static_cast<std::size_t>(k)] > 0;
    if (people) {
        // Kept waiting by people for a while: the next ones wait for it.
        if (c.waited > 1.5f)
            for (int k : turn.crossings) claims_[static_cast<std::size_t>(k)] = 1;
        return false;
    }
    for (int other : turn.conflicts)
        if (holds_[static_cast<std::size_t>(other)] > 0) return false;
    // Without room beyond, the vehicle would come to stand in the junction and block the others.
    if (!roomOn(turn.next.front(), c.length + settings_.minGap + 1.0f)) return false;
    c.held = connector;
    ++holds_[static_cast<std::size_t>(connector)];
    incoming_[static_cast<std::size_t>(turn.next.front())] += c.length + settings_.minGap;
    for (int k : turn.crossings) ++crossingHolds_[static_cast<std::size_t>(k)];
    return true;
}

// Two rectangles are apart if their shadows on one of their four side directions do not meet. Two
// cars 4 m long in line with centres 5 m apart have half lengths adding to 4, so the first axis
// already parts them. Edges that just meet count as overlapping.
bool Sim::overlaps(int a, int b) const
{
    const Vehicle& p = cars_[static_cast<std::size_t>(a)];
    const Vehicle& q = cars_[static_cast<std::size_t>(b)];
    const glm::vec2 axes[4] = {p.direction, rightOf(p.direction), q.direction, rightOf(q.direction)};
    const glm::vec2 d = q.position - p.position;
    for (const glm::vec2& ax : axes) {
        auto extent = [&](const Vehicle& v) {
            return 0.5f * v.length * std::abs(glm::dot(v.direction, ax)) +
                0.5f * v.width * std::abs(glm::dot(rightOf(v.direction), ax));
        };
        if (std::abs(glm::dot(d, ax)) > extent(p) + extent(q)) return false;
    }
    return true;
}

void Sim::step(float dt, const std::vector<int>& phases, const std::vector<Obstacle>& obstacles, const Siren* siren,
    std::mt19937& rng, Events& events)
{
    // Also keeps the division by dt below from meeting zero.
    if (dt <= 0.0f) return;
    sortEdges();
    // Claims last one step; a vehicle still kept waiting by people renews its own in tryHold.
    std::fill(claims_.begin(), claims_.end(), 0);
    const Settings& k = settings_;
    // Lanes first, front of each queue first, so that a hold taken this step
    // is seen by those behind.
    for (std::size_t e = 0; e < onEdge_.size(); ++e) {
        auto& list = onEdge_[e];
        // The lists are not changed while vehicles move, so one that passes on to another edge is
        // not moved a second time in this step.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const int i = *it;
            Vehicle& c = cars_[static_cast<std::size_t>(i)];
            if (c.external) continue;
            const Edge& edge = net_.edges[static_cast<std::size_t>(c.edge)];
            float v0 = edge.speed * c.eagerness * c.misdeed.speedFactor;
            if (edge.connector && edge.turn != 0) v0 = std::min(v0, k.turnSpeed);
            // Stands for no demand yet. Each rule below can only lower it, so the most cautious
            // one wins.
            float acc = 1e9f;
            c.indicator = 0;
            c.blockedByPerson = false;
            if (!edge.connector) {
                const float toLine = edge.length - c.s - 0.5f * c.length;
                if (c.nextEdge >= 0) {
                    const Edge& turn = net_.edges[static_cast<std::size_t>(c.nextEdge)];
                    if (turn.turn != 0) {
                        // The speed from which comfortable braking still comes down to turnSpeed
                        // at the line: with turnSpeed 5, braking 2 and 30 m to go it is the root
                        // of 145, about 12 m/s.
                        v0 = std::min(v0,
                            std::sqrt(k.turnSpeed * k.turnSpeed + 2.0f * k.comfortBraking * std::max(toLine, 0.0f)));
                        if (toLine < 40.0f) c.indicator = turn.turn;
                    }
                    // At the amber a hold taken on the green is given up by one
                    // who can still stop.
                    if (c.held == c.nextEdge && edge.signal >= 0 && !c.amberGo && !c.misdeed.runsRed) {
                        const int phase = edge.signal < static_cast<int>(phases.size())
                            ? phases[static_cast<std::size_t>(edge.signal)]
                            : -1;
                        const Light l = lightFor(phase, edge.signalGroup);
                        if (l != Light::Green) {
                            if (toLine > c.v * c.v / (2.0f * k.comfortBraking) + 0.5f || l == Light::Red) {
                                c.held = -1;
                                // sortEdges has already counted this hold, so the counts are
                                // lowered by hand for those who ask later in the step.
                                --holds_[static_cast<std::size_t>(c.nextEdge)];
                                for (int x : turn.crossings) --crossingHolds_[static_cast<std::size_t>(x)];
                            } else {
                                c.amberGo = true;
                            }
                        }
                    }
                    if (c.held != c.nextEdge) {
                        // Asks early enough to pass without slowing: the stopping distance, a
                        // second of travel and 4 m. At 10 m/s with a braking of 2 that is 39 m.
                        const float commit = c.v * c.v / (2.0f * k.comfortBraking) + c.v + 4.0f;
                        // Only the first in the queue, or one following a
                        // vehicle already through, asks for the junction.
                        bool first = true;
                        auto self = std::find(list.begin(), list.end(), i);
                        // The next entry in the list is the vehicle in front.
                        if (self + 1 != list.end()) first = cars_[static_cast<std::size_t>(*(self + 1))].held >= 0;
                        if (toLine < commit && first) tryHold(i, c.nextEdge, phases);
                    }
                }
                // A bus pulls in at its stops.
                if (c.kind == Kind::Bus && c.nextBusStop < static_cast<int>(edge.stops.size())) {
                    const float stopAt = edge.stops[static_cast<std::size_t>(c.nextBusStop)];
                    const float gap = stopAt - c.s;
                    if (c.busStop > 0.0f) {
                        c.busStop -= dt;
                        // Brakes on until the wait has run out; then the bus looks to its next
                        // stop and drives off.
                        acc = std::min(acc, -k.maxBraking);
                        if (c.busStop <= 0.0f) ++c.nextBusStop;
                    } else if (gap < 0.3f && c.v < 0.3f) {
                        c.busStop = 8.0f;
                    } else if (gap < -1.0f) {
                        // A stop overshot by more than a metre is skipped, as the bus cannot go
                        // back to it.
                        ++c.nextBusStop;
                    } else {
                        // idm comes to rest minGap short of its leader; adding minGap puts the
                        // halt at the stop itself.
                        acc = std::min(acc, idm(k, c.v, v0, gap + k.minGap, 0.0f));
                    }
                }
                // With no turn chosen, held and nextEdge are both -1 and compare equal, so the
                // second test is needed to keep the vehicle behind the line.
                if (c.held != c.nextEdge || c.nextEdge < 0) {
                    // The stop line is a standing leader just before it.
                    acc = std::min(acc, idm(k, c.v, v0, toLine - 0.8f + k.minGap, 0.0f));
                }
                // A siren behind: pull over and wait until it has gone by.
                // (On a road of two lanes each way only the kerb-side lane
                // stops: the siren goes by in the inner lane, and its cars
                // drive on ahead of it rather than block it.)
                if (siren && toLine > 8.0f && (edge.lanes < 2 || edge.lane == 0)) {
                    const glm::vec2 rel = c.position - siren->position;
                    const float ahead = glm::dot(rel, siren->forward);
                    const float side = std::abs(cross(siren->forward, rel));
                    const bool sameWay = glm::dot(siren->forward, c.direction) > 0.6f;
                    // Renewed in every step the siren is near, so the vehicle stays aside for
                    // about a second after it has gone by.
                    if (sameWay && ahead > -3.0f && ahead < 40.0f && side < 4.5f) c.yieldSeconds = 1.0f;
                }
            }
            if (c.yieldSeconds > 0.0f) {
                c.yieldSeconds -= dt;
                // Eases over to the kerb at 0.8 m/s, about 1.4 s for the full 1.1 m.
                if (edge.lane == 0 && !edge.connector) c.offset = std::min(1.1f, c.offset + dt * 0.8f);
                acc = std::min(acc, idm(k, c.v, v0, std::max(0.5f, c.v * c.v / (2.0f * k.comfortBraking)), 0.0f));
                if (c.v < 0.2f) acc = std::min(acc, -k.maxBraking);
            } else if (c.offset > 0.0f) {
                c.offset = std::max(0.0f, c.offset - dt * 0.8f);
            }
            // An offender told to stand somewhere: that spot is a standing
            // leader, on this edge or the next.
            Vehicle::Misdeed& m = c.misdeed;
            // Pulling over before a junction, it gives up its turn there.
            if (m.pullOver && !edge.connector && c.held >= 0 && c.held == c.nextEdge) {
                --holds_[static_cast<std::size_t>(c.held)];
                for (int x : net_.edges[static_cast<std::size_t>(c.held)].crossings)
                    --crossingHolds_[static_cast<std::size_t>(x)];
                c.held = -1;
            }
            if (m.pullOver && m.haltEdge < 0 && !edge.connector) {
                m.haltEdge = c.edge;
                // The spot lies a comfortable stop and 2 m ahead: from 40 m at 10 m/s with a
                // braking of 2 that is 67 m. It is held a metre short of the line, but is never
                // behind the vehicle.
                m.haltAt = std::min(c.s + c.v * c.v / (2.0f * k.comfortBraking) + 2.0f,
                    std::max(c.s, edge.length - 0.5f * c.length - 1.0f));
            }
            if (m.pullOver && edge.lane == 0 && !edge.connector) c.offset = std::min(1.1f, c.offset + dt * 0.8f);
            float toHalt = 1e9f;
            if (m.haltEdge == c.edge && c.s <= m.haltAt + 0.05f) {
                toHalt = m.haltAt - c.s;
            } else if (m.haltEdge >= 0 && m.haltEdge != c.edge) {
                const int next = edge.connector ? edge.next.front() : c.nextEdge;
                if (next == m.haltEdge) {
                    // The rest of this edge and the way along the next: 10 m left and a haltAt of
                    // 30 give 40.
                    toHalt = edge.length - c.s + m.haltAt;
                } else if (next >= 0 && !edge.connector) {
                    // Beyond the junction ahead.
                    const Edge& turn = net_.edges[static_cast<std::size_t>(next)];
                    if (turn.next.front() == m.haltEdge) toHalt = edge.length - c.s + turn.length + m.haltAt;
                }
            }
            if (toHalt < 1e8f) acc = std::min(acc, idm(k, c.v, v0, toHalt + k.minGap, 0.0f));
            // Overrides all the other demands, and nothing in step clears halted again.
            if (m.halted) acc = -k.maxBraking;
            const Ahead ahead = lookAhead(i, obstacles);
            c.blockedBy = -1;
            if (ahead.gap < 1e8f) {
                acc = std::min(acc, idm(k, c.v, v0, ahead.gap, ahead.speed));
                if (ahead.obstacle >= 0 && ahead.gap < 12.0f) c.blockedBy = ahead.obstacle;
            }
            // No rule asked for anything, so it drives as on an open road.
            if (acc > 1e8f) acc = idm(k, c.v, v0, 1e9f, 0.0f);
            acc = std::max(acc, -k.maxBraking);
            float v = std::max(0.0f, c.v + acc * dt);
            // The mean of the old and new speed over the step: from 4 to 6 m/s in 0.1 s is 0.5 m.
            float ds = 0.5f * (c.v + v) * dt;
            // Never into what is ahead, never over a line it may not cross.
            if (ahead.gap < 1e8f) ds = std::min(ds, std::max(0.0f, ahead.gap - 0.3f));
            if (!edge.connector && (c.held != c.nextEdge || c.nextEdge < 0))
                ds = std::min(ds, std::max(0.0f, edge.length - c.s - 0.5f * c.length - 0.3f));
            if (toHalt < 1e8f) ds = std::min(ds, std::max(0.0f, toHalt));
            if (m.halted) ds = 0.0f;
            // Where a limit cut the distance short, the speed is cut to match, or the vehicle
            // would keep a speed it is not moving at.
            if (ds < 0.5f * (c.v + v) * dt) v = std::min(v, ds / dt);
            // Once on at near standstill the lamps stay on up to 0.1 m/s, so they do not flicker
            // as the speed wavers.
            c.braking = acc < -0.6f || (v < 0.1f && c.braking) || v < 0.05f;
            c.acc = acc;
            c.v = v;
            c.waited = v < 0.1f ? c.waited + dt : 0.0f;
            // Held up at its nose by a vehicle of the level that does not
            // move off (the patrol vehicle come up its lane): after a while
            // it backs off a few metres, where nothing stands behind it, to
            // let it out, and stays back while it is there.
            const bool faced =
                !edge.connector && ahead.obstacle >= 0 && ahead.obstacleRadius > 0.55f && ahead.gap < 6.0f + c.backed;
            // Backing off widens the gap, so the limit for faced grows with backed; otherwise the
            // vehicle would roll forward again at once.
            if (faced && c.backed > 0.0f) {
                v = 0.0f;
                ds = 0.0f;
                c.v = 0.0f;
            }
            c.faced = faced && v < 0.1f ? c.faced + dt : 0.0f;
            if (!faced) c.backed = 0.0f;
            c.s += ds;
            // Standing where it was told to, or anywhere once pulled over
            // (held up in a queue short of its spot, it stays there).
            if (toHalt < 1e8f && m.haltEdge == c.edge && std::abs(m.haltAt - c.s) < 0.6f && c.v < 0.1f) m.halted = true;
            if (m.pullOver && !edge.connector && c.v < 0.1f) m.halted = true;
            if (c.faced > 3.0f && c.backed < 6.0f && !m.halted) {
                // Room behind to the start of the edge, with half a metre to spare, so s cannot
                // drop below zero and leave the lane.
                float room = c.s - 0.5f * c.length - 0.5f;
                auto self = std::find(list.begin(), list.end(), i);
                if (self != list.begin()) {
                    const Vehicle& behind = cars_[static_cast<std::size_t>(*(self - 1))];
                    // The entry before in the list is the vehicle behind; minGap is kept to its
                    // nose.
                    room = std::min(room, c.s - behind.s - 0.5f * (c.length + behind.length) - k.minGap);
                }
                // A metre per second at most. A negative room means no backing at all.
                const float back = std::min(1.0f * dt, room);
                if (back > 0.0f) {
                    c.s -= back;
                    c.backed += back;
                }
            }
            // On along the route.
            while (c.s > net_.edges[static_cast<std::size_t>(c.edge)].length) {
                const Edge& from = net_.edges[static_cast<std::size_t>(c.edge)];
                // Carries the rest over: 100.4 m on a 100 m edge becomes 0.4 m on the next. The
                // loop allows for an edge shorter than one step's travel.
                c.s -= from.length;
                if (from.connector) {
                    c.edge = from.next.front();
                    // The next turn is drawn on entering the lane, so the vehicle has its whole
                    // length to slow down and signal.
                    c.nextEdge = chooseNext(c.edge, rng);
                    c.nextBusStop = 0;
                    // A speeder keeps straight on down the street.
                    if (c.misdeed.speedFactor > 1.0f)
                        for (int t : net_.edges[static_cast<std::size_t>(c.edge)].next) {
                            const Edge& turn = net_.edges[static_cast<std::size_t>(t)];
                            if (turn.turn == 0 && !turn.closed && net_.usable(turn.next.front())) c.nextEdge = t;
                        }
                } else {
                    if (from.signal >= 0) {
                        const int phase = from.signal < static_cast<int>(phases.size())
                            ? phases[static_cast<std::size_t>(from.signal)]
                            : -1;
                        if (lightFor(phase, from.signalGroup) == Light::Red && !c.amberGo)
                            (c.misdeed.on ? events.offenderRanRed : events.ranRed).push_back(i);
                        if (c.misdeed.runsRed) c.misdeed.runsRed = false; // one light is enough
                    }
                    // A vehicle without a hold is kept short of the line above, so nextEdge is a
                    // real turn here.
                    c.edge = c.nextEdge;
                    c.nextEdge = -1;
                    c.amberGo = false;
                }
            }
            // The hold goes once its rear is clear of the junction.
            if (c.held >= 0 && c.edge == net_.edges[static_cast<std::size_t>(c.held)].next.front() &&
                c.s - 0.5f * c.length > 0.5f)
                c.held = -1;
            place(c);
        }
    }
    // Touching pairs (there should be none).
    const std::size_t n = cars_.size();
    // Each pair is looked at once, with the lower index in the key's upper half, so a pair has
    // just one key.
    for (std::size_t a = 0; a < n; ++a) {
        if (!cars_[a].live || cars_[a].external) continue;
        for (std::size_t b = a + 1; b < n; ++b) {
            if (!cars_[b].live || cars_[b].external) continue;
            const glm::vec2 d = cars_[a].position - cars_[b].position;
            const float r = 0.5f * (cars_[a].length + cars_[b].length) + 0.5f;
            const std::uint64_t key = (static_cast<std::uint64_t>(a) << 32) | b;
            // The cheap distance test spares most pairs the work of overlaps.
            const bool now = glm::dot(d, d) < r * r && overlaps(static_cast<int>(a), static_cast<int>(b));
            auto it = std::find(touching_.begin(), touching_.end(), key);
            // Reported when the touch begins; the key stays until they part, so a lasting contact
            // is one event and a fresh one after parting is another.
            if (now && it == touching_.end()) {
                touching_.push_back(key);
                events.contacts.push_back({static_cast<int>(a), static_cast<int>(b)});
            } else if (!now && it != touching_.end()) {
                touching_.erase(it);
            }
        }
    }
}

} // namespace traffic
