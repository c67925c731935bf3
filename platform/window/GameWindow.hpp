#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context on an
// engine. It adds to the engine's frame loop only what a window adds:
//   - input: keyboard, mouse, touch and a game controller, fed in at the
//     start of each frame (the engine's input source);
//   - drawing: after the frame's late update, the scene through the active
//     camera, then the UI, the adverts and the frame-time overlay (F3);
//   - sound: the audio sources through OpenAL Soft (platform/openal; held
//     while the window has no focus);
//   - screen capture: requests of ScreenCapture, written as PNG files.
// Scenes and scripts run exactly as without a window.
//
//   std::string error;
//   auto window = kb::window::GameWindow::open(engine, options, error);
//   if (!window) ... error says why (no display, no OpenGL 3.3)
//   window->run();    // until the game quits or the window is closed

#include "platform/core/Input.hpp"
#include "platform/window/FrameTimes.hpp"
#include "platform/window/RenderScale.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kb {
class Engine;
}
namespace kb::openal {
class OpenAlAudio;
}

namespace kb::window {

class Controls;
class SceneRenderer;
class UiRenderer;
struct Hit;

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    bool hidden = false; // tests: a window that is never shown
    bool sound = true;   // open the sound device (and install its backend)
    // The sun's shadows. Auto: on, except with a software renderer, where
    // they cost more than they are worth.
    enum class Shadows { Auto, On, Off };
    Shadows shadows = Shadows::Auto;
    bool overlay = false; // the frame-time overlay from the start
    std::string frameLog; // a file for every frame's time (FrameLog), when not empty
    // The 3D view's render scale in percent for this run: 0 automatic, 60 to
    // 100 fixed (below 60 counts as 60), -1 as the stored setting says.
    int renderScale = -1;
    std::string title = "Kelbrook";
    std::vector<std::string> spriteFolders{"assets/sprites"};
};

class GameWindow : public InputSource {
public:
    // Opens the window and attaches it to the engine; nullptr with `error`
    // when there is no display to open it on, or no OpenGL 3.3.
    static std::unique_ptr<GameWindow> open(Engine& engine, const WindowOptions& options, std::string& error);
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // One frame of dt unscaled seconds: the engine's step (input, scripts,
    // drawing), then the picture is shown.
    void frame(float dt);
    // Frames with the measured frame time until the game quits or the
    // window is closed (or after maxFrames frames, or maxSeconds of the
    // clock, when those are above 0).
    void run(long maxFrames = 0, double maxSeconds = 0.0);

    glm::ivec2 drawableSize() const;
    // The picture of the last frame drawn (RGB rows, bottom row first), kept
    // only after keepFrames(true).
    void keepFrames(bool on) { keepFrames_ = on; }
    const std::vector<std::uint8_t>& lastFrame() const { return lastFrame_; }
    glm::ivec2 lastFrameSize() const { return lastFrameSize_; }
    void resize(int width, int height);

    bool overlayShown() const { return overlay_; }
    void setOverlay(bool on) { overlay_ = on; }
    // Frames per second by the median frame time of the last seconds.
    double fps() const { return summary_.median > 0 ? 1000.0 / summary_.median : 0.0; }
    // The frame times of the last seconds, as the overlay shows them (worked
    // out again twice a second).
    const FrameTimes::Summary& frameTimes() const { return summary_; }
    // Benchmarks: the time of each pass of the last frame, waiting for the
    // renderer to finish around each (which costs a little), once asked for.
    struct PassTimes {
        double sceneMs = 0.0;  // the 3D view
        double finishMs = 0.0; // after it: the pictures asked for (the minimap's) and the shadow map
        double uiMs = 0.0;     // the UI pass, drawn and finished
        double uiCpuMs = 0.0;  // the UI pass on this thread alone
    };
    void timePasses(bool on) { timePasses_ = on; }
    const PassTimes& passTimes() const { return passTimes_; }
    // Benchmarks: the 3D view can be left out (a black picture under the UI).
    void setSceneShown(bool on) { sceneShown_ = on; }
    // Benchmarks: and so can the UI (nothing to press then).
    void setUiShown(bool on) { uiShown_ = on; }

    // The player's setting of the render scale, in the preference store: a
    // percent from 60 to 100, held fixed; absent or 0, automatic.
    static constexpr const char* kRenderScaleKey = "Settings.RenderScale";
    RenderScale& renderScale() { return scaler_; }

    openal::OpenAlAudio* audio() const { return audio_; }
    Controls& controls() { return *controls_; }
    const std::vector<Hit>& hits() const;
    SceneRenderer& scene() { return *scene_; }
    UiRenderer& ui() { return *ui_; }
    Engine& engine() { return *engine_; }
    std::uint32_t sdlWindowId() const;

    // InputSource: the window's events at the start of each frame.
    void poll(Engine& engine) override;
    // A timed input script played as well (keys, presses, axes); while one
    // plays, the named axes are the script's alone.
    void setScript(InputSource* script) { script_ = script; }

private:
    bool focusLost_ = false;
    struct Impl;
    class Hook;
    GameWindow() = default;
    void draw();
    void countFrame();
    void handle(const void* sdlEvent);
    void keyChange(Key k, bool down);
    void releaseKeys();  // every key let go (focus lost, a key rebound)
    void applyDisplay(); // the display settings' changes
    std::uint64_t displaySeen_ = 0;

    Engine* engine_ = nullptr;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<Controls> controls_;
    Hook* hook_ = nullptr;
    openal::OpenAlAudio* audio_ = nullptr;
    InputSource* script_ = nullptr;
    bool keepFrames_ = false;
    bool overlay_ = false;
    bool timePasses_ = false;
    bool sceneShown_ = true;
    bool uiShown_ = true;
    PassTimes passTimes_;
    std::vector<std::uint8_t> lastFrame_;
    glm::ivec2 lastFrameSize_{0};
    FrameTimes::Summary summary_;
    double renderScale_ = 1.0; // of the 3D view, this frame
    RenderScale scaler_;
    bool scaleOverridden_ = false; // the command line's holds for the run
    int storedScale_ = 0;          // as last read from the store
    void readScaleSetting();
};

} // namespace kb::window
