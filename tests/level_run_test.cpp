// The runner started in a level: --level N --vehicle V.

#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "frontend/gameplay.hpp"
#include "platform/core/Engine.hpp"

#include "run_game.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Checks the level and vehicle options from two sides: the game binary is run with them and judged
// by its exit status and trace, and chooseLevel is called directly in this process. The fixture
// gives each run an empty data directory named after the process id, so preferences left by an
// earlier run cannot alter the result, and removes it afterwards. Its tests are skipped when
// KELBROOK_BIN is not set, while the direct test needs no binary.
struct LevelRun : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override
    {
        if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
        dir = std::filesystem::temp_directory_path() / ("kelbrook-level-run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the game; returns stdout (the trace) and the exit status.
    std::string run(const std::string& args, int& status)
    {
        auto r = kbtest::runGameBinary("--headless --data-dir " + dir.string() + " " + args);
        status = r.status;
        return r.text;
    }
};

TEST_F(LevelRun, StartsTheGameplaySceneInTheChosenLevel)
{
    int status = -1;
    std::string out = run("--level 5 --vehicle 2 --trace --seconds 3", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("scene Gameplay"), std::string::npos) << out;
    EXPECT_NE(out.find("level 5 built"), std::string::npos) << out;
    EXPECT_NE(out.find("countdown 02:00"), std::string::npos) << out;
}

TEST_F(LevelRun, RejectsALevelOrVehicleOutOfRange)
{
    // 12 and -1 lie just outside the levels, and 4 is one above vehicle 3, which chooseLevel
    // accepts below. A vehicle without a level is refused too.
    for (const char* args : {"--level 12", "--level -1", "--level 3 --vehicle 4", "--vehicle 1"}) {
        int status = 0;
        run(std::string(args) + " --frames 1", status);
        EXPECT_NE(status, 0) << args;
    }
}

TEST(ChooseLevel, StoresTheLevelAndTheVehicleOnly)
{
    kb::Engine engine(kb::EngineConfig{.logToStderr = false});
    engine.prefs().setInt("SavedQuest", 2);
    engine.prefs().setInt("TotalScore", 900);
    ASSERT_TRUE(kelbrook::chooseLevel(engine, 7, 3));
    EXPECT_EQ(engine.prefs().getInt("Quest"), 7);
    EXPECT_EQ(gameplay::count, 3);
    EXPECT_EQ(engine.prefs().getInt("SavedQuest"), 2);
    EXPECT_EQ(engine.prefs().getInt("TotalScore"), 900);

    // A refused call must leave both values alone. The second call pairs a good level with a bad
    // vehicle: if the level were stored before the vehicle was checked, Quest would be 0 here, not
    // 7.
    EXPECT_FALSE(kelbrook::chooseLevel(engine, 12, 0));
    EXPECT_FALSE(kelbrook::chooseLevel(engine, 0, -1));
    EXPECT_EQ(engine.prefs().getInt("Quest"), 7);
    EXPECT_EQ(gameplay::count, 3);
    // The vehicle lives in a global, so it would carry over into later tests of the same process.
    gameplay::count = 0;
}

} // namespace
