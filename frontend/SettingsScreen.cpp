/*
 * Turns presses into stored settings, and stored settings back into the words on the labels. step
 * changes a row's value, bind starts a wait for a key or button, and showPage switches pages. The
 * values live in Settings, AudioSettings, VehicleSettings and KeyBindings, so the labels are a
 * copy that refresh rebuilds. While the screen is open, update refreshes it each frame, which also
 * brings in a newly captured key, and handles Escape. A row goes by one number throughout, its
 * place in Row, settingsRows and values.
 */
#include "frontend/SettingsScreen.hpp"

#include "frontend/PatrolMode.hpp"
#include "frontend/Settings.hpp"
#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/KeyBindings.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Display.hpp"

#include <algorithm>
#include <cstdlib>

using kelbrook::Setting;

namespace {

// The order matters: each number is also the row's index in settingsRows() and in values, and the
// four volumes stand together for busOf. A new row also needs a case in valueOf and in step.
enum Row {
    Fullscreen,
    WindowSize,
    Vsync,
    RenderScale,
    Shadows,
    Quality,
    MasterVolume,
    MusicVolume,
    VoicesVolume,
    EffectsVolume,
    Headphones,
    Traffic,
    ControlMode,
    Steering,
    InvertSteering,
    TextSize,
    PatrolMinutes,
};

const char* const kOnOff[2] = {"Off", "On"};
const char* const kShadows[3] = {"Off", "On", "Auto"};
const char* const kQuality[4] = {"Low", "Medium", "High", "Own choice"};
const char* const kTraffic[4] = {"None", "Light", "Normal", "Heavy"};
const char* const kControls[3] = {"Touch buttons", "Tilt", "Steering wheel"};
const char* const kTextSizes[4] = {"Small", "Normal", "Large", "Largest"};

// The window sizes offered: the display's own and the common ones that fit
// on it, smallest first.
std::vector<kb::DisplayMode> windowSizes(const kb::DisplaySettings& d)
{
    std::vector<kb::DisplayMode> sizes = {
        {800, 600}, {1024, 768}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    if (!d.modes.empty()) {
        int maxW = 0, maxH = 0;
        for (const auto& m : d.modes) maxW = std::max(maxW, m.width), maxH = std::max(maxH, m.height);
        // With 1366 x 768 as the largest mode, this drops 1600 x 900 and above. The display's own
        // modes are added afterwards, so none of them is filtered out.
        std::erase_if(sizes, [&](const kb::DisplayMode& m) { return m.width > maxW || m.height > maxH; });
        sizes.insert(sizes.end(), d.modes.begin(), d.modes.end());
    }
    auto area = [](const kb::DisplayMode& m) { return static_cast<long>(m.width) * m.height; };
    // Smallest area first, the narrower first on a tie. step needs this order to find a neighbour,
    // and unique below drops a repeat just when it stands next to its twin.
    std::sort(sizes.begin(), sizes.end(), [&](const kb::DisplayMode& a, const kb::DisplayMode& b) {
        return area(a) < area(b) || (area(a) == area(b) && a.width < b.width);
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// Wraps round at both ends. The remainder of a negative number is negative in C++, hence the
// second count: from 0 going back among 3, -1 % 3 is -1, and adding 3 gives 2.
int cycle(int v, int direction, int count) { return ((v + direction) % count + count) % count; }
// Stops at lo and hi instead of wrapping. With steps of 10, 75 goes up to (7 + 1) * 10 = 80 and
// down to (84 / 10 - 1) * 10 = 70. The division cuts towards zero, so v has to be zero or more.
int stepped(int v, int direction, int step, int lo, int hi)
{
    // From a value off the steps (a preset's 75), the next step that way.
    int next = direction > 0 ? (v / step + 1) * step : ((v + step - 1) / step - 1) * step;
    return std::clamp(next, lo, hi);
}

// Meant for the four volume rows: MasterVolume gives 0 and EffectsVolume 3, so AudioBus has to
// keep the same order.
kb::AudioBus busOf(int row) { return static_cast<kb::AudioBus>(row - MasterVolume); }

} // namespace

const std::vector<SettingsRow>& settingsRows()
{
    static const std::vector<SettingsRow> rows = {
        {"Fullscreen", "Window mode", 0},
        {"WindowSize", "Window size", 0},
        {"Vsync", "Vsync", 0},
        {"RenderScale", "3D render scale", 0},
        {"Shadows", "Shadows", 0},
        {"Quality", "Quality", 0},
        {"MasterVolume", "Master volume", 1},
        {"MusicVolume", "Music", 1},
        {"VoicesVolume", "Voices", 1},
        {"EffectsVolume", "Effects", 1},
        {"Headphones", "Headphones (3D sound)", 1},
        {"Traffic", "Traffic", 2},
        {"ControlMode", "Driving controls", 2},
        {"Steering", "Steering sensitivity", 2},
        {"InvertSteering", "Invert steering", 2},
        {"TextSize", "Caption and dialogue text", 2},
        {"PatrolMinutes", "Free patrol shift", 2},
    };
    return rows;
}

std::string SettingsScreen::valueOf(int row)
{
    auto& s = kelbrook::Settings::of(engine());
    auto& audio = kb::AudioSettings::of(engine());
    switch (row) {
    case Fullscreen: return s.get(Setting::Fullscreen) ? "Full screen" : "Window";
    case WindowSize:
        return std::to_string(s.get(Setting::WindowWidth)) + " x " + std::to_string(s.get(Setting::WindowHeight));
    case Vsync: return kOnOff[s.get(Setting::Vsync)];
    case RenderScale: {
        // 0 stands for Auto. A stored value under 60 reads as 60%, and step starts from the same
        // 60.
        const int v = s.get(Setting::RenderScale);
        return v == 0 ? "Auto" : std::to_string(std::max(v, 60)) + "%";
    }
    case Shadows: return kShadows[s.get(Setting::Shadows)];
    case Quality: return kQuality[s.get(Setting::Quality)];
    case MasterVolume:
    case MusicVolume:
    case VoicesVolume:
    case EffectsVolume: return std::to_string(audio.volume(busOf(row))) + "%";
    case Headphones: return kOnOff[audio.hrtf() ? 1 : 0];
    case Traffic: return kTraffic[s.get(Setting::Traffic)];
    case ControlMode:
        // Read from VehicleSettings and clamped because it indexes kControls. step writes to
        // Settings, so this label moves once the change has reached VehicleSettings.
        return kControls[std::clamp(static_cast<int>(kb::VehicleSettings::of(engine()).mobileControl), 0, 2)];
    case Steering: return std::to_string(s.get(Setting::Steering)) + "%";
    case InvertSteering: return kOnOff[s.get(Setting::InvertSteering)];
    case TextSize: return kTextSizes[s.get(Setting::TextSize)];
    case PatrolMinutes: return std::to_string(kelbrook::patrolMinutes(engine())) + " minutes";
    default: return "";
    }
}

void SettingsScreen::step(int row, int direction)
{
    if (click) gameObject().component<kb::AudioSource>().playOneShot(click, 0.7f);
    auto& s = kelbrook::Settings::of(engine());
    auto& audio = kb::AudioSettings::of(engine());
    auto flip = [&](Setting which, int count) { s.set(which, cycle(s.get(which), direction, count)); };
    switch (row) {
    case Fullscreen: flip(Setting::Fullscreen, 2); break;
    case WindowSize: {
        const auto sizes = windowSizes(kb::DisplaySettings::of(engine()));
        const int w = s.get(Setting::WindowWidth), h = s.get(Setting::WindowHeight);
        // The next size up or down from the one now, listed or not; at
        // either end it stays.
        const kb::DisplayMode now{w, h};
        const auto area = [](const kb::DisplayMode& m) { return static_cast<long>(m.width) * m.height; };
        const kb::DisplayMode* next = nullptr;
        // The list runs from small to large, so the first bigger size and the last smaller one are
        // the neighbours; hence one test looks at next and the other doesn't. From 1300 x 700 in
        // the common list, up gives 1280 x 720 (921600 pixels against 910000) and down 1024 x 768.
        for (const auto& m : sizes) {
            const bool bigger = area(m) > area(now) || (area(m) == area(now) && m.width > now.width);
            const bool smaller = area(m) < area(now) || (area(m) == area(now) && m.width < now.width);
            if (direction > 0 && bigger && !next) next = &m;
            if (direction < 0 && smaller) next = &m;
        }
        if (!next) break;
        const auto& m = *next;
        s.set(Setting::WindowWidth, m.width);
        s.set(Setting::WindowHeight, m.height);
        break;
    }
    case Vsync: flip(Setting::Vsync, 2); break;
    case RenderScale: {
        // 60% up to 100%, then Auto (the window's own choice) at the top.
        const int v = s.get(Setting::RenderScale);
        // Auto is the top of the scale though stored as 0: from Auto, up stays and down gives 100,
        // and from 100 up gives Auto.
        if (v == 0)
            s.set(Setting::RenderScale, direction > 0 ? 0 : 100);
        else if (direction > 0 && v >= 100)
            s.set(Setting::RenderScale, 0);
        else
            s.set(Setting::RenderScale, stepped(std::max(v, 60), direction, 10, 60, 100));
        break;
    }
    case Shadows: flip(Setting::Shadows, 3); break;
    // Own choice (3) can be left but not stepped to: from 3 the count is 4, so up gives 0 and down
    // 2; from the others the count is 3.
    case Quality: flip(Setting::Quality, 3 + (s.get(Setting::Quality) == 3 ? 1 : 0)); break;
    case MasterVolume:
    case MusicVolume:
    case VoicesVolume:
    case EffectsVolume:
        audio.setVolume(busOf(row), stepped(audio.volume(busOf(row)), direction, 10, 0, kb::AudioSettings::kMaxVolume));
        break;
    case Headphones: audio.setHrtf(!audio.hrtf()); break;
    case Traffic: s.set(Setting::Traffic, std::clamp(s.get(Setting::Traffic) + direction, 0, 3)); break;
    case ControlMode:
        s.set(Setting::ControlMode,
            cycle(static_cast<int>(kb::VehicleSettings::of(engine()).mobileControl), direction, 3));
        break;
    case Steering: s.set(Setting::Steering, stepped(s.get(Setting::Steering), direction, 10, 50, 200)); break;
    case InvertSteering: flip(Setting::InvertSteering, 2); break;
    case TextSize: s.set(Setting::TextSize, std::clamp(s.get(Setting::TextSize) + direction, 0, 3)); break;
    case PatrolMinutes: {
        // 5, 10, 20: one length along, and at either end it stays.
        const int now = kelbrook::patrolMinutes(engine());
        // The search ends at 2 at the latest, so a length not in the list counts as the last. From
        // 10 minutes at is 1, and up gives 20.
        int at = 0;
        while (at < 2 && kelbrook::kPatrolLengths[at] != now) ++at;
        s.set(Setting::PatrolMinutes, kelbrook::kPatrolLengths[std::clamp(at + direction, 0, 2)]);
        break;
    }
    default: break;
    }
    refresh();
}

void SettingsScreen::Settings()
{
    if (click) gameObject().component<kb::AudioSource>().playOneShot(click, 0.7f);
    // Switched on first: the refresh inside showPage returns at once while the screen is off.
    screen->setActive(true);
    kelbrook::Settings::of(engine()).screenOpen = true;
    back_ = kelbrook::BackKey{};
    showPage(0);
}

void SettingsScreen::Back()
{
    if (click) gameObject().component<kb::AudioSource>().playOneShot(click, 0.7f);
    // A binding still waiting for its key would otherwise go on waiting behind the closed screen.
    kb::KeyBindings::of(engine()).cancelCapture();
    screen->setActive(false);
    kelbrook::Settings::of(engine()).screenOpen = false;
}

void SettingsScreen::showPage(int page)
{
    page_ = std::clamp(page, 0, 3);
    kb::KeyBindings::of(engine()).cancelCapture();
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (pages[k]) pages[k]->setActive(i == page_);
        if (tabs[k])
            tabs[k]->color = i == page_ ? kb::Color{0.99f, 0.76f, 0.13f, 1.0f} : kb::Color{0.16f, 0.45f, 0.9f, 1.0f};
    }
    refresh();
}

void SettingsScreen::bind(int action, int slot)
{
    if (click) gameObject().component<kb::AudioSource>().playOneShot(click, 0.7f);
    const auto& a = kelbrook::actions()[static_cast<std::size_t>(action)];
    if (slot == 1 && !a.second) return;
    // The action's key names the binding to change, and the last argument asks for a controller
    // button instead of a key.
    kb::KeyBindings::of(engine()).beginCapture(slot == 2 ? a.padKey() : slot == 1 ? *a.second : a.first, slot == 2);
    refresh();
}

void SettingsScreen::ResetControls()
{
    if (click) gameObject().component<kb::AudioSource>().playOneShot(click, 0.7f);
    kb::KeyBindings::of(engine()).resetToDefaults();
    refresh();
}

// refresh comes by each frame, so a label whose words are unchanged is left alone.
void SettingsScreen::set(kb::Text& t, const std::string& words)
{
    if (t.text != words) t.text = words;
}

void SettingsScreen::refresh()
{
    if (!isOpen()) return;
    const auto& rows = settingsRows();
    // The shorter list sets the end. Rows of other pages keep their old words until showPage
    // brings them up.
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        if (values[i] && rows[i].page == page_) set(*values[i], valueOf(static_cast<int>(i)));
    if (page_ != 3) return;

    // The Controls page: every binding, a clash marked with "!", and under
    // them what the clash is with, or what to press now.
    auto& b = kb::KeyBindings::of(engine());
    const auto& acts = kelbrook::actions();
    // Filled by shown with the first clash it meets, so the note has to be written after the loop
    // over the bindings.
    std::string clash;
    auto labelOf = [&](kb::Key k) -> std::string {
        for (const auto& a : acts)
            if (a.first == k || (a.second && *a.second == k)) return a.label;
        return kb::keyName(k);
    };
    auto shown = [&](kb::Key k, bool pad) {
        if (b.capturing() && b.captureKey() == k && b.capturePad() == pad) return std::string("...");
        const int code = pad ? b.pad(k) : b.key(k);
        std::string name = pad ? b.padName(code) : b.keyName(code);
        const auto others = pad ? b.keysOfPad(code) : b.keysOf(code);
        // Sharing a code is a clash just between actions with different labels; one action with
        // the same first and second key isn't marked.
        for (kb::Key o : others)
            if (o != k && labelOf(o) != labelOf(k)) {
                if (clash.empty()) clash = name + " is bound to both " + labelOf(k) + " and " + labelOf(o);
                return name + " !";
            }
        return name;
    };
    for (std::size_t i = 0; i < acts.size() && i < bindings.size(); ++i) {
        const auto& a = acts[i];
        if (bindings[i][0]) set(*bindings[i][0], shown(a.first, false));
        if (bindings[i][1]) set(*bindings[i][1], a.second ? shown(*a.second, false) : "");
        if (bindings[i][2]) set(*bindings[i][2], shown(a.padKey(), true));
    }
    if (note) {
        if (b.capturing())
            set(*note,
                std::string(b.capturePad() ? "Press a controller button for " : "Press a key for ") +
                    labelOf(b.captureKey()) + " (Escape: keep the old one)");
        else
            set(*note, clash.empty() ? "Press a binding, then the new key or button" : clash);
    }
}

void SettingsScreen::update()
{
    if (!isOpen()) return;
    // Escape closes the screen; while a binding waits for its key it keeps
    // the old one instead (the window never hands that press on; a script's
    // does), and the key must come up before it closes the screen.
    if (back_.held(engine().input())) {
        auto& keys = kb::KeyBindings::of(engine());
        if (keys.capturing()) {
            keys.cancelCapture();
            back_ = kelbrook::BackKey{};
        } else {
            Back();
            return;
        }
    }
    // Nothing here is called when a capture ends, so the labels are read again each frame.
    refresh();
}
