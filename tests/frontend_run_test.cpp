// The game as a player starts it, headless, from an empty data folder: the
// buttons a player presses, through every front-end screen into a level and
// back out again.

#include "run_game.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int status = -1;
    std::vector<std::string> lines;
    bool has(const std::string& fragment) const
    {
        for (auto& l : lines)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The trace lines of one kind, their text only ("scene MainMenu" -> "MainMenu").
    std::vector<std::string> of(const std::string& kind) const
    {
        std::vector<std::string> out;
        const std::string mark = " " + kind + " ";
        for (auto& l : lines)
            if (auto at = l.find(mark); at != std::string::npos && l.rfind("t=", 0) == 0)
                out.push_back(l.substr(at + mark.size()));
        return out;
    }
};

struct PlayerRun : ::testing::Test {
    fs::path dir;
    PlayerRun()
    {
        dir = fs::temp_directory_path() /
            ("kelbrook-player-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~PlayerRun() override { fs::remove_all(dir); }

    GameRun play(const std::string& script, const std::string& args = "")
    {
        GameRun r;
        const auto file = dir / "input.txt";
        std::ofstream(file) << script;
        const auto run = kbtest::runGameBinary("--headless --trace --seconds 400 --data-dir " +
            (dir / "data").string() + " --script " + file.string() + " " + args);
        r.status = run.status;
        std::istringstream in(run.text);
        for (std::string l; std::getline(in, l);) r.lines.push_back(l);
        return r;
    }
    std::string analytics()
    {
        std::ifstream in(dir / "data" / "analytics.jsonl");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The first start: the policy, the menu, the bike, level 0 (its tutorial
// skipped), paused and restarted through the loading scene, the failure
// panel when the time runs out, home, and round again to the level selection
// and back.
TEST_F(PlayerRun, FromTheFirstStartIntoLevelZeroAndBackOut)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    // The instruction comes when level 0's cut scene ends: it is confirmed a
    // few times over in case the scene runs longer (a press with nothing to
    // press only warns).
    const GameRun r = play(R"(# a player's first minutes
0.5 press AcceptPolicy
6.0 press hideOnbm
6.5 press PlayLevel
7.0 press hidethis
7.5 press playlevel
8.0 press hideOnbCr
8.5 press setLevel(0)
9.5 press nottoturial
36 tap Escape
37 press ReStart
62 press StartOk
70 press StartOk
78 press StartOk
86 press StartOk
290 press Home
291 press PlayLevel
292 press playlevel
298 tap Escape
299 tap Escape
301 quit
)");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.of("scene"),
        (std::vector<std::string>{"Startup", "MainMenu", "Inappurchase", "CrazyLevelScene", "Loading", "Gameplay",
            "Loading", "Gameplay", "MainMenu", "Inappurchase", "CrazyLevelScene", "Inappurchase", "MainMenu"}));
    EXPECT_EQ(r.of("level"), (std::vector<std::string>{"0 built", "0 built"}));
    EXPECT_EQ(r.of("analytics"),
        (std::vector<std::string>{
            "Game Play", "Player Selected0", "Level Play01", "Level Failed01", "Game Play", "Player Selected0"}));
    EXPECT_TRUE(r.has("activate PopupCanvas/FailPanel"));
    EXPECT_FALSE(r.has("stopped: missing object"));
    EXPECT_NE(analytics().find("\"Level Failed01\""), std::string::npos);

    // Started again, the game goes through the bar to the menu at once.
    const GameRun again = play("7.0 quit\n");
    EXPECT_EQ(again.of("scene"), (std::vector<std::string>{"Startup", "MainMenu"}));
    EXPECT_FALSE(again.has("activate MenuCanvas/MenuHint"));
}

TEST_F(PlayerRun, TheExitDialogEndsTheProgram)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    const GameRun r = play("0.5 press AcceptPolicy\n6.0 press hideOnbm\n6.5 tap Escape\n7.0 press mainmenu.Exit\n");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.of("analytics").back(), "Game Exit");
    ASSERT_FALSE(r.of("end").empty());
    // It ended there, long before the run's own limit.
    EXPECT_LT(std::stol(r.of("end").back().substr(std::string("frames ").size())), 8 * 60);
}

} // namespace
