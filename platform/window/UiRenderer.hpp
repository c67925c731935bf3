#pragma once
// Draws the UI over the scene: the canvases in their sorting order with
// their images, raw images, texts and buttons (pressed, hovered and
// disabled looks), the virtual joysticks, the minimaps, the driving
// controls of the vehicle being driven, the adverts on the screen, and the
// frame-time overlay. Lists what pointers can press as it goes.

#include "platform/ui/Ui.hpp"
#include "platform/window/Batch2d.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/FrameTimes.hpp"
#include "platform/window/Pictures.hpp"
#include "platform/window/TextCache.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace kb {
class Canvas;
class Engine;
class GameObject;
class Graphic;
class Image;
class Minimap;
class RawImage;
class Text;
class VirtualJoystick;
} // namespace kb

namespace kb::window {

class SceneRenderer;
struct WorldFrame;

struct OverlayInfo {
    bool shown = false;
    FrameTimes::Summary times; // the last seconds'
    double renderScale = 1.0;
    int shapes = 0;
    int drawn = 0;
};

class UiRenderer {
public:
    UiRenderer(Pictures& pictures, TextCache& texts)
        : pictures_(pictures)
        , texts_(texts)
    {
    }
    bool init(std::string& error) { return batch_.init(error); }

    void draw(Engine& engine, const WorldFrame& frame, glm::ivec2 drawable, SceneRenderer& scene,
        const Controls& controls, const OverlayInfo& overlay);
    // What the last frame drew that pointers can press, bottom first.
    const std::vector<Hit>& hits() const { return hits_; }
    // The rows at the bottom (x) and the top (y) of the drawable that the UI
    // will paint over across its whole width in opaque colours: the smart
    // banners' strips, or all of it under a video advert or a canvas's
    // opaque backdrop. What is drawn there before the UI is never seen.
    static glm::ivec2 coveredRows(const Engine& engine, const WorldFrame& frame, glm::ivec2 drawable);
    // Whether a full-screen advert covered the last frame.
    bool advertUp() const { return advertUp_; }
    // What the last frame's UI cost: draw calls, vertices, texts laid out anew.
    struct Stats {
        int drawCalls = 0;
        int vertices = 0;
        int textsMade = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    static bool coversTheScreen(const Canvas& canvas, glm::vec2 screen);
    struct Ctx {
        Engine* engine;
        const WorldFrame* frame;
        SceneRenderer* scene;
        const Controls* controls;
        glm::vec2 screen;
        const Canvas* canvas;
        float scale;
    };
    void drawTree(Ctx& c, const GameObject& go, bool isRoot);
    void drawImage(Ctx& c, const Image& img, glm::vec4 tint);
    void drawPlainImage(Ctx& c, const Image& img, Rect r, glm::vec4 color);
    // Plain rectangles that overlap, bottom first, drawn as the picture
    // their blend makes: every pixel once.
    struct Layer {
        Rect rect;
        glm::vec4 color;
    };
    void flatLayers(const Layer* layers, int count);
    void drawIcon(int icon, Rect r, glm::vec4 color);
    void drawIcon(Image::Icon icon, Rect r, glm::vec4 color) { drawIcon(static_cast<int>(icon), r, color); }
    void drawSpeedometer(Ctx& c);
    void drawRaw(Ctx& c, const RawImage& img, glm::vec4 tint);
    void drawText(Ctx& c, const Text& t, glm::vec4 tint);
    void drawMinimap(Ctx& c, const Minimap& map);
    void drawJoystick(Ctx& c, const VirtualJoystick& j, Rect r, float alpha);
    void drawDriving(Ctx& c, bool car, int mode);
    void drawAdverts(Ctx& c);
    void drawOverlay(Ctx& c, const OverlayInfo& o);
    void label(
        const std::string& text, glm::vec2 center, int pixels, glm::vec4 color, const std::string& font = "bold");
    // A text from the cache (its pages known to the batch), and its inked
    // part drawn with the box's bottom-left at boxMin.
    const TextLayout& layText(const std::string& text, const std::string& font, int pixels, int wrapWidth, HAlign align,
        float lineSpacing = 1.0f, const TextOutline* outline = nullptr);
    void textQuad(const TextLayout& t, glm::vec2 boxMin, glm::vec4 color);
    void addHit(Hit h)
    {
        h.rect.min += offset_;
        h.rect.max += offset_;
        hits_.push_back(std::move(h));
    }

    Pictures& pictures_;
    TextCache& texts_;
    Batch2d batch_;
    std::vector<Hit> hits_;
    bool advertUp_ = false;
    Stats stats_;
    std::size_t pagesKnown_ = 0;                   // of the text cache, given to the batch
    glm::vec2 offset_{0.0f};                       // of the canvas being drawn, in pixels
    float speed_ = 0.0f;                           // km/h of the vehicle being driven
    std::unordered_map<int, double> videoStarted_; // advert id -> unscaled time first shown
};

} // namespace kb::window
