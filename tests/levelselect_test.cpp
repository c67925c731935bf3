// The level selection and its analytics: which buttons are open, locked and
// moving, and what a press on them does, as the game builds the screen.

#include "frontend_fixture.hpp"

#include "content/levelselect/LevelSelectScene.hpp"
#include "frontend/CLManager.hpp"
#include "frontend/gameplay.hpp"
#include "frontend/mainmenu.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Ui.hpp"

namespace fetest {
namespace {

// Opens the level selection with chosen preferences, presses its buttons and keys, and checks what
// it shows, stores and loads next. The preferences must be written before the scene opens, because
// the screen sets up its buttons from them as it starts. Button states are folded into one string
// with a character for each button, so a whole screen is compared at once. The last test uses the
// same screen to check the analytics events.
struct LevelSelect : Frontend {
    CLManager& levels() { return script<CLManager>(); }
    kb::GameObject& button(int i) { return levels().container->transform().child(i).gameObject(); }
    // Each button as the player sees it: 'o' open with its picture, 'x' locked,
    // '*' open and moving.
    std::string buttons()
    {
        std::string out;
        // Two more characters mark states that no test expects: '!' is a locked button that moves,
        // and '?' is a button with neither the lock nor its own picture. Either one makes the
        // comparison fail and shows at which position.
        for (int i = 0; i < kelbrook::kLevelButtons; ++i) {
            const auto& sprite = button(i).component<kb::Image>().sprite;
            const bool moving = button(i).component<kb::Animator>().enabled();
            if (sprite == kelbrook::kLockSprite)
                out += moving ? '!' : 'x';
            else
                out += sprite == kelbrook::levelIconSprite(i) ? (moving ? '*' : 'o') : '?';
        }
        return out;
    }
    void enter(int quest, int savedQuest)
    {
        setPrefs(kelbrook::kQuest, quest);
        setPrefs(kelbrook::kSavedQuest, savedQuest);
        // With this key present the hint counts as dismissed.
        setPrefs(kelbrook::kOnBoardCr, 1);
        open("CrazyLevelScene");
    }
};

TEST_F(LevelSelect, ButtonsShowWhatIsOpenAndWhatComesNext)
{
    struct Case {
        const char* name;
        int quest, savedQuest;
        const char* buttons;
    };
    // Buttons up to savedQuest are open, and the one equal to quest moves. With quest 0 and
    // savedQuest 3, buttons 0 to 3 are open and button 0 moves. A quest of -1 or 12 matches no
    // button, so nothing moves, and the stored number is still kept as it is.
    for (const Case& c : {
             Case{"a fresh store", 0, 0, "*xxxxxxxxxxx"},
             Case{"after winning level 0", 1, 1, "o*xxxxxxxxxx"},
             Case{"level 0 chosen again after level 3 opened", 0, 3, "*oooxxxxxxxx"},
             Case{"every level open", 11, 11, "ooooooooooo*"},
             Case{"past the last level", 12, 11, "oooooooooooo"},
             Case{"a stored level below the first", -1, 0, "oxxxxxxxxxxx"},
         }) {
        SCOPED_TRACE(c.name);
        enter(c.quest, c.savedQuest);
        EXPECT_EQ(levels().level, c.quest);
        EXPECT_EQ(buttons(), c.buttons);
    }
}

TEST_F(LevelSelect, ButtonsBeyondThePicturesKeepTheirOwn)
{
    setPrefs(kelbrook::kSavedQuest, 5);
    setPrefs(kelbrook::kOnBoardCr, 1);
    ASSERT_TRUE(engine.bootScene("CrazyLevelScene"));
    // Fewer pictures than buttons, before the screen starts.
    levels().levelIcons.resize(3);
    // bootScene has built the objects, but the screen's start only runs with the first frame, so
    // it sees these changes. With savedQuest 5, button 4 is open but has no entry among three
    // pictures and keeps its own. Button 6 is locked and gets the lock although it has no picture
    // either.
    button(4).component<kb::Image>().sprite = "scene_picture";
    frames(1);
    EXPECT_EQ(button(2).component<kb::Image>().sprite, kelbrook::levelIconSprite(2));
    EXPECT_EQ(button(4).component<kb::Image>().sprite, "scene_picture");
    EXPECT_EQ(button(6).component<kb::Image>().sprite, kelbrook::kLockSprite);
}

TEST_F(LevelSelect, AnOpenLevelIsStoredAndLoadedALockedOneDoesNothing)
{
    enter(4, 3);
    press("setLevel(5)");
    EXPECT_EQ(prefs(kelbrook::kQuest), 4);
    EXPECT_EQ(prefs(kelbrook::kSavedQuest), 3);
    EXPECT_EQ(scene(), "CrazyLevelScene");

    // Going back to an earlier level changes only the chosen one; savedQuest stays 3, so levels 1
    // to 3 remain open.
    press("setLevel(0)");
    EXPECT_EQ(prefs(kelbrook::kQuest), 0);
    EXPECT_EQ(prefs(kelbrook::kSavedQuest), 3);
    EXPECT_EQ(scene(), "Loading");
    // The level is built by the loading scene, which needs frames of its own after the press.
    frames(2);
    EXPECT_TRUE(traced("level 0 built"));
}

// The free patrol's entry after the twelve: locked (the lock, a press does
// nothing) until the last level has been won, then its picture, and a press
// starts a shift without touching the saved level.
TEST_F(LevelSelect, TheFreePatrolOpensOnceTheLastLevelIsWon)
{
    auto patrolPicture = [&]() -> kb::Image& { return levels().patrolButton->component<kb::Image>(); };
    enter(11, 11); // every level open, the last one not won yet
    EXPECT_EQ(patrolPicture().sprite, kelbrook::kLockSprite);
    EXPECT_EQ(levels().patrolNote->text, "Win LEVEL 12 to open");
    engine.pressButton("CLManager.setPatrol");
    frames(1);
    EXPECT_EQ(scene(), "CrazyLevelScene");
    EXPECT_FALSE(kelbrook::patrolChosen());

    setPrefs(kelbrook::kPatrolUnlocked, 1);
    setPrefs(kelbrook::kPatrolBestShift, 380);
    enter(11, 11);
    EXPECT_EQ(patrolPicture().sprite, kelbrook::kPatrolSprite);
    EXPECT_EQ(levels().patrolNote->text, "Best shift: 380");
    press("CLManager.setPatrol");
    EXPECT_EQ(scene(), "Loading");
    EXPECT_TRUE(kelbrook::patrolChosen());
    EXPECT_EQ(prefs(kelbrook::kQuest), 11);
    EXPECT_EQ(prefs(kelbrook::kSavedQuest), 11);

    // A level chosen afterwards is a level again.
    enter(11, 11);
    press("setLevel(3)");
    EXPECT_FALSE(kelbrook::patrolChosen());
}

TEST_F(LevelSelect, TheHintShowsUntilDismissedAndTheBackKeyReturnsToTheShowroom)
{
    open("CrazyLevelScene");
    EXPECT_TRUE(object("LevelCanvas/LevelHint").activeSelf());
    press("hideOnbCr");
    EXPECT_FALSE(object("LevelCanvas/LevelHint").activeSelf());
    // The dismissal is remembered by the key being there, which is why the reopened screen hides
    // the hint.
    EXPECT_TRUE(engine.prefs().hasKey(kelbrook::kOnBoardCr));
    open("CrazyLevelScene");
    EXPECT_FALSE(object("LevelCanvas/LevelHint").activeSelf());

    hold(kb::Key::Escape, 1);
    EXPECT_EQ(scene(), "Inappurchase");
}

TEST_F(LevelSelect, OnePressOfTheBackKeyGoesBackOneScreen)
{
    setPrefs(kelbrook::kOnBoardInAp, 1);
    enter(0, 0);
    // A player's press lasts a few frames.
    hold(kb::Key::Escape, 6);
    frames(3);
    EXPECT_EQ(scene(), "Inappurchase");
    // The next press on the showroom goes on to the menu, whose exit dialog
    // waits for a press of its own.
    hold(kb::Key::Escape, 6);
    frames(3);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_FALSE(script<mainmenu>().exitScreen->enabled());
    hold(kb::Key::Escape, 6);
    EXPECT_TRUE(script<mainmenu>().exitScreen->enabled());
}

TEST_F(LevelSelect, TheNextLevelsButtonPulses)
{
    enter(2, 2);
    auto& rt = button(2).component<kb::RectTransform>();
    // Button 1 is open but not the chosen level, so it keeps its size and gives the resting size
    // to measure the pulse against.
    auto& still = button(1).component<kb::RectTransform>();
    const glm::vec2 size = still.sizeDelta();
    // The start values lie beyond any real width, so the first frame replaces both. Over 90 frames
    // the width has to swing more than 5 units to each side of the resting size.
    float smallest = 1e9f, largest = 0.0f;
    for (int i = 0; i < 90; ++i) {
        frames(1);
        smallest = std::min(smallest, rt.sizeDelta().x);
        largest = std::max(largest, rt.sizeDelta().x);
    }
    EXPECT_LT(smallest, size.x - 5.0f);
    EXPECT_GT(largest, size.x + 5.0f);
    EXPECT_EQ(still.sizeDelta(), size);
}

TEST_F(LevelSelect, TheTestingOperationSendsOneEventOfEachKind)
{
    enter(0, 4);
    gameplay::count = 2;
    // Opening the screen may already have sent events, so only those after this count are
    // compared.
    const auto before = events().size();
    script<GameAnalytics>().functiontesting();
    const auto all = events();
    const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // The 2 is the vehicle in gameplay::count. The 4 is savedQuest, not the chosen level, which is
    // 0 here.
    EXPECT_EQ(sent,
        (std::vector<std::string>{
            "Level Failed", "Level Success", "Player Selected2", "Level Play4", "Game Play", "Game Exit"}));
}

} // namespace
} // namespace fetest
