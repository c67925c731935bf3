// The autoplay: its options, which buttons it presses, its reading of the
// screen, walking and driving to the minimap's target through a player's
// inputs only, the end of a run (won, failed, stuck) with the report of
// where it got stuck, the same trace from the same run; and the real game
// played by it from an empty data directory.

#include "WorldTestKit.hpp"

#include "autoplay/Driver.hpp"
#include "autoplay/Options.hpp"
#include "autoplay/SceneView.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/core/Random.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/physics/WheelSetup.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace worldtest;

namespace {

// ---------------------------------------------------------------- options

TEST(AutoplayOptions, LevelsAndVehicles)
{
    struct Case {
        const char* text;
        std::vector<int> levels; // empty: refused
    };
    const Case cases[] = {
        {"0-11", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"3", {3}},
        {"0,2,5-7", {0, 2, 5, 6, 7}},
        {"4-4,4", {4}},
        {"11", {11}},
        {"12", {}},
        {"-1", {}},
        {"5-3", {}},
        {"0-12", {}},
        {"a", {}},
        {"1,,2", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> out;
        std::string err = autoplay::parseLevels(c.text, out);
        if (c.levels.empty()) {
            EXPECT_FALSE(err.empty()) << c.text;
        } else {
            EXPECT_EQ(err, "") << c.text;
            EXPECT_EQ(out, c.levels) << c.text;
        }
    }
    std::vector<int> v;
    EXPECT_EQ(autoplay::parseVehicles("all", v), "");
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(autoplay::parseVehicles("2", v), "");
    EXPECT_EQ(v, (std::vector<int>{2}));
    EXPECT_EQ(autoplay::parseVehicles("0,1", v), "");
    EXPECT_EQ(v, (std::vector<int>{0, 1}));
    EXPECT_EQ(autoplay::parseVehicles("3,0,3", v), "");
    EXPECT_EQ(v, (std::vector<int>{3, 0}));
    for (const char* bad : {"4", "-1", "bike", "", "0,", ",1", "0,4"})
        EXPECT_FALSE(autoplay::parseVehicles(bad, v).empty()) << bad;
}

// ---------------------------------------------------------------- buttons

TEST(AutoplayButtons, PressesWhatTheMissionAsksAndNothingThatLeavesOrPauses)
{
    // The pop-ups' confirmations go before the mission's buttons.
    EXPECT_LT(autoplay::pressRank("GameManager.StartOk"), autoplay::pressRank("GameManager.sitOnCar"));
    EXPECT_LT(autoplay::pressRank("GameManager.SIOk"), autoplay::pressRank("GameManager.LeavtheCar"));
    for (const char* op : {"GameManager.StartOk", "GameManager.InfoOk", "GameManager.SIOk", "GameManager.okTutorial",
             "GameManager.sitOnCar", "GameManager.LeavtheCar", "GameManager.makeChalan", "GameManager.clearTrafic",
             "DiscussionManagr.NextLine", "GameManager.closerateus"})
        EXPECT_GE(autoplay::pressRank(op), 0) << op;
    for (const char* op : {"GameManager.PauseMenue", "GameManager.InfoInstruction", "GameManager.ReStart",
             "GameManager.Home", "GameManager.HomeSuccess", "GameManager.skipOk", "GameManager.openrateus",
             "GameManager.RateUs", "GameManager.WatchVideo", "GameManager.fast", "ControlTypeFull.UseTiltMode",
             "VehicleController.gearUp", "GameManager.hornon", "PoliceLights.SirenOn", "Unknown.Thing"})
        EXPECT_EQ(autoplay::pressRank(op), -1) << op;
}

TEST(AutoplayBearing, PositiveToTheRightOfTheHeading)
{
    const glm::vec3 o(0.0f), north(0.0f, 0.0f, 1.0f), east(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(autoplay::bearingTo(o, north, {0, 0, 5}), 0.0f, 1e-4f);
    EXPECT_NEAR(autoplay::bearingTo(o, north, {5, 0, 5}), 45.0f, 1e-3f);
    EXPECT_NEAR(autoplay::bearingTo(o, north, {-5, 0, 0}), -90.0f, 1e-3f);
    EXPECT_NEAR(std::abs(autoplay::bearingTo(o, north, {0, 0, -5})), 180.0f, 1e-3f);
    EXPECT_NEAR(autoplay::bearingTo(o, east, {0, 0, -5}), 90.0f, 1e-3f);
    EXPECT_NEAR(autoplay::bearingTo({2, 7, 2}, north, {2, -3, 9}), 0.0f, 1e-4f); // height does not count
}

TEST(AutoplaySeed, TheGamesChanceFollowsTheSeed)
{
    auto picks = [](std::uint32_t seed) {
        kb::Engine engine(kb::EngineConfig{"", false, false});
        kb::Random::of(engine).seed(seed);
        std::vector<std::size_t> out;
        for (int i = 0; i < 32; ++i) out.push_back(kb::Random::of(engine).pick(5));
        return out;
    };
    EXPECT_EQ(picks(3), picks(3));
    EXPECT_NE(picks(3), picks(4));
    for (auto p : picks(9)) EXPECT_LT(p, 5u);
    kb::Engine engine(kb::EngineConfig{"", false, false});
    EXPECT_EQ(kb::Random::of(engine).pick(0), 0u);
}

// ---------------------------------------------------------------- a small level

// A small level: on foot (the joystick walks the inspector) or at the wheel
// of a car. Reaching the minimap's marker shows a pop-up whose OK wins: the
// level's success event, then the success panel. A pause button and a
// restart button are on screen all along; pressing either spoils the run.
struct Mission : kb::Component {
    kb::Ref<kb::Transform> mover, goal;
    kb::Ref<kb::GameObject> popup, success, fail;
    bool driving = false;
    bool spoiled = false;
    float failAfter = 0.0f;       // game seconds; 0: never
    std::vector<glm::vec3> track; // where the mover was, frame by frame
    void update() override
    {
        track.push_back(mover->position());
        if (!goal.get() || popup->activeSelf() || success->activeSelf()) return;
        glm::vec3 a = mover->position(), b = goal->position();
        float d = glm::length(glm::vec2(a.x - b.x, a.z - b.z));
        bool still = !driving || std::abs(mover->gameObject().component<kb::VehicleController>().speed) < 2.0f;
        if (d < (driving ? 3.0f : 1.0f) && still) popup->setActive(true);
        if (failAfter > 0.0f && engine().time().time > failAfter) fail->setActive(true);
    }
    void Confirm()
    {
        popup->setActive(false);
        engine().customEvent("Level Success01");
        success->setActive(true);
    }
    void Spoil() { spoiled = true; }
};

kb::GameObject& testCar(kb::Scene& s, glm::vec3 at, float yaw)
{
    auto& g = box(s, "Car", at, {1.8f, 1.2f, 4.2f});
    g.transform().setEulerAngles({0.0f, yaw, 0.0f});
    g.component<kb::BoxCollider>().center = {0.0f, 0.6f, 0.0f};
    body(g, 1200.0f);
    auto& setup = g.addComponent<kb::WheelSetup>();
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        glm::vec3 hub((i % 2) ? 0.75f : -0.75f, 0.35f, front ? 1.4f : -1.4f);
        auto& wheel = s.create("CarWheel" + std::to_string(i), &g);
        wheel.transform().setLocalPosition(hub - glm::vec3(0.0f, 0.3f, 0.0f));
        setup.wheels.push_back({kb::Ref<kb::Transform>(&wheel.transform()), hub, 0.35f, front, true});
    }
    g.addComponent<kb::VehicleController>().maxSpeed = 100.0f;
    return g;
}

struct SmallLevel {
    bool driving = false;
    glm::vec3 goalAt{8.0f, 0.0f, 12.0f};
    float yaw = 0.0f; // the mover's start heading
    float failAfter = 0.0f;
    kb::MobileControl mode = kb::MobileControl::TouchButtons;
    bool wall = false; // a wall between the start and the goal
    // A street 10 m kerb to kerb along z (x from -5 to 5), pavements
    // standing 0.12 m over it either side; `road` wide instead of 10.
    float road = 0.0f;
    std::vector<glm::vec3> standing; // vehicles standing on it (kinematic bodies)

    std::unique_ptr<kb::Engine> engine;
    std::vector<std::string> trace;
    Mission* mission = nullptr;

    void build()
    {
        kb::EngineConfig cfg;
        cfg.trace = true;
        cfg.logToStderr = false;
        engine = std::make_unique<kb::Engine>(cfg);
        kb::installWorld(*engine);
        kb::VehicleSettings::of(*engine).mobileControl = mode;
        engine->registerScene("Small", [this](kb::Scene& s) {
            ground(s);
            if (wall) box(s, "Wall", {goalAt.x * 0.5f, 1.5f, goalAt.z * 0.5f}, {6.0f, 3.0f, 0.6f});
            if (road > 0.0f)
                for (float side : {-1.0f, 1.0f})
                    box(s, "Pavement", {side * (0.5f * road + 10.0f), 0.06f, 100.0f}, {20.0f, 0.12f, 300.0f});
            for (const glm::vec3& at : standing) {
                auto& parked = box(s, "Standing", at + glm::vec3(0.0f, 0.7f, 0.0f), {1.8f, 1.4f, 4.2f});
                body(parked, 1200.0f, true);
            }
            auto& goal = s.create("Goal");
            goal.transform().setPosition(goalAt);
            goal.addComponent<kb::MinimapMarker>();

            kb::GameObject* mover = nullptr;
            if (driving) {
                mover = &testCar(s, {0.0f, 0.2f, 0.0f}, yaw);
            } else {
                mover = &s.create("Inspector");
                mover->transform().setPosition({0.0f, 1.0f, 0.0f});
                mover->transform().setEulerAngles({0.0f, yaw, 0.0f});
            }
            mover->addComponent<kb::MinimapMarker>(); // the player's own dot

            auto& hud = s.create("Hud");
            hud.addComponent<kb::Canvas>();
            auto& stick = s.create("Joystick", &hud).addComponent<kb::VirtualJoystick>();
            stick.inputEnabled = !driving;
            if (!driving) stick.target = &mover->transform();
            auto& map = s.create("Map", &hud).addComponent<kb::Minimap>();
            map.target = &mover->transform();

            auto& m = s.create("Mission").addComponent<Mission>();
            m.driving = driving;
            m.failAfter = failAfter;
            m.mover = &mover->transform();
            m.goal = &goal.transform();
            for (const char* op : {"GameManager.PauseMenue", "GameManager.ReStart"})
                s.create(op, &hud).addComponent<kb::Button>().bind(op, [&m] { m.Spoil(); });
            auto& popup = s.create("Popup", &hud);
            popup.traced = true;
            popup.setActive(false);
            s.create("Ok", &popup).addComponent<kb::Button>().bind(m, "StartOk", &Mission::Confirm);
            auto& success = s.create("SuccessPanel", &hud);
            success.traced = true;
            success.setActive(false);
            auto& fail = s.create("FailPanel", &hud);
            fail.traced = true;
            fail.setActive(false);
            m.popup = &popup;
            m.success = &success;
            m.fail = &fail;
            mission = &m;
        });
    }

    // Plays until the driver ends the run (or 120 s of the clock).
    autoplay::Outcome play(autoplay::Driver& driver)
    {
        build();
        engine->setTrace([this, &driver](const std::string& line) {
            trace.push_back(line);
            driver.traceLine(line);
        });
        engine->setInputSource(&driver);
        if (!engine->bootScene("Small")) return autoplay::Outcome::Stuck;
        for (int f = 0; f < 120 * 60 && !engine->quitRequested(); ++f) engine->step(1.0f / 60.0f);
        return driver.outcome();
    }
};

autoplay::DriverSettings settingsFor(double limit = 100.0)
{
    autoplay::DriverSettings s;
    s.limitSeconds = limit;
    return s;
}

bool traced(const std::vector<std::string>& trace, const std::string& part)
{
    for (auto& l : trace)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

TEST(AutoplayPlays, WalksToTheMarkerFromAnyHeadingAndConfirms)
{
    // The target ahead, to the right, to the left and behind the inspector.
    for (float yaw : {0.0f, 90.0f, -90.0f, 180.0f}) {
        SmallLevel level;
        level.yaw = yaw;
        autoplay::Driver driver(settingsFor());
        EXPECT_EQ(level.play(driver), autoplay::Outcome::Won) << "yaw " << yaw << "\n" << driver.report();
        EXPECT_FALSE(level.mission->spoiled) << "yaw " << yaw;
        EXPECT_TRUE(traced(level.trace, "autoplay press Mission.StartOk")) << "yaw " << yaw;
        EXPECT_TRUE(traced(level.trace, "autoplay target Goal")) << "yaw " << yaw;
        // Walking, not jumping: about 14 m at 3 m/s, plus turning.
        EXPECT_GT(level.engine->time().time, 4.0);
    }
}

TEST(AutoplayPlays, WalksAroundAWallOnTheNavigationMesh)
{
    SmallLevel level;
    level.wall = true;
    level.goalAt = {0.0f, 0.0f, 14.0f};
    autoplay::Driver driver(settingsFor());
    EXPECT_EQ(level.play(driver), autoplay::Outcome::Won) << driver.report();
    // The inspector walks through walls (the joystick moves him without
    // collisions), so only the path keeps him out of this one: 6 m wide,
    // across the straight way at z = 7.
    for (const auto& p : level.mission->track)
        ASSERT_FALSE(std::abs(p.x) < 3.0f && std::abs(p.z - 7.0f) < 0.3f)
            << "through the wall at " << p.x << " " << p.z;
}

TEST(AutoplayPlays, DrivesToTheMarkerAndStopsThereInEveryControlMode)
{
    const kb::MobileControl modes[] = {
        kb::MobileControl::TouchButtons, kb::MobileControl::Tilt, kb::MobileControl::SteeringWheel};
    for (auto mode : modes) {
        SmallLevel level;
        level.driving = true;
        level.mode = mode;
        level.goalAt = {30.0f, 0.0f, 45.0f};
        autoplay::Driver driver(settingsFor());
        EXPECT_EQ(level.play(driver), autoplay::Outcome::Won) << "mode " << static_cast<int>(mode) << "\n"
                                                              << driver.report();
        EXPECT_FALSE(level.mission->spoiled);
        EXPECT_GE(driver.playSeconds(), -1.0);
    }
}

// Where the car was while it drove the middle of the street, from z = 20 to
// z = 60 (clear of the start and of the goal).
std::vector<glm::vec3> midStreet(const SmallLevel& level)
{
    std::vector<glm::vec3> out;
    for (const auto& p : level.mission->track)
        if (p.z > 20.0f && p.z < 60.0f) out.push_back(p);
    return out;
}

TEST(AutoplayPlays, KeepsToTheRightHalfOfTheRoad)
{
    // Northbound the right-hand side is east (+x). The goal lies ahead on
    // the left-hand kerb, so the shortest way runs up the wrong side. A
    // street of 10 m: the middle of its right half, 2.5 m out; a road of
    // 20 m with its median in the middle: the lane next to the median.
    struct Case {
        float road, lo, hi;
    };
    for (const Case c : {Case{10.0f, 1.2f, 4.0f}, Case{20.0f, 1.5f, 6.0f}}) {
        SmallLevel level;
        level.driving = true;
        level.road = c.road;
        level.goalAt = {-0.5f * c.road + 1.5f, 0.0f, 90.0f};
        autoplay::Driver driver(settingsFor());
        ASSERT_EQ(level.play(driver), autoplay::Outcome::Won) << "road " << c.road << "\n" << driver.report();
        const auto mid = midStreet(level);
        ASSERT_FALSE(mid.empty());
        for (const auto& p : mid) {
            ASSERT_GT(p.x, c.lo) << "road " << c.road << ": left of its lane at z " << p.z;
            ASSERT_LT(p.x, c.hi) << "road " << c.road << ": right of its lane at z " << p.z;
        }
    }
}

TEST(AutoplayPlays, GoesRoundAVehicleStandingInItsLaneAndNeverIntoIt)
{
    // A car standing in the right-hand lane: the autoplay stops short, then
    // goes round it on the left and comes back to its lane. Its own body
    // (1.8 by 4.2) never overlaps the standing one's.
    SmallLevel level;
    level.driving = true;
    level.road = 10.0f;
    level.standing = {{2.5f, 0.0f, 35.0f}};
    level.goalAt = {2.5f, 0.0f, 90.0f};
    autoplay::Driver driver(settingsFor());
    ASSERT_EQ(level.play(driver), autoplay::Outcome::Won) << driver.report();
    EXPECT_TRUE(traced(level.trace, "going round on the left"));
    for (const auto& p : level.mission->track)
        ASSERT_FALSE(std::abs(p.x - 2.5f) < 1.8f && std::abs(p.z - 35.0f) < 4.2f)
            << "into the standing car at " << p.x << " " << p.z;
    bool backInLane = false;
    for (const auto& p : level.mission->track) backInLane = backInLane || (p.z > 55.0f && p.z < 80.0f && p.x > 1.2f);
    EXPECT_TRUE(backInLane);
}

TEST(AutoplayPlays, TheSameRunGivesTheSameTraceAndTheSeedChangesOnlyTheReactions)
{
    auto run = [](std::uint32_t seed) {
        SmallLevel level;
        level.yaw = 120.0f;
        auto s = settingsFor();
        s.seed = seed;
        autoplay::Driver driver(s);
        level.play(driver);
        return level.trace;
    };
    auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(AutoplayPlays, AFailedOrStuckLevelSaysWhereItStood)
{
    struct Case {
        float failAfter;
        double limit;
        autoplay::Outcome expected;
        const char* why;
    };
    // The goal walled off far away: never reached.
    const Case cases[] = {
        {3.0f, 100.0, autoplay::Outcome::Failed, "the failure panel opened"},
        {0.0f, 4.0, autoplay::Outcome::Stuck, "not won after 4 s"},
    };
    for (const auto& c : cases) {
        SmallLevel level;
        level.goalAt = {0.0f, 0.0f, 150.0f};
        level.failAfter = c.failAfter;
        auto s = settingsFor(c.limit);
        s.level = 5;
        autoplay::Driver driver(s);
        EXPECT_EQ(level.play(driver), c.expected);
        std::string report = driver.report();
        EXPECT_NE(report.find("level 5"), std::string::npos) << report;
        EXPECT_NE(report.find(c.why), std::string::npos) << report;
        EXPECT_NE(report.find("last target: Goal at 0.0 150.0"), std::string::npos) << report;
        EXPECT_NE(report.find("at the end: on foot at 0.0 "), std::string::npos) << report;
        EXPECT_NE(report.find("buttons on screen: GameManager.PauseMenue, GameManager.ReStart"), std::string::npos)
            << report;
        EXPECT_NE(report.find("autoplay walking at"), std::string::npos) << report; // the last trace lines
        EXPECT_TRUE(level.engine->quitRequested());
    }
}

TEST(AutoplayView, ReadsButtonsPanelsMarkersAndWhoIsControlled)
{
    SmallLevel level;
    level.build();
    ASSERT_TRUE(level.engine->bootScene("Small"));
    level.engine->step(1.0f / 60.0f);
    auto view = autoplay::SceneView::read(*level.engine);
    EXPECT_EQ(view.control, autoplay::Control::Walk);
    EXPECT_EQ(view.inspector.path, "Inspector");
    EXPECT_TRUE(view.hasButton("GameManager.PauseMenue"));
    EXPECT_FALSE(view.hasButton("Mission.StartOk")); // its pop-up is hidden
    EXPECT_FALSE(view.panelShown("Popup"));
    ASSERT_EQ(view.markers.size(), 2u);
    EXPECT_EQ(view.markers[0].path, "Goal");
    EXPECT_FALSE(view.markers[0].onFollowed);
    EXPECT_TRUE(view.markers[1].onFollowed);
    EXPECT_EQ(view.mapFollows, "Inspector");

    level.mission->popup->setActive(true);
    view = autoplay::SceneView::read(*level.engine);
    EXPECT_TRUE(view.hasButton("Mission.StartOk"));
    EXPECT_TRUE(view.panelShown("Popup"));
    EXPECT_FALSE(view.panelShown("opup")); // whole names only
}

// ---------------------------------------------------------------- the game

struct GameAutoplay : ::testing::Test {
    std::filesystem::path root;
    void SetUp() override
    {
        if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
        root = std::filesystem::temp_directory_path() / ("kelbrook-autoplay-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Runs the autoplay from an empty data directory; returns stdout (the
    // trace and the results) and the exit status.
    std::string run(const std::string& args, const std::string& dirName, int& status)
    {
        auto dir = root / dirName;
        std::filesystem::create_directories(dir);
        std::string cmd = std::string(std::getenv("KELBROOK_BIN")) + " --headless --autoplay --trace --data-dir " +
            dir.string() + " " + args + " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 4096> buf;
        while (auto n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
        status = pclose(pipe.release());
        return out;
    }
};

bool has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

// Every level with the two cars the front-end run below does not drive
// (car 2 and car 3), each straight into the level: with the bike and car 1
// from the front end, every level is won with every patrol vehicle.
struct Winnable {
    int level;
    int vehicle;
};
std::vector<Winnable> otherCars()
{
    std::vector<Winnable> all;
    for (int vehicle : {2, 3})
        for (int level = 0; level < 12; ++level) all.push_back({level, vehicle});
    return all;
}

struct WinnableLevel : GameAutoplay, ::testing::WithParamInterface<Winnable> {};

TEST_P(WinnableLevel, IsWonCleanly)
{
    const Winnable w = GetParam();
    int status = -1;
    std::string args = "--autoplay-start level --autoplay-levels " + std::to_string(w.level) + " --autoplay-vehicle " +
        std::to_string(w.vehicle);
    std::string out = run(args, "win", status);
    std::string level = std::to_string(w.level);
    auto tail = [&] { return out.substr(out.size() > 8000 ? out.size() - 8000 : 0); };
    EXPECT_EQ(status, 0) << args << "\n" << tail();
    EXPECT_TRUE(has(out, "analytics Level Success" + level + "1")) << args;
    EXPECT_TRUE(has(out, " activate PopupCanvas/SuccessPanel\n")) << args;
    EXPECT_TRUE(has(out, "autoplay result level " + level + " vehicle " + std::to_string(w.vehicle) + " won"));
    EXPECT_FALSE(has(out, "log error")) << args << "\n" << tail();
    EXPECT_FALSE(has(out, "missing object")) << args;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WinnableLevel, ::testing::ValuesIn(otherCars()), [](const ::testing::TestParamInfo<Winnable>& i) {
        return "Level" + std::to_string(i.param.level) + "Vehicle" + std::to_string(i.param.vehicle);
    });

TEST_F(GameAutoplay, TheSameRunTwiceGivesTheSameTraceAndALevelNotWonSaysWhere)
{
    // Level 3 on foot and then at the wheel of the bike, cut short: whether or
    // not it is won, both runs read alike, and a run not won tells where it
    // stood.
    int a = -1, b = -1;
    const std::string args = "--autoplay-start level --autoplay-levels 3 --autoplay-limit 45";
    std::string first = run(args, "first", a);
    std::string second = run(args, "second", b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(has(first, "autoplay press GameManager.StartOk")) << first;
    EXPECT_TRUE(has(first, "autoplay result level 3 vehicle 0 ")) << first;
    if (a != 0) {
        EXPECT_TRUE(has(first, "autoplay: level 3 vehicle 0 ")) << first;
        EXPECT_TRUE(has(first, "  last target: ")) << first;
        EXPECT_TRUE(has(first, "  last trace lines:")) << first;
    }
}

TEST_F(GameAutoplay, WinsEveryLevelWithTheBikeAndThenACarThroughTheFrontEnd)
{
    // From an empty data directory, as a player goes: the twelve levels with
    // the bike, then the twelve again with car 1 (the player's once level 3
    // is won), each from the level selection, each left by the success
    // panel's Next.
    int status = -1;
    std::string out = run("--autoplay-levels 0-11 --autoplay-vehicle 0,1", "all", status);
    auto tail = [&] { return out.substr(out.size() > 8000 ? out.size() - 8000 : 0); };
    EXPECT_EQ(status, 0) << tail();
    for (int vehicle : {0, 1})
        for (int level = 0; level < 12; ++level) {
            std::string result =
                "autoplay result level " + std::to_string(level) + " vehicle " + std::to_string(vehicle) + " won";
            EXPECT_TRUE(has(out, result)) << result;
        }
    // Each level's success event and panel, once per vehicle.
    for (int level = 0; level < 12; ++level) {
        std::string event = "analytics Level Success" + std::to_string(level) + "1\n";
        auto first = out.find(event);
        ASSERT_NE(first, std::string::npos) << event;
        EXPECT_NE(out.find(event, first + 1), std::string::npos) << event;
    }
    std::size_t panels = 0;
    for (auto at = out.find(" activate PopupCanvas/SuccessPanel\n"); at != std::string::npos;
         at = out.find(" activate PopupCanvas/SuccessPanel\n", at + 1))
        ++panels;
    EXPECT_EQ(panels, 24u);
    EXPECT_FALSE(has(out, "log error")) << tail();
    EXPECT_FALSE(has(out, "missing object")) << tail();
    // What the store keeps: the progress stops at the last level (the last
    // level's Next moves it no further), and 500 for each of the 24 wins
    // (car 1 came free with level 3).
    kb::Prefs prefs((root / "all" / "prefs.sqlite").string(), nullptr);
    EXPECT_EQ(prefs.getInt("SavedQuest"), 11);
    EXPECT_EQ(prefs.getInt("TotalScore"), 12000);
    EXPECT_EQ(prefs.getInt("car1"), 1);
}

TEST_F(GameAutoplay, GoesThroughTheFrontEndAsAPlayerDoes)
{
    // From an empty data directory with a car: the privacy prompt, the menu's
    // Play, the showroom (browse to car 1, which costs more than the empty
    // score: unlocked with a video), Play, level 0's button; then the level.
    int status = -1;
    std::string out = run("--autoplay-levels 0 --autoplay-vehicle 1 --autoplay-limit 40", "front", status);
    const char* inOrder[] = {"scene Startup", "autoplay press PrivacyPolicy.AcceptPolicy", "scene MainMenu",
        "autoplay press mainmenu.PlayLevel", "scene Inappurchase", "autoplay press gameplay.nextteam",
        "autoplay press gameplay.watchVideo", "autoplay press gameplay.playlevel", "scene CrazyLevelScene",
        "autoplay press CLManager.setLevel(0)", "scene Gameplay", "level 0 built", "autoplay press GameManager.StartOk",
        "autoplay result level 0 vehicle 1 "};
    std::size_t at = 0;
    for (const char* step : inOrder) {
        auto next = out.find(step, at);
        ASSERT_NE(next, std::string::npos) << "missing, or out of order: " << step << "\n" << out.substr(0, 12000);
        at = next;
    }
    EXPECT_FALSE(has(out, "press gameplay.backteam"));
    EXPECT_FALSE(has(out, "press mainmenu.Reset"));

    // Car 3 with a score to buy it: the showroom has no arrow to the last car,
    // so the Right arrow key browses to it; then Buy and its confirmation.
    {
        std::filesystem::create_directories(root / "car3");
        kb::Prefs prefs((root / "car3" / "prefs.sqlite").string(), nullptr);
        prefs.setInt("TotalScore", 3000);
    }
    out = run("--autoplay-levels 0 --autoplay-vehicle 3 --autoplay-limit 40", "car3", status);
    const char* toCar3[] = {"scene Inappurchase", "autoplay key Right", "autoplay press gameplay.bikeselect",
        "autoplay press gameplay.BUYCAR", "autoplay press gameplay.playlevel", "autoplay press CLManager.setLevel(0)",
        "level 0 built"};
    at = 0;
    for (const char* step : toCar3) {
        auto next = out.find(step, at);
        ASSERT_NE(next, std::string::npos) << "missing, or out of order: " << step << "\n" << out.substr(0, 12000);
        at = next;
    }

    // A level still locked on a fresh store does not open: said so, not
    // played around.
    out = run("--autoplay-levels 5 --autoplay-limit 60", "locked", status);
    EXPECT_EQ(status, 256) << out; // exit code 1
    EXPECT_TRUE(has(out, "autoplay result level 5 vehicle 0 stuck")) << out;
    EXPECT_TRUE(has(out, "level 5 does not open from the level selection")) << out;
    EXPECT_FALSE(has(out, "scene Gameplay")) << out;
}

TEST_F(GameAutoplay, RefusesBadChoices)
{
    for (const char* args : {"--autoplay-levels 12", "--autoplay-vehicle 4", "--autoplay-levels 2-1",
             "--autoplay-limit 0", "--level 3", "--autoplay-start menu", "--script /dev/null"}) {
        int status = 0;
        run(std::string(args) + " --frames 1", "bad", status);
        EXPECT_NE(status, 0) << args;
    }
}

} // namespace
