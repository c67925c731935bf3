/*
 * Works out layout, opacity, input state and picture sizes from the plain fields of UI components
 * and the transform hierarchy. Canvas and canvas-group queries walk up from an object, while
 * screenRect resolves rectangles from the canvas down, with scaleFactor turning reference units
 * into pixels. Graphic combines these into its drawn opacity and visibility. Textures take their
 * size from the encoded header or from the caller; no pixels are decoded here.
 */
#include "platform/ui/Ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace kb {

namespace {
float clamp01(float v)
{
    // Clamp would hand a NaN back unchanged.
    if (!(v == v)) return 0.0f; // not a number
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

// ---------------------------------------------------------------- Canvas

float Canvas::scaleFactor(glm::vec2 screen) const
{
    // Phrased as a negated test so that NaN sizes also end up at 1.
    if (!(screen.x > 0 && screen.y > 0 && referenceResolution.x > 0 && referenceResolution.y > 0)) return 1.0f;
    // Matched in log space, so a screen twice as wide and half as high as
    // the reference keeps scale 1 at match 0.5.
    float w = std::log2(screen.x / referenceResolution.x);
    float h = std::log2(screen.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // For a 1280 x 720 reference, a 1920 x 720 screen gives w = 0.585 and h = 0; at match 0.5 the
    // scale is about 1.22, the geometric mean of 1.5 and 1.
    float s = std::exp2(w + (h - w) * m);
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

Canvas* Canvas::of(const GameObject& go)
{
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) return c;
    return nullptr;
}

// ---------------------------------------------------------------- RectTransform

glm::vec2 RectTransform::anchoredPosition() const { return offsetMin + sizeDelta() * pivot; }

// Splits the size around the pivot: a width of 100 with pivot 0.5 placed at 10 gets offsets -40
// and 60.
void RectTransform::setAnchoredPosition(glm::vec2 p)
{
    glm::vec2 s = sizeDelta();
    offsetMin = p - s * pivot;
    offsetMax = p + s * (glm::vec2(1.0f) - pivot);
}

void RectTransform::setSizeDelta(glm::vec2 s)
{
    // Read before the offsets change, since the position is derived from them.
    glm::vec2 p = anchoredPosition();
    offsetMin = p - s * pivot;
    offsetMax = p + s * (glm::vec2(1.0f) - pivot);
}

void RectTransform::stretch()
{
    anchorMin = glm::vec2(0.0f);
    anchorMax = glm::vec2(1.0f);
    offsetMin = offsetMax = glm::vec2(0.0f);
}

Rect RectTransform::rectIn(const Rect& parent, float scale) const
{
    glm::vec2 size = parent.size();
    Rect r;
    // Anchors are fractions of a parent already in pixels, so only the offsets are scaled. In a
    // parent 1920 wide at scale 1.5, anchors at 0.5 with offsets -50 and 50 span 885 to 1035.
    r.min = parent.min + anchorMin * size + offsetMin * scale;
    r.max = parent.min + anchorMax * size + offsetMax * scale;
    return r;
}

Rect RectTransform::screenRect(const GameObject& go, glm::vec2 screen)
{
    // The chain from the canvas down to this object, without allocating:
    // walk up to find the depth, then resolve from the top each level.
    const Canvas* canvas = Canvas::of(go);
    float scale = canvas ? canvas->scaleFactor(screen) : 1.0f;
    const Transform* top = canvas ? &canvas->transform() : nullptr;

    Rect rect{{0.0f, 0.0f}, screen};
    // Depth of go below the canvas object (the canvas object itself fills
    // the screen, whatever its own layout says).
    int depth = 0;
    for (const Transform* t = &go.transform(); t && t != top; t = t->parent()) ++depth;
    // A level is the number of steps above go, so the topmost element below the canvas is resolved
    // first and go itself last. Each level climbs again from go, which costs time quadratic in the
    // depth but needs no storage.
    for (int level = depth - 1; level >= 0; --level) {
        const Transform* t = &go.transform();
        for (int k = 0; k < level; ++k) t = t->parent();
        if (auto* rt = t->gameObject().getComponent<RectTransform>()) rect = rt->rectIn(rect, scale);
    }
    return rect;
}

// ---------------------------------------------------------------- Graphic

RectTransform& Graphic::rectTransform()
{
    if (auto* rt = gameObject().getComponent<RectTransform>()) return *rt;
    return gameObject().addComponent<RectTransform>();
}

float Graphic::drawnAlpha() const { return clamp01(color.a) * CanvasGroup::alphaAt(gameObject()); }

bool Graphic::visible() const
{
    if (!isActiveAndEnabled()) return false;
    const Canvas* c = Canvas::of(gameObject());
    return c && c->shown() && drawnAlpha() > 0.0f;
}

// ---------------------------------------------------------------- Image

void Image::setFillAmount(float f) { fillAmount_ = clamp01(f); }

// ---------------------------------------------------------------- Texture

namespace {
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// The pixel size from an encoded picture's header; false when the bytes are
// not a PNG, JPEG or GIF this can read.
bool pictureSize(const std::vector<std::uint8_t>& b, int& w, int& h)
{
    const std::size_t n = b.size();
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // IHDR is the first chunk of a PNG: its type is at byte 12, and the big-endian width and
    // height at 16 and 20, hence the 24 bytes.
    if (n >= 24 && std::equal(png, png + 8, b.begin()) && std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) {
        std::uint32_t pw = be32(&b[16]), ph = be32(&b[20]);
        // Larger values would not fit the int results.
        if (pw == 0 || ph == 0 || pw > 0x7fffffff || ph > 0x7fffffff) return false;
        w = int(pw), h = int(ph);
        return true;
    }
    // The GIF size follows the six-byte signature, little-endian.
    if (n >= 10 && (std::equal(b.begin(), b.begin() + 6, "GIF87a") || std::equal(b.begin(), b.begin() + 6, "GIF89a"))) {
        w = le16(&b[6]), h = le16(&b[8]);
        return w > 0 && h > 0;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Walks the JPEG segments after the start marker until a frame header gives the size.
        std::size_t i = 2;
        while (i + 4 <= n) {
            if (b[i] != 0xFF) return false;
            std::uint8_t marker = b[i + 1];
            // Advances one byte only, since the next 0xFF may be the one that begins the marker.
            if (marker == 0xFF) { // fill byte
                ++i;
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
                i += 2;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA) return false; // end, or scan data before a frame header
            // The length counts its own two bytes but not the marker, so less than 2 is malformed.
            // A segment must lie wholly inside the buffer, even when only the head of a file was
            // read.
            std::size_t len = be16(&b[i + 2]);
            if (len < 2 || i + 2 + len > n) return false;
            // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding conditioning).
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // Seven bytes cover length, precision, height and width, which keeps the reads
                // below inside the segment. Height comes before width.
                if (len < 7) return false;
                h = be16(&b[i + 5]);
                w = be16(&b[i + 7]);
                return w > 0 && h > 0;
            }
            i += 2 + len;
        }
        return false;
    }
    return false;
}
} // namespace

std::shared_ptr<Texture> Texture::fromEncoded(std::vector<std::uint8_t> bytes)
{
    int w = 0, h = 0;
    if (!pictureSize(bytes, w, h)) return nullptr;
    auto t = std::make_shared<Texture>();
    t->bytes = std::move(bytes);
    t->width = w;
    t->height = h;
    return t;
}

// Size and pixels are taken as given, so the caller must pass rgba matching width x height at four
// bytes a pixel.
std::shared_ptr<Texture> Texture::fromDecoded(
    std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> rgba, int width, int height)
{
    auto t = std::make_shared<Texture>();
    t->bytes = std::move(bytes);
    t->width = width;
    t->height = height;
    t->rgba_ = std::move(rgba);
    return t;
}

// Never returns nullptr: a file that cannot be opened or recognised gives a texture with its path
// and size 0 x 0, which setNativeSize ignores.
std::shared_ptr<Texture> Texture::fromFile(const std::string& path)
{
    auto t = std::make_shared<Texture>();
    t->path = path;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        // The header is enough for the size; a JPEG's frame header may sit
        // behind large metadata, so read up to 256 KiB.
        std::vector<std::uint8_t> head(256 * 1024);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // A shorter file fills only part of the buffer; trimming keeps the parser off the zeros
        // behind it.
        head.resize(static_cast<std::size_t>(in.gcount()));
        int w = 0, h = 0;
        if (pictureSize(head, w, h)) t->width = w, t->height = h;
    }
    return t;
}

// ---------------------------------------------------------------- RawImage

void RawImage::setNativeSize()
{
    if (!texture || texture->width <= 0 || texture->height <= 0) return;
    rectTransform().setSizeDelta({float(texture->width), float(texture->height)});
}

// ---------------------------------------------------------------- CanvasGroup

void CanvasGroup::setAlpha(float a) { alpha_ = clamp01(a); }

namespace {
// Calls f(group) for the enabled groups from go upwards, stopping after a
// group that ignores its parents.
template <class F> void eachGroup(const GameObject& go, F&& f)
{
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        // Stops after the whole object, not at once, so other enabled groups on the same object
        // still count. A disabled group neither counts nor stops the walk.
        bool stop = false;
        for (auto& c : t->gameObject().components())
            if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
                f(*g);
                if (g->ignoreParentGroups) stop = true;
            }
        if (stop) return;
    }
}
} // namespace

float CanvasGroup::alphaAt(const GameObject& go)
{
    // Starts at 1, so an object under no group is unaffected; two nested groups at 0.5 give 0.25.
    float a = 1.0f;
    eachGroup(go, [&](const CanvasGroup& g) { a *= g.alpha(); });
    return a;
}

bool CanvasGroup::interactableAt(const GameObject& go)
{
    // One enabled group that says no is enough; with no groups the answer is yes.
    bool ok = true;
    eachGroup(go, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

bool CanvasGroup::blocksRaycastsAt(const GameObject& go)
{
    bool ok = true;
    eachGroup(go, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

} // namespace kb
