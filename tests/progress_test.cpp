// Level progress (CLProgress) and the gameplay scene's watch-video script.

#include "frontend/CLProgress.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/watchvideo.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace kb;

namespace {

// Drives CLProgress and watchvideo inside a real Engine, using small scenes built by hand. The
// first fixture calls the progress methods directly and reads the outcome back from the engine's
// preferences, where the level numbers are kept. The second builds a gameplay scene around a
// disabled GameManager, triggers the script by a button press or a direct call, and then steps
// frames so that a requested scene change can happen before the active scene is checked.
constexpr float kFrame = 1.0f / 60.0f;

// The constructor registers the scene before booting it, so progress is already found when a test
// body starts. No test on this fixture loads another scene, which keeps the raw pointer usable.
struct ProgressTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    CLProgress* progress = nullptr;
    ProgressTest()
    {
        engine.registerScene("Gameplay", [](Scene& s) { s.create("GM").addComponent<CLProgress>(); });
        engine.bootScene("Gameplay");
        progress = engine.findObjectOfType<CLProgress>();
    }
    std::int32_t get(const char* key) { return engine.prefs().getInt(key); }
    void set(const char* key, std::int32_t v) { engine.prefs().setInt(key, v); }
};

struct UpdateCase {
    const char* name;
    std::int32_t savedBefore; // -1: absent
    std::int32_t questBefore; // -1: absent
    std::string key;
    std::int32_t level;
    // Expected values under key and under SavedQuest. When key is SavedQuest itself both read the
    // same entry, so the two must agree, as 7 and 7 do.
    std::int32_t keyAfter, savedAfter;
};

// The key receives level + 1, while SavedQuest takes the larger of its old value and level + 1.
// With 3 saved, winning level 0 writes 1 to Quest and leaves SavedQuest at 3. At the int32 maximum
// the sum must stay there instead of turning negative.
TEST_F(ProgressTest, UpdateLevelStoresTheNextLevelAndOnlyRaisesSavedQuest)
{
    const UpdateCase cases[] = {
        {"fresh store, level 0 won", -1, -1, "Quest", 0, 1, 1},
        {"replaying level 0 with level 3 unlocked", 3, 0, "Quest", 0, 1, 3},
        {"winning the highest unlocked level", 3, 3, "Quest", 3, 4, 4},
        {"winning past the unlocked level", 2, 5, "Quest", 5, 6, 6},
        {"the last level", 11, 11, "Quest", 11, 12, 12},
        {"another key raises SavedQuest too", 1, 0, "Other", 4, 5, 5},
        {"SavedQuest itself as the key", 2, 0, "SavedQuest", 6, 7, 7},
        {"the largest level does not wrap round", 0, 0, "Quest", std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store. Without this, the 12 left by the last-level row would hide a
        // failure to raise SavedQuest in the row after it.
        for (const char* k : {kelbrook::kSavedQuest, kelbrook::kQuest, "Other"}) engine.prefs().deleteKey(k);
        if (c.savedBefore >= 0) set(kelbrook::kSavedQuest, c.savedBefore);
        if (c.questBefore >= 0) set(kelbrook::kQuest, c.questBefore);
        progress->updateLevel(c.key, c.level);
        EXPECT_EQ(engine.prefs().getInt(c.key), c.keyAfter);
        EXPECT_EQ(get(kelbrook::kSavedQuest), c.savedAfter);
        if (c.key != kelbrook::kQuest && c.key != kelbrook::kSavedQuest) {
            EXPECT_EQ(engine.prefs().hasKey(kelbrook::kQuest), c.questBefore >= 0); // untouched
        }
    }
}

// The result is the value just stored, not SavedQuest: level 2 gives 3 while SavedQuest stays at
// 7, and level 9 gives 10 and raises it to 10.
TEST_F(ProgressTest, GetUpdatedLevelUpdatesThenReturnsTheStoredValue)
{
    set(kelbrook::kSavedQuest, 7);
    EXPECT_EQ(progress->getUpdatedLevel(kelbrook::kQuest, 2), 3);
    EXPECT_EQ(get(kelbrook::kQuest), 3);
    EXPECT_EQ(get(kelbrook::kSavedQuest), 7);
    EXPECT_EQ(progress->getUpdatedLevel(kelbrook::kQuest, 9), 10);
    EXPECT_EQ(get(kelbrook::kSavedQuest), 10);
}

TEST_F(ProgressTest, ResetDataLocksEveryLevelButTheFirstAndKeepsQuest)
{
    set(kelbrook::kSavedQuest, 9);
    set(kelbrook::kQuest, 4);
    set(kelbrook::kTotalScore, 2000);
    progress->ResetData();
    // Reading a 0 does not prove that the entry exists, so its presence is checked apart from its
    // value.
    EXPECT_TRUE(engine.prefs().hasKey(kelbrook::kSavedQuest));
    EXPECT_EQ(get(kelbrook::kSavedQuest), 0);
    EXPECT_EQ(get(kelbrook::kQuest), 4);
    EXPECT_EQ(get(kelbrook::kTotalScore), 2000);
    // Progress grows again from there.
    progress->updateLevel(kelbrook::kQuest, 0);
    EXPECT_EQ(get(kelbrook::kSavedQuest), 1);
}

// ---------------------------------------------------------------- watchvideo

struct WatchVideoTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Registers empty versions of the two scenes the script can lead to, then boots the gameplay
    // scene with or without a banner holder. The scene builder captures withHolder by value
    // because the engine keeps the builder after registration.
    void bootGameplay(bool withHolder)
    {
        engine.registerScene("Loading", [](Scene&) {});
        engine.registerScene("CrazyLevelScene", [](Scene&) {});
        engine.registerScene("Gameplay", [withHolder](Scene& s) {
            if (withHolder) s.create("Banner").addComponent<BannerHolder>().bannerUnitId = "strip";
            auto& go = s.create("GameManager");
            go.addComponent<AudioSource>();
            // The controller's own start-up needs the whole level; these
            // tests use only what its next-level operation touches.
            auto& gm = go.addComponent<GameManager>();
            gm.setEnabled(false);
            gm.game_Success = &s.create("game_Success");
            gm.mainCam = &s.create("mainCam");
            go.addComponent<CLProgress>();
            go.addComponent<watchvideo>();
            auto& button = s.create("Next").addComponent<Button>();
            // The class and method names form the id "watchvideo.ifVideoWatched" by which a test
            // presses this button.
            button.bind(go.component<watchvideo>(), "ifVideoWatched", &watchvideo::ifVideoWatched);
        });
        engine.bootScene("Gameplay");
        frames();
    }
    watchvideo& script() { return *engine.findObjectOfType<watchvideo>(); }
};

TEST_F(WatchVideoTest, WatchVideoHidesTheScenesBanner)
{
    bootGameplay(true);
    auto& w = script();
    ASSERT_TRUE(w.AdsObj);
    w.AdsObj->requestBanner();
    frames();
    auto& ads = AdNetworks::of(engine);
    // A banner must really be up here, or the check after watchVideo would pass without anything
    // having been hidden.
    ASSERT_TRUE(ads.bannerShown());
    w.watchVideo();
    EXPECT_FALSE(ads.bannerShown());
}

TEST_F(WatchVideoTest, WithoutABannerHolderWatchVideoOnlyLogs)
{
    bootGameplay(false);
    EXPECT_FALSE(script().AdsObj);
    // The message is there before watchVideo is called, so it comes from the script's start-up and
    // not from the call.
    EXPECT_TRUE(engine.log().contains("watchvideo: the scene has no banner holder"));
    script().watchVideo(); // no crash, nothing else
}

TEST_F(WatchVideoTest, AWatchedVideoAdvancesToTheNextLevel)
{
    bootGameplay(true);
    auto& gm = *engine.findObjectOfType<GameManager>();
    gm.Level = 3;
    gm.Score = 1000;
    ASSERT_TRUE(engine.pressButton("watchvideo.ifVideoWatched"));
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kQuest), 4);
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kSavedQuest), 4);
    // The stored total is 500 more than the level's Score of 1000.
    EXPECT_EQ(engine.prefs().getInt(kelbrook::kTotalScore), 1500);
    // The preferences are checked before this step and the scene after it, because the scene
    // changes only when a frame runs.
    frames();
    EXPECT_EQ(engine.activeScene()->name(), "CrazyLevelScene");
}

TEST_F(WatchVideoTest, AnUnwatchedVideoReplaysThroughTheLoadingScene)
{
    bootGameplay(true);
    script().ifVideoNotWatched();
    frames();
    EXPECT_EQ(engine.activeScene()->name(), "Loading");
    // The absent key shows that an unwatched video records no progress.
    EXPECT_EQ(engine.prefs().hasKey(kelbrook::kQuest), false);
}

} // namespace
