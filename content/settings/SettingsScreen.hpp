#pragma once
// The settings screen's objects, in a canvas of their own over the scene's
// others (the main menu's, the pause panel's):
//   SettingsCanvas/Settings        the traced layer (SettingsScreen.screen)
//   Settings/SettingsPanel         the tabs, the pages and Back

#include "frontend/SettingsScreen.hpp"
#include "platform/core/Scene.hpp"

namespace kelbrook {

// Builds the screen, closed, and returns its script (whose Settings opens it).
SettingsScreen& buildSettingsScreen(kb::Scene& s, int sortingOrder);

} // namespace kelbrook
