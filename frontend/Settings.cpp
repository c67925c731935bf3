#include "frontend/Settings.hpp"

#include "frontend/ScaledText.hpp"
#include "platform/core/KeyBindings.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Display.hpp"

#include <algorithm>

namespace kelbrook {

namespace {

using kb::Key;

const Settings::Range kRanges[kSettingCount] = {
    {"Settings.Fullscreen", 0, 1, 0},
    {"Settings.WindowWidth", 64, 16384, 1280},
    {"Settings.WindowHeight", 64, 16384, 720},
    {"Settings.Vsync", 0, 1, 1},
    {"Settings.RenderScale", 0, 100, 0},
    {"Settings.Shadows", 0, 2, 2},
    {"Settings.Quality", 0, 3, 1},
    {"Settings.Traffic", 0, 3, 2},
    {"Settings.ControlMode", 0, 2, 0},
    {"Settings.Steering", 50, 200, 100},
    {"Settings.InvertSteering", 0, 1, 0},
    {"Settings.TextSize", 0, 3, 1},
    {"Settings.PatrolMinutes", 5, 20, 5},
};

// The presets: render scale, shadows and the lamps per pixel (the own
// choice keeps the first two, and the lamps as the renderer suits). The
// default, medium, leaves the scale and the shadows to the window, which
// takes the software renderer's down to what holds the frame rate.
constexpr Settings::Preset kPresets[3] = {{60, 0, 2, 2}, {0, 2, 0, 0}, {100, 1, 8, 1}};

std::string keyKey(Key k) { return std::string("Settings.Key.") + kb::keyName(k); }
std::string padKey(Key k) { return std::string("Settings.Pad.") + kb::keyName(k); }

} // namespace

const std::vector<Action>& actions()
{
    static const std::vector<Action> all = {
        {"Forward", "Forward (walk, drive)", Key::W, Key::Up},
        {"Backward", "Backward (brake, reverse)", Key::S, Key::Down},
        {"Left", "Left", Key::A, Key::Left},
        {"Right", "Right", Key::D, Key::Right},
        {"Run", "Run", Key::LeftShift, std::nullopt},
        {"Handbrake", "Handbrake", Key::Space, std::nullopt},
        {"Camera", "Camera view", Key::C, std::nullopt},
        {"Horn", "Horn", Key::H, std::nullopt},
        {"Siren", "Siren", Key::L, std::nullopt},
        {"Screenshot", "Screenshot", Key::F9, std::nullopt},
        {"Back", "Back, pause", Key::Escape, std::nullopt},
    };
    return all;
}

Settings::Settings(kb::Engine& engine)
    : engine_(&engine)
{
    for (int i = 0; i < kSettingCount; ++i) {
        const Range& r = kRanges[i];
        stored_[static_cast<std::size_t>(i)] = read(r.key, r.lo, r.hi, r.fallback);
    }
}

Settings& Settings::of(kb::Engine& engine) { return engine.systemOrAdd<Settings>(); }

const Settings::Range& Settings::range(Setting s) { return kRanges[index(s)]; }

int Settings::read(const std::string& key, int lo, int hi, int fallback)
{
    kb::Prefs& prefs = engine_->prefs();
    // A value the store cannot read as an integer is logged there and reads
    // as absent.
    if (!prefs.hasKey(key)) return fallback;
    const int v = prefs.getInt(key);
    if (v >= lo && v <= hi) return v;
    engine_->log().warning("Settings: the stored " + key + " (" + std::to_string(v) + ") is not from " +
        std::to_string(lo) + " to " + std::to_string(hi) + "; the default " + std::to_string(fallback) + " is used");
    return fallback;
}

int Settings::get(Setting s) const
{
    const auto& o = override_[index(s)];
    return o ? *o : stored_[index(s)];
}

void Settings::set(Setting s, int value)
{
    const Range& r = range(s);
    const int v = std::clamp(value, r.lo, r.hi);
    override_[index(s)].reset();
    stored_[index(s)] = v;
    engine_->prefs().setInt(r.key, v);
    if (s == Setting::Quality && v < 3) {
        set(Setting::RenderScale, kPresets[v].renderScale);
        set(Setting::Shadows, kPresets[v].shadows);
        // The two above made it the player's own choice; it is the preset.
        stored_[index(s)] = v;
        engine_->prefs().setInt(r.key, v);
    } else if ((s == Setting::RenderScale || s == Setting::Shadows) && get(Setting::Quality) < 3) {
        const Preset& p = kPresets[get(Setting::Quality)];
        if (get(Setting::RenderScale) != p.renderScale || get(Setting::Shadows) != p.shadows) {
            stored_[index(Setting::Quality)] = 3;
            engine_->prefs().setInt(range(Setting::Quality).key, 3);
            apply(Setting::Quality);
        }
    }
    apply(s);
}

void Settings::overrideForRun(Setting s, int value)
{
    const Range& r = range(s);
    override_[index(s)] = std::clamp(value, r.lo, r.hi);
    apply(s);
}

Settings::Preset Settings::preset(int quality) { return kPresets[std::clamp(quality, 0, 2)]; }

float Settings::textScale() const
{
    static constexpr float kScales[4] = {0.85f, 1.0f, 1.2f, 1.45f};
    return kScales[std::clamp(get(Setting::TextSize), 0, 3)];
}

void Settings::apply(Setting s)
{
    auto& display = kb::DisplaySettings::of(*engine_);
    auto& vehicles = kb::VehicleSettings::of(*engine_);
    switch (s) {
    case Setting::Fullscreen: display.fullscreen = get(s) != 0; break;
    case Setting::WindowWidth: display.width = get(s); break;
    case Setting::WindowHeight: display.height = get(s); break;
    case Setting::Vsync: display.vsync = get(s) != 0; break;
    case Setting::RenderScale: break; // the window reads the stored percent
    case Setting::Shadows: {
        using Shadows = kb::DisplaySettings::Shadows;
        const int v = get(s);
        display.shadows = v == 0 ? Shadows::Off : v == 1 ? Shadows::On : Shadows::Auto;
        break;
    }
    case Setting::Quality: {
        // The own choice: the lamps and the smoothing as the renderer suits.
        using Smoothing = kb::DisplaySettings::Smoothing;
        const int q = get(s);
        display.lamps = q < 3 ? kPresets[q].lamps : 0;
        display.smoothing = q < 3 && kPresets[q].smoothing == 1 ? Smoothing::On
            : q < 3 && kPresets[q].smoothing == 2               ? Smoothing::Off
                                                                : Smoothing::Auto;
        break;
    }
    case Setting::Traffic: return;       // the city reads it when it fills the streets
    case Setting::PatrolMinutes: return; // the shift reads it when it starts
    case Setting::ControlMode: vehicles.mobileControl = static_cast<kb::MobileControl>(get(s)); return;
    case Setting::Steering: vehicles.steeringSensitivity = static_cast<float>(get(s)) / 100.0f; return;
    case Setting::InvertSteering: vehicles.invertSteering = get(s) != 0; return;
    case Setting::TextSize:
        for (auto* t : engine_->findObjectsOfType<ScaledText>()) t->apply(textScale());
        return;
    case Setting::Count: return;
    }
    display.changed();
}

void Settings::applyAll()
{
    for (int i = 0; i < kSettingCount; ++i) {
        const auto s = static_cast<Setting>(i);
        // The control mode starts as the scene sets it unless the player chose one.
        if (s == Setting::ControlMode && !engine_->prefs().hasKey(range(s).key)) continue;
        apply(s);
    }
}

void Settings::loadBindings()
{
    auto& b = kb::KeyBindings::of(*engine_);
    loadingBindings_ = true;
    for (const Action& a : actions())
        for (std::optional<Key> k : {std::optional<Key>(a.first), a.second}) {
            if (!k) continue;
            if (engine_->prefs().hasKey(keyKey(*k))) b.setKey(*k, read(keyKey(*k), -1, b.keyCodeLimit - 1, b.key(*k)));
            if (*k == a.padKey() && engine_->prefs().hasKey(padKey(*k)))
                b.setPad(*k, read(padKey(*k), -1, b.padCodeLimit - 1, b.pad(*k)));
        }
    loadingBindings_ = false;
    bindingsSeen_ = b.revision();
}

void Settings::storeBindings()
{
    auto& b = kb::KeyBindings::of(*engine_);
    kb::Prefs& prefs = engine_->prefs();
    // A binding as the defaults have it is not stored: a later default
    // (a new key of the game) reaches the player who never changed it.
    auto keep = [&](const std::string& key, int value, int fallback) {
        if (value == fallback) {
            if (prefs.hasKey(key)) prefs.deleteKey(key);
        } else if (!prefs.hasKey(key) || prefs.getInt(key) != value) {
            prefs.setInt(key, value);
        }
    };
    for (const Action& a : actions()) {
        keep(keyKey(a.first), b.key(a.first), b.defaultKey(a.first));
        keep(padKey(a.padKey()), b.pad(a.padKey()), b.defaultPad(a.padKey()));
        if (a.second) keep(keyKey(*a.second), b.key(*a.second), b.defaultKey(*a.second));
    }
}

void Settings::afterLateUpdate()
{
    auto* b = engine_->system<kb::KeyBindings>();
    if (!b || loadingBindings_ || b->revision() == bindingsSeen_) return;
    bindingsSeen_ = b->revision();
    if (!b->capturing()) storeBindings();
}

} // namespace kelbrook
