/*
 * Builds one dialog on a canvas of its own, with four tabbed pages, and hands its parts to the
 * SettingsScreen script on the canvas root. Three pages are filled from settingsRows() and the
 * fourth from actions(), so a new entry in either table gets its row without new layout code. The
 * rows' buttons pass the script a table index, and values and bindings are filled in table order,
 * so the index finds the matching texts too. Those texts start empty.
 */
#include "content/settings/SettingsScreen.hpp"

#include "content/FrontendUi.hpp"
#include "frontend/Settings.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"

namespace kelbrook {

namespace {

using namespace ui;

// The label of a button the helper made (its face's one child).
kb::Text& labelOf(kb::Button& b) { return b.gameObject().child(0).child(0).component<kb::Text>(); }

} // namespace

SettingsScreen& buildSettingsScreen(kb::Scene& s, int sortingOrder)
{
    auto& c = canvas(s, "SettingsCanvas", sortingOrder);
    auto& root = c.gameObject();
    root.addComponent<kb::AudioSource>().playOnAwake = false;
    auto& screen = root.addComponent<SettingsScreen>();
    screen.click = kb::AudioClips::of(s.engine()).load("click");
    kb::Ref<SettingsScreen> self(&screen);

    const glm::vec2 size{1080.0f, 620.0f};
    auto d = dialog(s, "Settings", root, size, "", "");
    d.root.traced = true;
    screen.screen = &d.root;
    auto& panel = d.panel;
    textAt(s, "SettingsTitle", panel, {0.5f, 1.0f}, {-380.0f, -44.0f}, {280.0f, 56.0f}, "Settings", 36, palette::paper,
        kb::TextAnchor::MiddleLeft);
    button(s, "SettingsBack", panel, {0.5f, 1.0f}, {440.0f, -44.0f}, {160.0f, 56.0f}, "Back", palette::red, 24)
        .bind("SettingsScreen.Back", [self] { self->Back(); });

    // The tabs, and a page under each.
    for (int p = 0; p < 4; ++p) {
        const std::string name = kSettingsPages[p];
        // The tabs centre on x -300, -100, 100 and 300; at 184 wide they leave 16 units between
        // neighbours.
        auto& tab = button(s, "Settings" + name + "Tab", panel, {0.5f, 1.0f},
            {-300.0f + 200.0f * static_cast<float>(p), -112.0f}, {184.0f, 54.0f}, name, palette::blue, 24);
        tab.bind("SettingsScreen." + name, [self, p] { self->showPage(p); });
        screen.tabs[static_cast<std::size_t>(p)] = &tab.gameObject().child(0).component<kb::Image>();
        auto& page = s.create("Settings" + name + "Page", &panel);
        // Stretched over the whole panel, so an offset from the page's top edge is the same as one
        // from the panel's.
        page.addComponent<kb::RectTransform>().stretch();
        screen.pages[static_cast<std::size_t>(p)] = &page;
    }

    // Display, Sound and Play: a row each, its label, "<", the value, ">".
    int inPage[3] = {0, 0, 0};
    const auto& rows = settingsRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingsRow& row = rows[i];
        // The page must be 0 to 2: inPage has three counters, and page 3 is laid out below.
        // Counting per page lets the table mix rows of different pages; a page's third row lands
        // at -180 - 68 * 2 = -316.
        auto& page = *screen.pages[static_cast<std::size_t>(row.page)];
        const float y = -180.0f - 68.0f * static_cast<float>(inPage[row.page]++);
        const std::string name = row.name;
        textAt(s, name + "Label", page, {0.5f, 1.0f}, {-250.0f, y}, {460.0f, 56.0f}, row.label, 26, palette::paper,
            kb::TextAnchor::MiddleLeft);
        const int r = static_cast<int>(i);
        button(s, name + "Less", page, {0.5f, 1.0f}, {90.0f, y}, {64.0f, 54.0f}, "<", palette::blue, 28)
            .bind("SettingsScreen." + name + "Less", [self, r] { self->step(r, -1); });
        // Pushed once for every row, so values[r] belongs to the row whose buttons call step(r,
        // ...).
        screen.values.push_back(
            &textAt(s, name + "Value", page, {0.5f, 1.0f}, {260.0f, y}, {260.0f, 56.0f}, "", 26, palette::gold));
        button(s, name + "More", page, {0.5f, 1.0f}, {430.0f, y}, {64.0f, 54.0f}, ">", palette::blue, 28)
            .bind("SettingsScreen." + name + "More", [self, r] { self->step(r, 1); });
    }

    // Controls: every action's two keys and its controller button.
    auto& controls = *screen.pages[3];
    const float x[3] = {0.0f, 200.0f, 400.0f};
    const char* heads[3] = {"Key", "Second key", "Controller"};
    for (int k = 0; k < 3; ++k)
        textAt(s, std::string("ControlsHead") + heads[k], controls, {0.5f, 1.0f}, {x[k], -160.0f}, {190.0f, 30.0f},
            heads[k], 20, palette::mist);
    const auto& acts = actions();
    for (std::size_t i = 0; i < acts.size(); ++i) {
        // Rows are 34 apart for buttons 31 tall. The eleventh sits at -532, just above the note
        // and the reset button; a twelfth would run into them.
        const float y = -192.0f - 34.0f * static_cast<float>(i);
        const std::string name = acts[i].name;
        textAt(s, name + "Action", controls, {0.5f, 1.0f}, {-330.0f, y}, {380.0f, 32.0f}, acts[i].label, 20,
            palette::paper, kb::TextAnchor::MiddleLeft);
        std::array<kb::Ref<kb::Text>, 3> texts;
        const char* slots[3] = {"Key1", "Key2", "Pad"};
        for (int k = 0; k < 3; ++k) {
            if (k == 1 && !acts[i].second) continue;
            const int a = static_cast<int>(i);
            auto& b = button(s, "Bind" + name + slots[k], controls, {0.5f, 1.0f}, {x[k], y}, {190.0f, 31.0f}, "",
                k == 2 ? palette::green : palette::blue, 18);
            b.bind("SettingsScreen.Bind" + name + slots[k], [self, a, k] { self->bind(a, k); });
            // An action without a second key keeps a default Ref in slot 1; the array stays three
            // long, so slot k is the same column in every row.
            texts[static_cast<std::size_t>(k)] = &labelOf(b);
        }
        screen.bindings.push_back(texts);
    }
    screen.note = &textAt(s, "ControlsNote", controls, {0.5f, 0.0f}, {-130.0f, 40.0f}, {760.0f, 40.0f}, "", 20,
        palette::mist, kb::TextAnchor::MiddleLeft);
    button(s, "ResetControls", controls, {0.5f, 0.0f}, {420.0f, 40.0f}, {200.0f, 44.0f}, "Reset keys", palette::red, 20)
        .bind("SettingsScreen.ResetControls", [self] { self->ResetControls(); });

    // Only the dialog is turned off. The script sits on the canvas root above it, which stays
    // active.
    d.root.setActive(false);
    return screen;
}

} // namespace kelbrook
