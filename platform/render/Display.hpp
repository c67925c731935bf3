#pragma once
// What the player chose for the picture: the window mode and size, vsync
// the sun's shadows and the lamps per pixel (the window reads the render scale from the store). The settings write it;
// the window applies each change at the next frame and lists the display's modes here.
//
//   auto& d = DisplaySettings::of(engine);
//   d.fullscreen = true; d.changed();

#include "platform/core/Engine.hpp"

#include <cstdint>
#include <vector>

namespace kb {

struct DisplayMode {
    int width = 0;
    int height = 0;
    bool operator==(const DisplayMode&) const = default;
};

class DisplaySettings : public System {
public:
    static DisplaySettings& of(Engine& engine) { return engine.systemOrAdd<DisplaySettings>(); }

    bool fullscreen = false;
    int width = 1280, height = 720; // the window's size out of full screen
    bool vsync = true;
    enum class Shadows { Auto, On, Off };
    Shadows shadows = Shadows::Auto;
    // How many of the nearest lamps light each pixel, 1 to 8; 0 as suits
    // the renderer (4 on a software one, else 8).
    int lamps = 0;
    // Edge smoothing (FXAA) of the 3D view: Auto leaves it to hardware
    // renderers (on a software one it costs more than it gives).
    enum class Smoothing { Auto, On, Off };
    Smoothing smoothing = Smoothing::Auto;

    // The display's sizes, largest first (filled by the window; empty
    // headless).
    std::vector<DisplayMode> modes;

    void changed() { ++revision_; }
    std::uint64_t revision() const { return revision_; }

private:
    std::uint64_t revision_ = 1;
};

} // namespace kb
