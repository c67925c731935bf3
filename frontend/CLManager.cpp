/*
 * Draws the level buttons from saved progress and turns a press into a scene load. Start sets the
 * pictures and switches on the due button's animator, and that enabled flag is what
 * LevelButtonPulse checks before resizing. A lock is only a picture, so each press is checked
 * against the store again. The choice then goes into the prefs or the patrol flag before "Loading"
 * is requested.
 */
#include "frontend/CLManager.hpp"

#include "frontend/ChosenVehicle.hpp"
#include "frontend/FirstRunScreens.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Ui.hpp"

#include <cmath>

void CLManager::start()
{
    auto& prefs = engine().prefs();
    if (!prefs.hasKey(kelbrook::kOnBoardCr)) gameObject().component<OnBoardCr>().OnBoardingCr();
    level = prefs.getInt(levelKey);
    auto& buttons = container->transform();
    // After the last level "Quest" is past the last button: then no button
    // moves, and every button is still drawn.
    if (level >= 0 && level < buttons.childCount())
        if (auto* moving = buttons.child(level).gameObject().getComponent<kb::Animator>()) moving->setEnabled(true);
    for (int i = 0; i < buttons.childCount(); ++i) {
        auto& picture = buttons.child(i).gameObject().component<kb::Image>();
        const std::int32_t unlocked = prefs.getInt(kelbrook::kSavedQuest);
        // With "SavedQuest" at 2, buttons 0 to 2 get their own pictures and the rest the lock; an
        // unlocked button with no icon keeps its sprite.
        if (i <= unlocked && i < static_cast<int>(levelIcons.size()))
            picture.sprite = levelIcons[static_cast<std::size_t>(i)];
        else if (i > unlocked)
            picture.sprite = lockImage;
    }
    if (patrolButton) {
        const bool open = kelbrook::patrolUnlocked(engine());
        patrolButton->component<kb::Image>().sprite = open ? patrolIcon : lockImage;
        if (patrolNote)
            patrolNote->text = open ? "Best shift: " + std::to_string(prefs.getInt(kelbrook::kPatrolBestShift))
                                    : "Win LEVEL 12 to open";
    }
}

void CLManager::update()
{
    if (back_.held(engine().input())) engine().loadScene("inappurchase");
}

void CLManager::setLevel(std::int32_t selected)
{
    auto& prefs = engine().prefs();
    if (selected > prefs.getInt(kelbrook::kSavedQuest)) return;
    prefs.setInt(levelKey, selected);
    // The patrol flag outlives scene loads: left on, it would make levelToBuild ignore the level
    // just stored.
    kelbrook::choosePatrol(false);
    engine().loadScene("Loading");
}

void CLManager::setPatrol()
{
    if (!kelbrook::patrolUnlocked(engine())) return;
    kelbrook::choosePatrol(true);
    // When the load returns false the flag is taken back, so no later scene builds a shift by
    // mistake.
    if (!engine().loadScene("Loading")) kelbrook::choosePatrol(false);
}

void LevelButtonPulse::lateUpdate()
{
    auto* animator = gameObject().getComponent<kb::Animator>();
    auto* rt = gameObject().getComponent<kb::RectTransform>();
    if (!animator || !rt || !animator->enabled()) return;
    // Measured once, before the first resize, so the swing never builds on an already swollen
    // size.
    if (!measured_) {
        width_ = rt->sizeDelta().x;
        height_ = rt->sizeDelta().y;
        measured_ = true;
    }
    // At the default amount a width of 100 swings between 93 and 107.
    const float grow = 1.0f + amount * std::sin(static_cast<float>(engine().time().unscaledTime) * 6.0f);
    rt->setSizeDelta({width_ * grow, height_ * grow});
}

void GameAnalytics::functiontesting()
{
    auto& e = engine();
    e.customEvent("Level Failed");
    e.customEvent("Level Success");
    e.customEvent("Player Selected" + std::to_string(kelbrook::chosenVehicle()));
    e.customEvent("Level Play" + std::to_string(e.prefs().getInt(kelbrook::kSavedQuest)));
    e.customEvent("Game Play");
    e.customEvent("Game Exit");
}
