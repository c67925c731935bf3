/*
 * Ties an SDL window with an OpenGL 3.3 context to the engine: it feeds the engine input, draws
 * its world and UI, and shows and times the pictures. Each frame() applies changed display
 * settings, steps the engine, swaps the buffers and then measures the time since the last swap.
 * The window is registered as the engine's input source, through poll(), and a hook system in the
 * engine calls draw() after the late update. Input is matched against the last gathered frame and
 * the last list of press areas, which therefore outlive the drawing.
 */
#include "platform/window/GameWindow.hpp"

#include "platform/core/Engine.hpp"
#include "platform/core/KeyBindings.hpp"
#include "platform/openal/OpenAlAudio.hpp"
#include "platform/render/Display.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/render/ViewOverride.hpp"
#include "platform/services/ActivityBridge.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/Gl.hpp"
#include "platform/window/Pictures.hpp"
#include "platform/window/SceneRenderer.hpp"
#include "platform/window/TextCache.hpp"
#include "platform/window/UiRenderer.hpp"
#include "platform/window/World.hpp"

#include <glm/common.hpp>
#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

// The debug build's leak checker: the display, GL and sound libraries keep
// some memory for the whole process on purpose.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this function by its exact name, hence the C linkage. Each line drops
    // the leaks whose call stack passes through a matching library.
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLX.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libasound.so\n"
           "leak:libpulse\n"
           "leak:libfontconfig.so\n";
}

namespace kb::window {

// Draws after the frame's late update, while the window is there.
class GameWindow::Hook : public System {
public:
    // The engine owns the hook, which can outlive the window; ~GameWindow clears this pointer so
    // that later updates draw nothing.
    GameWindow* owner = nullptr;
    void afterLateUpdate() override
    {
        if (owner) owner->draw();
    }
    // The last picture's objects go with their scene: the input read before
    // the next picture must not reach them (the joysticks' axes).
    void sceneUnloading(Scene&) override;
};

struct GameWindow::Impl {
    bool software = false; // Mesa's software renderer
    // Both stay null until open() gets that far, and the destructor tests them, so a window that
    // failed halfway is taken down by the same code.
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool videoInit = false, padInit = false;
    // Keyed by instance id, which is what SDL sends when a controller is unplugged.
    std::unordered_map<SDL_JoystickID, SDL_GameController*> pads;
    std::unique_ptr<Pictures> pictures;
    std::unique_ptr<TextCache> texts;
    WorldGatherer gatherer;
    WorldFrame frame;
    // Keys held by the pad's buttons, so a key held on the keyboard too isn't let go by the pad.
    int padKeys[static_cast<int>(Key::Count)] = {};
    // True while a physical key bound to that game key is down. keyChange() lets a key go only
    // when both this and the pad's count are clear.
    bool boardKeys[static_cast<int>(Key::Count)] = {};
    // The frame times, from one picture shown to the next.
    FrameTimes times;
    FrameLog frameLog;
    // Performance counter ticks; a lastSwap of 0 means no picture has been shown yet.
    Uint64 lastSwap = 0, lastSummary = 0;
    // Numbers the rows of the frame log from 0.
    long frames = 0;
};

void GameWindow::Hook::sceneUnloading(Scene&)
{
    // An empty frame lists no joysticks, so feedAxes() has none to follow until the next draw()
    // gathers again.
    if (owner) owner->impl_->frame = WorldFrame{};
}

namespace {

// The keys as the game comes: a physical key and a controller button for
// each of the game's keys (the settings may rebind them).
void installDefaultBindings(KeyBindings& b)
{
    struct Default {
        Key key;
        SDL_Scancode scancode;
        int button;
    };
    // Several rows leave the pad button out: those keys have no button until the player binds one.
    const Default defaults[] = {
        {Key::Escape, SDL_SCANCODE_ESCAPE, SDL_CONTROLLER_BUTTON_B},
        {Key::C, SDL_SCANCODE_C, SDL_CONTROLLER_BUTTON_Y},
        {Key::F9, SDL_SCANCODE_F9, KeyBindings::kNone},
        {Key::F1, SDL_SCANCODE_F1, KeyBindings::kNone},
        {Key::F2, SDL_SCANCODE_F2, KeyBindings::kNone},
        {Key::W, SDL_SCANCODE_W, KeyBindings::kNone},
        {Key::A, SDL_SCANCODE_A, KeyBindings::kNone},
        {Key::S, SDL_SCANCODE_S, KeyBindings::kNone},
        {Key::D, SDL_SCANCODE_D, KeyBindings::kNone},
        {Key::Up, SDL_SCANCODE_UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {Key::Down, SDL_SCANCODE_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {Key::Left, SDL_SCANCODE_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {Key::Right, SDL_SCANCODE_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {Key::Space, SDL_SCANCODE_SPACE, SDL_CONTROLLER_BUTTON_X},
        {Key::Return, SDL_SCANCODE_RETURN, SDL_CONTROLLER_BUTTON_A},
        {Key::LeftShift, SDL_SCANCODE_LSHIFT, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        {Key::H, SDL_SCANCODE_H, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
        {Key::L, SDL_SCANCODE_L, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    };
    // Both limits are one past SDL's last code.
    b.keyCodeLimit = SDL_NUM_SCANCODES;
    b.padCodeLimit = SDL_CONTROLLER_BUTTON_MAX;
    b.keyCodeName = [](int code) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        return std::string(name ? name : "");
    };
    b.padCodeName = [](int code) {
        // In the order of SDL's button codes, so the code is the index: 4 is "Back", 9 is "LB".
        // Codes past the end of the table get SDL's own name.
        static const char* const kNames[] = {"A", "B", "X", "Y", "Back", "Guide", "Start", "Left stick", "Right stick",
            "LB", "RB", "D-pad up", "D-pad down", "D-pad left", "D-pad right"};
        if (code >= 0 && code < static_cast<int>(std::size(kNames))) return std::string(kNames[code]);
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        return std::string(name ? name : "");
    };
    for (const auto& d : defaults) b.setDefaults(d.key, d.scancode, d.button);
}

// The game's keys a physical key presses: its bindings, and the keys that
// always mean the same (the phone's back key, the keypad's Enter).
std::vector<Key> keysOf(const KeyBindings& b, SDL_Scancode sc)
{
    std::vector<Key> keys = b.keysOf(static_cast<int>(sc));
    if (sc == SDL_SCANCODE_AC_BACK) keys.push_back(Key::Escape);
    if (sc == SDL_SCANCODE_KP_ENTER) keys.push_back(Key::Return);
    return keys;
}

// Back and Start press Escape whatever the bindings say. With B bound to it as well, several
// buttons can hold Escape at once, which is why padKeys counts holders instead of keeping a flag.
std::vector<Key> padKeysOf(const KeyBindings& b, Uint8 button)
{
    std::vector<Key> keys = b.keysOfPad(button);
    if (button == SDL_CONTROLLER_BUTTON_BACK || button == SDL_CONTROLLER_BUTTON_START) keys.push_back(Key::Escape);
    return keys;
}

float padAxis(SDL_GameController* c, SDL_GameControllerAxis a)
{
    // SDL's axes run from -32768 to 32767, so the lowest value would come out just under -1
    // without the clamp.
    return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}

} // namespace

// Any failure returns null with `error` filled in, and the half-built window cleans up after
// itself on the way out. The hook and the input source are registered only after the last step
// that can fail, so a failed open leaves neither in the engine.
std::unique_ptr<GameWindow> GameWindow::open(Engine& engine, const WindowOptions& o, std::string& error)
{
    std::unique_ptr<GameWindow> w(new GameWindow());
    w->engine_ = &engine;
    w->impl_ = std::make_unique<Impl>();
    Impl& im = *w->impl_;

    // Asks SDL not to have the X11 compositor bypassed for this window. It has to be set before
    // the window is created.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    im.videoInit = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to drawing off the screen when there is no display;
    // that is only wanted when asked for by name.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !std::getenv("SDL_VIDEODRIVER")) {
        error = "no display to open a window on (set DISPLAY, or use --headless)";
        return nullptr;
    }
    // Without this subsystem the game simply runs with no controllers.
    im.padInit = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // The sensors are opened just long enough to learn whether the device has an accelerometer.
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) engine.input().tiltSensor = true;
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
    }

    // SDL reads these attributes when it creates the window and the context, so they must come
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // With high-DPI allowed, the drawable can have more pixels than the window has units, so
    // pointer positions and drawing sizes go through drawableSize().
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    int width = std::clamp(o.width, 64, 16384), height = std::clamp(o.height, 64, 16384);
    // A window larger than the display only costs memory and frames (a
    // software renderer draws every pixel of it): it is made to fit, with a
    // line. A hidden window (the tests') keeps the size it asks for.
    SDL_DisplayMode desktop{};
    if (!o.fullscreen && !o.hidden && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0 &&
        (width > desktop.w || height > desktop.h)) {
        const int askedW = width, askedH = height;
        // Each side is cut on its own: 3000x800 on a 1920x1080 display opens at 1920x800. The
        // floor of 64 holds even then.
        width = std::max(64, std::min(width, desktop.w));
        height = std::max(64, std::min(height, desktop.h));
        engine.log().warning("Window: " + std::to_string(askedW) + "x" + std::to_string(askedH) +
            " does not fit the display of " + std::to_string(desktop.w) + "x" + std::to_string(desktop.h) +
            "; opened at " + std::to_string(width) + "x" + std::to_string(height));
    }
    im.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!im.window) {
        error = std::string("the window could not be opened: ") + SDL_GetError();
        return nullptr;
    }
    im.gl = SDL_GL_CreateContext(im.window);
    if (!im.gl) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(im.window, im.gl);
    // A driver that refuses vertical sync is no reason to fail; the window then runs without
    // waiting.
    if (SDL_GL_SetSwapInterval(o.vsync ? 1 : 0) != 0 && o.vsync) SDL_GL_SetSwapInterval(0);

    // Made only now because the context is current from here on. The UI renderer is built on both,
    // so the destructor drops it before them.
    im.pictures = std::make_unique<Pictures>(o.spriteFolders, &engine.log());
    im.texts = std::make_unique<TextCache>(&engine.log());
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string rendererName = renderer ? renderer : "?";
    // The names of Mesa's software rasterisers. On them the automatic settings choose no shadows
    // and fewer lamps, as the processor draws every pixel.
    bool software = rendererName.find("llvmpipe") != std::string::npos ||
        rendererName.find("softpipe") != std::string::npos || rendererName.find("swrast") != std::string::npos;
    SceneSettings ss;
    ss.shadows = o.shadows == WindowOptions::Shadows::On || (o.shadows == WindowOptions::Shadows::Auto && !software);
    ss.lamps = software ? 4 : LampSet::kMax; // until the display settings say
    w->scene_ = std::make_unique<SceneRenderer>(ss);
    w->ui_ = std::make_unique<UiRenderer>(*im.pictures, *im.texts);
    w->controls_ = std::make_unique<Controls>();
    // The second init is skipped when the first fails, so `error` holds the message of the one
    // that did.
    if (!w->scene_->init(error) || !w->ui_->init(error)) {
        error = "the renderer could not start: " + error;
        return nullptr;
    }
    w->overlay_ = o.overlay;
    if (!o.frameLog.empty() && !im.frameLog.open(o.frameLog, error)) return nullptr;
    // A negative value means the option was not given. Any other value, 0 (automatic) included,
    // wins over the stored setting for the life of this window.
    if (o.renderScale >= 0) {
        w->scaleOverridden_ = true;
        w->scaler_.setPercent(o.renderScale);
    } else {
        w->readScaleSetting();
    }

    // Sound: one device for the engine.
    if (auto* existing = dynamic_cast<openal::OpenAlAudio*>(engine.system<AudioBackend>())) {
        // The engine may already have a device, from an earlier window for example, and it is used
        // again instead of opening a second one.
        w->audio_ = existing;
    } else if (o.sound && !engine.system<AudioBackend>()) {
        // The engine takes ownership, so only a plain pointer is kept here. If some other audio
        // backend is present, no device is made and audio_ is not set here.
        auto device = std::make_unique<openal::OpenAlAudio>(engine);
        w->audio_ = device.get();
        engine.addSystem(std::move(device));
    }

    // The engine owns the hook from addSystem() on; hook_ stays as a plain pointer for the
    // destructor, which also reads it as the sign that the registration took place.
    auto hook = std::make_unique<Hook>();
    hook->owner = w.get();
    w->hook_ = hook.get();
    engine.addSystem(std::move(hook));
    // The attached flag, the clipboard function and the input source are all taken back in the
    // destructor.
    ScreenCapture::of(engine).setWindowAttached(true);
    // A share goes to the desktop's clipboard.
    ActivityBridge::of(engine).setClipboard(
        [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
    engine.setInputSource(w.get());

    // The keys as the game comes (the settings load the player's over them),
    // and the display's sizes for the settings to offer.
    installDefaultBindings(KeyBindings::of(engine));
    auto& display = DisplaySettings::of(engine);
    // Emptied first, so that the list holds only the sizes of the display this window is on.
    display.modes.clear();
    // SDL answers a negative number when it can't tell; the first display is used then.
    const int displayIndex = std::max(0, SDL_GetWindowDisplayIndex(im.window));
    for (int i = 0, n = SDL_GetNumDisplayModes(displayIndex); i < n; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(displayIndex, i, &mode) != 0) continue;
        DisplayMode m{mode.w, mode.h};
        // SDL lists a size once for each refresh rate, so 1920x1080 at 60 and at 144 Hz would show
        // up twice in the settings.
        if (std::find(display.modes.begin(), display.modes.end(), m) == display.modes.end()) display.modes.push_back(m);
    }
    // What the options opened is what the display settings say now; only
    // their changes from here on are applied.
    w->displaySeen_ = display.revision();
    // Kept for applyDisplay(), which has to settle the automatic choices again when the settings
    // change.
    im.software = software;

    engine.log().info(std::string("Window: ") + std::to_string(width) + "x" + std::to_string(height) + " on " +
        (driver ? driver : "?") + ", OpenGL " + (version ? version : "?") + " (" + rendererName + "), shadows " +
        (ss.shadows                                                     ? "on"
                : software && o.shadows == WindowOptions::Shadows::Auto ? "off (software renderer)"
                                                                        : "off"));
    return w;
}

// The engine is detached first, so nothing calls back into a window that is being taken apart.
// After that the GL objects go, then their context, then the window.
GameWindow::~GameWindow()
{
    if (engine_ && hook_) {
        hook_->owner = nullptr;
        engine_->setInputSource(nullptr);
        if (auto* cap = engine_->system<ScreenCapture>()) cap->setWindowAttached(false);
        if (auto* bridge = engine_->system<ActivityBridge>()) bridge->setClipboard(nullptr);
    }
    if (!impl_) return;
    Impl& im = *impl_;
    if (im.gl) {
        // GL objects can only be deleted with their context current, and another window's may be
        // current at this point.
        SDL_GL_MakeCurrent(im.window, im.gl);
        ui_.reset();
        scene_.reset();
        im.texts.reset();
        im.pictures.reset();
        SDL_GL_DeleteContext(im.gl);
    }
    // Controllers have to be closed before their subsystem is shut down below.
    for (auto& [id, pad] : im.pads) SDL_GameControllerClose(pad);
    if (im.window) SDL_DestroyWindow(im.window);
    if (im.padInit) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The video subsystem stays up for the process: quitting it unloads the
    // display and GL drivers, which keep memory of their own until exit.
}

std::uint32_t GameWindow::sdlWindowId() const { return SDL_GetWindowID(impl_->window); }

// The same list that handle() tests pointers against.
const std::vector<Hit>& GameWindow::hits() const { return ui_->hits(); }

// In pixels, which may differ from the window's size in units.
glm::ivec2 GameWindow::drawableSize() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return {w, h};
}

void GameWindow::resize(int width, int height)
{
    SDL_SetWindowSize(impl_->window, width, height);
    // Lets SDL take in the window system's reply, so that a drawableSize() soon after can see the
    // new size.
    SDL_PumpEvents();
}

// Runs at the start of each frame() but does something only when the settings' revision has moved
// since the last look. The size and mode are compared with the window's real state first, so
// changing the shadows, say, doesn't disturb the window.
void GameWindow::applyDisplay()
{
    auto& d = DisplaySettings::of(*engine_);
    if (d.revision() == displaySeen_) return;
    displaySeen_ = d.revision();
    Impl& im = *impl_;
    const bool fullscreen = (SDL_GetWindowFlags(im.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullscreen != d.fullscreen)
        SDL_SetWindowFullscreen(im.window, d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // The stored size belongs to the windowed mode; in full screen the desktop's size is used and
    // this one waits.
    if (!d.fullscreen) {
        int w = 0, h = 0;
        SDL_GetWindowSize(im.window, &w, &h);
        const int ww = std::clamp(d.width, 64, 16384), wh = std::clamp(d.height, 64, 16384);
        if (w != ww || h != wh) SDL_SetWindowSize(im.window, ww, wh);
    }
    // The swap interval belongs to the current context, so this one is made current first.
    SDL_GL_MakeCurrent(im.window, im.gl);
    if (SDL_GL_SetSwapInterval(d.vsync ? 1 : 0) != 0 && d.vsync) SDL_GL_SetSwapInterval(0);
    using Shadows = DisplaySettings::Shadows;
    // Changed in place in the renderer's settings; as applyDisplay() comes before the engine's
    // step, this frame's picture already has them.
    scene_->settings().shadows = d.shadows == Shadows::On || (d.shadows == Shadows::Auto && !im.software);
    // A positive count is capped at what the renderer can take; 0 or less means automatic: 4 lamps
    // on a software renderer, the maximum elsewhere.
    scene_->settings().lamps = d.lamps > 0 ? std::min(d.lamps, LampSet::kMax) : im.software ? 4 : LampSet::kMax;
    using Smoothing = DisplaySettings::Smoothing;
    scene_->settings().smoothEdges = d.smoothing == Smoothing::On || (d.smoothing == Smoothing::Auto && !im.software);
    readScaleSetting(); // the render scale, at once
    SDL_PumpEvents();
}

void GameWindow::frame(float dt)
{
    applyDisplay();
    // The step runs the hook, so by the time it returns draw() has filled the back buffer that the
    // swap below shows.
    engine_->step(dt);
    // The sound holds while the window is away or the game is suspended
    // behind a full-screen advert.
    if (audio_) audio_->setPaused(focusLost_ || engine_->suspended());
    SDL_GL_SwapWindow(impl_->window);
    // Directly after the swap, so that a wait for vertical sync counts as part of the frame's
    // time.
    countFrame();
}

void GameWindow::countFrame()
{
    Impl& im = *impl_;
    const Uint64 now = SDL_GetPerformanceCounter(), freq = SDL_GetPerformanceFrequency();
    // The first picture has no earlier one to be measured from, so it gives no time and no row in
    // the log.
    if (im.lastSwap) {
        // Ticks to milliseconds: 16,700,000 ticks at 1,000,000,000 a second make 16.7 ms.
        const double ms = static_cast<double>(now - im.lastSwap) * 1000.0 / static_cast<double>(freq);
        im.times.add(ms);
        // Written before the scaler sees the time, and with the scale draw() noted, so the row
        // describes the picture just shown. It does nothing if no log is open.
        im.frameLog.write(im.frames, ms, renderScale_, scene_->stats().drawCalls, scene_->stats().triangles);
        ++im.frames;
        scaler_.frame(ms);
    }
    im.lastSwap = now;
    // What the overlay shows, twice a second (and from the first frame timed).
    if (summary_.frames == 0 || now - im.lastSummary >= freq / 2) {
        im.lastSummary = now;
        // Each summary sorts all the kept times, and numbers that change every frame can't be read
        // anyway.
        summary_ = im.times.summary();
        readScaleSetting(); // a settings screen may have changed it
    }
}

void GameWindow::readScaleSetting()
{
    if (scaleOverridden_) return;
    const int stored = engine_->prefs().getInt(kRenderScaleKey);
    // Only a changed value reaches the scaler, so looking twice a second doesn't keep setting it
    // anew.
    if (stored == storedScale_) return; // (0, automatic, at the start)
    storedScale_ = stored;
    scaler_.setPercent(stored);
}

// Runs until the engine is asked to quit or a limit is reached; a limit of 0 or less is no limit.
void GameWindow::run(long maxFrames, double maxSeconds)
{
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    long frames = 0;
    double start = engine_->time().unscaledTime;
    while (!engine_->quitRequested()) {
        // Tested before the frame: with a limit of 3, frames 0, 1 and 2 run and the fourth pass
        // stops.
        if (maxFrames > 0 && frames++ >= maxFrames) break;
        // Measured on the engine's unscaled clock, not on the counter that gives dt.
        if (maxSeconds > 0 && engine_->time().unscaledTime - start >= maxSeconds) break;
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = static_cast<double>(now - last) / static_cast<double>(freq);
        last = now;
        // A stall (the window dragged, the machine busy) counts as a quarter second at most.
        frame(static_cast<float>(std::clamp(dt, 0.0, 0.25)));
        // Swapping may not wait for the display when the window can't be seen, and the loop would
        // then take a whole processor core.
        if (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) SDL_Delay(10);
    }
}

// Forgets who holds what and lifts every game key, held or not. The physical releases that arrive
// later find nothing held and change nothing.
void GameWindow::releaseKeys()
{
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        impl_->boardKeys[i] = false;
        impl_->padKeys[i] = 0;
        engine_->input().keyUp(static_cast<Key>(i));
    }
}

// The caller must update boardKeys or padKeys first, as the release depends on both. With Escape
// held on the keyboard and by B, letting go of one leaves it down until the other goes too.
void GameWindow::keyChange(Key k, bool down)
{
    Input& in = engine_->input();
    int i = static_cast<int>(k);
    if (down)
        in.keyDown(k);
    else if (impl_->padKeys[i] == 0 && !impl_->boardKeys[i])
        in.keyUp(k);
}

// The events are handled first, so the axes fed at the end already include this frame's presses.
// With a script set, the script takes the place of feedAxes(), while window events are still
// handled.
void GameWindow::poll(Engine& engine)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(&e);
    PadState pad;
    if (!impl_->pads.empty()) {
        // One controller drives the axes, whichever the map gives first; the buttons of the others
        // still press keys through handle().
        SDL_GameController* c = impl_->pads.begin()->second;
        pad.connected = true;
        // SDL's stick y grows downwards, while the game's grows upwards.
        pad.left = {padAxis(c, SDL_CONTROLLER_AXIS_LEFTX), -padAxis(c, SDL_CONTROLLER_AXIS_LEFTY)};
        pad.throttle = std::max(0.0f, padAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        pad.brake = std::max(0.0f, padAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        // The handbrake follows the button bound to Space, X unless rebound, and is read as held
        // or not in each poll. With no button bound it stays off.
        const int handbrake = KeyBindings::of(engine).pad(Key::Space);
        pad.handbrake = handbrake != KeyBindings::kNone &&
            SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(handbrake)) != 0;
    }
    controls_->setPad(pad);
    if (script_)
        script_->poll(engine);
    else
        controls_->feedAxes(engine, impl_->frame, glm::vec2(drawableSize()), engine.time().unscaledDeltaTime);
}

void GameWindow::handle(const void* ev)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    Impl& im = *impl_;
    // From window units with y down to drawable pixels with y up. In an 800x600 window with a
    // 1600x1200 drawable, (100, 50) becomes (200, 1100). The lower limits guard the division
    // should the window report a size of 0.
    auto toDrawable = [&](int x, int y) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(im.window, &ww, &wh);
        glm::vec2 d(drawableSize());
        float sx = d.x / static_cast<float>(std::max(ww, 1)), sy = d.y / static_cast<float>(std::max(wh, 1));
        return glm::vec2(static_cast<float>(x) * sx, d.y - static_cast<float>(y) * sy);
    };
    switch (e.type) {
    case SDL_QUIT: engine_->quit(); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Remembered because frame() sets the sound's pause anew each time and would otherwise
            // start it again.
            focusLost_ = true;
            if (audio_) audio_->setPaused(true);
            // Nothing stays held while the window is away.
            releaseKeys();
            controls_->releaseAll();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focusLost_ = false;
            // Coming back is not enough to start the sound if the game is still suspended.
            if (audio_) audio_->setPaused(engine_->suspended());
            break;
        // With no mouse position, mouse tilt falls back to level.
        case SDL_WINDOWEVENT_LEAVE: controls_->setMouse(std::nullopt); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat sends more key-down events for a key that is already held; they are not new
        // presses.
        if (e.key.repeat) break;
        bool down = e.type == SDL_KEYDOWN;
        // Taken before the bindings are looked at, so a press of F3 can't be bound to a game key
        // and works during a capture too.
        if (down && e.key.keysym.scancode == SDL_SCANCODE_F3) {
            overlay_ = !overlay_;
            break;
        }
        const SDL_Scancode sc = e.key.keysym.scancode;
        auto& bindings = KeyBindings::of(*engine_);
        if (bindings.capturing() && !bindings.capturePad()) {
            // The key pressed becomes the one asked for; Escape keeps the old one.
            if (down) {
                if (sc == SDL_SCANCODE_ESCAPE)
                    bindings.cancelCapture();
                else
                    bindings.captured(static_cast<int>(sc));
                // The bindings may have just changed, and a key held across the change would be
                // looked up under its new meaning when released, leaving the old game key stuck
                // down.
                releaseKeys();
            }
            break;
        }
        for (Key k : keysOf(bindings, sc)) {
            // Recorded before keyChange(), which reads it to decide whether the key may go up.
            im.boardKeys[static_cast<int>(k)] = down;
            if (down) controls_->keyUsed();
            keyChange(k, down);
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        // SDL also reports touches as mouse events under this id. The finger events below already
        // handle them, and taking both would press everything twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        glm::vec2 p = toDrawable(e.motion.x, e.motion.y);
        controls_->setMouse(p);
        // -1 is Controls::kMouse. Without the button held there is no pointer of that id, and the
        // move is ignored.
        controls_->pointerMove(-1, p);
        const Button* hover = nullptr;
        // From the topmost down, stopping at the first area under the mouse: if that is a panel or
        // a control, the button beneath it doesn't light up.
        for (auto it = ui_->hits().rbegin(); it != ui_->hits().rend(); ++it)
            if (it->rect.contains(p)) {
                if (it->kind == Hit::Kind::Button) hover = it->button.get();
                break;
            }
        controls_->setHover(hover);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        controls_->pointerDown(*engine_, -1, toDrawable(e.button.x, e.button.y), ui_->hits());
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        controls_->pointerUp(*engine_, -1, toDrawable(e.button.x, e.button.y), ui_->hits());
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        glm::vec2 d(drawableSize());
        // Finger positions are fractions of the window with y down: (0.25, 0.25) on a 1000x800
        // drawable is the pixel (250, 600).
        glm::vec2 p(e.tfinger.x * d.x, (1.0f - e.tfinger.y) * d.y);
        // Finger 0 becomes pointer 1, which keeps the fingers clear of the mouse's -1.
        long id = static_cast<long>(e.tfinger.fingerId & 0x7fffffff) + 1;
        if (e.type == SDL_FINGERDOWN)
            controls_->pointerDown(*engine_, id, p, ui_->hits());
        else if (e.type == SDL_FINGERMOTION)
            controls_->pointerMove(id, p);
        else
            controls_->pointerUp(*engine_, id, p, ui_->hits());
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // For this event `which` is a device index, good only for opening; the lasting instance id
        // is asked for below and used as the key.
        if (SDL_IsGameController(e.cdevice.which)) {
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                // SDL counts the opens of a controller, so the extra one is closed and the stored
                // handle stays valid.
                if (im.pads.count(id))
                    SDL_GameControllerClose(c);
                else
                    im.pads[id] = c;
                engine_->log().info(std::string("Input: game controller ") +
                    (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = im.pads.find(e.cdevice.which); it != im.pads.end()) {
            SDL_GameControllerClose(it->second);
            im.pads.erase(it);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        auto& bindings = KeyBindings::of(*engine_);
        if (bindings.capturing() && bindings.capturePad()) {
            // Back or Start keep the old button.
            if (down) {
                const Uint8 button = e.cbutton.button;
                if (button == SDL_CONTROLLER_BUTTON_BACK || button == SDL_CONTROLLER_BUTTON_START)
                    bindings.cancelCapture();
                else
                    bindings.captured(button);
                // As with the keyboard, nothing may stay held under a binding that has just
                // changed.
                releaseKeys();
            }
            break;
        }
        for (Key k : padKeysOf(bindings, e.cbutton.button)) {
            int& n = im.padKeys[static_cast<int>(k)];
            // Counts the buttons holding this key. It stops at 0 because releaseKeys() may have
            // cleared it while a button was still down, and that button's release would take it to
            // -1.
            n = std::max(0, n + (down ? 1 : -1));
            if (down) controls_->keyUsed();
            keyChange(k, down);
        }
        break;
    }
    default: break;
    }
}

// Draws the world, then the UI over it, reads the pixels back if someone wants them, and lets the
// scene finish its frame. The swap is left to frame(), so all of this happens in the back buffer.
void GameWindow::draw()
{
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.gl);
    glm::ivec2 size = drawableSize();

    im.texts->beginFrame();
    // Kept after the drawing: the next poll() takes its joysticks from this frame.
    im.gatherer.gather(*engine_, im.frame);
    scene_->setRenderScale(scaler_.scale());
    // Noted because the scaler may choose another scale before the overlay or a reader of the log
    // asks what this picture used.
    renderScale_ = scaler_.scale();
    const double toMs = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 t0 = SDL_GetPerformanceCounter();
    // A held view (the gallery's) is of the world alone.
    const ViewOverride* held = engine_->system<ViewOverride>();
    const bool uiShown = uiShown_ && !(held && held->held());
    if (sceneShown_) {
        // Not under what the UI will paint over: no one would see it.
        const glm::ivec2 covered = uiShown ? UiRenderer::coveredRows(*engine_, im.frame, size) : glm::ivec2(0);
        scene_->drawMain(im.frame, size, covered);
    } else {
        // The scene normally fills the picture; without it the old contents of the back buffer
        // would show through under the UI.
        glViewport(0, 0, size.x, size.y);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // GL only queues work, so timing a pass means waiting until it is done. The wait slows the
    // frame and is made only when passes are timed.
    if (timePasses_) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();
    OverlayInfo info;
    info.shown = overlay_;
    // These are the figures from countFrame(), so they tell of earlier frames, not of the one
    // being drawn.
    info.times = summary_;
    info.renderScale = renderScale_;
    info.shapes = scene_->stats().shapes;
    info.drawn = scene_->stats().drawn;
    if (uiShown) ui_->draw(*engine_, im.frame, size, *scene_, *controls_, info);
    if (timePasses_) {
        // Taken before the wait: t1 to t2 is the time spent issuing the UI's calls, t1 to t3
        // includes the drawing itself.
        Uint64 t2 = SDL_GetPerformanceCounter();
        glFinish();
        Uint64 t3 = SDL_GetPerformanceCounter();
        passTimes_.uiCpuMs = static_cast<double>(t2 - t1) * toMs;
        passTimes_.uiMs = static_cast<double>(t3 - t1) * toMs;
    }

    auto captures = ScreenCapture::of(*engine_).takePending();
    if (keepFrames_ || !captures.empty()) {
        lastFrameSize_ = size;
        lastFrame_.resize(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 3);
        // By default GL pads rows to 4 bytes: a picture 101 pixels wide has rows of 303 bytes that
        // would be written as 304, running past the end of the buffer. The default is put back
        // after the read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The back buffer holds this frame until the swap; afterwards its contents are undefined.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, lastFrame_.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    Uint64 t4 = SDL_GetPerformanceCounter();
    scene_->finishFrame(im.frame);
    scene_->endFrame();
    if (timePasses_) {
        glFinish();
        passTimes_.sceneMs = static_cast<double>(t1 - t0) * toMs;
        // Counted from t4, so that the read-back for a capture isn't charged to the scene.
        passTimes_.finishMs = static_cast<double>(SDL_GetPerformanceCounter() - t4) * toMs;
    }
    for (const auto& path : captures) {
        // The rows were read bottom first; the file has them top first.
        std::vector<unsigned char> png;
        // The switch is global in the image writer, so it is turned back off right after the
        // encoding.
        stbi_flip_vertically_on_write(1);
        int ok = stbi_write_png_to_func(
            [](void* to, void* data, int n) {
                auto* out = static_cast<std::vector<unsigned char>*>(to);
                auto* from = static_cast<unsigned char*>(data);
                // Appended, so the picture may arrive in one piece or several.
                out->insert(out->end(), from, from + n);
            },
            &png, size.x, size.y, 3, lastFrame_.data(), size.x * 3);
        stbi_flip_vertically_on_write(0);
        // Stands as the reason when the encoding fails, because the file is then not attempted;
        // otherwise writeCaptureFile() can give its own.
        std::string why = "could not encode the picture";
        if (ok && writeCaptureFile(path, png.data(), png.size(), why))
            engine_->log().info("Screen capture: " + path);
        else
            engine_->log().error("Screen capture: could not write " + path + " (" + why + ")");
    }
}

} // namespace kb::window
