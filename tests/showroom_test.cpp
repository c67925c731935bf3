// The vehicle showroom: browsing, buying, the rewarded video, the unlock by
// level, the turntable and the way out, as the game builds it.

#include "frontend_fixture.hpp"

#include "frontend/gameplay.hpp"
#include "frontend/SavedKeys.hpp"
#include "mission/GameManager.hpp"
#include "platform/ui/Button.hpp"

#include <glm/glm.hpp>

namespace fetest {
namespace {

using kb::AdKind;
using kb::AdState;

// Drives the showroom scene through a headless-style run of button presses, key holds and swipe
// axis values, then checks the live script, the preferences, the event log and the simulated
// adverts. The helpers go through show(), which asks for the script at each use, so a test can
// open the scene again in mid-run and still read the current screen. Preferences outlive a
// reopened scene within a test, so a loop has to reset what an earlier round bought or unlocked.
struct Showroom : Frontend {
    gameplay& show() { return script<gameplay>(); }
    bool on(const kb::Ref<kb::Button>& b) { return b->gameObject().activeSelf(); }
    std::string price() { return show().carprice->text; }
    // The showroom with a score and its first-run hint dismissed.
    void enter(int score = 0)
    {
        // Both preferences are stored before the scene opens, because it takes the score and the
        // hint's state as it starts. Cars already owned are left alone, so a test that needs one
        // for sale again deletes its key first. The default score of 0 also overwrites whatever an
        // earlier purchase left.
        setPrefs(kelbrook::kTotalScore, score);
        setPrefs(kelbrook::kOnBoardInAp, 1);
        open("Inappurchase");
    }
    // Which vehicle models and stats are shown, as a string of 0 and 1.
    std::string models()
    {
        // One digit per vehicle, so "0010" means vehicle 2 alone is on show. The digits come from
        // the models; a stats panel that disagrees with its model fails the test on the spot with
        // the vehicle's number, and the string is still finished.
        std::string out;
        for (int v = 0; v < 4; ++v) {
            const bool model = show().bikes[v]->activeSelf(), stats = show().speedshow[v]->activeSelf();
            EXPECT_EQ(model, stats) << v;
            out += model ? '1' : '0';
        }
        return out;
    }
};

// Opens the scene directly instead of through enter(), which would mark the hint as seen before
// the first visit.
TEST_F(Showroom, AFreshStoreShowsTheBikeForFreeAndTheHintOnce)
{
    // A leftover selection from an earlier visit: the count is static and survives the scene, so
    // starting from 2 proves that opening the showroom puts it back to 0.
    gameplay::count = 2;
    open("Inappurchase");
    EXPECT_EQ(gameplay::count, 0);
    EXPECT_TRUE(show().OnBoard->activeSelf());
    EXPECT_EQ(show().score->text, "0");
    EXPECT_EQ(models(), "1000");
    // The first display says FREE in capitals, while browsing back to the bike says Free. The two
    // texts are compared exactly, so neither can stand in for the other.
    EXPECT_EQ(price(), "FREE");
    EXPECT_FALSE(on(show().back));
    EXPECT_FALSE(on(show().buy));
    EXPECT_TRUE(on(show().play));
    EXPECT_TRUE(on(show().next));
    EXPECT_FALSE(show().prices->activeSelf());
    EXPECT_FALSE(show().unlockpanel->activeSelf());
    for (auto* c : {show().buycar.get(), show().popup.get(), show().notEnoughscr.get()}) EXPECT_FALSE(c->enabled());
    press("hidethis");
    EXPECT_FALSE(show().OnBoard->activeSelf());
    // The dismissal has to reach the preferences, since the second open builds the screen again
    // and has nothing else to tell it that the hint was seen.
    EXPECT_TRUE(engine.prefs().hasKey(kelbrook::kOnBoardInAp));
    open("Inappurchase");
    EXPECT_FALSE(show().OnBoard->activeSelf());
}

TEST_F(Showroom, BrowsingShowsEachVehiclesPriceNoteAndButtons)
{
    enter();
    struct Step {
        const char* op;
        int shown;
        const char* models;
        const char* price;
        const char* note; // nullptr: not checked
        bool prices, buy, play, next, back;
    };
    const char* level3 = "This item will automatically unlocked after level 3";
    const char* level6 = "This item will automatically unlocked after level 6";
    // The rows form one walk, each starting where the one before ended, so a row can't be moved or
    // removed alone. The next button at vehicle 2 depends on the direction: hidden when coming
    // from 1, shown when coming back from 3. Vehicle 3 is therefore reached with the Right key
    // here, not with nextteam.
    for (const Step& s : {
             Step{"nextteam", 1, "0100", "1,500", level3, true, true, false, true, true},
             Step{"nextteam", 2, "0010", "2,000", level6, true, true, false, false, true},
             Step{"backteam", 1, "0100", "1,500", level3, true, true, false, true, true},
             Step{"nextteam", 2, "0010", "2,000", level6, true, true, false, false, true},
             Step{"Right", 3, "0001", "2,500", "", true, true, false, false, true}, // no level unlocks car 3
             Step{"Right", 3, "0001", "2,500", "", true, true, false, false, true}, // past the last: nothing
             Step{"backteam", 2, "0010", "2,000", level6, true, true, false, true, true},
             Step{"backteam", 1, "0100", "1,500", level3, true, true, false, true, true},
             Step{"backteam", 0, "1000", "Free", nullptr, false, false, true, true, false},
             Step{"Left", 0, "1000", "Free", nullptr, false, false, true, true, false},
         }) {
        SCOPED_TRACE(std::string(s.op) + " to " + std::to_string(s.shown));
        // Right and Left in the table stand for arrow keys held for one frame; the other names are
        // button operations. The first letter is enough to tell the two keys apart.
        if (std::string(s.op) == "Right" || std::string(s.op) == "Left")
            hold(s.op[0] == 'R' ? kb::Key::Right : kb::Key::Left, 1);
        else
            press(s.op);
        EXPECT_EQ(show().p, s.shown);
        EXPECT_EQ(gameplay::count, s.shown);
        EXPECT_EQ(models(), s.models);
        EXPECT_EQ(price(), s.price);
        if (s.note) { EXPECT_EQ(show().unlocktext->text, s.note); }
        EXPECT_EQ(show().prices->activeSelf(), s.prices);
        EXPECT_EQ(on(show().buy), s.buy);
        EXPECT_EQ(on(show().play), s.play);
        EXPECT_EQ(on(show().next), s.next);
        EXPECT_EQ(on(show().back), s.back);
    }
}

TEST_F(Showroom, ASwipeAcrossTheTurntableBrowsesBothWays)
{
    enter();
    // A touch is two positions and then a return to zero. The five frames at zero matter: they are
    // long enough to count as letting go, so the next call starts a new swipe instead of
    // continuing this one.
    auto swipe = [&](float from, float to) {
        engine.input().setAxis("Turntable_Swipe", {from, 0.0f});
        frames(2);
        engine.input().setAxis("Turntable_Swipe", {to, 0.0f});
        frames(2);
        engine.input().setAxis("Turntable_Swipe", {0.0f, 0.0f});
        frames(5); // let go for a moment
    };
    // The count runs 0, 1, 1, 2, 3, 2 over these calls. A travel of 0.2 (0.3 to 0.1) is ignored,
    // and one of 0.8 (0.4 to -0.4) already browses.
    swipe(0.6f, -0.6f);
    EXPECT_EQ(gameplay::count, 1) << "to the left: the next vehicle";
    swipe(0.3f, 0.1f);
    EXPECT_EQ(gameplay::count, 1) << "a touch that hardly moves is no swipe";
    swipe(0.5f, -0.5f);
    swipe(0.4f, -0.4f);
    EXPECT_EQ(gameplay::count, 3) << "past the hidden next button of vehicle 2";
    swipe(-0.5f, 0.5f);
    EXPECT_EQ(gameplay::count, 2) << "to the right: the one before";

    // A finger passing over the very centre on its way is still one swipe.
    engine.input().setAxis("Turntable_Swipe", {-0.8f, 0.0f});
    frames(2);
    engine.input().setAxis("Turntable_Swipe", {0.0f, 0.0f});
    // A single frame at zero must not be taken for the end of the touch. The whole way from -0.8
    // to 0.8 is one swipe to the right, so the count drops once, from 2 to 1.
    frames(1);
    engine.input().setAxis("Turntable_Swipe", {0.8f, 0.0f});
    frames(2);
    engine.input().setAxis("Turntable_Swipe", {0.0f, 0.0f});
    frames(5);
    EXPECT_EQ(gameplay::count, 1);
}

TEST_F(Showroom, BuyingNeedsTheWholePrice)
{
    struct Case {
        int vehicle, score;
        bool confirm;
    };
    // The scores sit on both sides of a price: 1499 is refused and 1500 accepted for vehicle 1,
    // 2499 refused and 2500 accepted for vehicle 3. No case confirms the purchase, so nothing
    // bought in one round changes the next.
    for (const Case& c : {Case{1, 0, false}, Case{2, 0, false}, Case{1, 1499, false}, Case{1, 1500, true},
             Case{2, 1999, false}, Case{3, 2500, true}, Case{3, 2499, false}}) {
        SCOPED_TRACE(std::to_string(c.vehicle) + " with " + std::to_string(c.score));
        enter(c.score);
        // The key is used because the next button is hidden at vehicle 2 and could not lead on to
        // vehicle 3.
        for (int i = 0; i < c.vehicle; ++i) hold(kb::Key::Right, 1);
        // Banner requests add up over the rounds, so the check is for one more than before the
        // press, whichever of the two panels opens.
        const int banners = count(AdKind::Banner, AdState::Requested);
        press("bikeselect");
        EXPECT_EQ(show().buycar->enabled(), c.confirm);
        EXPECT_EQ(show().notEnoughscr->enabled(), !c.confirm);
        EXPECT_FALSE(show().maincanvas->enabled());
        EXPECT_EQ(count(AdKind::Banner, AdState::Requested), banners + 1);
    }
}

TEST_F(Showroom, ConfirmingPaysAndOwnsTheCarForGood)
{
    for (int vehicle : {1, 3}) {
        SCOPED_TRACE(vehicle);
        // With 200 more than the price, the payment must leave exactly 200: 1700 for vehicle 1 at
        // 1,500 and 2700 for vehicle 3 at 2,500. The second round starts with car 1 already owned.
        enter(gameplay::price(vehicle) + 200);
        for (int i = 0; i < vehicle; ++i) hold(kb::Key::Right, 1);
        press("bikeselect");
        press("BUYCAR");
        EXPECT_EQ(prefs(kelbrook::carKey(vehicle)), 1);
        EXPECT_EQ(prefs(kelbrook::kTotalScore), 200);
        EXPECT_EQ(show().score->text, "200");
        EXPECT_FALSE(show().buycar->enabled());
        EXPECT_TRUE(show().maincanvas->enabled());
        EXPECT_FALSE(on(show().buy));
        EXPECT_TRUE(on(show().play));
        EXPECT_FALSE(show().prices->activeSelf());
        EXPECT_FALSE(show().AdsObj->bannerView()->isVisible());
        // Owned, it shows as free the next time it is browsed to.
        hold(kb::Key::Left, 1);
        // Going one vehicle away and back makes the screen fill in the price again, this time from
        // the stored ownership.
        hold(kb::Key::Right, 1);
        EXPECT_EQ(price(), "Free");
        EXPECT_TRUE(on(show().play));
    }
}

// Keys, the pad (its arrows are the arrow keys), the swipe and the on-screen
// arrows while a panel is open, as an impatient player presses them.
TEST_F(Showroom, APanelHoldsTheVehicleItWasOpenedFor)
{
    auto swipeLeft = [&] {
        engine.input().setAxis("Turntable_Swipe", {0.6f, 0.0f});
        frames(2);
        engine.input().setAxis("Turntable_Swipe", {-0.6f, 0.0f});
        frames(2);
        engine.input().setAxis("Turntable_Swipe", {0.0f, 0.0f});
        frames(5);
    };
    // Score 1500, car 1's confirmation open, Right twice and the rest: car 1 is bought.
    enter(1500);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    ASSERT_TRUE(show().buycar->enabled());
    // Two presses from car 1 would reach car 3 if they got through, which is why car 3's key is
    // checked below along with the score.
    hold(kb::Key::Right, 1);
    hold(kb::Key::Right, 1);
    swipeLeft();
    EXPECT_FALSE(engine.pressButton("nextteam")) << "the arrows sit under the panel";
    // Calling the handler directly skips the check for a covered button, so this shows that the
    // handler itself refuses while a panel is open.
    show().nextteam(); // and even a binding that reaches them does nothing
    EXPECT_EQ(gameplay::count, 1);
    press("BUYCAR");
    EXPECT_EQ(prefs(kelbrook::kCar1), 1);
    EXPECT_EQ(prefs(kelbrook::kCar3), 0);
    EXPECT_EQ(prefs(kelbrook::kTotalScore), 0);

    // The confirmation, Left, confirm: the screen comes back with Play and the arrows.
    engine.prefs().deleteKey(kelbrook::kCar1);
    // Car 1's key has just been deleted and the score is put back to 1500, so the same
    // confirmation can open a second time.
    enter(1500);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    hold(kb::Key::Left, 1);
    press("BUYCAR");
    EXPECT_TRUE(show().maincanvas->enabled());
    EXPECT_TRUE(on(show().play));
    EXPECT_TRUE(on(show().back));
    EXPECT_EQ(prefs(kelbrook::kCar1), 1);
    hold(kb::Key::Right, 1);
    EXPECT_EQ(gameplay::count, 2) << "browsing goes on after the panel";
}

TEST_F(Showroom, AVideosRewardBelongsToTheCarItWasWatchedFor)
{
    // Own car 1, car 2's unlock panel, Left, the video skipped: car 1 stays his.
    ads().settings().ending = {kb::AdEnding::Mode::Skip, 0.5f};
    // Ownership is stored before the scene opens. Car 1 is the one that a stray Left would select,
    // so a skipped video booked against the wrong car would show up as a change to this key.
    setPrefs(kelbrook::kCar1, 1);
    enter(0);
    hold(kb::Key::Right, 1);
    hold(kb::Key::Right, 1);
    press("Unlock");
    hold(kb::Key::Left, 1);
    EXPECT_EQ(gameplay::count, 2);
    press("watchVideo");
    // The log line marks the arrival of the video's result; the frame after it lets the screen act
    // on that result before the preferences are read.
    ASSERT_TRUE(runUntil([&] { return logged("Ad Skipped"); }, 3.0));
    frames(1);
    EXPECT_EQ(prefs(kelbrook::kCar1), 1);
    EXPECT_EQ(prefs(kelbrook::kCar2), 0);
    EXPECT_FALSE(show().unlockpanel->activeSelf()) << "the video closes the panel it was asked from";

    // Right and Escape during a video that finishes: car 1 is unlocked, the player stays.
    ads().settings().ending = {kb::AdEnding::Mode::Finish, 1.0f};
    engine.prefs().deleteKey(kelbrook::kCar1);
    // With car 1 no longer owned and a score of 0, bikeselect leads to the panel for too low a
    // score, the second place a video can be asked from.
    enter(0);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    ASSERT_TRUE(show().notEnoughscr->enabled());
    press("watchVideo");
    ASSERT_TRUE(engine.suspended()) << "the video is up";
    // Both keys are pressed while the engine is suspended. Neither may take effect afterwards: a
    // kept Right would move the reward to car 2, and a kept Escape would leave for the menu.
    hold(kb::Key::Right, 1);
    hold(kb::Key::Escape, 2);
    ASSERT_TRUE(runUntil([&] { return show().maincanvas->enabled(); }, 3.0));
    frames(2);
    EXPECT_EQ(scene(), "Inappurchase");
    EXPECT_EQ(prefs(kelbrook::kCar1), 1);
    EXPECT_EQ(prefs(kelbrook::kCar2), 0);
    EXPECT_EQ(gameplay::count, 1);
}

TEST_F(Showroom, EscapeClosesTheOpenPanelFirst)
{
    for (const char* panel : {"buycar", "notEnoughscr", "unlockpanel"}) {
        SCOPED_TRACE(panel);
        // A score of 1500 is exactly car 1's price and opens the confirmation; with 0 the same
        // button opens the panel for too low a score. The unlock panel has its own button and
        // needs no score.
        enter(std::string(panel) == "buycar" ? 1500 : 0);
        hold(kb::Key::Right, 1);
        press(std::string(panel) == "unlockpanel" ? "Unlock" : "bikeselect");
        hold(kb::Key::Escape, 3); // held for a few frames: one press
        EXPECT_EQ(scene(), "Inappurchase");
        EXPECT_FALSE(show().buycar->enabled());
        EXPECT_FALSE(show().notEnoughscr->enabled());
        EXPECT_FALSE(show().unlockpanel->activeSelf());
        EXPECT_TRUE(show().maincanvas->enabled());
        EXPECT_EQ(prefs(kelbrook::kCar1), 0);
        hold(kb::Key::Escape, 1);
        frames(1);
        EXPECT_EQ(scene(), "MainMenu") << "the next press leaves";
    }
}

TEST_F(Showroom, APurchaseNeverTakesTheScoreBelowZero)
{
    enter(1500);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    // Another copy of the game spends the score while the confirmation is up.
    setPrefs(kelbrook::kTotalScore, 900);
    // The score has to be read again at this point. Paying from the 1500 seen when the panel
    // opened would give 900 - 1500 = -600; instead the purchase is refused, the panel closes and
    // the car stays for sale.
    press("BUYCAR");
    EXPECT_EQ(prefs(kelbrook::kTotalScore), 900);
    EXPECT_EQ(prefs(kelbrook::kCar1), 0);
    EXPECT_TRUE(show().maincanvas->enabled());
    EXPECT_TRUE(on(show().buy));
}

// Two fingers on Play, or a double tap the screen reports in one frame.
TEST_F(Showroom, TwoPressesOfPlayInOneFrameActOnce)
{
    setPrefs(kelbrook::kOnBoardInAp, 1);
    open("MainMenu");
    // Both presses are made before any frames() call, so they fall into the same frame. Each is
    // accepted by the button, which leaves it to the handler to act once.
    ASSERT_TRUE(engine.pressButton("PlayLevel"));
    ASSERT_TRUE(engine.pressButton("PlayLevel"));
    frames(2);
    auto sent = [&](const std::string& name) {
        // The list is kept in a local so that begin and end belong to the same one.
        const auto e = events();
        return std::count(e.begin(), e.end(), name);
    };
    EXPECT_EQ(sent("Game Play"), 1);
    ASSERT_EQ(scene(), "Inappurchase");
    // The showroom's Play is tested only once the engine runs again, since an advert from the menu
    // may still hold it suspended.
    ASSERT_TRUE(runUntil([&] { return !engine.suspended(); })) << "an advert of the menu closes";
    ASSERT_TRUE(engine.pressButton("playlevel"));
    ASSERT_TRUE(engine.pressButton("playlevel"));
    frames(1);
    EXPECT_EQ(sent("Player Selected0"), 1);
}

TEST_F(Showroom, CancelAndCloseGoBackToTheSelection)
{
    // The 5000 would cover the car, so an unchanged score and a missing key show that cancelling
    // stopped the purchase, not a lack of score.
    enter(5000);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    press("DNTBUYCAR");
    EXPECT_FALSE(show().buycar->enabled());
    EXPECT_TRUE(show().maincanvas->enabled());
    EXPECT_EQ(prefs(kelbrook::kCar1), 0);
    EXPECT_EQ(prefs(kelbrook::kTotalScore), 5000);

    enter(0);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    press("OK");
    EXPECT_FALSE(show().notEnoughscr->enabled());
    EXPECT_TRUE(show().maincanvas->enabled());
}

// The rewarded video's three results, through the simulated network.
struct VideoCase {
    kb::AdEnding::Mode ending;
    // Compared as a number with both the stored key and the script's own field, so it must be 0 or
    // 1.
    int owned;
    const char* logLine; // "" : none
};

// Adds the parameter through WithParamInterface because Showroom is already a test fixture;
// TestWithParam would bring in a second Test base.
struct RewardedVideo : Showroom, ::testing::WithParamInterface<VideoCase> {};

TEST_P(RewardedVideo, TheResultDecidesWhetherTheCarIsKept)
{
    const VideoCase c = GetParam();
    ads().settings().ending = {c.ending, 0.5f};
    enter(0);
    hold(kb::Key::Right, 1);
    hold(kb::Key::Right, 1);
    press("bikeselect");
    ASSERT_TRUE(show().notEnoughscr->enabled());
    // A video that fails is recorded as ShowFailed instead of Shown. Adding the two lets one
    // check, exactly one more than before, serve all three results.
    const int shown = count(AdKind::Video, AdState::Shown) + count(AdKind::Video, AdState::ShowFailed);
    press("watchVideo");
    ASSERT_TRUE(runUntil([&] { return show().maincanvas->enabled(); }, 3.0));
    EXPECT_EQ(count(AdKind::Video, AdState::Shown) + count(AdKind::Video, AdState::ShowFailed), shown + 1);
    EXPECT_EQ(ads().last(AdKind::Video)->unit, "rewardedVideo");
    EXPECT_EQ(prefs(kelbrook::kCar2), c.owned);
    EXPECT_EQ(show().purchasedcar2, c.owned);
    EXPECT_FALSE(show().notEnoughscr->enabled());
    EXPECT_FALSE(on(show().buy));
    EXPECT_TRUE(on(show().play)) << "playable on this visit either way";
    if (*c.logLine) { EXPECT_TRUE(logged(c.logLine)); }
    // Bites for the finished video alone, whose log line is empty: no failure may be logged then.
    // In the other two cases the second half is false and the check passes.
    EXPECT_FALSE(logged("Ad failed") && !*c.logLine);

    // Browsed away and back, it shows what the store says.
    hold(kb::Key::Left, 1);
    hold(kb::Key::Right, 1);
    EXPECT_EQ(price(), c.owned ? "Free" : "2,000");
}

INSTANTIATE_TEST_SUITE_P(Results, RewardedVideo,
    ::testing::Values(VideoCase{kb::AdEnding::Mode::Finish, 1, ""},
        VideoCase{kb::AdEnding::Mode::Skip, 0, "Ad Skipped"}, VideoCase{kb::AdEnding::Mode::Fail, 0, "Ad failed"}));

TEST_F(Showroom, WithoutAVideoReadyThePopupSaysSo)
{
    ads().settings().video = kb::AdFill::never();
    enter(0);
    // The placements loaded at the start of the run; use them up first.
    ads().video().show("rewardedVideo");
    // Gives the video just started time to end. The fill was set to never beforehand, so no new
    // one can take its place, and the assertion below confirms that before the test goes on.
    run(6.0);
    ASSERT_FALSE(ads().video().isReady("rewardedVideo"));
    hold(kb::Key::Right, 1);
    press("bikeselect");
    const int banners = count(AdKind::Banner, AdState::Requested);
    press("watchVideo");
    EXPECT_TRUE(show().popup->enabled());
    EXPECT_FALSE(show().maincanvas->enabled());
    EXPECT_FALSE(show().notEnoughscr->enabled());
    EXPECT_EQ(count(AdKind::Banner, AdState::Requested), banners + 1);
    EXPECT_EQ(prefs(kelbrook::kCar1), 0);
    press("popupok");
    EXPECT_FALSE(show().popup->enabled());
    EXPECT_TRUE(show().maincanvas->enabled());

    // The unlock panel asks first.
    press("Unlock");
    EXPECT_TRUE(show().unlockpanel->activeSelf());
    press("Notwatch");
    EXPECT_FALSE(show().unlockpanel->activeSelf());
}

TEST_F(Showroom, WinningTheButtonsLevelThreeAndSixUnlocksTheirCars)
{
    // The notes are read against the level buttons, LEVEL 1 to LEVEL 12:
    // winning the button LEVEL n (level n - 1) unlocks level n.
    struct Case {
        int buttonWon; // the highest level button won, 0: none
        int car1, car2;
    };
    // The cases stand on both sides of each limit: LEVEL 2 unlocks nothing, 3 gives car 1, 5 still
    // gives car 1 alone, and 6 gives both.
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 0}, Case{3, 1, 0}, Case{5, 1, 0}, Case{6, 1, 1}, Case{12, 1, 1}}) {
        SCOPED_TRACE("won LEVEL " + std::to_string(c.buttonWon));
        // The stored value stops at 11, so winning LEVEL 12 is saved as min(12, 11) = 11.
        const int savedQuest = std::min(c.buttonWon, 11); // as the success panel's Next stores it
        // Unlocks are written to the preferences as the showroom opens, so those of the round
        // before must go first, or a lower case would find the cars already owned.
        engine.prefs().deleteKey(kelbrook::kCar1);
        engine.prefs().deleteKey(kelbrook::kCar2);
        setPrefs(kelbrook::kSavedQuest, savedQuest);
        enter(0);
        EXPECT_EQ(prefs(kelbrook::kCar1), c.car1);
        EXPECT_EQ(prefs(kelbrook::kCar2), c.car2);
        EXPECT_FALSE(engine.prefs().hasKey(kelbrook::kCar3)) << "car 3 is only bought";
        hold(kb::Key::Right, 1);
        EXPECT_EQ(price(), c.car1 ? "Free" : "1,500");
    }
}

TEST_F(Showroom, PlayLeavesForTheLevelSelectionWithTheVehicleShown)
{
    enter(0);
    // A changed time scale, left by slow motion for instance, must be back at 1 after Play.
    engine.setTimeScale(0.5f);
    const int interstitials = count(AdKind::Interstitial, AdState::Shown);
    press("playlevel");
    EXPECT_EQ(events().back(), "Player Selected0");
    EXPECT_EQ(scene(), "CrazyLevelScene");
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_EQ(count(AdKind::Interstitial, AdState::Shown), interstitials + 1);

    // Vehicle 3, bought, goes on to the level as the chosen patrol car.
    enter(2500);
    // The arrow keys would be lost while the interstitial keeps the engine suspended, and the test
    // would then buy nothing.
    ASSERT_TRUE(runUntil([&] { return !engine.suspended(); })) << "the interstitial of the last Play closes";
    for (int i = 0; i < 3; ++i) hold(kb::Key::Right, 1);
    press("bikeselect");
    press("BUYCAR");
    press("playlevel");
    EXPECT_EQ(events().back(), "Player Selected3");
    EXPECT_EQ(gameplay::count, 3);
    setPrefs(kelbrook::kOnBoardCr, 1);
    open("CrazyLevelScene");
    press("setLevel(0)");
    frames(2);
    auto& gm = script<GameManager>();
    // Compares addresses: the level must use the very object at index 3, the index that the static
    // count carried over from the showroom.
    EXPECT_EQ(&gm.chosenVehicle(), gm.Vehical[3].get());
    EXPECT_TRUE(gm.Vehical[3]->activeSelf());

    // Entering the showroom again starts at the bike.
    enter(0);
    EXPECT_EQ(gameplay::count, 0);
}

TEST_F(Showroom, TheCameraStepsBackForTheCarsAndTheBikeLeavesItWhereItIs)
{
    enter(0);
    auto& cam = *show().cam;
    // A copy, since cam refers to the live camera and its position changes as the test runs.
    const glm::vec3 start = cam.position();
    // Straight from the start, the first approach eases in.
    hold(kb::Key::Right, 1);
    const float early = glm::distance(cam.position(), show().pos2->position());
    // After one frame the camera must have set out but not arrived: nearer to pos2 than at the
    // start, yet still more than 0.05 away. An instant jump would fail the first check.
    EXPECT_GT(early, 0.05f);
    EXPECT_LT(early, glm::distance(start, show().pos2->position()));
    run(3.0);
    EXPECT_LT(glm::distance(cam.position(), show().pos2->position()), 0.01f);
    // Later changes put it on the point at once.
    hold(kb::Key::Right, 1);
    EXPECT_LT(glm::distance(cam.position(), show().pos3->position()), 0.01f);
    hold(kb::Key::Left, 1);
    hold(kb::Key::Left, 1);
    // Taken after the two steps back from vehicle 2 to the bike. The comparison a second later is
    // exact, so even a slow drift would fail.
    const glm::vec3 there = cam.position();
    run(1.0);
    EXPECT_EQ(cam.position(), there) << "the bike doesn't move the camera";
}

TEST_F(Showroom, TheTurntableTurnsHalfADegreeEveryFrame)
{
    enter(0);
    auto& table = object("Turntable").transform();
    const glm::vec3 before = table.rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    // One step of 0.1 s and nine of 1/240 s make ten frames of very different length. At half a
    // degree a frame that is 5 degrees in all, whatever time has passed.
    engine.step(1.0f / 10.0f); // a long frame turns it no further
    for (int i = 0; i < 9; ++i) engine.step(1.0f / 240.0f);
    const glm::vec3 after = table.rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    // The angle comes from the dot product of the two forward directions. Rounding can push that
    // product slightly past 1, where acos gives NaN, hence the clamp.
    EXPECT_NEAR(glm::degrees(std::acos(glm::clamp(glm::dot(before, after), -1.0f, 1.0f))), 5.0f, 0.05f);
    EXPECT_NEAR(after.y, 0.0f, 1e-5f) << "about the vertical";
}

TEST_F(Showroom, TheBackKeyGoesToTheMenu)
{
    enter(0);
    // With no panel open, the first press already leaves.
    hold(kb::Key::Escape, 1);
    EXPECT_EQ(scene(), "MainMenu");
}

} // namespace
} // namespace fetest
