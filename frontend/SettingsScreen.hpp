#pragma once
// The settings screen, over the main menu or the pause panel: four pages
// (Display, Sound, Play, Controls) of rows, each with a value between a
// "<" and a ">" button, and on the Controls page a button per key and
// controller binding of every action. Each change is in effect at once and
// stored (Settings, AudioSettings, KeyBindings). Back or Escape close it.

#include "frontend/BackKey.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <array>
#include <string>
#include <vector>

// A row of a page: its press names are <name>Less and <name>More.
struct SettingsRow {
    const char* name;
    const char* label;
    int page; // 0 Display, 1 Sound, 2 Play
};
const std::vector<SettingsRow>& settingsRows();
inline constexpr const char* kSettingsPages[4] = {"Display", "Sound", "Play", "Controls"};

class SettingsScreen : public kb::Component {
public:
    kb::Ref<kb::GameObject> screen;               // the traced layer, switched on and off
    std::array<kb::Ref<kb::GameObject>, 4> pages; // Display, Sound, Play, Controls
    std::array<kb::Ref<kb::Image>, 4> tabs;       // the page buttons' faces
    std::vector<kb::Ref<kb::Text>> values;        // a row's value, by row
    // An action's bindings: its first key, its second, its controller button.
    std::vector<std::array<kb::Ref<kb::Text>, 3>> bindings;
    kb::Ref<kb::Text> note; // what a binding conflicts with, or what to press
    kb::Clip click;

    void update() override;

    void Settings(); // opens it (on the Display page)
    void Back();     // closes it
    void showPage(int page);
    void step(int row, int direction); // a row's "<" (-1) or ">" (+1)
    void bind(int action, int slot);   // waits for the key (slot 0, 1) or button (2)
    void ResetControls();

    bool isOpen() const { return screen && screen->activeSelf(); }
    int page() const { return page_; }
    std::string valueOf(int row);

private:
    void refresh();
    void set(kb::Text& t, const std::string& words);
    int page_ = 0;
    kelbrook::BackKey back_;
};
