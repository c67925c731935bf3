// Leaving a level from its panels: the score stays within its 32 bits, and a
// scene that can't be loaded leaves the player on a usable panel.

#include "gameplay_fixture.hpp"

#include "frontend/SavedKeys.hpp"
#include "platform/ui/Button.hpp"

#include <cstdint>
#include <limits>

namespace {

using gmtest::Gameplay;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One press of a success panel button: the total score stored before the level and the one
// expected after the press.
struct ScoreCase {
    const char* button;
    std::int32_t before, after;
};

struct ScoreAtTheTop : Gameplay, ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreAtTheTop, TheRewardStopsAtTheLargestScore)
{
    const ScoreCase c = GetParam();
    engine.prefs().setInt(kelbrook::kTotalScore, c.before);
    play(3, 1);
    gm->Success = true;
    ASSERT_TRUE(runUntil([&] { return shown(gm->game_Success); }, 6.0));
    ASSERT_TRUE(engine.pressButton(c.button));
    // The stored total and the manager's own copy must both stop at the limit, so neither can wrap
    // while the other looks right.
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kTotalScore), c.after);
    EXPECT_EQ(gm->Score, c.after);
}

// The last case shows the plain reward, 1000 to 1500, so 500. With it, kMax - 500 lands exactly on
// the limit, kMax - 100 would pass it by 400, and kMax has no room at all.
INSTANTIATE_TEST_SUITE_P(Exits, ScoreAtTheTop,
    ::testing::Values(ScoreCase{"nextLevel", kMax - 100, kMax}, ScoreCase{"HomeSuccess", kMax, kMax},
        ScoreCase{"nextLevel", kMax - 500, kMax}, ScoreCase{"HomeSuccess", 1000, 1500}));

// The gameplay scene on its own, without the screens its panels lead to.
struct NowhereToGo : kbtest::HeadlessGame {
    GameManager* gm = nullptr;
    NowhereToGo()
        : HeadlessGame(60.0)
    {
        // The only scene registered here, so a panel button that leads to another scene fails to
        // load it.
        engine.registerScene(kelbrook::kGameplayScene, kelbrook::buildGameplayScene);
        startAdManagers();
        engine.prefs().setInt(kelbrook::kQuest, 2);
        engine.prefs().setInt(kelbrook::kTotalScore, 1000);
        engine.bootScene(kelbrook::kGameplayScene);
        gm = engine.findObjectOfType<GameManager>();
        frames(1);
    }
};

TEST_F(NowhereToGo, AFailedLoadLeavesTheFailurePanelUsable)
{
    gm->stopTimer = true;
    gm->set_time = 0.4f;
    frames(1);
    ASSERT_TRUE(gm->game_fail->activeSelf());
    // The second button is pressed on the panel the first failed load left behind, so the loop
    // also proves that panel still answers.
    for (const char* op : {"ReStart", "Home"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(engine.pressButton(op));
        frames(1);
        EXPECT_EQ(engine.activeScene()->name(), kelbrook::kGameplayScene);
        EXPECT_TRUE(gm->game_fail->activeSelf()) << "the panel is still there to press";
    }
    bool said = false;
    for (auto& l : engine.log().recent()) said = said || l.find("the player stays on this screen") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(NowhereToGo, AFailedLoadAwardsNothingFromTheSuccessPanel)
{
    gm->Success = true;
    // Waits at most 1200 frames for the panel; the assertion after the loop catches a wait that
    // ran out.
    for (int i = 0; i < 20 * 60 && !gm->game_Success->activeSelf(); ++i) frames(1);
    ASSERT_TRUE(gm->game_Success->activeSelf());
    // HomeSuccess comes twice because a reward paid on each failed try would pile up in the total.
    for (const char* op : {"HomeSuccess", "HomeSuccess", "nextLevel"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(engine.pressButton(op));
        frames(1);
        EXPECT_TRUE(gm->game_Success->activeSelf());
    }
    // Score and quest must still be the values the fixture stored before booting.
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kTotalScore), 1000);
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kQuest), 2);
}

} // namespace
