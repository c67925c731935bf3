#pragma once
// What the window tests share: a window that is never shown (tests side by
// side on one display would take each other's focus, and with it the keys
// and buttons held), draws without waiting for the display and plays no
// sound unless a test asks for it.

#include "platform/window/GameWindow.hpp"

namespace kbtest {

inline kb::window::WindowOptions testWindowOptions(int width, int height)
{
    kb::window::WindowOptions o;
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.sound = false;
    o.hidden = true;
    return o;
}

} // namespace kbtest
