// The first screen, the main menu and its dialogs, the loading scene and the
// scene names, as the game builds them.

#include "frontend_fixture.hpp"

#include "frontend/LoadingScreens.hpp"
#include "frontend/mainmenu.hpp"
#include "frontend/SavedKeys.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/ui/Ui.hpp"

namespace fetest {
namespace {

using kb::AdKind;
using kb::AdState;

// Runs the front end as a player meets it: a test opens a scene by name, presses named buttons or
// holds keys, and lets frames or seconds pass. It then reads back the active scene, object states,
// saved prefs, sent events and ad counts. The prefs link one start to the next, so whether a test
// writes them before or after opening a scene decides what it proves. Two tests register small
// scenes of their own to try the splash bar and the loading script apart from the full screens. Ad
// and event counts are compared with a baseline taken after the scene has opened.
struct MainMenu : Frontend {
    // Looks the script up on each call, so a test that opens the scene again reads the new menu
    // and not one kept from before.
    mainmenu& menu() { return script<mainmenu>(); }
    bool exitOpen() { return menu().exitScreen->enabled(); }
};

// ---------------------------------------------------------------- the first screen

TEST_F(MainMenu, TheFirstStartAsksForThePrivacyPolicyThenFillsTheBarThenOpensTheMenu)
{
    open("Startup");
    EXPECT_TRUE(object("PrivacyCanvas/PrivacyPrompt").activeSelf());
    EXPECT_FALSE(object("PrivacyCanvas/SplashLoading").activeSelf());
    // Eight seconds is longer than the five the bar needs to fill, so a bar running unseen behind
    // the prompt would have left the scene by now.
    run(8.0);
    EXPECT_EQ(scene(), "Startup") << "nothing goes on before the policy is accepted";

    press("AcceptPolicy");
    EXPECT_EQ(prefs(kelbrook::kPrivacyPolicy), 1);
    EXPECT_FALSE(object("PrivacyCanvas/PrivacyPrompt").activeSelf());
    EXPECT_TRUE(object("PrivacyCanvas/SplashLoading").activeSelf());
    auto& bar = *object("PrivacyCanvas/SplashLoading").component<LaodingTheImage>().Loading;
    // The bar fills in five seconds: after 2.5 it stands at 0.5, and after 2.5 + 2.6 = 5.1 it is
    // full and the menu is open. The reference to the bar is not used after the scene changes.
    run(2.5);
    EXPECT_NEAR(bar.fillAmount(), 0.5f, 0.02f);
    EXPECT_EQ(scene(), "Startup");
    run(2.6);
    EXPECT_EQ(scene(), "MainMenu");

    // The next start goes straight to the bar: the prompt is never seen.
    const long bootFrame = static_cast<long>(engine.time().frameCount);
    open("Startup");
    // Put away as the scene wakes, before its first frame is drawn.
    EXPECT_TRUE(traced("f=" + std::to_string(bootFrame) + " deactivate PrivacyCanvas/PrivacyPrompt"));
    EXPECT_FALSE(object("PrivacyCanvas/PrivacyPrompt").activeSelf());
    EXPECT_TRUE(object("PrivacyCanvas/SplashLoading").activeSelf());
    run(5.2);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(MainMenu, OnlyAStoredOneCountsAsAccepted)
{
    // Each value defeats a looser check: 0 would pass if the key only had to exist, 2 if any
    // positive number counted, and -1 if anything but zero did.
    for (int stored : {0, 2, -1}) {
        SCOPED_TRACE(stored);
        setPrefs(kelbrook::kPrivacyPolicy, stored);
        open("Startup");
        EXPECT_TRUE(object("PrivacyCanvas/PrivacyPrompt").activeSelf());
    }
}

TEST_F(MainMenu, TheBackKeyOnThePrivacyPromptAndItsExitQuit)
{
    open("Startup");
    hold(kb::Key::Escape, 1);
    EXPECT_TRUE(engine.quitRequested());

    // The first engine already has its quit request set by the back key, so the button needs a
    // second engine, with its own scenes registered, to show that it asks by itself.
    kb::Engine other{kb::EngineConfig{"", false, false}};
    kelbrook::registerScenes(other);
    other.bootScene("Startup");
    other.step(kFrame);
    ASSERT_TRUE(other.pressButton("PrivacyPolicy.Exit"));
    EXPECT_TRUE(other.quitRequested());
    EXPECT_FALSE(other.prefs().hasKey(kelbrook::kPrivacyPolicy));
}

TEST_F(MainMenu, AFullBarOpensItsCanvasOnEveryFrame)
{
    setPrefs(kelbrook::kPrivacyPolicy, 1);
    engine.registerScene("BarOnly", [](kb::Scene& s) {
        auto& bar = s.create("Bar").addComponent<kb::Image>();
        auto& after = s.create("After");
        // Starts hidden, so that finding it active later can only be the full bar's work.
        after.setActive(false);
        auto& fill = s.create("Fill").addComponent<LaodingTheImage>();
        fill.Loading = &bar;
        fill.MainCanvas = &after;
    });
    open("BarOnly");
    auto& after = object("After");
    // 4.9 seconds is just short of the five the bar takes, and the further 0.2 brings it to 5.1,
    // just past them.
    run(4.9);
    EXPECT_FALSE(after.activeSelf());
    run(0.2);
    EXPECT_TRUE(after.activeSelf());
    // Hiding it by hand shows that the bar activates its canvas on each frame once full, not just
    // at the moment it fills.
    after.setActive(false);
    frames(1);
    EXPECT_TRUE(after.activeSelf()) << "shown again by the full bar";
    // The bar holds the game's time at normal speed while it runs.
    engine.setTimeScale(0);
    frames(1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
}

// ---------------------------------------------------------------- the menu

TEST_F(MainMenu, TheFirstStartCreatesTheTutorialFlagAndShowsTheHintOnce)
{
    // Stopped time is carried into the menu on purpose: the scale of 1 expected below then has to
    // be set by the menu's own start.
    engine.setTimeScale(0);
    open("MainMenu");
    EXPECT_EQ(prefs(kelbrook::kToturial), 1);
    EXPECT_TRUE(menu().AdsObj);
    EXPECT_FALSE(exitOpen());
    EXPECT_FALSE(menu().loadingGameCanvas->activeSelf());
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(object("MenuCanvas/MenuHint").activeSelf());
    press("hideOnbm");
    EXPECT_FALSE(object("MenuCanvas/MenuHint").activeSelf());
    EXPECT_TRUE(engine.prefs().hasKey(kelbrook::kOnBoardMm));

    // Later starts keep the flag as it is and the hint away.
    for (int flag : {0, 1}) {
        // The stored 0 is the telling case: a start that looked at the value and not at the key's
        // presence would turn it into 1.
        setPrefs(kelbrook::kToturial, flag);
        open("MainMenu");
        EXPECT_EQ(prefs(kelbrook::kToturial), flag);
        EXPECT_FALSE(object("MenuCanvas/MenuHint").activeSelf());
    }
    // A hint dismissed with a stored 0 is dismissed all the same.
    setPrefs(kelbrook::kOnBoardMm, 0);
    open("MainMenu");
    EXPECT_FALSE(object("MenuCanvas/MenuHint").activeSelf());
}

TEST_F(MainMenu, TheBackKeyOpensTheExitDialogOnceWithAVideoEachTime)
{
    open("MainMenu");
    // The baselines are taken once the menu is open, because opening it may already have asked for
    // ads.
    const int videos = count(AdKind::Video, AdState::Shown);
    const int banners = count(AdKind::Banner, AdState::Requested);
    hold(kb::Key::Escape, 10);
    EXPECT_TRUE(exitOpen());
    EXPECT_EQ(count(AdKind::Video, AdState::Shown), videos + 1) << "held, the key opens the dialog once";
    EXPECT_EQ(count(AdKind::Banner, AdState::Requested), banners + 1);
    auto* click = menu().gameObject().component<kb::AudioSource>().lastPlayed();
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->name(), "click");
    EXPECT_FLOAT_EQ(click->volume, 0.7f);

    press("noexit");
    EXPECT_FALSE(exitOpen());
    EXPECT_FALSE(menu().AdsObj->bannerView()->isVisible());

    // Once the video has ended the next one is ready: the next back press shows it.
    ASSERT_TRUE(runUntil([&] { return ads().video().isReady(); }, 10.0));
    hold(kb::Key::Escape, 1);
    EXPECT_TRUE(exitOpen());
    EXPECT_EQ(count(AdKind::Video, AdState::Shown), videos + 2);
}

TEST_F(MainMenu, ExitSendsItsEventAndQuits)
{
    open("MainMenu");
    // This button only opens the dialog. The quit request has to stay unset until the dialog's own
    // exit button is pressed.
    press("Exiitscreen");
    ASSERT_TRUE(exitOpen());
    EXPECT_FALSE(engine.quitRequested());
    press("mainmenu.Exit");
    EXPECT_EQ(events().back(), "Game Exit");
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(MainMenu, PlayGoesToTheShowroomUnderEitherSpelling)
{
    open("MainMenu");
    press("PlayLevel");
    EXPECT_EQ(events().back(), "Game Play");
    EXPECT_EQ(scene(), "Inappurchase");

    open("MainMenu");
    // Counted after the menu has opened again, so an event sent while opening it is not blamed on
    // startGame. The method is called directly here and, unlike the button, must leave the list as
    // it was.
    const auto sent = events().size();
    script<mainmenu>().startGame();
    frames(1);
    EXPECT_EQ(scene(), "Inappurchase");
    EXPECT_EQ(events().size(), sent) << "no event";
}

TEST_F(MainMenu, RateUsShowsItsPanelInPlaceOfTheButtonsAndOpensTheStorePage)
{
    open("MainMenu");
    const int banners = count(AdKind::Banner, AdState::Requested);
    press("Rateus");
    EXPECT_TRUE(menu().rateuscanvas->activeSelf());
    EXPECT_FALSE(menu().startGameCanvas->activeSelf());
    EXPECT_EQ(count(AdKind::Banner, AdState::Requested), banners + 1);
    EXPECT_TRUE(logged("url to open : market://details?id=com.vantrello.kelbrook"));

    press("closerateus");
    EXPECT_FALSE(menu().rateuscanvas->activeSelf());
    EXPECT_TRUE(menu().startGameCanvas->activeSelf());
    EXPECT_FALSE(menu().AdsObj->bannerView()->isVisible());

    press("more");
    EXPECT_TRUE(logged("url to open : market://search?q=pub: Vantrello"));
}

TEST_F(MainMenu, TheResetStartsProgressOverAndShowsOnlyAtTheNextRead)
{
    setPrefs(kelbrook::kOnBoardMm, 1);
    open("MainMenu");
    // Every pref the reset touches first gets a value other than the one it should end with, for
    // example 3000 for a score that must become 0 and 0 for a tutorial flag that must become 1. A
    // reset that skipped one would show.
    setPrefs(kelbrook::kTotalScore, 3000);
    setPrefs(kelbrook::kSavedQuest, 5);
    setPrefs(kelbrook::kQuest, 5);
    setPrefs(kelbrook::kCar2, 1);
    setPrefs(kelbrook::kToturial, 0);
    press("Resetscreen");
    ASSERT_TRUE(menu().restcan->enabled());
    press("mainmenu.Reset");
    EXPECT_TRUE(menu().restcan->enabled()) << "the dialog stays";
    for (const char* key : {kelbrook::kTotalScore, kelbrook::kSavedQuest, kelbrook::kQuest, kelbrook::kCar2})
        EXPECT_EQ(prefs(key), 0) << key;
    EXPECT_EQ(prefs(kelbrook::kToturial), 1);
    EXPECT_EQ(prefs(kelbrook::kOnBoardMm), 1);
    press("noResetscreen");
    EXPECT_FALSE(menu().restcan->enabled());

    // The showroom reads the new score when it opens.
    open("inappurchase");
    EXPECT_EQ(object("ShowroomCanvas/ScoreBox/ScoreText").component<kb::Text>().text, "0");
}

// ---------------------------------------------------------------- scenes and loading

TEST_F(MainMenu, BothSpellingsOfAScreenReachTheSameScene)
{
    struct Names {
        const char* asked;
        const char* reached;
    };
    for (auto n : {Names{"Inappurchase", "Inappurchase"}, Names{"inappurchase", "Inappurchase"},
             Names{"CrazyLevelScene", "CrazyLevelScene"}, Names{"CrazylevelScene", "CrazyLevelScene"},
             Names{"mainmenu", "MainMenu"}, Names{"loading", "Loading"}}) {
        SCOPED_TRACE(n.asked);
        // The load is asked for here and the scene name is read a frame later. Both spellings must
        // give the registered name back, so later checks on scene() need to know just one.
        ASSERT_TRUE(engine.loadScene(n.asked));
        frames(1);
        EXPECT_EQ(scene(), n.reached);
    }
}

TEST_F(MainMenu, TheLoadingSceneAddsTheGameplaySceneAndStaysUnderIt)
{
    setPrefs(kelbrook::kQuest, 2);
    open("Loading");
    EXPECT_TRUE(object("LoadingCanvas/LoadingOverlay").activeSelf());
    // The gameplay scene is added beside the loading scene, not in its place, so both are looked
    // up by name afterwards and only the overlay is gone.
    frames(2);
    ASSERT_NE(engine.findScene("Gameplay"), nullptr);
    EXPECT_NE(engine.findScene("Loading"), nullptr);
    EXPECT_FALSE(object("LoadingCanvas/LoadingOverlay").activeSelf());
    EXPECT_TRUE(traced("level 2 built"));
    // Under the gameplay scene it leaves the game's pauses alone.
    script<GameManager>().PauseMenue();
    // The splash bar sets the time scale back to 1 while it runs. Here the pause's 0 has to last
    // for a second and a half with the loading scene still present.
    run(1.5);
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

TEST_F(MainMenu, ALoadingSceneWithoutItsSceneSendsThePlayerBackToTheMenu)
{
    engine.registerScene("BadLoading", [](kb::Scene& s) {
        auto& bar = s.create("Bar").addComponent<kb::Image>();
        // Only the bar and the overlay are filled in. The scene name keeps its default, 'Enter
        // Scene Name', which is not registered, so the load fails and the menu is opened instead.
        auto& l = s.create("Loader").addComponent<loadingscene>();
        l.Loading = &bar;
        l.loadobj = &s.create("Overlay");
    });
    open("BadLoading");
    frames(1);
    EXPECT_TRUE(logged("no scene 'Enter Scene Name'"));
    EXPECT_EQ(scene(), "MainMenu");
}

} // namespace
} // namespace fetest
