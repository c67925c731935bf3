// The free patrol's shift in the real gameplay scene: a report, the catch
// (the talk, the ticket), the end with its report panel, the score into
// "TotalScore" and the best shift in the store.

#include "gameplay_fixture.hpp"

#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "mission/PatrolShift.hpp"
#include "platform/ui/Minimap.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace gmtest {
namespace {

struct Patrol : Gameplay {
    explicit Patrol(std::string dataDir = {})
        : Gameplay(std::move(dataDir))
    {
    }
    PatrolShift& shift() { return *gm->shift; }

    // A shift with a vehicle, up to the confirmed instruction.
    void startShift(int vehicle = 1)
    {
        gameplay::count = vehicle;
        kelbrook::choosePatrol(true);
        boot();
        ASSERT_TRUE(gm->patrol);
        ASSERT_TRUE(startPlaying());
        frames(2);
    }
    // An offender reported and standing still beside the patrol vehicle.
    kb::GameObject& offenderBeside(int id, int kind)
    {
        kb::GameObject& car = *gm->EnemyVehical[3];
        car.setActive(true);
        const auto& me = gm->chosenVehicle().transform();
        car.transform().setPosition(me.position() + me.forward() * 8.0f);
        shift().reported(id, kind, &car, "An offence on Kelbrook Avenue");
        shift().stopped(id);
        return car;
    }
    // The talk runs to its end and the ticket is written.
    void talkAndTicket()
    {
        ASSERT_TRUE(runUntil([&] { return shift().talkOpen(); }, 5.0));
        for (int i = 0; i < 10 && !shown(gm->chalanbutton); ++i) {
            ASSERT_TRUE(engine.pressButton("DialogOK"));
            frames(2);
        }
        ASSERT_TRUE(shown(gm->chalanbutton));
        ASSERT_TRUE(engine.pressButton("makeChalan"));
        frames(2);
    }
    void timeUp()
    {
        gm->set_time = 0.4f;
        frames(2);
    }
    int lines(const std::string& text)
    {
        return static_cast<int>(std::count_if(traceLines.begin(), traceLines.end(),
            [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    int stored(const char* key) { return engine.prefs().getInt(key); }
};

struct PatrolShiftRun : Patrol {};

TEST_F(PatrolShiftRun, AShiftStartsInTheVehicleWithTheCountdownOfTheSetting)
{
    engine.prefs().setInt("Settings.PatrolMinutes", 10);
    engine.prefs().setInt(kelbrook::kQuest, 7);
    startShift(2);
    EXPECT_EQ(gm->Level, kelbrook::kPatrolBaseLevel);
    EXPECT_GT(gm->set_time, 590.0f);
    EXPECT_LE(gm->set_time, 600.0f);
    EXPECT_TRUE(gm->stopTimer);
    EXPECT_TRUE(gm->RccCanvs->enabled());
    EXPECT_TRUE(sent("Patrol Start"));
    EXPECT_FALSE(sent("Level Play21"));
    EXPECT_FALSE(traced("cutscene")) << "no cut scene in a shift";
    EXPECT_EQ(stored(kelbrook::kQuest), 7) << "the saved level is left alone";
}

// A report shows in the captions' place and marks the offender; the catch
// writes the fine once, traced and sent once, however often the same
// offence is reported or the ticket pressed.
TEST_F(PatrolShiftRun, ACaughtOffenderIsTicketedOnce)
{
    startShift();
    kb::GameObject& car = offenderBeside(907, 1);
    EXPECT_EQ(shift().reportShown(), "An offence on Kelbrook Avenue");
    ASSERT_NE(car.getComponent<kb::MinimapMarker>(), nullptr);
    EXPECT_TRUE(car.component<kb::MinimapMarker>().shown());
    EXPECT_EQ(shift().wanted(), &car);

    talkAndTicket();
    EXPECT_EQ(lines("patrol caught red-light"), 1);
    EXPECT_TRUE(sent("Patrol CaughtRedLight"));
    EXPECT_EQ(shift().caught(), 1);
    EXPECT_EQ(shift().fines(), PatrolShift::fine(1));
    EXPECT_FALSE(car.component<kb::MinimapMarker>().shown());
    EXPECT_EQ(shift().wanted(), nullptr);
    EXPECT_TRUE(gm->RccCanvs->enabled()) << "the controls are back after the ticket";

    // The same offence again, another press of the ticket: nothing more.
    shift().reported(907, 1, &car, "An offence on Kelbrook Avenue");
    shift().stopped(907);
    frames(30);
    engine.pressButton("makeChalan");
    frames(2);
    EXPECT_FALSE(shift().talkOpen());
    EXPECT_EQ(lines("patrol caught"), 1);
    EXPECT_EQ(shift().seen(), 1);
    EXPECT_EQ(shift().fines(), PatrolShift::fine(1));
}

// The shift's score reaches the report panel and "TotalScore", which stops
// at its top as a level's reward does.
TEST_F(PatrolShiftRun, TheShiftsScoreReachesTheReportAndTheTotal)
{
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t before, after;
    };
    for (const Case c : {Case{1000, 1000 + PatrolShift::fine(0)}, Case{kTop - 20, kTop}}) {
        SCOPED_TRACE(c.before);
        engine.prefs().setInt(kelbrook::kTotalScore, c.before);
        engine.prefs().deleteKey(kelbrook::kPatrolBestShift);
        startShift();
        offenderBeside(901, 0);
        talkAndTicket();
        shift().reported(902, 5, nullptr, "Jaywalking on Mill Street"); // never caught
        timeUp();
        ASSERT_TRUE(shown(shift().panel));
        EXPECT_EQ(shift().seenText->text, "Offences seen: 2");
        EXPECT_EQ(shift().caughtText->text, "Caught: 1");
        EXPECT_EQ(shift().missedText->text, "Missed: 1");
        EXPECT_EQ(shift().scoreText->text, "Shift score: " + std::to_string(PatrolShift::fine(0)));
        EXPECT_EQ(stored(kelbrook::kTotalScore), c.after);
        EXPECT_EQ(lines("patrol end " + std::to_string(PatrolShift::fine(0))), 1);
        EXPECT_TRUE(sent("Patrol End"));
        EXPECT_FALSE(shown(gm->game_fail)) << "a shift's end is no failure";
        // Time keeps running behind the panel: nothing more is added; the
        // back key opens no pause panel under it.
        engine.input().keyDown(kb::Key::Escape);
        run(1.0);
        engine.input().keyUp(kb::Key::Escape);
        frames(2);
        EXPECT_FALSE(shown(gm->pausePoup));
        EXPECT_EQ(stored(kelbrook::kTotalScore), c.after);
        EXPECT_EQ(lines("patrol end"), 1);
    }
}

// The best shift is in the store: a game started afresh on the same data
// folder shows it after a poorer shift and keeps it.
TEST(PatrolBestShift, IsKeptAcrossARestart)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kelbrook-patrol-restart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    struct Run : Patrol {
        using Patrol::Patrol;
        void TestBody() override {}
    };
    {
        Run first(dir.string());
        first.startShift();
        first.offenderBeside(901, 1);
        first.talkAndTicket();
        first.timeUp();
        EXPECT_EQ(first.stored(kelbrook::kPatrolBestShift), PatrolShift::fine(1));
    }
    {
        Run second(dir.string());
        second.startShift(0);
        second.timeUp();
        ASSERT_TRUE(second.shown(second.shift().panel));
        EXPECT_EQ(second.shift().scoreText->text, "Shift score: 0");
        EXPECT_EQ(second.shift().bestText->text, "Best shift: " + std::to_string(PatrolShift::fine(1)));
        EXPECT_EQ(second.stored(kelbrook::kPatrolBestShift), PatrolShift::fine(1));
    }
    std::filesystem::remove_all(dir);
}

// Winning the last level opens the free patrol; no other level does.
TEST_F(PatrolShiftRun, TheLastLevelsWinOpensThePatrol)
{
    for (int level : {10, 11}) {
        SCOPED_TRACE(level);
        play(level);
        ASSERT_TRUE(startPlaying());
        gm->Success = true;
        frames(2);
        EXPECT_EQ(kelbrook::patrolUnlocked(engine), level == 11);
    }
}

} // namespace
} // namespace gmtest
