// The level selection: twelve mission buttons in two rows, each with its
// picture or the lock, the next mission's button pulsing. Objects:
//   LevelManager               CLManager, OnBoardCr, GameAnalytics
//   LevelCanvas/LevelButtons   the container: child i is level i's button ("CLManager.setLevel(i)")
//   LevelCanvas/LevelHint      the first-run hint (OnBoardCr's Onboard)

#include "content/levelselect/LevelSelectScene.hpp"

#include "content/FrontendUi.hpp"
#include "content/SceneParts.hpp"
#include "frontend/CLManager.hpp"
#include "frontend/FirstRunScreens.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/services/AdNetworks.hpp"
#include "promotion/AdIds.hpp"

namespace kelbrook {

namespace {

using kb::GameObject;
using kb::Scene;
using namespace ui;

// Creates the mission buttons in level order under one container, then the patrol entry beside
// that container, not inside it, so the container's children stay mission buttons only. The
// manager is given the container, pictures and patrol widgets as it goes.
void buildLevelButtons(Scene& s, GameObject& parent, CLManager& levels)
{
    auto& container = s.create("LevelButtons", &parent);
    layout(container, {0.5f, 0.5f}, {0.0f, -20.0f}, {1180.0f, 480.0f});
    levels.container = &container;
    constexpr int perRow = 6;
    const glm::vec2 size{170.0f, 200.0f};
    // The click handlers run long after this function has returned, so each one captures its own
    // copy of this reference and of the level number. Capturing the loop variable by reference
    // would leave it dangling.
    kb::Ref<CLManager> manager(&levels);
    for (int l = 0; l < kLevelButtons; ++l) {
        const int row = l / perRow, col = l % perRow;
        // Columns step by 196 and rows by 235, leaving gaps of 26 and 35 between buttons. Level 8
        // is row 1, column 2, so it lands at x = -490 + 392 = -98 and y = 115 - 235 = -120.
        const glm::vec2 at{-490.0f + 196.0f * static_cast<float>(col), 115.0f - 235.0f * static_cast<float>(row)};
        auto& b = s.create("Level" + std::to_string(l), &container);
        layout(b, {0.5f, 0.5f}, at, size);
        b.addComponent<kb::Image>().color = palette::paper; // the picture: the level's, or the lock
        // Its centre is 28 above the button's bottom edge, half its height of 56, so the plate
        // sits flush with that edge.
        auto& plate = box(s, "Plate", b, {0.5f, 0.0f}, {0.0f, 28.0f}, {size.x, 56.0f}, {0.0f, 0.0f, 0.0f, 0.62f});
        plate.raycastTarget = false;
        // Only this label counts from one: level 0 reads "LEVEL 1", while the object name, the
        // binding and the mission name keep the zero-based number.
        textAt(s, "Number", plate.gameObject(), {0.5f, 0.5f}, {0.0f, 10.0f}, {size.x, 30.0f},
            "LEVEL " + std::to_string(l + 1), 22, palette::gold);
        textAt(s, "Mission", plate.gameObject(), {0.5f, 0.5f}, {0.0f, -14.0f}, {size.x - 8.0f, 24.0f}, missionName(l),
            16, palette::paper);
        b.addComponent<kb::Animator>().setEnabled(false);
        b.addComponent<LevelButtonPulse>();
        b.addComponent<kb::Button>().bind(
            "CLManager.setLevel(" + std::to_string(l) + ")", [manager, l] { manager->setLevel(l); });
        // Appended once per pass, so a picture's position in the list matches its button's child
        // index. Skipping a button here would have to skip its picture too.
        levels.levelIcons.push_back(levelIconSprite(l));
    }
    levels.lockImage = kLockSprite;

    // The free patrol, after the twelve: its picture, its name and a note.
    auto& p = s.create("PatrolEntry", &parent);
    layout(p, {0.5f, 0.0f}, {0.0f, 54.0f}, {420.0f, 92.0f});
    p.addComponent<kb::Image>().color = {0.1f, 0.14f, 0.26f, 0.95f};
    auto& picture = s.create("PatrolPicture", &p);
    layout(picture, {0.0f, 0.5f}, {58.0f, 0.0f}, {100.0f, 82.0f});
    picture.addComponent<kb::Image>().color = palette::paper;
    textAt(s, "PatrolName", p, {0.5f, 0.5f}, {62.0f, 18.0f}, {280.0f, 36.0f}, "FREE PATROL", 28, palette::gold);
    levels.patrolNote =
        &textAt(s, "PatrolNote", p, {0.5f, 0.5f}, {62.0f, -20.0f}, {280.0f, 28.0f}, "", 18, palette::paper);
    p.addComponent<kb::Button>().bind(levels, "setPatrol", &CLManager::setPatrol);
    // This points at the small picture, not at the entry around it that carries the click binding.
    levels.patrolButton = &picture;
    levels.patrolIcon = kPatrolSprite;
}

} // namespace

// Levels outside 0 to 11, such as -1 or 12, give an empty string, so callers never index past the
// table.
const char* missionName(int level)
{
    // The array takes its size from kLevelButtons. Raising that constant without adding names
    // would still compile, but leave null pointers at the end that the range check lets through.
    static const char* names[kLevelButtons] = {"To the office", "Meet the chief", "Seat belt check", "Speeding car",
        "Traffic jam", "Red light", "Jaywalker", "Lost child", "Child home", "Report back", "Quarrel", "Accident"};
    return level >= 0 && level < kLevelButtons ? names[level] : "";
}

std::string levelIconSprite(int level) { return "level_" + std::to_string(level); }

// The manager and hint components come first because the buttons built further down bind to them.
void buildLevelSelectScene(Scene& scene)
{
    auto& root = scene.create("LevelManager");
    auto& levels = root.addComponent<CLManager>();
    auto& hint = root.addComponent<OnBoardCr>();
    root.addComponent<GameAnalytics>();
    scene.create("BannerHolder").addComponent<kb::BannerHolder>().bannerUnitId = kAdHolderBannerUnit;

    auto& cam = node(scene, "LevelCamera", nullptr, {0.0f, 30.0f, -30.0f});
    cam.addComponent<kb::Camera>().backgroundColor = palette::night;

    auto& top = canvas(scene, "LevelCanvas", 0).gameObject();
    cover(scene, "Backdrop", top, palette::night).raycastTarget = false;
    box(scene, "TopBar", top, {0.5f, 1.0f}, {0.0f, -45.0f}, {1280.0f, 90.0f}, palette::strip).raycastTarget = false;
    textAt(
        scene, "LevelTitle", top, {0.5f, 1.0f}, {0.0f, -45.0f}, {700.0f, 60.0f}, "SELECT MISSION", 38, palette::gold);
    // The Back handler outlives this call, so it copies the engine pointer instead of capturing a
    // local by reference.
    kb::Engine* engine = &scene.engine();
    button(scene, "BackButton", top, {0.0f, 1.0f}, {90.0f, -45.0f}, {130.0f, 60.0f}, "< Back", palette::blue, 22)
        .bind("Back", [engine] { engine->loadScene("inappurchase"); });
    buildLevelButtons(scene, top, levels);

    auto tip = dialog(scene, "LevelHint", top, {640.0f, 340.0f}, "Your missions",
        "Tap an open mission to play it. Win a mission to open the next one.");
    button(scene, "LevelHintOk", tip.panel, {0.5f, 0.0f}, {0.0f, 60.0f}, {220.0f, 70.0f}, "Got it")
        .bind(hint, "hideOnbCr", &OnBoardCr::hideOnbCr);
    // The hint starts hidden. Its root goes to the same component whose hideOnbCr the "Got it"
    // button calls.
    tip.root.setActive(false);
    tip.root.traced = true;
    hint.Onboard = &tip.root;
}

} // namespace kelbrook
