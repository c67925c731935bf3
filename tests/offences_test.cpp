// The free patrol's offences in the city's traffic: what each kind is
// called, that each really happens in the traffic over a shift, the stop,
// and what becomes of a caught and of a missed offender.

#include "actors/AmbientTraffic.hpp"
#include "actors/AmbientWalkers.hpp"
#include "actors/Offences.hpp"
#include "actors/PoliceLights.hpp"
#include "gameplay_fixture.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/World.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(OffenceNames, EachKindHasItsOwnTraceWordEventAndTitle)
{
    struct Row {
        OffenceKind kind;
        const char* word;
        const char* event;
        bool byVehicle;
    };
    const Row rows[] = {
        {OffenceKind::Speeding, "speeding", "Speeding", true},
        {OffenceKind::RedLight, "red-light", "RedLight", true},
        {OffenceKind::SeatBelt, "seat-belt", "SeatBelt", true},
        {OffenceKind::ZebraStop, "zebra-stop", "ZebraStop", true},
        {OffenceKind::BusStop, "bus-stop", "BusStop", true},
        {OffenceKind::Jaywalking, "jaywalking", "Jaywalking", false},
    };
    std::set<std::string> titles;
    for (const Row& r : rows) {
        EXPECT_STREQ(offenceWord(r.kind), r.word);
        EXPECT_STREQ(offenceEventName(r.kind), r.event);
        EXPECT_EQ(offenceByVehicle(r.kind), r.byVehicle) << r.word;
        titles.insert(offenceTitle(r.kind));
    }
    EXPECT_EQ(titles.size(), std::size(rows));
}

bool inside(glm::vec2 p, glm::vec2 lo, glm::vec2 hi, float grow = 0.0f)
{
    return p.x >= lo.x - grow && p.x <= hi.x + grow && p.y >= lo.y - grow && p.y <= hi.y + grow;
}

struct PatrolScene : gmtest::Gameplay {
    Offences* offences = nullptr;
    CityTraffic* traffic = nullptr;
    CityWalkers* walkers = nullptr;

    // A level played with the countdown halted, in the physics and the
    // navigation (the pavements' people walk only on a navigation mesh).
    void onShift(int level = 1, int vehicle = 1)
    {
        kb::installWorld(engine);
        engine.prefs().setInt(kTrafficSettingKey, 2);
        play(level, vehicle);
        traffic = engine.findObjectOfType<CityTraffic>();
        ASSERT_NE(traffic, nullptr);
        walkers = engine.findObjectOfType<CityWalkers>();
        offences = Offences::of(*engine.activeScene());
        ASSERT_NE(offences, nullptr);
        ASSERT_TRUE(startPlaying());
        gm->stopTimer = false;
    }

    int vehicleOf(const kb::GameObject* go) const
    {
        const auto& cars = traffic->sim()->vehicles();
        for (std::size_t i = 0; i < cars.size(); ++i)
            if (cars[i].live && traffic->vehicleObject(static_cast<int>(i)) == go) return static_cast<int>(i);
        return -1;
    }
    kb::GameObject* named(const std::string& name) const
    {
        for (auto& o : engine.activeScene()->objects())
            if (o->name() == name && o->activeInHierarchy()) return o.get();
        return nullptr;
    }
    // Asks for an offence until one fits: right after the start the traffic
    // near the patrol may hold no vehicle the kind can use yet.
    bool commitSoon(OffenceKind kind, double seconds = 30.0)
    {
        bool done = false;
        runUntil([&] { return done = offences->commitNow(kind); }, seconds);
        return done;
    }
    // Runs until a report comes, up to `seconds`.
    OffenceReport awaitReport(double seconds)
    {
        OffenceReport got;
        runUntil(
            [&] {
                auto r = offences->takeReports();
                if (!r.empty()) got = r.front();
                return !r.empty();
            },
            seconds);
        return got;
    }
};

// A story level never sees an offence: the layer stays off unless a shift
// begins.
TEST_F(PatrolScene, NoOffenceWithoutAShift)
{
    onShift();
    run(90.0);
    EXPECT_FALSE(offences->onShift());
    EXPECT_EQ(offences->committed(), 0);
    EXPECT_FALSE(traced("patrol offence"));
    for (const auto& v : traffic->sim()->vehicles()) EXPECT_FALSE(v.misdeed.on);
}

// A shift of five minutes with the run's fixed seed: every kind comes up,
// and at the moment its trace line says so it is really being done in the
// traffic, the sim's own state showing it; the ordinary traffic still keeps
// every rule.
TEST_F(PatrolScene, EveryKindIsReallyDoneInTheTrafficOverAShift)
{
    onShift();
    offences->beginShift();
    std::map<std::string, int> seen;
    std::size_t read = 0;
    const auto& net = traffic->sim()->network();
    auto check = [&](const std::string& line) {
        std::istringstream in(line.substr(line.find("patrol offence ") + 15));
        std::string word, name;
        in >> word >> name;
        ++seen[word];
        kb::GameObject* go = named(name);
        ASSERT_NE(go, nullptr) << line;
        if (word == "jaywalking") {
            const glm::vec2 p{go->transform().position().x, go->transform().position().z};
            for (const auto& x : net.crossings) EXPECT_FALSE(inside(p, x.min, x.max, 0.5f)) << line;
            for (const auto& s : walkers->pavements) EXPECT_FALSE(inside(p, s.min, s.max)) << line;
            return;
        }
        const int i = vehicleOf(go);
        ASSERT_GE(i, 0) << line;
        const traffic::Vehicle& v = traffic->sim()->vehicles()[static_cast<std::size_t>(i)];
        const traffic::Edge& e = net.edges[static_cast<std::size_t>(v.edge)];
        EXPECT_FALSE(e.closed) << line;
        if (word == "speeding") {
            EXPECT_FALSE(e.connector) << line;
            EXPECT_GT(v.v, e.speed * 1.2f) << line;
            float speed = 0.0f, limit = 0.0f;
            std::string s1, s2;
            in >> s1 >> speed >> s2 >> limit;
            EXPECT_GT(speed, limit) << line;
        } else if (word == "red-light") {
            ASSERT_TRUE(e.connector) << line;
            const traffic::Edge& from = net.edges[static_cast<std::size_t>(e.from)];
            ASSERT_GE(from.signal, 0) << line;
            EXPECT_EQ(traffic::lightFor(traffic->phases()[static_cast<std::size_t>(from.signal)], from.signalGroup),
                traffic::Light::Red)
                << line;
            EXPECT_NE(line.find("red"), std::string::npos);
        } else if (word == "seat-belt") {
            kb::GameObject* sign = nullptr;
            for (int c = 0; c < go->transform().childCount(); ++c)
                if (go->transform().child(c).gameObject().name() == "SeatBeltSign")
                    sign = &go->transform().child(c).gameObject();
            ASSERT_NE(sign, nullptr) << line;
            EXPECT_TRUE(sign->activeInHierarchy());
            EXPECT_TRUE(e.connector || e.length - v.s < 12.5f) << line;
        } else if (word == "zebra-stop") {
            EXPECT_LT(v.v, 0.1f) << line;
            bool onZebra = false;
            for (const auto& x : net.crossings) onZebra = onZebra || inside(v.position, x.min, x.max);
            EXPECT_TRUE(onZebra) << line;
        } else if (word == "bus-stop") {
            EXPECT_LT(v.v, 0.1f) << line;
            bool atStop = false;
            for (float s : e.stops) atStop = atStop || std::abs(s - v.s) < 1.0f;
            EXPECT_TRUE(atStop) << line;
        } else {
            ADD_FAILURE() << "unknown kind: " << line;
        }
    };
    for (int f = 0; f < 60 * 300; ++f) {
        frames(1);
        for (; read < traceLines.size(); ++read)
            if (traceLines[read].find("patrol offence ") != std::string::npos) check(traceLines[read]);
    }
    for (const char* w : {"speeding", "red-light", "seat-belt", "zebra-stop", "bus-stop", "jaywalking"})
        EXPECT_GE(seen[w], 1) << w;
    EXPECT_FALSE(traced("traffic ran-red"));
    EXPECT_FALSE(traced("traffic contact"));
    EXPECT_EQ(offences->committed(), tracedCount("patrol offence "));
}

// Caught, an offender is never reported again and drives on; one left
// alone past the time allowed goes off on its own and counts as missed,
// once.
TEST_F(PatrolScene, ACaughtOffenderIsDoneWithAndAMissedOneCountsOnce)
{
    onShift();
    offences->missAfter = 20.0f;
    offences->firstAfter = 1e6f; // only the offences the test asks for
    offences->beginShift();
    ASSERT_TRUE(commitSoon(OffenceKind::Speeding));
    const OffenceReport first = awaitReport(30.0);
    ASSERT_GT(first.id, 0);
    EXPECT_EQ(first.message.rfind("Speeding on ", 0), 0u) << first.message;
    const int car = vehicleOf(first.offender.get());
    ASSERT_GE(car, 0);
    glm::vec3 at;
    EXPECT_TRUE(offences->offenderPosition(first.id, at));
    offences->caught(first.id);
    offences->caught(first.id); // twice is still once
    EXPECT_EQ(offences->caughtCount(), 1);
    ASSERT_TRUE(commitSoon(OffenceKind::SeatBelt));
    const OffenceReport second = awaitReport(60.0);
    ASSERT_GT(second.id, 0);
    EXPECT_NE(second.id, first.id);
    std::vector<int> missed;
    for (int f = 0; f < 60 * 40; ++f) {
        frames(1);
        for (const OffenceReport& r : offences->takeReports()) EXPECT_NE(r.id, first.id);
        for (int id : offences->takeMissed()) missed.push_back(id);
    }
    EXPECT_FALSE(offences->offenderPosition(first.id, at));
    const auto open = offences->open();
    EXPECT_EQ(std::count(open.begin(), open.end(), first.id), 0);
    EXPECT_FALSE(traffic->sim()->vehicles()[static_cast<std::size_t>(car)].misdeed.on);
    // The missed one, once; it goes on as any other vehicle.
    EXPECT_EQ(missed, std::vector<int>{second.id});
    EXPECT_EQ(offences->missedCount(), 1);
    EXPECT_FALSE(offences->offenderPosition(second.id, at));
    const int other = vehicleOf(second.offender.get());
    if (other >= 0) { EXPECT_FALSE(traffic->sim()->vehicles()[static_cast<std::size_t>(other)].misdeed.on); }
}

// The stop: followed close behind without the siren a speeder drives on;
// with the siren on it pulls over and waits.
TEST_F(PatrolScene, TheSirenCloseBehindPullsTheOffenderOverAndNothingElseDoes)
{
    onShift();
    offences->firstAfter = 1e6f; // only the offences the test asks for
    offences->beginShift();
    ASSERT_TRUE(commitSoon(OffenceKind::Speeding));
    const OffenceReport r = awaitReport(30.0);
    ASSERT_GT(r.id, 0);
    const int car = vehicleOf(r.offender.get());
    ASSERT_GE(car, 0);
    kb::GameObject& patrol = gm->chosenVehicle();
    auto& lights = patrol.component<PoliceLights>();
    if (auto* body = patrol.getComponent<kb::Rigidbody>()) body->isKinematic = true;
    auto follow = [&](double seconds) {
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            const traffic::Vehicle& v = traffic->sim()->vehicles()[static_cast<std::size_t>(car)];
            const glm::vec2 p = v.position - v.direction * 12.0f;
            patrol.transform().setPosition({p.x, 0.0f, p.y});
            patrol.transform().setRotation(
                glm::angleAxis(std::atan2(v.direction.x, v.direction.y), glm::vec3(0.0f, 1.0f, 0.0f)));
            frames(1);
        }
    };
    lights.soundrountingof();
    follow(8.0);
    EXPECT_FALSE(offences->stopped(r.id));
    EXPECT_GT(traffic->sim()->vehicles()[static_cast<std::size_t>(car)].v, 3.0f);
    lights.soundrountingon();
    follow(8.0);
    EXPECT_TRUE(offences->stopped(r.id));
    EXPECT_LT(traffic->sim()->vehicles()[static_cast<std::size_t>(car)].v, 0.1f);
    // It waits for the talk, then drives on.
    lights.soundrountingof();
    run(10.0);
    EXPECT_TRUE(offences->stopped(r.id));
    offences->caught(r.id);
    run(6.0);
    EXPECT_GT(traffic->sim()->vehicles()[static_cast<std::size_t>(car)].v, 1.0f);
}

// On foot: a jaywalker is stopped by the inspector walking up to him, not
// by the inspector further off.
TEST_F(PatrolScene, AJaywalkerStopsForTheInspectorWalkingUpToHim)
{
    onShift();
    offences->firstAfter = 1e6f;
    offences->beginShift();
    ASSERT_TRUE(commitSoon(OffenceKind::Jaywalking));
    const OffenceReport r = awaitReport(60.0);
    ASSERT_GT(r.id, 0);
    kb::GameObject& standIn = engine.activeScene()->create("Inspector");
    offences->inspector = &standIn;
    auto near = [&](float metres) {
        const glm::vec3 p = r.offender->transform().position();
        standIn.transform().setPosition(p + glm::vec3(metres, 0.0f, 0.0f));
    };
    for (int f = 0; f < 120; ++f) {
        near(6.0f);
        frames(1);
    }
    EXPECT_FALSE(offences->stopped(r.id));
    near(1.5f);
    frames(2);
    EXPECT_TRUE(offences->stopped(r.id));
    const glm::vec3 before = r.offender->transform().position();
    run(3.0);
    EXPECT_LT(glm::length(r.offender->transform().position() - before), 0.01f);
    offences->caught(r.id);
    runUntil([&] { return !walkers->lent(r.offender.get()); }, 30.0);
    EXPECT_FALSE(walkers->lent(r.offender.get()));
}

} // namespace
