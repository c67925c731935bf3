#pragma once
// CLManager: the level selection screen. A level's button shows its own
// picture once the player has unlocked it and a lock until then, and the
// level he is due to play next pulses so his eye finds it. Pressing an
// unlocked level saves it as the one to play and goes through the loading
// screen into it; a locked one does nothing.
//
// GameAnalytics, at the end, is a test button that sends each of the
// game's analytics events once.

#include "frontend/BackKey.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <cstdint>
#include <string>
#include <vector>

class CLManager : public kb::Component {
public:
    std::int32_t level = 1;              // the level to play next, read at start
    std::string levelKey = "Quest";      // where the level to play is kept
    std::vector<std::string> levelIcons; // the sprite of each unlocked level's button
    kb::Ref<kb::GameObject> container;   // child i is the button of level i
    std::string lockImage;               // the sprite of a locked button
    // The free patrol's entry, after the levels: its picture once the last
    // level has been won, the lock until then.
    kb::Ref<kb::GameObject> patrolButton; // carries the picture
    std::string patrolIcon;
    kb::Ref<kb::Text> patrolNote; // under its name: the best shift, or how to open it

    void start() override;
    void update() override; // the back key returns to the showroom

    // The level buttons: an unlocked level is stored and played; a locked one does nothing.
    void setLevel(std::int32_t selected);
    // The free patrol's entry: a shift with the chosen vehicle, once open.
    void setPatrol();

private:
    kelbrook::BackKey back_;
};

// The moving of a level button: while the button's animator is on (the next
// level to play), the button swells and shrinks a little, about once a second.
class LevelButtonPulse : public kb::Component {
public:
    float amount = 0.07f; // of the button's size
    void lateUpdate() override;

private:
    bool measured_ = false;
    float width_ = 0.0f, height_ = 0.0f;
};

class GameAnalytics : public kb::Component {
public:
    void functiontesting();
};
