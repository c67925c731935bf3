#pragma once
// A typed caption: when its object starts it picks the level's line and
// types it into Result one character at a time, 0.13 seconds of game time
// apart, with GameManager's click after each; then shows its own child 0.

#include "platform/core/GameObject.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/ui/Ui.hpp"

#include <string>

class GameManager;

class showText : public kb::Component {
public:
    std::string statement; // the caption, chosen at start
    kb::Ref<GameManager> GM;
    kb::Ref<kb::Text> Result; // receives the caption (appended to what it shows)

    static constexpr float kSecondsPerCharacter = 0.13f;
    // The caption of a level.
    static const char* captionFor(int level);

    void start() override;

private:
    kb::Sequence Typing();
};
