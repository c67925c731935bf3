#pragma once
// TakeScreenshot: F9 saves a picture of the screen as "screenshot<N>.png" in
// the game's data folder, N the first number above the last one tried whose
// file is not there yet (so earlier screenshots are never overwritten).

#include "platform/core/GameObject.hpp"

#include <string>

class TakeScreenshot : public kb::Component {
public:
    int screenshotCount = 0; // the number of the last name tried

    void update() override;
    // The name the next capture takes (trying names from screenshotCount on).
    std::string nextName();
};
