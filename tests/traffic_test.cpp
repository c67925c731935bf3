// The city's ambient traffic: its lane graph, the traffic rules its
// vehicles keep over a long heavy run, and the traffic in the gameplay scene.

#include "actors/AmbientTraffic.hpp"
#include "actors/TrafficSim.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/LaneGraph.hpp"
#include "content/city/Places.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using kelbrook::city::Axis;
using traffic::Edge;

const traffic::Network& graph()
{
    static const traffic::Network net = kelbrook::city::buildLaneGraph();
    return net;
}

glm::vec2 rightOf(glm::vec2 d) { return {d.y, -d.x}; }

// Inside a block's slab (its pavements and lot): off the road.
bool onBlock(glm::vec2 p)
{
    static const std::vector<kelbrook::city::Block> blocks = [] {
        std::vector<kelbrook::city::Block> all;
        for (int c = 0; c < kelbrook::city::kBlocks; ++c)
            for (int r = 0; r < kelbrook::city::kBlocks; ++r) all.push_back(kelbrook::city::block(c, r));
        return all;
    }();
    for (const auto& b : blocks)
        if (p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y) return true;
    return false;
}

TEST(LaneGraph, EveryLaneKeepsRightAndLeadsOn)
{
    const auto& net = graph();
    int lanes = 0, avenueLanes = 0;
    for (std::size_t i = 0; i < net.edges.size(); ++i) {
        const Edge& e = net.edges[i];
        if (e.connector) {
            ASSERT_EQ(e.next.size(), 1u);
            const Edge& from = net.edges[static_cast<std::size_t>(e.from)];
            const Edge& to = net.edges[static_cast<std::size_t>(e.next.front())];
            EXPECT_LT(glm::length(e.points.front() - from.points.back()), 0.01f) << i;
            EXPECT_LT(glm::length(e.points.back() - to.points.front()), 0.01f) << i;
            continue;
        }
        ++lanes;
        // Every lane goes on somewhere: no dead ends in the grid.
        EXPECT_FALSE(e.next.empty()) << "lane " << i;
        // Right-hand traffic: the street's centre line is on the lane's left.
        const glm::vec2 d = e.directionAt(0.5f * e.length), mid = e.pointAt(0.5f * e.length);
        const bool ns = std::abs(d.y) > 0.5f;
        const float centre = ns ? std::round(mid.x / 80.0f) * 80.0f : std::round(mid.y / 80.0f) * 80.0f;
        const glm::vec2 toCentre = ns ? glm::vec2(centre - mid.x, 0.0f) : glm::vec2(0.0f, centre - mid.y);
        EXPECT_LT(glm::dot(toCentre, rightOf(d)), 0.0f) << "lane " << i << " drives on the left";
        EXPECT_FALSE(onBlock(mid)) << "lane " << i;
        if (e.lanes == 2) ++avenueLanes;
    }
    // 7 lines of 6 stretches each way, two ways, both axes; the avenue twice over.
    EXPECT_EQ(lanes, 2 * 2 * 7 * 6 + 2 * 6);
    EXPECT_EQ(avenueLanes, 4 * 6);
}

TEST(LaneGraph, TurnsComeFromTheRightLanesAndCrossingTurnsExcludeEachOther)
{
    const auto& net = graph();
    for (const Edge& e : net.edges) {
        if (!e.connector) continue;
        const Edge& from = net.edges[static_cast<std::size_t>(e.from)];
        if (e.turn == 1) { EXPECT_EQ(from.lane, 0); } // right from the kerb-side lane
        if (e.turn == -1) { EXPECT_EQ(from.lane, from.lanes - 1); }
        const glm::vec2 a = from.directionAt(from.length),
                        b = net.edges[static_cast<std::size_t>(e.next.front())].directionAt(0.0f);
        const float c = a.x * b.y - a.y * b.x; // > 0: turned left
        if (e.turn == 0) { EXPECT_GT(glm::dot(a, b), 0.99f); }
        if (e.turn == 1) { EXPECT_LT(c, -0.9f); }
        if (e.turn == -1) { EXPECT_GT(c, 0.9f); }
    }
    // At a four-way junction a straight run across is in conflict with the
    // straight run of the crossing street, never with the one it follows.
    const glm::vec2 centre{0.0f, 0.0f}; // the High Street junction
    int straightNS = -1, straightEW = -1;
    for (std::size_t i = 0; i < net.edges.size(); ++i) {
        const Edge& e = net.edges[i];
        if (!e.connector || e.turn != 0 || glm::length(e.pointAt(0.5f * e.length) - centre) > 12.0f) continue;
        const glm::vec2 d = e.directionAt(0.5f * e.length);
        if (d.y > 0.9f && straightNS < 0) straightNS = static_cast<int>(i);
        if (d.x > 0.9f && straightEW < 0) straightEW = static_cast<int>(i);
    }
    ASSERT_GE(straightNS, 0);
    ASSERT_GE(straightEW, 0);
    const auto& conflicts = net.edges[static_cast<std::size_t>(straightNS)].conflicts;
    EXPECT_NE(std::find(conflicts.begin(), conflicts.end(), straightEW), conflicts.end());
}

// The lights as the city runs them: green 8 s, amber 2 s, each junction
// 3.7 s out of step with the one before.
std::vector<int> phasesAt(float t, int signals)
{
    std::vector<int> phases;
    for (int j = 0; j < signals; ++j) {
        const float c = std::fmod(t + 3.7f * static_cast<float>(j), 20.0f);
        phases.push_back(c < 8.0f ? 0 : c < 10.0f ? 1 : c < 18.0f ? 2 : 3);
    }
    return phases;
}

bool overRect(const traffic::Vehicle& v, glm::vec2 lo, glm::vec2 hi)
{
    for (float a : {-0.5f, 0.5f})
        for (float b : {-0.5f, 0.5f}) {
            const glm::vec2 p = v.position + v.direction * (a * v.length) + rightOf(v.direction) * (b * v.width);
            if (p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y) return true;
        }
    return false;
}

// Ten minutes of heavy traffic round a moving point, with people stepping
// onto the crossings whenever they may: nobody runs a red light, no two
// vehicles touch, none leaves the road, none drives over a crossing while
// someone is on it, and the traffic keeps moving.
TEST(TrafficSim, TenHeavyMinutesKeepEveryRule)
{
    traffic::Sim sim(kelbrook::city::buildLaneGraph());
    std::mt19937 rng(7);
    traffic::Events ev;
    const std::vector<traffic::Obstacle> none;
    const float dt = 1.0f / 30.0f;
    struct Walker {
        int crossing;
        float left;
    };
    std::vector<Walker> walkers;
    long ranRed = 0, contacts = 0, offRoad = 0, overPeople = 0, moved = 0;
    double metres = 0.0;
    const auto& net = sim.network();
    const int frames = static_cast<int>(600.0f / dt);
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) * dt;
        // The camera drives round the middle of the city.
        const glm::vec2 focus{120.0f * std::cos(t * 0.01f), 120.0f * std::sin(t * 0.013f)};
        for (std::size_t i = 0; i < sim.vehicles().size(); ++i)
            if (sim.vehicles()[i].live && glm::length(sim.vehicles()[i].position - focus) > 220.0f)
                sim.remove(static_cast<int>(i));
        for (int tries = 0; tries < 20 && sim.liveCount() < 60; ++tries) {
            const int e = std::uniform_int_distribution<int>(0, static_cast<int>(net.edges.size()) - 1)(rng);
            const Edge& lane = net.edges[static_cast<std::size_t>(e)];
            const float s = std::uniform_real_distribution<float>(0.0f, lane.length)(rng);
            if (glm::length(lane.pointAt(s) - focus) > 170.0f) continue;
            const auto kind = tries % 9 == 0 && lane.lanes == 2 ? traffic::Kind::Bus
                : tries % 5 == 0                                ? traffic::Kind::Van
                                                                : traffic::Kind::Car;
            sim.spawn(kind, e, s, 6.0f, rng);
        }
        // People step onto a crossing when no vehicle holds a turn over it
        // (and, at a junction with lights, in their phase).
        const auto phases = phasesAt(t, net.signals);
        if (f % 10 == 0) {
            const int k = std::uniform_int_distribution<int>(0, static_cast<int>(net.crossings.size()) - 1)(rng);
            const auto& cr = net.crossings[static_cast<std::size_t>(k)];
            const bool phaseOk = cr.signal < 0 || phases[static_cast<std::size_t>(cr.signal)] == cr.walkPhase;
            if (sim.crossingClear(k) && phaseOk) {
                sim.personOn(k, 1);
                walkers.push_back({k, 6.0f});
            }
        }
        for (auto& w : walkers) w.left -= dt;
        std::erase_if(walkers, [&](const Walker& w) {
            if (w.left > 0.0f) return false;
            sim.personOn(w.crossing, -1);
            return true;
        });
        std::vector<glm::vec2> before;
        for (const auto& v : sim.vehicles()) before.push_back(v.position);
        ev = {};
        sim.step(dt, phases, none, nullptr, rng, ev);
        ranRed += static_cast<long>(ev.ranRed.size());
        contacts += static_cast<long>(ev.contacts.size());
        for (auto [a, b] : ev.contacts) {
            const auto &p = sim.vehicles()[static_cast<std::size_t>(a)],
                       &q = sim.vehicles()[static_cast<std::size_t>(b)];
            const auto &ep = net.edges[static_cast<std::size_t>(p.edge)],
                       &eq = net.edges[static_cast<std::size_t>(q.edge)];
            ADD_FAILURE() << "contact at t=" << t << " " << a << " edge " << p.edge
                          << (ep.connector ? " turn " : " lane ") << ep.turn << " s " << p.s << " v " << p.v << " held "
                          << p.held << " / " << b << " edge " << q.edge << (eq.connector ? " turn " : " lane ")
                          << eq.turn << " s " << q.s << " v " << q.v << " held " << q.held << " at " << p.position.x
                          << "," << p.position.y;
        }
        for (std::size_t i = 0; i < sim.vehicles().size(); ++i) {
            const auto& v = sim.vehicles()[i];
            if (!v.live) continue;
            if (i < before.size()) metres += glm::length(v.position - before[i]);
            if (onBlock(v.position + v.direction * (0.5f * v.length)) ||
                onBlock(v.position - v.direction * (0.5f * v.length)))
                ++offRoad;
            for (const Walker& w : walkers) {
                const auto& cr = net.crossings[static_cast<std::size_t>(w.crossing)];
                if (overRect(v, cr.min, cr.max)) ++overPeople;
            }
        }
        if (f == frames - 1) moved = sim.movingCount();
    }
    EXPECT_EQ(ranRed, 0);
    EXPECT_EQ(contacts, 0);
    EXPECT_EQ(offRoad, 0);
    EXPECT_EQ(overPeople, 0);
    // Not a city standing still: most of it moves, and on average well over
    // a walker's pace.
    EXPECT_GT(moved, 15);
    EXPECT_GT(metres / (60.0 * 600.0), 3.0);
}

} // namespace

namespace {

// The first eastbound lane of the avenue west of the High Street junction.
int avenueEastbound(const traffic::Network& net, int lane)
{
    for (std::size_t i = 0; i < net.edges.size(); ++i) {
        const Edge& e = net.edges[i];
        if (e.connector || e.lanes != 2 || e.lane != lane) continue;
        if (e.points.front().x < -100.0f && e.points.back().x > e.points.front().x && e.points.back().x < -60.0f)
            return static_cast<int>(i);
    }
    return -1;
}

// A car drives along the avenue with the patrol vehicle close behind it:
// with the siren on it pulls over and stops within a few seconds, and waits
// until the patrol vehicle has passed; with it off it drives on.
TEST(TrafficSim, ACarAheadOfASirenPullsOverAndStopsUntilItHasPassed)
{
    for (bool siren : {true, false}) {
        traffic::Sim sim(kelbrook::city::buildLaneGraph());
        std::mt19937 rng(3);
        const int lane = avenueEastbound(sim.network(), 0);
        ASSERT_GE(lane, 0);
        const int car = sim.spawn(traffic::Kind::Car, lane, 20.0f, 10.0f, rng);
        ASSERT_GE(car, 0);
        traffic::Sim::Siren behind;
        behind.forward = {1.0f, 0.0f};
        const std::vector<int> green(static_cast<std::size_t>(sim.network().signals), 2);
        traffic::Events ev;
        float stoppedAfter = -1.0f;
        for (int f = 0; f < 4 * 60; ++f) {
            const auto& v = sim.vehicles()[static_cast<std::size_t>(car)];
            // Following 12 m behind, as fast as the car went at first.
            behind.position = v.position - glm::vec2(12.0f, 0.0f);
            sim.step(1.0f / 60.0f, green, {}, siren ? &behind : nullptr, rng, ev);
            if (stoppedAfter < 0.0f && sim.vehicles()[static_cast<std::size_t>(car)].v < 0.1f)
                stoppedAfter = static_cast<float>(f) / 60.0f;
        }
        const auto& v = sim.vehicles()[static_cast<std::size_t>(car)];
        if (!siren) {
            EXPECT_LT(stoppedAfter, 0.0f);
            EXPECT_GT(v.v, 2.0f);
            continue;
        }
        EXPECT_GE(stoppedAfter, 0.0f);
        EXPECT_LT(stoppedAfter, 4.0f);
        EXPECT_GT(v.offset, 0.5f); // towards the kerb
        // It stays while the patrol vehicle comes by, and drives on once it is past.
        const glm::vec2 at = v.position;
        for (float x = -12.0f; x < 10.0f; x += 0.2f) {
            behind.position = at + glm::vec2(x, 0.0f);
            sim.step(1.0f / 60.0f, green, {}, &behind, rng, ev);
        }
        EXPECT_LT(glm::length(sim.vehicles()[static_cast<std::size_t>(car)].position - at), 0.5f);
        for (int f = 0; f < 3 * 60; ++f) sim.step(1.0f / 60.0f, green, {}, nullptr, rng, ev);
        EXPECT_GT(sim.vehicles()[static_cast<std::size_t>(car)].v, 2.0f);
    }
}

// On the avenue a car in the inner lane ahead of the siren drives on: the
// patrol vehicle comes by in that lane, and a car standing there would only
// block it.
TEST(TrafficSim, ACarInTheInnerLaneAheadOfASirenDrivesOn)
{
    traffic::Sim sim(kelbrook::city::buildLaneGraph());
    std::mt19937 rng(5);
    const int lane = avenueEastbound(sim.network(), 1);
    ASSERT_GE(lane, 0);
    const int car = sim.spawn(traffic::Kind::Car, lane, 20.0f, 10.0f, rng);
    ASSERT_GE(car, 0);
    const std::vector<int> green(static_cast<std::size_t>(sim.network().signals), 2);
    const std::vector<traffic::Obstacle> none;
    traffic::Events ev;
    float slowest = 1e9f;
    for (int f = 0; f < 4 * 60; ++f) {
        const auto& v = sim.vehicles()[static_cast<std::size_t>(car)];
        const traffic::Sim::Siren siren{v.position - v.direction * 12.0f, v.direction};
        sim.step(1.0f / 60.0f, green, none, &siren, rng, ev);
        if (f > 60) slowest = std::min(slowest, sim.vehicles()[static_cast<std::size_t>(car)].v);
    }
    EXPECT_GT(slowest, 5.0f);
}

// A person (or anything of the level) standing in the lane: the car stops
// short of him, and says which it stopped for.
TEST(TrafficSim, ACarStopsShortOfSomeoneInItsLane)
{
    traffic::Sim sim(kelbrook::city::buildLaneGraph());
    std::mt19937 rng(5);
    const int lane = avenueEastbound(sim.network(), 1);
    ASSERT_GE(lane, 0);
    const int car = sim.spawn(traffic::Kind::Car, lane, 10.0f, 11.0f, rng);
    ASSERT_GE(car, 0);
    const Edge& e = sim.network().edges[static_cast<std::size_t>(lane)];
    const std::vector<traffic::Obstacle> inspector = {{e.pointAt(50.0f), 0.5f, 42}};
    const std::vector<int> green(static_cast<std::size_t>(sim.network().signals), 2);
    traffic::Events ev;
    for (int f = 0; f < 8 * 60; ++f) sim.step(1.0f / 60.0f, green, inspector, nullptr, rng, ev);
    const auto& v = sim.vehicles()[static_cast<std::size_t>(car)];
    EXPECT_LT(v.v, 0.1f);
    const float gap = 50.0f - v.s - 0.5f * v.length - 0.5f;
    EXPECT_GT(gap, 1.0f);
    EXPECT_LT(gap, 4.0f);
    EXPECT_EQ(v.blockedBy, 42);
}

// The patrol vehicle come up a lane nose to nose with a car that stopped
// short of it: after a few seconds the car backs off a few metres to let it
// out, as far as the car behind it leaves room, never into that one; a
// person standing there it only waits for.
TEST(TrafficSim, ACarFacedByThePatrolVehicleBacksOffToLetItOut)
{
    struct Case {
        float radius;
        bool carBehind;
        float least, most; // metres backed
    };
    for (const Case c :
        {Case{1.1f, false, 4.0f, 6.5f}, Case{1.1f, true, -1.0f, 6.5f}, Case{0.5f, false, -1.0f, 0.05f}}) {
        traffic::Sim sim(kelbrook::city::buildLaneGraph());
        std::mt19937 rng(5);
        const int lane = avenueEastbound(sim.network(), 1);
        ASSERT_GE(lane, 0);
        const int behind = c.carBehind ? sim.spawn(traffic::Kind::Car, lane, 20.0f, 0.0f, rng) : -1;
        const int car = sim.spawn(traffic::Kind::Car, lane, 30.0f, 0.0f, rng);
        ASSERT_GE(car, 0);
        const Edge& e = sim.network().edges[static_cast<std::size_t>(lane)];
        const std::vector<traffic::Obstacle> patrol = {{e.pointAt(36.0f), c.radius, 7}};
        const std::vector<int> green(static_cast<std::size_t>(sim.network().signals), 2);
        traffic::Events ev;
        for (int f = 0; f < 60; ++f) sim.step(1.0f / 60.0f, green, patrol, nullptr, rng, ev);
        const float stoppedAt = sim.vehicles()[static_cast<std::size_t>(car)].s;
        for (int f = 0; f < 14 * 60; ++f) {
            sim.step(1.0f / 60.0f, green, patrol, nullptr, rng, ev);
            if (behind >= 0) { ASSERT_FALSE(sim.overlaps(car, behind)); }
            ASSERT_TRUE(ev.contacts.empty()) << "radius " << c.radius;
        }
        const float backed = stoppedAt - sim.vehicles()[static_cast<std::size_t>(car)].s;
        EXPECT_GT(backed, c.least) << "radius " << c.radius << " car behind " << c.carBehind;
        EXPECT_LT(backed, c.most) << "radius " << c.radius << " car behind " << c.carBehind;
    }
}

} // namespace

// ---------------------------------------------------------------- in the gameplay scene

#include "gameplay_fixture.hpp"

#include "actors/PoliceLights.hpp"
#include "platform/render/Render.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace {

struct TrafficScene : gmtest::Gameplay {
    CityTraffic* traffic = nullptr;
    void playWith(int level, int vehicle, int density)
    {
        engine.prefs().setInt(kTrafficSettingKey, density);
        play(level, vehicle);
        traffic = engine.findObjectOfType<CityTraffic>();
        ASSERT_NE(traffic, nullptr);
    }
};

// Whether the camera on screen shows any corner of the vehicle (16:9).
bool onScreen(const kb::Camera& cam, const traffic::Vehicle& v)
{
    const glm::mat4 m = cam.projectionMatrix(16.0f / 9.0f) * cam.viewMatrix();
    for (float a : {-0.5f, 0.5f})
        for (float b : {-0.5f, 0.5f})
            for (float h : {0.0f, 2.0f}) {
                const glm::vec2 p = v.position + v.direction * (a * v.length) +
                    glm::vec2(v.direction.y, -v.direction.x) * (b * v.width);
                const glm::vec4 c = m * glm::vec4(p.x, h, p.y, 1.0f);
                if (c.w > 0.0f && std::abs(c.x) <= c.w && std::abs(c.y) <= c.w && c.z >= -c.w && c.z <= c.w)
                    return true;
            }
    return false;
}

// Heavy traffic through level 9's cut scene (its shots fly about the
// middle of the city) and on: every vehicle comes in where the camera on
// screen does not show it, keeps to the lanes the level leaves it, and the
// trace counts them.
TEST_F(TrafficScene, VehiclesComeInOnlyWhereNoCameraSeesThem)
{
    playWith(9, 1, 3);
    std::vector<char> live;
    int spawned = 0, seen = 0;
    auto check = [&] {
        const auto& cars = traffic->sim()->vehicles();
        const kb::Camera* cam = kb::Camera::active(engine);
        live.resize(cars.size(), 0);
        for (std::size_t i = 0; i < cars.size(); ++i) {
            if (cars[i].live && !live[i]) {
                ++spawned;
                if (cam && onScreen(*cam, cars[i])) {
                    ++seen;
                    const auto cp = cam->transform().position();
                    const auto cf = cam->transform().forward();
                    ADD_FAILURE() << "seen: frame " << engine.time().frameCount << " camera "
                                  << cam->gameObject().name() << " at " << cp.x << "," << cp.y << "," << cp.z << " fwd "
                                  << cf.x << "," << cf.y << "," << cf.z << " vehicle at " << cars[i].position.x << ","
                                  << cars[i].position.y << " unseen says " << traffic->unseen(cars[i].position, 3.0f);
                }
                EXPECT_FALSE(traffic->sim()->network().edges[static_cast<std::size_t>(cars[i].edge)].closed);
            }
            live[i] = cars[i].live ? 1 : 0;
        }
    };
    check();
    frames(1);
    check();
    EXPECT_GT(spawned, 10); // the streets are filled at the start
    for (int f = 0; f < 60 * 40; ++f) {
        if (shown(gm->instructionPopUp)) engine.pressButton("StartOk");
        frames(1);
        check();
    }
    EXPECT_EQ(seen, 0) << spawned << " came in";
    EXPECT_GT(traffic->sim()->liveCount(), 40);
    EXPECT_TRUE(traced(" traffic "));
    EXPECT_FALSE(traced("traffic ran-red"));
    EXPECT_FALSE(traced("traffic contact"));
}

// The siren's switch is what the traffic hears: on from the start, off
// with the siren-off button's operation.
TEST_F(TrafficScene, TheTrafficHearsTheSirenButtons)
{
    playWith(5, 1, 2);
    ASSERT_TRUE(startPlaying());
    frames(2);
    glm::vec2 at, facing;
    EXPECT_TRUE(traffic->sirenOn(at, facing));
    auto& lights = gm->chosenVehicle().component<PoliceLights>();
    lights.soundrountingof();
    frames(2);
    EXPECT_FALSE(traffic->sirenOn(at, facing));
    lights.soundrountingon();
    frames(2);
    EXPECT_TRUE(traffic->sirenOn(at, facing));
}

// No traffic with the setting at none; the level's trace has no traffic.
TEST_F(TrafficScene, NoneMeansNone)
{
    playWith(3, 0, 0);
    run(12.0);
    EXPECT_EQ(traffic->sim()->liveCount(), 0);
    EXPECT_EQ(traffic->density(), TrafficDensity::None);
}

} // namespace
