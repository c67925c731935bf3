// What answers the player on the real gameplay scene: the horn button, the
// inspector's steps, the word and sound of a win, a loss and a ticket, and
// the failure panel's rewarded video.

#include "gameplay_fixture.hpp"

#include "mission/Cues.hpp"
#include "platform/render/Animator.hpp"
#include "platform/services/AdNetworks.hpp"

#include <glm/geometric.hpp>

using gmtest::Gameplay;

namespace {

TEST_F(Gameplay, TheHornButtonSoundsTheHornOfTheVehicleHeIsIn)
{
    for (int vehicle : {0, 1}) {
        SCOPED_TRACE(vehicle);
        play(0, vehicle);
        ASSERT_TRUE(startPlaying());
        ASSERT_TRUE(shown(gm->hornon));
        const int before = tracedCount(" horn ");
        ASSERT_TRUE(engine.pressButton("VehicleSounds.honk"));
        frames(1);
        const std::string own = "audio.once " + gm->chosenVehicle().name() + "Sounds horn";
        EXPECT_EQ(tracedCount(own), 1) << own;
        EXPECT_EQ(tracedCount(" horn "), before + 1) << "no other vehicle honks";
    }
}

TEST_F(Gameplay, TheInspectorsStepsFollowHisWalk)
{
    play(1, 1);
    ASSERT_TRUE(startPlaying());
    run(0.5);
    const int before = tracedCount(" step_");
    const glm::vec3 from = gm->player->transform().position();
    engine.input().setAxis("Move_Turn_Joystick", {0.0f, 1.0f});
    run(3.0);
    // The pace his legs show: two steps a swing, 1.6 swings a second walking, 2.7 running.
    const auto& legs = gm->player->component<kb::Animator>();
    const float pace = 2.0f * (legs.getBool("run") ? 2.7f : 1.6f) * legs.speed;
    engine.input().setAxis("Move_Turn_Joystick", {0.0f, 0.0f});
    glm::vec3 moved = gm->player->transform().position() - from;
    moved.y = 0.0f;
    const float walked = glm::length(moved);
    ASSERT_GT(walked, 3.0f) << "he walks";
    const int steps = tracedCount(" step_") - before;
    // In time with his legs over the 3 s he walked (give or take the start and the stop).
    EXPECT_GE(steps, static_cast<int>(3.0f * pace) - 2);
    EXPECT_LE(steps, static_cast<int>(3.0f * pace) + 1);
    EXPECT_TRUE(traced("audio.once Inspector step_"));
    run(0.5); // he comes to a stop
    const int standing = tracedCount(" step_");
    run(1.5);
    EXPECT_EQ(tracedCount(" step_"), standing) << "no steps standing still";
}

struct CueCase {
    const char* name;
    void (*cause)(GameManager&);
    const char* words;
    const char* clip;
};

TEST_F(Gameplay, AWinALossAndATicketShowTheirWordAtTheTopAndPlayTheirSound)
{
    const CueCase cases[] = {
        {"win", [](GameManager& g) { g.Success = true; }, "Mission complete", "cue_win"},
        {"countdown out", [](GameManager& g) { g.set_time = 0.3f; }, "Mission failed", "cue_fail"},
        {"ticket", [](GameManager& g) { g.makeChalan(); }, "Ticket issued", "cue_ticket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(3, 1);
        ASSERT_TRUE(startPlaying());
        run(0.5);
        ASSERT_NE(gm->cues.get(), nullptr);
        EXPECT_FALSE(shown(gm->cues->band));
        c.cause(*gm);
        frames(2);
        EXPECT_TRUE(shown(gm->cues->band));
        EXPECT_EQ(gm->cues->text->text, c.words);
        EXPECT_EQ(tracedCount(std::string("audio.once CueSound ") + c.clip), 1);
        EXPECT_TRUE(traced("activate CueCanvas/CueBand"));
        // The band sits at the top of the view, clear of the vehicle.
        auto& rt = gm->cues->band->component<kb::RectTransform>();
        EXPECT_EQ(rt.anchorMin.y, 1.0f);
        run(3.0);
        EXPECT_FALSE(shown(gm->cues->band)) << "gone after a moment";
    }
}

struct VideoCase {
    kb::AdEnding::Mode ending;
    const char* scene; // where the player goes
    int quest;         // and the stored level afterwards
};

TEST_F(Gameplay, TheFailurePanelsVideoGoesOnWhenWatchedAndReplaysWhenNot)
{
    const VideoCase cases[] = {
        {kb::AdEnding::Mode::Finish, "CrazyLevelScene", 6},
        {kb::AdEnding::Mode::Skip, "Loading", 5},
        {kb::AdEnding::Mode::Fail, "Loading", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        play(5, 1);
        ASSERT_TRUE(startPlaying());
        run(5.5); // the confirmation's interstitial has closed
        gm->set_time = 0.3f;
        frames(2);
        ASSERT_TRUE(shown(gm->game_fail));
        kb::AdNetworks::of(engine).settings().ending = {c.ending, 0.5f};
        const int videos = shownAds(kb::AdKind::Video);
        ASSERT_TRUE(engine.pressButton("WatchVideo"));
        frames(1);
        if (c.ending != kb::AdEnding::Mode::Fail) { EXPECT_EQ(shownAds(kb::AdKind::Video), videos + 1); }
        ASSERT_TRUE(runUntil([&] { return scene() != kelbrook::kGameplayScene; }, 3.0));
        EXPECT_EQ(scene(), c.scene);
        EXPECT_EQ(engine.prefs().getInt("Quest"), c.quest);
        kb::AdNetworks::of(engine).settings().ending = {kb::AdEnding::Mode::Finish, 0.0f};
    }
}

} // namespace
