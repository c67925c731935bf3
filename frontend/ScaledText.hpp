#pragma once
// A text whose size follows the player's text-size setting (captions and
// the dialogue box): its size as the scene made it, times the setting's
// factor, from its start and at once when the setting changes.

#include "platform/core/GameObject.hpp"
#include "platform/ui/Ui.hpp"

class ScaledText : public kb::Component {
public:
    kb::Ref<kb::Text> text; // the text it sizes
    int baseSize = 0;       // its size at the factor 1 (0: the text's own at start)

    void start() override;
    void apply(float scale);
};
