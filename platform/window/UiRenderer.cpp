/*
 * Draws the whole 2D layer of a frame into one batch and, on the same walk, rebuilds the list of
 * rectangles that take touches, so what can be pressed follows what was laid out. draw() is the
 * way in: it goes through the canvases in sorting order, then adds the controls, sticks and maps
 * that stand on no canvas, then the adverts and the overlay, and flushes. Whatever is drawn later
 * lies on top, so the order of the calls is the stacking order. A Ctx carries the current canvas,
 * its screen size and its scale down the calls, while the batch's offset lifts a canvas clear of
 * the advert banners. coversTheScreen and coveredRows paint nothing; they work out which rows of
 * the screen this layer is sure to hide.
 */
#include "platform/window/UiRenderer.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/SceneRenderer.hpp"
#include "platform/window/World.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kb::window {

namespace {

constexpr float kPi = 3.14159265f;

// The alpha comes apart from the colour because callers pass the graphic's drawnAlpha() in place
// of the colour's own. A tint of all ones changes nothing.
glm::vec4 tinted(const Color& c, float alpha, glm::vec4 tint)
{
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, alpha * tint.a};
}

// The default takes the three right-hand anchors, and with them a value outside the enum.
HAlign hAlignOf(TextAnchor a)
{
    switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::MiddleLeft:
    case TextAnchor::LowerLeft: return HAlign::Left;
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: return HAlign::Center;
    default: return HAlign::Right;
    }
}

// Screen y runs upwards, so drawText sets 0 against the rectangle's max.y and 2 against its min.y.
int vAlignOf(TextAnchor a) // 0 upper, 1 middle, 2 lower
{
    switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
    case TextAnchor::UpperRight: return 0;
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight: return 1;
    default: return 2;
    }
}

// The radial fill of an image: its centre, start angle and sweep.
Radial radialFill(const Image& img)
{
    Radial r;
    float f = img.fillAmount();
    bool cw = img.fillClockwise;
    r.direction = cw ? 1.0f : -1.0f;
    int o = img.fillOrigin;
    switch (img.fillMethod) {
    case Image::FillMethod::Radial360: {
        // Angles are in radians with 0 to the right and y up, so -pi/2 points straight down.
        static const float start[4] = {-kPi / 2, 0.0f, kPi / 2, kPi}; // bottom, right, top, left
        r.center = {0.5f, 0.5f};
        // The double remainder brings a negative origin into 0..3 as well: -1 % 4 is -1 in C++,
        // plus 4 is 3, and the second % 4 keeps it; an origin of 5 becomes 1.
        r.start = start[(o % 4 + 4) % 4];
        r.limit = f * 2 * kPi;
        break;
    }
    case Image::FillMethod::Radial180: {
        // The middles of the bottom, left, top and right edges, in the order of the origin. The
        // two directions start at opposite ends of the same half circle, hence two tables: from
        // the bottom edge a clockwise fill starts at pi, on the left, and a counter-clockwise one
        // at 0, on the right.
        static const glm::vec2 centre[4] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
        static const float cwStart[4] = {kPi, kPi / 2, 0.0f, -kPi / 2};
        static const float ccwStart[4] = {0.0f, -kPi / 2, kPi, kPi / 2};
        int k = (o % 4 + 4) % 4;
        r.center = centre[k];
        r.start = cw ? cwStart[k] : ccwStart[k];
        r.limit = f * kPi;
        break;
    }
    default: { // Radial90: bottom-left, top-left, top-right, bottom-right
        // Each corner sweeps the quarter circle that lies inside the image. From the bottom left,
        // clockwise and half full, it starts at pi/2, straight up, and the limit is 0.5 * pi/2, so
        // the fill stops on the diagonal of a square image.
        static const glm::vec2 centre[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        static const float cwStart[4] = {kPi / 2, 0.0f, -kPi / 2, kPi};
        static const float ccwStart[4] = {0.0f, -kPi / 2, -kPi, kPi / 2};
        int k = (o % 4 + 4) % 4;
        r.center = centre[k];
        r.start = cw ? cwStart[k] : ccwStart[k];
        r.limit = f * kPi / 2;
        break;
    }
    }
    return r;
}

// A thick line as two triangles.
void line(Batch2d& b, glm::vec2 p, glm::vec2 q, float width, glm::vec4 color)
{
    glm::vec2 d = q - p;
    float l = std::sqrt(d.x * d.x + d.y * d.y);
    // Guards the division by l below: points that all but coincide have no direction, and draw
    // nothing.
    if (l < 1e-3f) return;
    // The normal of the line, half the width long. From (0, 0) to (10, 0) with width 4 it is (0,
    // 2), so the corners lie 2 above and 2 below each end.
    glm::vec2 n(-d.y / l * width * 0.5f, d.x / l * width * 0.5f);
    b.triangle(p + n, p - n, q - n, color);
    b.triangle(p + n, q - n, q + n, color);
}

// The largest square that fits about the centre of r: a 300 by 100 rectangle gives one of 100 by
// 100, with 100 left free on either side.
Rect square(Rect r)
{
    glm::vec2 c = r.center();
    float s = std::min(r.size().x, r.size().y) * 0.5f;
    return {{c.x - s, c.y - s}, {c.x + s, c.y + s}};
}

// The height of an advert banner's strip on a screen of that size.
float bannerHeight(glm::vec2 screen)
{
    // Sizes are scaled by the shorter side against 720. At 720 the strip is 90 high; at 320 it
    // comes to 40, and below that the floor of 40 holds. The space kept clear, the rows reported
    // as covered and the banner as painted all take their height from here, so they agree.
    const float u = std::min(screen.x, screen.y) / 720.0f;
    return std::max(40.0f, 90.0f * u);
}

// The heights of the advert banner strips at the bottom and the top of the screen.
glm::vec2 bannerStrips(const Engine& engine, glm::vec2 screen)
{
    // x is the strip at the bottom and y the one at the top. The larger height counts and not the
    // sum, since banners at the same edge are painted over one another and do not stack.
    glm::vec2 strips(0.0f);
    auto* ads = engine.system<AdNetworks>();
    if (!ads) return strips;
    for (const auto& b : ads->visibleBanners()) {
        float h = bannerHeight(screen);
        if (b.position == AdPosition::Top)
            strips.y = std::max(strips.y, h);
        else
            strips.x = std::max(strips.x, h);
    }
    return strips;
}

} // namespace

// Answers true only for an image that hides everything under it. A sprite may have clear pixels
// and a filled image may be cut short, so both are ruled out along with anything less than fully
// opaque. The search takes in the canvas's own object and its direct children and goes no deeper.
bool UiRenderer::coversTheScreen(const Canvas& canvas, glm::vec2 screen)
{
    // A plain, opaque image over all of it among the canvas's first layers
    // (a backdrop, a loading screen); a button's may be tinted see-through.
    auto covers = [&](const GameObject& go) {
        if (!go.activeInHierarchy() || go.destroyQueued() || go.getComponent<Button>()) return false;
        const Image* img = go.getComponent<Image>();
        if (!img || !img->visible() || !img->sprite.empty() || img->type == Image::Type::Filled || img->shadow ||
            img->drawnAlpha() < 1.0f)
            return false;
        const Rect r = RectTransform::screenRect(go, screen);
        // The comparison takes in the edges, and an image reaching beyond the screen passes as
        // well.
        return r.min.x <= 0.0f && r.min.y <= 0.0f && r.max.x >= screen.x && r.max.y >= screen.y;
    };
    if (!canvas.shown()) return false;
    if (covers(canvas.gameObject())) return true;
    // A child that is a canvas itself is passed over, as in drawTree, because it is drawn in its
    // own turn and not with this one.
    for (const Transform* child : canvas.transform().children())
        if (!child->gameObject().getComponent<Canvas>() && covers(child->gameObject())) return true;
    return false;
}

// Returns how many rows of pixels are surely hidden, x counted from the bottom and y from the top,
// as in bannerStrips. A cover over the whole screen comes back as {drawable.y, 0}. Rows in doubt
// are left out of the count, so that a caller may rely on those it gets.
glm::ivec2 UiRenderer::coveredRows(const Engine& engine, const WorldFrame& frame, glm::ivec2 drawable)
{
    if (drawable.x <= 0 || drawable.y <= 0) return glm::ivec2(0);
    auto* ads = engine.system<AdNetworks>();
    const bool banners = ads && !ads->visibleBanners().empty();
    for (const Canvas* canvas : frame.canvases)
        // One laid out between the banners covers only that much.
        if ((!banners || !canvas->keepClearOfBanners) && coversTheScreen(*canvas, glm::vec2(drawable)))
            return {drawable.y, 0};
    if (!ads) return glm::ivec2(0);
    // A video advert paints the whole screen (an interstitial lets a little through).
    if (auto fs = ads->fullscreen(); fs && fs->kind == AdKind::Video) return {drawable.y, 0};
    glm::ivec2 rows(0);
    const float h = bannerHeight(glm::vec2(drawable));
    // Only the rows whose pixel centres lie inside the strip for certain: a
    // centre on its edge (half a pixel, give or take the rasteriser's own
    // rounding) may be left to what is under it.
    const int covered = std::clamp(static_cast<int>(std::ceil(h - 0.5f - 1.0f / 64.0f)), 0, drawable.y);
    for (const auto& b : ads->visibleBanners()) {
        if (b.size != AdSize::SmartBanner) continue; // narrower than the screen
        if (b.position == AdPosition::Top)
            rows.y = covered;
        else
            rows.x = covered;
    }
    return rows;
}

// The renderer's texts are laid out through here and not by asking texts_ directly, because a
// request may open a new page and the batch has to learn of it before the text is drawn.
// pagesKnown_ only moves forward, so each page is handed over once. A wrapWidth of 0 stands for
// text that is not wrapped.
const TextLayout& UiRenderer::layText(const std::string& text, const std::string& font, int pixels, int wrapWidth,
    HAlign align, float lineSpacing, const TextOutline* outline)
{
    const TextLayout& t = texts_.get(text, font, pixels, wrapWidth, align, lineSpacing, outline);
    // A new page of texts has plain shapes too.
    for (; pagesKnown_ < texts_.pages().size(); ++pagesKnown_)
        batch_.addWhite(texts_.pages()[pagesKnown_].texture, TextCache::whiteUv());
    return t;
}

void UiRenderer::textQuad(const TextLayout& t, glm::vec2 boxMin, glm::vec4 color)
{
    // Only the inked part of the box (y up on the screen, down in the box).
    const float top = boxMin.y + static_cast<float>(t.height);
    // The ink's rows count down from the top of the box, so the lower corner comes from inkMax.y
    // and the upper one from inkMin.y. With the box at y 100 and 20 high, ink from row 4 to row 16
    // lands between y 104 and y 116.
    const glm::vec2 a(boxMin.x + static_cast<float>(t.inkMin.x), top - static_cast<float>(t.inkMax.y));
    const glm::vec2 b(boxMin.x + static_cast<float>(t.inkMax.x), top - static_cast<float>(t.inkMin.y));
    batch_.quad(a, b, color, t.texture, t.uvMin, t.uvMax);
}

// Centres the whole layout box on the point, not just its ink, so labels of the same height keep a
// common baseline. The corner is rounded to whole pixels to keep the letters sharp.
void UiRenderer::label(const std::string& s, glm::vec2 center, int pixels, glm::vec4 color, const std::string& font)
{
    const TextLayout& t = layText(s, font, pixels, 0, HAlign::Center);
    if (!t.texture) return;
    glm::vec2 min(std::round(center.x - static_cast<float>(t.width) * 0.5f),
        std::round(center.y - static_cast<float>(t.height) * 0.5f));
    textQuad(t, min, color);
}

// Hits are cleared first and added again as things are drawn, in paint order. The steps of this
// method depend on their order: a canvas's screen, offset and scale are set before its tree is
// walked, and all three are put back before anything that belongs to the full screen.
void UiRenderer::draw(Engine& engine, const WorldFrame& frame, glm::ivec2 drawable, SceneRenderer& scene,
    const Controls& controls, const OverlayInfo& overlay)
{
    hits_.clear();
    advertUp_ = false;
    batch_.begin(drawable);
    // made() is a running total, so the difference taken at the end is the number of texts made in
    // this frame.
    const long madeBefore = texts_.made();
    Ctx c{&engine, &frame, &scene, &controls, glm::vec2(drawable), nullptr, 1.0f};

    // The vehicles being driven, and their control canvases.
    MobileControl mode = MobileControl::TouchButtons;
    // Without vehicle settings the touch buttons stay the choice.
    if (auto* vs = engine.system<VehicleSettings>()) mode = vs->mobileControl;
    std::vector<std::pair<const Canvas*, int>> driving; // canvas (or none), mode
    // Reset each frame. If several vehicles can be driven, the last one looked at gives the speed,
    // with bikes after cars. The absolute value makes a vehicle in reverse read as a positive
    // speed.
    speed_ = 0.0f;
    for (const VehicleController* car : frame.cars)
        if (car->isActiveAndEnabled() && car->canControl) {
            driving.emplace_back(car->dashboard.get(), static_cast<int>(mode));
            speed_ = std::abs(car->speed);
        }
    for (const BikeController* bike : frame.bikes)
        if (bike->isActiveAndEnabled() && bike->canControl) {
            // Bikes take the touch buttons whatever control mode the settings hold.
            driving.emplace_back(bike->canvas.get(), static_cast<int>(MobileControl::TouchButtons));
            speed_ = std::abs(bike->speed);
        }
    const glm::vec2 full(drawable);
    const glm::vec2 strips = bannerStrips(engine, full);

    // Driving controls that stand on no canvas lie under every canvas (the
    // panels, the fade): only those of a canvas take its place among them.
    bool drawnDriving = false;
    // The scale for things without a canvas is measured against 1280 by 720, and the tighter side
    // decides: 1920 by 1080 gives 1.5, while 1280 by 1440 gives 1.
    c.scale = std::min(c.screen.x / 1280.0f, c.screen.y / 720.0f);
    for (auto& [cv, m] : driving)
        if (!cv && !drawnDriving) {
            // The flag is shared with the canvas loop below, so one set of driving controls is
            // drawn per frame however many vehicles can be driven. A vehicle without a canvas goes
            // first and leaves none for the others.
            drawDriving(c, true, m);
            drawnDriving = true;
        }
    std::vector<const Canvas*> canvases = frame.canvases;
    // The stable sort keeps canvases of equal sortingOrder in the order the frame lists them. It
    // works on a copy because the frame is const here.
    std::stable_sort(canvases.begin(), canvases.end(),
        [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (const Canvas* canvas : canvases) {
        if (!canvas->shown()) continue;
        if (canvas->dimBehind.a > 0.0f) {
            // The dimming appears only while at least one direct child is active, so a canvas
            // whose panels are all closed does not darken what lies under it.
            bool open = false;
            for (const Transform* child : canvas->transform().children())
                open = open || child->gameObject().activeInHierarchy();
            if (open) batch_.quad({0.0f, 0.0f}, full, canvas->dimBehind);
        }
        // The HUD keeps to the screen between the banners.
        const bool clear = canvas->keepClearOfBanners;
        // On a 720 high screen with one banner at the bottom, the canvas is laid out as if the
        // screen were 630 high and is then moved up by 90. The floor of 1 keeps the height above
        // zero for the scale worked out from it.
        c.screen = clear ? glm::vec2(full.x, std::max(1.0f, full.y - strips.x - strips.y)) : full;
        offset_ = clear ? glm::vec2(0.0f, strips.x) : glm::vec2(0.0f);
        batch_.setOffset(offset_);
        c.canvas = canvas;
        // Must follow the choice of c.screen, since a canvas laid out between the banners is
        // scaled to that smaller height.
        c.scale = canvas->scaleFactor(c.screen);
        drawTree(c, canvas->gameObject(), true);
        // Drawn after the canvas's own tree, so the controls lie over its graphics but under those
        // of the canvases still to come.
        for (auto& [cv, m] : driving)
            if (cv == canvas && !drawnDriving) {
                drawDriving(c, true, m);
                drawnDriving = true;
            }
    }
    // The adverts, the overlay and whatever has no canvas are placed on the full screen; with the
    // last canvas's offset still set they would be shifted.
    c.screen = full;
    offset_ = glm::vec2(0.0f);
    batch_.setOffset(offset_);
    // Controls, sticks and maps that stand on no canvas.
    c.canvas = nullptr;
    c.scale = std::min(c.screen.x / 1280.0f, c.screen.y / 720.0f);
    for (const VirtualJoystick* j : frame.joysticks)
        if (j->isActiveAndEnabled() && !Canvas::of(j->gameObject())) {
            // A stick without a canvas gets a square of 220 units, 40 in from the lower left
            // corner: from 40 to 260 both ways at a scale of 1.
            float s = 220.0f * c.scale;
            drawJoystick(c, *j, {{40.0f * c.scale, 40.0f * c.scale}, {40.0f * c.scale + s, 40.0f * c.scale + s}}, 1.0f);
        }
    for (const Minimap* m : frame.minimaps)
        if (m->isActiveAndEnabled() && !Canvas::of(m->gameObject())) drawMinimap(c, *m);

    // After every canvas, so adverts cover the game's own panels and their hits come later; the
    // overlay then goes over the adverts.
    drawAdverts(c);
    if (overlay.shown) drawOverlay(c, overlay);
    // The flush comes before the counters are read, so they include the last shapes, and before
    // texts_.endFrame(), because the batched quads still refer to the text pages.
    batch_.flush();
    stats_.drawCalls = batch_.drawCalls();
    stats_.vertices = batch_.verticesDrawn();
    stats_.textsMade = static_cast<int>(texts_.made() - madeBefore);
    texts_.endFrame();
}

// Walks depth first: an object's own components, then its children, so children lie over their
// parent and later siblings over earlier ones. An inactive object hides its whole subtree. isRoot
// lets the canvas's own object through the test that turns nested canvases away.
void UiRenderer::drawTree(Ctx& c, const GameObject& go, bool isRoot)
{
    if (!go.activeInHierarchy() || go.destroyQueued()) return;
    if (!isRoot && go.getComponent<Canvas>()) return; // a canvas of its own draws in its own order

    // A button tints the graphic on its object.
    const Button* btn = go.getComponent<Button>();
    glm::vec4 tint(1.0f);
    if (btn && btn->isActiveAndEnabled()) {
        // Both the button's own flag and the canvas groups above it have to allow use. The tints
        // are tried in order, so a disabled button looks disabled even while it is pressed or
        // hovered over.
        bool interactable = btn->interactable && CanvasGroup::interactableAt(go);
        if (!interactable)
            tint = {0.78f, 0.78f, 0.78f, 0.5f};
        else if (c.controls->pressed(btn))
            tint = {0.68f, 0.68f, 0.68f, 1.0f};
        else if (c.controls->hovered(btn))
            tint = {0.92f, 0.92f, 0.92f, 1.0f};
    } else {
        // From here on a disabled button component counts as none: its graphics stay untinted and
        // it gets no rectangle of its own below.
        btn = nullptr;
    }

    bool hitAdded = false;
    for (auto& comp : go.components()) {
        const Component* cp = comp.get();
        if (auto* g = dynamic_cast<const Graphic*>(cp)) {
            // An invisible graphic takes no touches either. If it was all that its button had, the
            // button still gets its rectangle after the loop.
            if (!g->visible()) continue;
            if (auto* img = dynamic_cast<const Image*>(g))
                drawImage(c, *img, tint);
            else if (auto* raw = dynamic_cast<const RawImage*>(g))
                drawRaw(c, *raw, tint);
            else if (auto* text = dynamic_cast<const Text*>(g))
                drawText(c, *text, tint);
            if (g->raycastTarget && CanvasGroup::blocksRaycastsAt(go)) {
                // A touch on a graphic goes to the nearest button on it or above it.
                Hit h;
                h.rect = RectTransform::screenRect(go, c.screen);
                // The search goes upwards and passes over disabled buttons. The canvas is tested
                // after the button, so a button on the canvas's own object still counts, but
                // nothing above the canvas does. Finding none, the hit is added all the same with
                // the kind it started with.
                for (const Transform* t = &go.transform(); t; t = t->parent()) {
                    if (auto* b = t->gameObject().getComponent<Button>(); b && b->isActiveAndEnabled()) {
                        h.kind = Hit::Kind::Button;
                        // The tree is walked as const, but a hit has to hold a reference through
                        // which the button can be pressed later.
                        h.button = Ref<Button>(const_cast<Button*>(b));
                        break;
                    }
                    if (c.canvas && t == &c.canvas->transform()) break;
                }
                addHit(std::move(h));
                hitAdded = true;
            }
        } else if (auto* map = dynamic_cast<const Minimap*>(cp)) {
            if (map->isActiveAndEnabled()) drawMinimap(c, *map);
        } else if (auto* stick = dynamic_cast<const VirtualJoystick*>(cp)) {
            // A stick carries its own hit, added in drawJoystick, so hitAdded is left alone here.
            if (stick->isActiveAndEnabled())
                drawJoystick(c, *stick, RectTransform::screenRect(go, c.screen), CanvasGroup::alphaAt(go));
        }
    }
    // A button with nothing drawn still takes clicks on its rectangle.
    if (btn && !hitAdded && CanvasGroup::blocksRaycastsAt(go)) {
        Hit h;
        h.kind = Hit::Kind::Button;
        h.rect = RectTransform::screenRect(go, c.screen);
        h.button = Ref<Button>(const_cast<Button*>(btn));
        addHit(std::move(h));
    }
    for (const Transform* child : go.transform().children()) drawTree(c, child->gameObject(), false);
}

void UiRenderer::drawImage(Ctx& c, const Image& img, glm::vec4 tint)
{
    // The layout works in the current canvas's screen, which may be shorter than the real one; the
    // batch's offset then moves the result into place.
    Rect r = RectTransform::screenRect(img.gameObject(), c.screen);
    glm::vec4 color = tinted(img.color, img.drawnAlpha(), tint);
    if (img.shadow) {
        // A drop shadow under it, a light rim round it.
        const float d = std::max(3.0f, 6.0f * c.scale);
        const Layer shadow{{r.min + glm::vec2(d, -d), r.max + glm::vec2(d, -d)}, {0.0f, 0.0f, 0.0f, 0.35f * color.a}};
        const Layer rim{{r.min - glm::vec2(2.0f), r.max + glm::vec2(2.0f)}, {1.0f, 1.0f, 1.0f, 0.35f * color.a}};
        // Only solid rectangles can be merged. A picture or a partial fill varies from pixel to
        // pixel, so it is drawn over the shadow and the rim in three passes. A sprite for which no
        // picture is found counts as plain.
        if (img.type != Image::Type::Filled && !pictures_.sprite(img.sprite)) {
            // A plain panel: the three as one layer, each pixel drawn once.
            const Layer layers[3] = {shadow, rim, {r, color}};
            flatLayers(layers, 3);
        } else {
            batch_.quad(shadow.rect.min, shadow.rect.max, shadow.color);
            batch_.quad(rim.rect.min, rim.rect.max, rim.color);
            drawPlainImage(c, img, r, color);
        }
        // The icon is white and slightly stronger than its panel, so it stays readable when faded:
        // at a panel alpha of 0.5 it gets 0.6. A button's tint reaches it through the alpha alone.
        if (img.icon != Image::Icon::None) drawIcon(img.icon, r, {1.0f, 1.0f, 1.0f, std::min(1.0f, color.a * 1.2f)});
        return;
    }
    if (img.icon != Image::Icon::None) {
        drawPlainImage(c, img, r, color);
        drawIcon(img.icon, r, {1.0f, 1.0f, 1.0f, std::min(1.0f, color.a * 1.2f)});
        return;
    }
    drawPlainImage(c, img, r, color);
}

void UiRenderer::flatLayers(const Layer* layers, int count)
{
    // The cells between all the layers' edges; each cell is covered by the
    // same layers all over, and gets their blend in one colour: the alpha
    // 1 - (1 - a1)(1 - a2)..., the colour what blending them one over the
    // other in turn adds to what is under them.
    float xs[16], ys[16];
    int nx = 0, ny = 0;
    for (int i = 0; i < count && i < 8; ++i) {
        xs[nx++] = layers[i].rect.min.x;
        xs[nx++] = layers[i].rect.max.x;
        ys[ny++] = layers[i].rect.min.y;
        ys[ny++] = layers[i].rect.max.y;
    }
    std::sort(xs, xs + nx);
    std::sort(ys, ys + ny);
    // unique only drops neighbours that are equal, so the sort has to come first. Edges shared by
    // two layers would otherwise make cells of no width.
    nx = static_cast<int>(std::unique(xs, xs + nx) - xs);
    ny = static_cast<int>(std::unique(ys, ys + ny) - ys);
    for (int j = 0; j + 1 < ny; ++j) {
        // Cells of one row with the same blend go as one quad.
        glm::vec4 run(0.0f);
        float runStart = 0.0f;
        // Paints the run gathered so far up to the given edge. Its alpha is zero before the first
        // cell and in gaps that no layer covers, and then nothing is drawn.
        auto close = [&](float end) {
            if (run.a > 0.0f) batch_.quad({runStart, ys[j]}, {end, ys[j + 1]}, run);
        };
        for (int i = 0; i + 1 < nx; ++i) {
            // The middle of a cell lies strictly between its edges, so it is never on a layer's
            // border and one test holds for the whole cell.
            const glm::vec2 mid((xs[i] + xs[i + 1]) * 0.5f, (ys[j] + ys[j + 1]) * 0.5f);
            glm::vec3 added(0.0f);
            float clear = 1.0f;
            for (int k = 0; k < count; ++k) {
                const Layer& l = layers[k];
                if (mid.x < l.rect.min.x || mid.x > l.rect.max.x || mid.y < l.rect.min.y || mid.y > l.rect.max.y)
                    continue;
                const float a = std::clamp(l.color.a, 0.0f, 1.0f);
                // Builds the colour up already multiplied by its alpha. A black shadow at 0.35
                // under a white rim at 0.35 gives 0.35 added light, and clear falls to 0.65 * 0.65
                // = 0.4225.
                added = glm::vec3(l.color) * a + added * (1.0f - a);
                clear *= 1.0f - a;
            }
            const float alpha = 1.0f - clear;
            // Divides the alpha out again for an ordinary blend: in that example 0.35 / 0.5775, a
            // grey of about 0.61 at alpha 0.5775. A cell with no cover stays all zero, which also
            // avoids dividing by zero.
            const glm::vec4 cell = alpha > 0.0f ? glm::vec4(added / alpha, alpha) : glm::vec4(0.0f);
            // Exact equality is enough, because cells under the same layers go through the same
            // sums in the same order. The first cell always starts a run.
            if (i > 0 && cell == run) continue;
            close(xs[i]);
            run = cell;
            runStart = xs[i];
        }
        // The last run of the row has no cell after it to end it.
        close(xs[nx - 1]);
    }
}

// Draws the image alone, without shadow, rim or icon. Where no picture is found the texture is 0
// and the rectangle comes out in the flat colour.
void UiRenderer::drawPlainImage(Ctx&, const Image& img, Rect r, glm::vec4 color)
{
    const Picture* pic = pictures_.sprite(img.sprite);
    GLuint tex = pic ? pic->texture : 0;
    glm::vec2 uv0(0.0f), uv1(1.0f);
    if (pic && img.preserveAspect && pic->width > 0 && pic->height > 0) {
        glm::vec2 size = r.size();
        float aspect = static_cast<float>(pic->width) / static_cast<float>(pic->height);
        // Fits the picture inside the rectangle and centres it: a square picture in 300 by 100
        // becomes 100 by 100. This comes before the fill, so a partial fill is a share of the
        // visible picture and not of the empty margins.
        glm::vec2 fit =
            size.x / size.y > aspect ? glm::vec2(size.y * aspect, size.y) : glm::vec2(size.x, size.x / aspect);
        glm::vec2 mid = r.center();
        r = {mid - fit * 0.5f, mid + fit * 0.5f};
    }
    if (img.type == Image::Type::Filled) {
        float f = img.fillAmount();
        if (f <= 0.0f) return;
        switch (img.fillMethod) {
        case Image::FillMethod::Horizontal:
            // The rectangle and its uv are cut by the same share, so the picture is uncovered and
            // not squeezed. Origin 1 fills from the right: an amount of 0.25 keeps the right-hand
            // quarter with u from 0.75 to 1.
            if (img.fillOrigin == 1) {
                r.min.x = r.max.x - r.size().x * f;
                uv0.x = 1.0f - f;
            } else {
                r.max.x = r.min.x + r.size().x * f;
                uv1.x = f;
            }
            break;
        case Image::FillMethod::Vertical:
            // The picture's v runs down from its top row, against the screen's y. A fill from the
            // bottom therefore keeps v from 1 - f to 1, and one from the top keeps 0 to f.
            if (img.fillOrigin == 1) {
                r.min.y = r.max.y - r.size().y * f;
                uv1.y = f;
            } else {
                r.max.y = r.min.y + r.size().y * f;
                uv0.y = 1.0f - f;
            }
            break;
        default: {
            // A radial fill keeps the full rectangle and its uv; the angles go along with the quad
            // and decide which part of it shows.
            Radial rad = radialFill(img);
            batch_.quad(r.min, r.max, color, tex, uv0, uv1, Batch2d::Look::Plain, &rad);
            return;
        }
        }
    }
    batch_.quad(r.min, r.max, color, tex, uv0, uv1);
}

void UiRenderer::drawRaw(Ctx& c, const RawImage& img, glm::vec4 tint)
{
    Rect r = RectTransform::screenRect(img.gameObject(), c.screen);
    glm::vec4 color = tinted(img.color, img.drawnAlpha(), tint);
    const Picture* pic = img.texture ? pictures_.texture(*img.texture) : nullptr;
    // The rectangle's uv is y up; pictures are stored top row first.
    glm::vec2 uv0(img.uvRect.min.x, 1.0f - img.uvRect.max.y), uv1(img.uvRect.max.x, 1.0f - img.uvRect.min.y);
    batch_.quad(r.min, r.max, color, pic ? pic->texture : 0, uv0, uv1);
}

void UiRenderer::drawText(Ctx& c, const Text& t, glm::vec4 tint)
{
    if (t.text.empty()) return;
    Rect r = RectTransform::screenRect(t.gameObject(), c.screen);
    // The text is laid out at its final size in pixels, not scaled afterwards: size 18 at a scale
    // of 1.5 is set at 27. Text that rounds to no pixels at all is left out.
    int px = static_cast<int>(std::lround(static_cast<float>(t.fontSize) * c.scale));
    if (px <= 0) return;
    int wrapWidth = t.wrap ? static_cast<int>(std::floor(r.size().x)) : 0;
    // A width of 0 would mean no wrapping to layText, so a box too narrow for a single pixel draws
    // nothing instead of one long line.
    if (t.wrap && wrapWidth <= 0) return;
    HAlign h = hAlignOf(t.alignment);
    // An outline is baked into the text's picture: the fill and the outline
    // in their own colours, the button's tint and the fade on the whole.
    TextOutline outline;
    const bool outlined = t.outline.a > 0.0f;
    if (outlined) {
        // The fill is baked in opaque and the fade is applied once to the whole quad. Baking it in
        // here as well would apply it twice.
        outline.fill = {t.color.r, t.color.g, t.color.b, 1.0f};
        outline.color = {t.outline.r, t.outline.g, t.outline.b, std::min(1.0f, t.outline.a)};
        // The outline grows with the scale but is never thinner than one pixel; at a scale of 1 it
        // is 2.
        outline.pixels = static_cast<int>(std::max(1.0f, std::round(1.5f * c.scale)));
    }
    const TextLayout& lay = layText(t.text, t.font, px, wrapWidth, h, t.lineSpacing, outlined ? &outline : nullptr);
    if (!lay.texture) return;
    glm::vec2 size(static_cast<float>(lay.width), static_cast<float>(lay.height));
    // Text wider than its box runs over on the side away from its anchor, or on both sides when
    // centred.
    float x = h == HAlign::Left ? r.min.x : h == HAlign::Center ? r.center().x - size.x * 0.5f : r.max.x - size.x;
    int v = vAlignOf(t.alignment);
    float y = v == 0 ? r.max.y - size.y : v == 1 ? r.center().y - size.y * 0.5f : r.min.y;
    glm::vec2 min(std::round(x), std::round(y));
    // The outlined picture holds its colours already, so only the tint and the alpha are applied.
    // Multiplying by the text's colour again would stain the outline.
    textQuad(lay, min,
        outlined ? glm::vec4(tint.r, tint.g, tint.b, t.drawnAlpha() * tint.a) : tinted(t.color, t.drawnAlpha(), tint));
}

void UiRenderer::drawMinimap(Ctx& c, const Minimap& map)
{
    const GameObject& go = map.gameObject();
    bool onCanvas = Canvas::of(go) != nullptr;
    Rect r;
    if (onCanvas) {
        r = RectTransform::screenRect(go, c.screen);
    } else {
        float s = 220.0f * c.scale, m = 20.0f * c.scale;
        // Without a canvas the map takes the upper right corner, 20 units in: at 1280 by 720 it
        // spans x 1040 to 1260 and y 480 to 700.
        r = {{c.screen.x - s - m, c.screen.y - s - m}, {c.screen.x - m, c.screen.y - m}};
    }
    float alpha = CanvasGroup::alphaAt(go);
    // Leaves out a map faded almost away, and one too small for the divisions by its size below.
    if (alpha < 0.05f || r.size().x < 2.0f || r.size().y < 2.0f) return;
    glm::vec4 bg(0.12f, 0.16f, 0.12f, 1.0f);
    // An image on the same object gives the background colour, taken as opaque; the group's alpha
    // is applied when the map is drawn.
    if (auto* img = go.getComponent<Image>()) bg = glm::vec4(glm::vec3(img->color), 1.0f);

    // The world seen from above comes from a north-up picture drawn now and
    // then; each corner of the map shows the part of it that lies there.
    glm::vec3 centre = map.center();
    float heading = map.heading();
    float hr = glm::radians(heading);
    // The map's axes on the ground. At heading 0 up is +z and right is +x; at heading 90 up is +x
    // and right is -z. Everything on the map is placed by its dot products with these two.
    glm::vec3 up(std::sin(hr), 0.0f, std::cos(hr)), right(std::cos(hr), 0.0f, -std::sin(hr));
    glm::vec2 half = r.size() * 0.5f;
    float aspect = r.size().x / r.size().y;
    // viewRadius is what the shorter side shows, and the longer side shows more. A map of 300 by
    // 200 with radius 50 has rx 75 and ry 50.
    float rx = aspect >= 1 ? map.viewRadius * aspect : map.viewRadius;
    float ry = aspect >= 1 ? map.viewRadius : map.viewRadius / aspect;
    // The distance from the centre to a corner, so the area asked for holds all four corners at
    // any heading.
    float reach = std::sqrt(rx * rx + ry * ry);
    // The map shows size.x / (2 * rx) pixels per world unit, and the picture spans twice the
    // reach; the factor 1.3 adds spare detail for the turning. With a 300 wide map, rx 75 and a
    // reach of 90.1, that is 469 pixels.
    int pixels = static_cast<int>(std::ceil(1.3f * reach * r.size().x / rx));
    auto pic = c.scene->topDownPicture(&map, centre, reach, pixels, bg);
    if (pic.texture) {
        glm::vec2 uv[4];
        const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            glm::vec3 w = centre + right * (corners[i].x * rx) + up * (corners[i].y * ry);
            // Uses the picture's own centre and half size and not the current ones, since the map
            // may have moved since it was drawn.
            uv[i] = {(w.x - pic.center.x) / (2.0f * pic.half) + 0.5f, (w.z - pic.center.y) / (2.0f * pic.half) + 0.5f};
        }
        batch_.quadUv(r.min, r.max, {1, 1, 1, alpha}, pic.texture, uv);
    } else {
        batch_.quad(r.min, r.max, {bg.r, bg.g, bg.b, alpha});
    }

    // The owner's dots, small and under the markers; none at the edge.
    float markerScale = c.canvas ? c.scale : 1.0f;
    const float dot = std::max(3.0f, map.dotSize * markerScale);
    for (const Minimap::Dot& d : map.dots) {
        glm::vec3 w = d.position - centre;
        // Divides by the visible reach and multiplies by half the map's size in pixels. With rx 75
        // and a half width of 150, a point 30 units to the right lands 60 pixels from the centre.
        glm::vec2 p(glm::dot(w, right) / rx * half.x, glm::dot(w, up) / ry * half.y);
        if (std::abs(p.x) > half.x - dot || std::abs(p.y) > half.y - dot) continue;
        glm::vec2 at = r.center() + p;
        batch_.quad(at - glm::vec2(dot * 0.5f), at + glm::vec2(dot * 0.5f),
            {d.color.r, d.color.g, d.color.b, d.color.a * alpha}, 0, {0, 0}, {1, 1}, Batch2d::Look::Disc);
    }

    // The key, in a strip across the bottom of the map (what lies behind):
    // a dot and a word each, in two columns, or one where the words are too
    // wide for two; left out where even one would hide half the map. The
    // markers go over it.
    if (!map.legend.empty()) {
        const int px = std::max(8, static_cast<int>(std::round(12.0f * markerScale)));
        const float row = static_cast<float>(px) * 1.4f, pad = 4.0f * markerScale;
        float widest = 0.0f;
        // All the words are measured before any is drawn, because the widest sets the number of
        // columns. The later call uses the same font and size, so the widths hold.
        for (const Minimap::LegendEntry& e : map.legend)
            widest = std::max(widest, static_cast<float>(layText(e.label, "default", px, 0, HAlign::Left).width));
        const float entry = row * 0.5f + widest + pad * 2.0f;
        const int columns = 2.0f * entry <= r.size().x - pad * 2.0f ? 2 : 1;
        const std::size_t count = map.legend.size(), per = static_cast<std::size_t>(columns);
        // Division rounded up: five entries in two columns take three rows.
        const std::size_t rows = (count + per - 1) / per;
        const float h = row * static_cast<float>(rows) + pad * 2.0f;
        if (entry <= r.size().x && h <= r.size().y * 0.5f) {
            batch_.quad(r.min, {r.max.x, r.min.y + h}, {0.04f, 0.05f, 0.08f, 0.82f * alpha});
            const float column = (r.size().x - pad * 2.0f) / static_cast<float>(columns);
            for (std::size_t i = 0; i < count; ++i) {
                const Minimap::LegendEntry& e = map.legend[i];
                // Entries fill row by row from the top of the strip. In two columns entry 3 goes
                // to the second row (3 / 2 = 1) and the second column (3 % 2 = 1).
                const float y = r.min.y + h - pad - row * (static_cast<float>(i / per) + 0.5f);
                const glm::vec2 at(r.min.x + pad + column * static_cast<float>(i % per) + row * 0.35f, y);
                const float d = row * 0.28f;
                batch_.quad(at - glm::vec2(d), at + glm::vec2(d), {e.color.r, e.color.g, e.color.b, alpha}, 0, {0, 0},
                    {1, 1}, Batch2d::Look::Disc);
                const TextLayout& t = layText(e.label, "default", px, 0, HAlign::Left);
                if (t.texture)
                    textQuad(t, {std::round(at.x + row * 0.5f), std::round(y - static_cast<float>(t.height) * 0.5f)},
                        {1, 1, 1, alpha});
            }
        }
    }

    // The markers, on the same turn and scale; those beyond the edge wait at the edge.
    for (const MinimapMarker* m : c.frame->markers) {
        glm::vec3 d = m->position() - centre;
        glm::vec2 p(glm::dot(d, right) / rx * half.x, glm::dot(d, up) / ry * half.y);
        float size = std::max(4.0f, m->size * markerScale);
        // How far a marker's centre may go with its whole shape still inside the map. It stops at
        // zero for a marker larger than the map, which then sits in the centre.
        glm::vec2 lim = glm::max(half - glm::vec2(size * 0.5f), glm::vec2(0.0f));
        bool outside = std::abs(p.x) > lim.x || std::abs(p.y) > lim.y;
        if (outside) {
            // One factor for both axes keeps the direction true. A point at (300, 75) with limits
            // of (140, 90) is scaled by 140 / 300 to (140, 35). The small minimum avoids dividing
            // by zero for a marker straight along one axis.
            float k = std::min(lim.x / std::max(std::abs(p.x), 1e-3f), lim.y / std::max(std::abs(p.y), 1e-3f));
            p *= k;
            size *= 0.75f;
        }
        glm::vec2 at = r.center() + p;
        glm::vec4 col(glm::vec3(m->color), m->color.a * alpha);
        const Picture* icon = pictures_.sprite(m->icon);
        // A turning marker is always an arrow, even if it has an icon.
        if (m->rotateWithObject) {
            glm::vec3 f = m->transform().forward();
            glm::vec2 dir(glm::dot(f, right), glm::dot(f, up));
            float l = std::sqrt(dir.x * dir.x + dir.y * dir.y);
            // An object facing straight up or down has no direction on the ground, so its arrow
            // points to the top of the map.
            dir = l > 1e-4f ? dir / l : glm::vec2(0, 1);
            glm::vec2 side(-dir.y, dir.x);
            float s = size * 0.6f;
            batch_.triangle(
                at + dir * s * 1.2f, at - dir * s * 0.8f + side * s * 0.8f, at - dir * s * 0.8f - side * s * 0.8f, col);
        } else if (icon) {
            batch_.quad(at - glm::vec2(size * 0.5f), at + glm::vec2(size * 0.5f), col, icon->texture);
        } else {
            // A slightly larger dark disc goes under the coloured one as a rim, so the marker
            // stands out on ground of its own colour.
            batch_.quad(at - glm::vec2(size * 0.5f + 1.5f), at + glm::vec2(size * 0.5f + 1.5f), {0, 0, 0, 0.6f * alpha},
                0, {0, 0}, {1, 1}, Batch2d::Look::Disc);
            batch_.quad(
                at - glm::vec2(size * 0.5f), at + glm::vec2(size * 0.5f), col, 0, {0, 0}, {1, 1}, Batch2d::Look::Disc);
        }
    }

    // You are here: an arrow at the centre, the followed transform's way.
    const float unit = 14.0f * markerScale;
    // (Not when it carries a marker of its own, which says so already.)
    bool ownMarker = false;
    for (const MinimapMarker* m : c.frame->markers)
        ownMarker = ownMarker || (map.target && &m->gameObject() == &map.target->gameObject());
    if (map.followedArrow && map.target && !ownMarker) {
        glm::vec3 f = map.target->forward();
        glm::vec2 dir(glm::dot(f, right), glm::dot(f, up));
        float l = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        dir = l > 1e-4f ? dir / l : glm::vec2(0, 1);
        glm::vec2 side(-dir.y, dir.x), at = r.center();
        // First a larger black arrow, then the white one over it, which leaves a dark border.
        for (int pass = 0; pass < 2; ++pass) {
            const float k = pass == 0 ? unit * 1.25f : unit;
            glm::vec4 col = pass == 0 ? glm::vec4(0, 0, 0, 0.8f * alpha) : glm::vec4(1, 1, 1, alpha);
            batch_.triangle(
                at + dir * k, at - dir * k * 0.7f + side * k * 0.75f, at - dir * k * 0.7f - side * k * 0.75f, col);
        }
    }
    // North: a lettered disc at the edge of the map, the way north lies.
    if (map.northMark) {
        // At heading 90 this is (-1, 0): facing +x, north lies to the left.
        glm::vec2 n(right.z, up.z); // the world's +z on the map: across, up
        const float len = std::sqrt(n.x * n.x + n.y * n.y);
        n = len > 1e-4f ? n / len : glm::vec2(0, 1);
        const float rad = unit * 0.85f;
        glm::vec2 lim = half - glm::vec2(rad + 2.0f);
        // n has length 1, so k is the distance at which the mark meets the nearer limit. Unlike
        // the markers, the disc is always taken out to the edge.
        const float k = std::min(lim.x / std::max(std::abs(n.x), 1e-3f), lim.y / std::max(std::abs(n.y), 1e-3f));
        glm::vec2 at = r.center() + n * k;
        batch_.quad(at - glm::vec2(rad), at + glm::vec2(rad), {0.05f, 0.05f, 0.08f, 0.85f * alpha}, 0, {0, 0}, {1, 1},
            Batch2d::Look::Disc);
        label(map.northLetter, at, std::max(9, static_cast<int>(std::round(rad * 1.3f))), {1, 1, 1, alpha});
    }
}

void UiRenderer::drawJoystick(Ctx& c, const VirtualJoystick& j, Rect r, float alpha)
{
    Rect sq = square(r);
    float s = sq.size().x;
    // A stick too small or too faded to see takes no press either, which is why this test comes
    // before alpha is set to zero below.
    if (s < 4.0f || alpha <= 0.01f) return;
    // Stepped aside for the keys, it still takes a press (which shows it).
    if (!c.controls->touchShown()) alpha = 0.0f;
    // A stick with its input turned off is drawn dimmer but still adds its hit.
    float dim = j.inputEnabled ? 1.0f : 0.45f;
    batch_.quad(sq.min, sq.max, {1, 1, 1, 0.55f * alpha * dim}, 0, {0, 0}, {1, 1}, Batch2d::Look::Ring);
    float knob = s * 0.22f;
    glm::vec2 axis = j.axis();
    float l = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // Holds the knob within a circle: an axis of (1, 1) becomes about (0.71, 0.71).
    if (l > 1.0f) axis /= l;
    // The travel is the ring's radius less the knob's, so the knob never leaves the ring: a 220
    // wide stick has a knob of radius 48.4 that moves 61.6.
    glm::vec2 at = sq.center() + axis * (s * 0.5f - knob);
    batch_.quad(at - glm::vec2(knob), at + glm::vec2(knob), {1, 1, 1, 0.85f * alpha * dim}, 0, {0, 0}, {1, 1},
        Batch2d::Look::Disc);
    Hit h;
    h.kind = Hit::Kind::Joystick;
    h.rect = sq;
    h.joystick = Ref<VirtualJoystick>(const_cast<VirtualJoystick*>(&j));
    addHit(std::move(h));
}

void UiRenderer::drawDriving(Ctx& c, bool, int modeValue)
{
    auto mode = static_cast<MobileControl>(modeValue);
    // All measures here are in units of the shorter side over 720, so the controls grow with the
    // screen and keep their places by the corners.
    const float u = std::min(c.screen.x, c.screen.y) / 720.0f;
    const float w = c.screen.x;
    const glm::vec4 idle(0.05f, 0.05f, 0.08f, 0.45f), held(1.0f, 1.0f, 1.0f, 0.45f), ink(1, 1, 1, 0.9f);
    // Stepped aside for the keys or a pad, the controls still take a press
    // (which shows them again); only the speedometer stays.
    const bool shown = c.controls->touchShown();
    // Adds the hit whether or not the plate is painted. The painted shape and the hit's round flag
    // come from the same argument, so they agree.
    auto button = [&](Rect r, Control ctl, bool round) {
        bool on = c.controls->held(ctl);
        if (shown)
            batch_.quad(
                r.min, r.max, on ? held : idle, 0, {0, 0}, {1, 1}, round ? Batch2d::Look::Disc : Batch2d::Look::Plain);
        Hit h;
        h.kind = Hit::Kind::Control;
        h.rect = r;
        h.control = ctl;
        h.round = round;
        addHit(std::move(h));
    };
    int small = std::max(10, static_cast<int>(16.0f * u));
    // A pedal: its plate with ridges.
    auto pedal = [&](Rect r) {
        const glm::vec2 m = r.center() + glm::vec2(0.0f, 10.0f * u);
        const glm::vec2 h(std::min(r.size().x, r.size().y) * 0.3f, std::min(r.size().x, r.size().y) * 0.34f);
        batch_.quad(m - h, m + h, {1, 1, 1, 0.75f});
        for (int i = 0; i < 3; ++i) {
            const float y = m.y - h.y * 0.6f + h.y * 0.6f * static_cast<float>(i);
            batch_.quad(
                {m.x - h.x * 0.7f, y - 2.0f * u}, {m.x + h.x * 0.7f, y + 2.0f * u}, {0.05f, 0.05f, 0.08f, 0.6f});
        }
    };

    // The pedals low in the right corner, the handbrake above the steering
    // on the left, in every mode (the HUD keeps its buttons above them).
    Rect gas{{w - 130 * u, 20 * u}, {w - 30 * u, 165 * u}};
    Rect brake{{w - 250 * u, 20 * u}, {w - 145 * u, 110 * u}};
    // The handbrake stands 20 units above whatever steers: the wheel reaches up to 360, so it
    // starts at 380; the arrow buttons reach 170, so it starts at 190.
    Rect hand{{40 * u, mode == MobileControl::SteeringWheel ? 380 * u : 190 * u},
        {116 * u, mode == MobileControl::SteeringWheel ? 456 * u : 266 * u}};
    button(gas, Control::Gas, false);
    button(brake, Control::Brake, false);
    button(hand, Control::Handbrake, true);
    drawSpeedometer(c);
    if (shown) {
        pedal(gas);
        label("GAS", {gas.center().x, gas.min.y + 16 * u}, small, ink);
        pedal(brake);
        label("BRAKE", {brake.center().x, brake.min.y + 16 * u}, small, ink);
        label("P", hand.center(), small + 4, ink);
    }

    switch (mode) {
    case MobileControl::TouchButtons: {
        Rect left{{40 * u, 40 * u}, {170 * u, 170 * u}}, right{{200 * u, 40 * u}, {330 * u, 170 * u}};
        button(left, Control::SteerLeft, false);
        button(right, Control::SteerRight, false);
        // Only the arrows are skipped; both buttons have added their hits by now.
        if (!shown) break;
        glm::vec2 lc = left.center(), rc = right.center();
        float a = 34 * u;
        batch_.triangle(lc + glm::vec2(-a, 0), lc + glm::vec2(a * 0.7f, a), lc + glm::vec2(a * 0.7f, -a), ink);
        batch_.triangle(rc + glm::vec2(a, 0), rc + glm::vec2(-a * 0.7f, -a), rc + glm::vec2(-a * 0.7f, a), ink);
        break;
    }
    case MobileControl::SteeringWheel: {
        glm::vec2 centre(200 * u, 200 * u);
        float rad = 160 * u;
        Rect wheel{centre - glm::vec2(rad), centre + glm::vec2(rad)};
        Hit h;
        h.kind = Hit::Kind::Control;
        h.rect = wheel;
        h.control = Control::Wheel;
        h.round = true;
        addHit(std::move(h));
        if (!shown) break;
        bool on = c.controls->held(Control::Wheel);
        batch_.quad(wheel.min, wheel.max, on ? glm::vec4(1, 1, 1, 0.7f) : glm::vec4(0.9f, 0.9f, 0.9f, 0.55f), 0, {0, 0},
            {1, 1}, Batch2d::Look::Ring);
        // Three spokes and a mark at the top, turned with the wheel (clockwise for a right turn).
        float turn = glm::radians(-c.controls->wheelDegrees());
        for (float base : {90.0f, 210.0f, 330.0f}) {
            float a = glm::radians(base) + turn;
            glm::vec2 d(std::cos(a), std::sin(a));
            line(batch_, centre, centre + d * rad * 0.8f, 14 * u, {0.9f, 0.9f, 0.9f, 0.55f});
        }
        float top = glm::radians(90.0f) + turn;
        glm::vec2 mark = centre + glm::vec2(std::cos(top), std::sin(top)) * rad * 0.88f;
        batch_.quad(mark - glm::vec2(12 * u), mark + glm::vec2(12 * u), {0.95f, 0.3f, 0.2f, 0.9f}, 0, {0, 0}, {1, 1},
            Batch2d::Look::Disc);
        batch_.quad(centre - glm::vec2(30 * u), centre + glm::vec2(30 * u), {0.2f, 0.2f, 0.25f, 0.8f}, 0, {0, 0},
            {1, 1}, Batch2d::Look::Disc);
        break;
    }
    case MobileControl::Tilt: {
        // The tilt comes from the mouse across the window (or the pad); show where it is.
        if (!shown) break;
        float mid = w * 0.5f;
        Rect bar{{mid - 200 * u, 30 * u}, {mid + 200 * u, 44 * u}};
        batch_.quad(bar.min, bar.max, idle);
        // A tilt of 0 puts the knob in the middle and one of 0.5 puts it 100 units to the right,
        // halfway to the end of the bar. This mode adds no steering hit of its own.
        float x = mid + c.controls->tilt() * 200 * u;
        batch_.quad({x - 8 * u, 22 * u}, {x + 8 * u, 52 * u}, ink);
        label("TILT", {mid, 66 * u}, small, ink);
        break;
    }
    }
}

// ---------------------------------------------------------------- icons

void UiRenderer::drawIcon(int iconValue, Rect r, glm::vec4 ink)
{
    const auto icon = static_cast<Image::Icon>(iconValue);
    // On the left of a wide button (its text keeps the rest), centred on a square one.
    Rect box = r.size().x > 1.6f * r.size().y ? Rect{r.min, {r.min.x + r.size().y, r.max.y}} : square(r);
    const glm::vec2 c = box.center();
    const float k = box.size().x * 0.32f; // the icon's half size
    const glm::vec4 dark(0.0f, 0.0f, 0.0f, ink.a * 0.35f);
    // The helpers take points from the centre of the box in units of k, roughly -1 to 1 each way
    // with y up, so each icon is written once for every size.
    auto rect = [&](glm::vec2 a, glm::vec2 b, glm::vec4 col) { batch_.quad(c + a * k, c + b * k, col); };
    auto disc = [&](glm::vec2 at, float rad, glm::vec4 col, Batch2d::Look look = Batch2d::Look::Disc) {
        batch_.quad(c + (at - glm::vec2(rad)) * k, c + (at + glm::vec2(rad)) * k, col, 0, {0, 0}, {1, 1}, look);
    };
    auto tri = [&](glm::vec2 a, glm::vec2 b, glm::vec2 d, glm::vec4 col) {
        batch_.triangle(c + a * k, c + b * k, c + d * k, col);
    };
    switch (icon) {
    case Image::Icon::None: break;
    case Image::Icon::Pause:
        rect({-0.6f, -0.75f}, {-0.15f, 0.75f}, ink);
        rect({0.15f, -0.75f}, {0.6f, 0.75f}, ink);
        break;
    case Image::Icon::Info:
        disc({0.0f, 0.0f}, 1.0f, ink, Batch2d::Look::Ring);
        disc({0.0f, 0.45f}, 0.16f, ink);
        rect({-0.12f, -0.6f}, {0.12f, 0.2f}, ink);
        break;
    case Image::Icon::Horn:
        // A trumpet: the mouthpiece, the flaring bell, sound waves.
        rect({-0.9f, -0.15f}, {-0.3f, 0.15f}, ink);
        tri({-0.35f, 0.0f}, {0.3f, 0.65f}, {0.3f, -0.65f}, ink);
        rect({0.3f, -0.65f}, {0.4f, 0.65f}, ink);
        disc({0.55f, 0.0f}, 0.45f, ink, Batch2d::Look::Ring);
        break;
    case Image::Icon::Run:
    case Image::Icon::Walk: {
        // A figure in stride: head, body, legs apart (wider when running).
        const float w = icon == Image::Icon::Run ? 0.7f : 0.4f;
        disc({0.1f, 0.72f}, 0.2f, ink);
        line(batch_, c + glm::vec2(0.05f, 0.5f) * k, c + glm::vec2(-0.05f, -0.1f) * k, 0.22f * k, ink);
        line(batch_, c + glm::vec2(-0.05f, -0.1f) * k, c + glm::vec2(-w, -0.85f) * k, 0.2f * k, ink);
        line(batch_, c + glm::vec2(-0.05f, -0.1f) * k, c + glm::vec2(w * 0.8f, -0.85f) * k, 0.2f * k, ink);
        line(batch_, c + glm::vec2(0.05f, 0.35f) * k, c + glm::vec2(-w * 0.8f, 0.05f) * k, 0.16f * k, ink);
        line(batch_, c + glm::vec2(0.05f, 0.35f) * k, c + glm::vec2(w * 0.9f, 0.2f) * k, 0.16f * k, ink);
        break;
    }
    case Image::Icon::Settings:
        // A cog: a ring with teeth.
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4.0f;
            const glm::vec2 d(std::cos(a), std::sin(a));
            line(batch_, c + d * (0.55f * k), c + d * (0.95f * k), 0.3f * k, ink);
        }
        disc({0.0f, 0.0f}, 0.65f, ink, Batch2d::Look::Ring);
        disc({0.0f, 0.0f}, 0.45f, ink, Batch2d::Look::Ring);
        break;
    case Image::Icon::Ticket:
        rect({-0.7f, -0.85f}, {0.7f, 0.85f}, ink);
        for (float y : {0.45f, 0.1f, -0.25f}) rect({-0.45f, y - 0.06f}, {0.45f, y + 0.06f}, dark);
        break;
    case Image::Icon::Car:
        rect({-0.9f, -0.35f}, {0.9f, 0.2f}, ink);
        rect({-0.5f, 0.2f}, {0.45f, 0.6f}, ink);
        disc({-0.5f, -0.4f}, 0.25f, dark);
        disc({0.5f, -0.4f}, 0.25f, dark);
        break;
    case Image::Icon::Exit:
        rect({-0.8f, -0.8f}, {-0.2f, 0.8f}, ink);
        rect({-0.1f, -0.12f}, {0.45f, 0.12f}, ink);
        tri({0.4f, 0.4f}, {0.9f, 0.0f}, {0.4f, -0.4f}, ink);
        break;
    case Image::Icon::Sit:
        rect({-0.5f, -0.1f}, {0.5f, 0.05f}, ink);
        rect({-0.5f, 0.05f}, {-0.35f, 0.8f}, ink);
        rect({-0.45f, -0.8f}, {-0.32f, -0.1f}, ink);
        rect({0.32f, -0.8f}, {0.45f, -0.1f}, ink);
        break;
    }
}

// The speed of the vehicle being driven: a dial with a needle over the
// pedals, and the figure in km/h.
void UiRenderer::drawSpeedometer(Ctx& c)
{
    const float u = std::min(c.screen.x, c.screen.y) / 720.0f;
    // The dial's right edge comes 268 units from the right side of the screen, just clear of the
    // brake pedal, which starts at 250.
    const glm::vec2 centre(c.screen.x - 330.0f * u, 95.0f * u);
    const float rad = 62.0f * u;
    batch_.quad(centre - glm::vec2(rad), centre + glm::vec2(rad), {0.05f, 0.06f, 0.09f, 0.7f}, 0, {0, 0}, {1, 1},
        Batch2d::Look::Disc);
    batch_.quad(
        centre - glm::vec2(rad), centre + glm::vec2(rad), {1, 1, 1, 0.6f}, 0, {0, 0}, {1, 1}, Batch2d::Look::Ring);
    // Ticks every 20 km/h from 0 (lower left) to 200 (lower right).
    auto angleOf = [](float kmh) { return glm::radians(225.0f - 270.0f * std::clamp(kmh, 0.0f, 200.0f) / 200.0f); };
    for (int v = 0; v <= 200; v += 20) {
        const float a = angleOf(static_cast<float>(v));
        const glm::vec2 d(std::cos(a), std::sin(a));
        line(batch_, centre + d * rad * 0.78f, centre + d * rad * 0.92f, 2.5f * u, {1, 1, 1, 0.8f});
    }
    const float a = angleOf(speed_);
    line(batch_, centre, centre + glm::vec2(std::cos(a), std::sin(a)) * rad * 0.8f, 4.0f * u, {1.0f, 0.35f, 0.2f, 1});
    batch_.quad(
        centre - glm::vec2(6 * u), centre + glm::vec2(6 * u), {1, 1, 1, 1}, 0, {0, 0}, {1, 1}, Batch2d::Look::Disc);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::lround(speed_)));
    label(buf, centre - glm::vec2(0.0f, rad * 0.4f), std::max(12, static_cast<int>(24 * u)), {1, 1, 1, 1});
    label("km/h", centre - glm::vec2(0.0f, rad * 0.72f), std::max(9, static_cast<int>(12 * u)), {1, 1, 1, 0.85f},
        "default");
}

void UiRenderer::drawAdverts(Ctx& c)
{
    auto* ads = c.engine->system<AdNetworks>();
    if (!ads) return;
    const float u = std::min(c.screen.x, c.screen.y) / 720.0f;
    const glm::vec2 s = c.screen;
    int textPx = std::max(10, static_cast<int>(18 * u));

    for (const auto& b : ads->visibleBanners()) {
        float h = bannerHeight(s);
        // A smart banner spans the full width; the others are up to 640 units wide and centred.
        float wide = b.size == AdSize::SmartBanner ? s.x : std::min(s.x, 640.0f * u);
        float x0 = (s.x - wide) * 0.5f;
        Rect r = b.position == AdPosition::Top ? Rect{{x0, s.y - h}, {x0 + wide, s.y}} : Rect{{x0, 0}, {x0 + wide, h}};
        batch_.quad(r.min, r.max, {0.96f, 0.96f, 0.92f, 1.0f});
        batch_.quad(r.min, {r.min.x + 70 * u, r.max.y}, {0.2f, 0.55f, 0.95f, 1.0f});
        label("AD", {r.min.x + 35 * u, r.center().y}, textPx, {1, 1, 1, 1});
        // Moved right by half the width of the 70 unit badge, so the text is centred in what the
        // badge leaves free.
        label("Test banner advert  " + b.unit, {r.center().x + 35 * u, r.center().y}, textPx, {0.15f, 0.15f, 0.2f, 1},
            "default");
        Hit strip;
        strip.rect = r;
        addHit(std::move(strip));
    }

    auto fs = ads->fullscreen();
    // Forgets the start times of videos no longer up, so one shown again under the same id counts
    // from the beginning. It has to run before the return below, or the last video's entry would
    // outlive it.
    for (auto it = videoStarted_.begin(); it != videoStarted_.end();)
        it = (!fs || fs->id != it->first) ? videoStarted_.erase(it) : std::next(it);
    if (!fs) return;
    advertUp_ = true;
    Rect all{{0, 0}, s};
    // A hit over the whole screen that names no button. It comes after everything the game laid
    // out and before the advert's own buttons, which therefore lie above it.
    Hit cover;
    cover.rect = all;
    addHit(std::move(cover));
    double now = c.engine->time().unscaledTime;
    auto advertButton = [&](Rect r, const std::string& text, AdNetworks::Click click, glm::vec4 color) {
        batch_.quad(r.min, r.max, color);
        label(text, r.center(), textPx, {1, 1, 1, 1});
        Hit h;
        h.kind = Hit::Kind::Advert;
        h.rect = r;
        h.advert = fs->id;
        h.click = static_cast<int>(click);
        addHit(std::move(h));
    };

    if (fs->kind == AdKind::Video) {
        // emplace leaves an existing entry alone, so the time kept is that of the first frame in
        // which this video was drawn.
        auto [it, fresh] = videoStarted_.emplace(fs->id, now);
        // A moving picture of colour bands stands for the video.
        batch_.quad(all.min, all.max, {0.02f, 0.02f, 0.03f, 1.0f});
        // The remainder is taken in double before the conversion to float, so the movement stays
        // smooth however long the program has been running.
        float t = static_cast<float>(std::fmod(now, 100.0));
        for (int i = 0; i < 7; ++i) {
            // Seven bands a seventh of the width apart drift to the right at 60 units a second and
            // come in again on the left. The quad is cut off at the right edge of the screen.
            float x = std::fmod(static_cast<float>(i) * s.x / 7.0f + t * 60.0f * u, s.x);
            glm::vec4 col(0.5f + 0.5f * std::sin(static_cast<float>(i) * 1.3f + t),
                0.5f + 0.5f * std::sin(static_cast<float>(i) * 2.1f + 2.0f),
                0.5f + 0.5f * std::sin(static_cast<float>(i) * 0.7f + 4.0f), 0.85f);
            batch_.quad({x, s.y * 0.2f}, {std::min(s.x, x + s.x / 9.0f), s.y * 0.8f}, col);
        }
        // The advert's own countdown is used where it gives one; otherwise six seconds from the
        // first frame drawn. Started at 10 and now at 12.5, 3.5 seconds remain, shown as 4 because
        // the figure is rounded up.
        double remaining = fs->remainingSeconds ? *fs->remainingSeconds : 6.0 - (now - it->second);
        remaining = std::max(0.0, remaining);
        char buf[64];
        std::snprintf(buf, sizeof buf, "Video advert  %d s", static_cast<int>(std::ceil(remaining)));
        batch_.quad({0, s.y - 60 * u}, {s.x, s.y}, {0, 0, 0, 0.7f});
        label(remaining > 0 ? buf : "Video advert  finished", {s.x * 0.5f, s.y - 30 * u}, textPx, {1, 1, 1, 1});
        label(fs->unit, {s.x * 0.5f, s.y * 0.12f}, textPx, {0.8f, 0.8f, 0.8f, 1}, "default");
        Rect r{{s.x - 230 * u, 30 * u}, {s.x - 30 * u, 90 * u}};
        // Both buttons use the same place: Skip while time remains, Finish once the count has
        // reached zero.
        if (remaining > 0)
            advertButton(r, "Skip  >>", AdNetworks::Click::Skip, {0.25f, 0.25f, 0.3f, 0.95f});
        else
            advertButton(r, "Finish", AdNetworks::Click::Finish, {0.15f, 0.6f, 0.25f, 0.95f});
    } else {
        // Not quite opaque, so coveredRows does not count an interstitial as hiding what lies
        // under it.
        batch_.quad(all.min, all.max, {0.06f, 0.09f, 0.16f, 0.98f});
        Rect card{{s.x * 0.2f, s.y * 0.22f}, {s.x * 0.8f, s.y * 0.78f}};
        batch_.quad(card.min, card.max, {0.95f, 0.95f, 0.9f, 1.0f});
        label(fs->kind == AdKind::SecondInterstitial ? "Test interstitial (second network)" : "Test interstitial",
            {card.center().x, card.center().y + 30 * u}, textPx + 10, {0.1f, 0.12f, 0.2f, 1});
        label(fs->unit, {card.center().x, card.center().y - 30 * u}, textPx, {0.3f, 0.3f, 0.35f, 1}, "default");
        if (fs->remainingSeconds) {
            char buf[64];
            std::snprintf(
                buf, sizeof buf, "closes in %d s", static_cast<int>(std::ceil(std::max(0.0f, *fs->remainingSeconds))));
            label(buf, {card.center().x, card.min.y + 30 * u}, textPx, {0.3f, 0.3f, 0.35f, 1}, "default");
        }
        float r = 34 * u;
        glm::vec2 at(s.x - 60 * u, s.y - 60 * u);
        // The close button is offered from the first frame, whether or not a countdown is shown.
        advertButton({at - glm::vec2(r), at + glm::vec2(r)}, "X", AdNetworks::Click::Close, {0.2f, 0.2f, 0.25f, 0.95f});
    }
}

void UiRenderer::drawOverlay(Ctx& c, const OverlayInfo& o)
{
    char buf[200];
    const FrameTimes::Summary& t = o.times;
    // The rate comes from the median frame time, so a few slow frames do not move it: 16.7 ms
    // reads as 60 fps. Without a measurement it shows 0 and does not divide by zero. snprintf cuts
    // a line too long for the buffer.
    std::snprintf(buf, sizeof buf,
        "%.0f fps   median %.1f  p95 %.1f  p99 %.1f  worst %.1f ms   scale %.0f%%   shapes %d (drawn %d)",
        t.median > 0 ? 1000.0 / t.median : 0.0, t.median, t.p95, t.p99, t.worst, o.renderScale * 100.0, o.shapes,
        o.drawn);
    int px = std::max(12, static_cast<int>(16.0f * std::min(c.screen.x, c.screen.y) / 720.0f));
    const TextLayout& text = layText(buf, "mono", px, 0, HAlign::Left);
    if (!text.texture) return;
    // Keeps the text 8 pixels from the left and the top; y is up, so the height is taken off as
    // well.
    glm::vec2 min(8.0f, c.screen.y - 8.0f - static_cast<float>(text.height));
    glm::vec2 size(static_cast<float>(text.width), static_cast<float>(text.height));
    batch_.quad(min - glm::vec2(6.0f, 4.0f), min + size + glm::vec2(6.0f, 4.0f), {0, 0, 0, 0.6f});
    textQuad(text, min, {0.6f, 1.0f, 0.6f, 1.0f});
}

} // namespace kb::window
