#pragma once
// The back key (Escape) as a front-end screen reads it: held, but only once it
// has been up at least once since the screen opened. A press that left the
// screen before stays with the screen it was meant for: one press on the
// level selection goes back to the showroom, not on through the showroom to
// the main menu and its exit dialog.

#include "platform/core/Input.hpp"

namespace kelbrook {

class BackKey {
public:
    bool held(const kb::Input& input)
    {
        const bool down = input.getKey(kb::Key::Escape);
        if (!down) armed_ = true;
        return down && armed_;
    }
    // The press has been used: the key counts again once it is let go.
    void waitForRelease() { armed_ = false; }

private:
    bool armed_ = false;
};

} // namespace kelbrook
