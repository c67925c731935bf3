#pragma once
// What the window tests share: a window that is never shown (tests side by
// side on one display would take each other's focus, and with it the keys
// and buttons held), draws without waiting for the display, at full
// resolution (no automatic render scale: the pictures are the same on a
// slow machine) and plays no sound unless a test asks for it.

#include "platform/window/GameWindow.hpp"

#include <SDL2/SDL.h>

namespace kbtest {

inline kb::window::WindowOptions testWindowOptions(int width, int height)
{
    kb::window::WindowOptions o;
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.sound = false;
    o.hidden = true;
    o.renderScale = 100;
    return o;
}

// Pushes a left-button mouse event at (x, y) in the window's pixels, y up
// (as the pictures are read); a motion event drags with the button held.
inline void pushMouse(const kb::window::GameWindow& window, Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    const int h = window.drawableSize().y;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window.sdlWindowId();
        e.motion.x = x;
        e.motion.y = h - y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.windowID = window.sdlWindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = h - y;
    }
    SDL_PushEvent(&e);
}

} // namespace kbtest
