#pragma once
// The player's settings: the picture, the play and the keys, kept in the
// preference store under keys of their own, "Settings.<name>" (never the
// game's progress keys; the progress reset leaves them alone). The sound's
// volumes are the audio settings' own (kb::AudioSettings), under the same
// prefix.
//
//   auto& s = Settings::of(engine);
//   s.set(Setting::Traffic, 3);            // stored and in effect at once
//   s.overrideForRun(Setting::Vsync, 0);   // the command line: this run only
//
// A stored value outside its range (or one the store cannot read as an
// integer) reads as the default, with one log line. Each change is pushed
// at once to what it drives: the window's display settings, the vehicles'
// control mode and steering, the captions' and the dialogue's text size and
// the key bindings.

#include "platform/core/Engine.hpp"
#include "platform/core/Input.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelbrook {

enum class Setting {
    Fullscreen,     // 0 window, 1 full screen
    WindowWidth,    // pixels, out of full screen
    WindowHeight,   //
    Vsync,          // 0 off, 1 on
    RenderScale,    // the 3D view's pixels in percent of the window's, 60 to 100; 0 automatic
    Shadows,        // 0 off, 1 on, 2 as the renderer suits (off on a software one)
    Quality,        // 0 low, 1 medium, 2 high, 3 own choice: a preset of the two above
    Traffic,        // 0 none, 1 light, 2 normal, 3 heavy
    ControlMode,    // the driving controls: 0 touch buttons, 1 tilt, 2 steering wheel
    Steering,       // steering sensitivity, percent, 50 to 200
    InvertSteering, // 0 no, 1 yes
    TextSize,       // captions and dialogue: 0 small, 1 normal, 2 large, 3 largest
    PatrolMinutes,  // the free patrol's shift: 5, 10 or 20 minutes
    Count
};
inline constexpr int kSettingCount = static_cast<int>(Setting::Count);

// One of the player's actions and the game keys it presses: a first key
// and, for the four directions, a second (the arrows) that the showroom and
// the autoplay use as well. A controller button presses the second where
// there is one (the pad's arrows), else the first.
struct Action {
    const char* name;  // "Forward": press names BindForwardKey1, BindForwardKey2, BindForwardPad
    const char* label; // as the settings screen shows it
    kb::Key first;
    std::optional<kb::Key> second;
    kb::Key padKey() const { return second ? *second : first; }
};
const std::vector<Action>& actions();

class Settings : public kb::System {
public:
    explicit Settings(kb::Engine& engine);
    static Settings& of(kb::Engine& engine);

    struct Range {
        const char* key; // "Settings.Traffic"
        int lo, hi, fallback;
    };
    static const Range& range(Setting s);

    // This run's override where there is one, else the stored value.
    int get(Setting s) const;
    // Clamped to the range, stored, and in effect at once; drops the
    // setting's override.
    void set(Setting s, int value);
    // The command line: in effect for this run, never stored.
    void overrideForRun(Setting s, int value);
    bool overridden(Setting s) const { return override_[index(s)].has_value(); }

    // The text size as a factor of the captions' and the dialogue's sizes.
    float textScale() const;

    // A quality preset (0 low, 1 medium, 2 high): its render scale and
    // shadows as the settings store them, the lamps per pixel (0 as the
    // renderer suits) and the edge smoothing (0 as the renderer suits, 1 on,
    // 2 off).
    struct Preset {
        int renderScale, shadows, lamps, smoothing;
    };
    static Preset preset(int quality);

    // Stores the bindings when they change (a rebound key, a reset).
    void afterLateUpdate() override;
    // Reads the stored bindings into KeyBindings (after the window has set
    // its defaults).
    void loadBindings();

    // Pushes every setting to what it drives (at start, and after the
    // window opened).
    void applyAll();

    // The settings screen is open: the screens under it leave the back key
    // to it.
    bool screenOpen = false;

private:
    static std::size_t index(Setting s) { return static_cast<std::size_t>(s); }
    int read(const std::string& key, int lo, int hi, int fallback);
    void apply(Setting s);
    void storeBindings();

    kb::Engine* engine_;
    std::array<int, kSettingCount> stored_{};
    std::array<std::optional<int>, kSettingCount> override_{};
    std::uint64_t bindingsSeen_ = 0;
    bool loadingBindings_ = false;
};

} // namespace kelbrook
