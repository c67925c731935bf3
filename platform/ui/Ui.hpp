#pragma once
// The UI the scripts drive: canvases, layout rectangles, images, raw images,
// texts and canvas groups.
//
// Everything here is plain state. The renderer reads it every frame and
// draws what is visible; scripts only set fields and enabled flags, so the
// game behaves the same with or without a window.
//
//   Canvas        a drawn UI layer; its enabled flag shows or hides all of it
//   RectTransform where an element sits inside its parent's rectangle
//                 (anchors, pivot, edge offsets), so a layout fits any window
//   Image         a sprite with a colour and a fill amount (bars, fades)
//   RawImage      a texture: a file, or an image downloaded at run time
//   Text          a label
//   CanvasGroup   alpha and touch handling for a whole sub-tree (the fade)
//
// Buttons are in Button.hpp.

#include "platform/core/GameObject.hpp"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kb::window {
class Pictures;
}

namespace kb {

// Red, green, blue, alpha, each 0 to 1.
using Color = glm::vec4;
namespace colors {
inline constexpr Color white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color clear{0.0f, 0.0f, 0.0f, 0.0f};
} // namespace colors

// An axis-aligned rectangle, y up: min is the lower-left corner.
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// A UI layer drawn over the 3D view. Disabling the component hides the whole
// canvas (its children keep their own state). Element sizes are given in
// reference units; scaleFactor turns them into pixels for a window size, so
// the HUD keeps its proportions on any screen.
class Canvas : public Component {
public:
    int sortingOrder = 0; // higher draws on top
    glm::vec2 referenceResolution{1280.0f, 720.0f};
    float matchWidthOrHeight = 0.5f; // 0 follows the width, 1 the height
    // Laid out in the part of the screen that no advert banner covers (the
    // HUD): with a banner at the top, the canvas's top edge is the banner's
    // bottom edge, and it scales to the smaller rectangle.
    bool keepClearOfBanners = false;
    // While one of the canvas object's direct children is shown, the world
    // and the canvases under this one are dimmed by this colour (pop-ups
    // and panels); fully transparent dims nothing.
    Color dimBehind{0.0f, 0.0f, 0.0f, 0.0f};

    // Pixels per reference unit for this screen size (1 for a bad size).
    float scaleFactor(glm::vec2 screenPixels) const;
    // Drawn at all: active in the hierarchy and enabled.
    bool shown() const { return isActiveAndEnabled(); }

    // The canvas an object belongs to: the nearest Canvas on it or its
    // parents, nullptr when there is none.
    static Canvas* of(const GameObject& go);
};

// Layout of a UI element inside its parent's rectangle (the parent's
// RectTransform, or the whole canvas for a top element). The anchors are
// fractions of the parent's size; the offsets move the element's lower-left
// and upper-right corners away from the anchors, in reference units.
// Anchors apart (min != max) stretch the element with its parent.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 offsetMin{-50.0f};
    glm::vec2 offsetMax{50.0f};

    // The pivot's place relative to the anchors, and the size beyond the
    // anchors' span; setting one keeps the other.
    glm::vec2 anchoredPosition() const;
    void setAnchoredPosition(glm::vec2 p);
    glm::vec2 sizeDelta() const { return offsetMax - offsetMin; }
    void setSizeDelta(glm::vec2 s);
    // A full-stretch layout: anchors at the corners, no offsets.
    void stretch();

    // This element's rectangle inside parent, at scale pixels per unit.
    Rect rectIn(const Rect& parent, float scale) const;

    // The rectangle of an object on a screen of this many pixels, through
    // its parents' layouts up to its canvas (the whole screen). An object
    // without a RectTransform fills its parent's rectangle.
    static Rect screenRect(const GameObject& go, glm::vec2 screenPixels);
};

// What every drawn element shares: a colour and whether it takes touches.
class Graphic : public Component {
public:
    Color color = colors::white;
    bool raycastTarget = true;

    // The element's layout; added with its defaults when the object has none.
    RectTransform& rectTransform();
    // The opacity it is drawn with: its colour's alpha times the alpha of
    // the canvas groups above it.
    float drawnAlpha() const;
    // Drawn this frame: active and enabled, under a shown canvas, and not
    // fully transparent.
    bool visible() const;
};

// A sprite. A filled image shows only a part of it, fillAmount 0 to 1, for
// progress and countdown bars.
class Image : public Graphic {
public:
    // A symbol drawn over the image in white, for a button whose text
    // would otherwise be the only cue.
    enum class Icon { None, Pause, Info, Horn, Run, Walk, Settings, Ticket, Car, Exit, Sit };
    enum class Type { Simple, Sliced, Tiled, Filled };
    Icon icon = Icon::None;
    // A soft drop shadow and a thin light outline (panels, pop-ups, bars).
    bool shadow = false;
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    std::string sprite; // sprite name in the game's art; "" draws a plain rectangle
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0; // the edge or corner the fill starts from
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1; a value that is not a number counts as 0.
    void setFillAmount(float f);

private:
    float fillAmount_ = 1.0f;
};

// A picture: an image file of the game's art, or a picture downloaded at run
// time. The renderer decodes bytes and uploads them, and keeps its upload on
// the picture (out of the scripts' reach).
struct Texture {
    std::string path;                // a file; "" for a downloaded picture
    std::vector<std::uint8_t> bytes; // encoded picture (PNG, JPEG, GIF), when downloaded
    int width = 0;
    int height = 0;

    // A downloaded picture. Reads its size from the PNG, JPEG or GIF header;
    // nullptr for bytes that are none of those (nothing is decoded here).
    static std::shared_ptr<Texture> fromEncoded(std::vector<std::uint8_t> bytes);
    // A downloaded picture that was decoded already (RGBA, top row first,
    // width x height): the renderer uploads these pixels at first use and
    // lets them go, rather than decode the bytes a second time in a frame.
    static std::shared_ptr<Texture> fromDecoded(
        std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> rgba, int width, int height);
    // A picture file (its size read from its header when it can be read).
    static std::shared_ptr<Texture> fromFile(const std::string& path);

private:
    friend class window::Pictures;
    mutable std::shared_ptr<void> native_;   // the renderer's upload
    mutable std::vector<std::uint8_t> rgba_; // decoded pixels, until the upload
};

class RawImage : public Graphic {
public:
    std::shared_ptr<const Texture> texture;
    Rect uvRect{{0.0f, 0.0f}, {1.0f, 1.0f}};

    // Size the element to the texture's own pixel size (nothing without one).
    void setNativeSize();
};

// Where text sits inside its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    std::string font = "default";
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true; // wrap at the rectangle's width, else run past it
    float lineSpacing = 1.0f;
    // An outline round the letters, for text over the world (transparent:
    // none).
    Color outline{0.0f, 0.0f, 0.0f, 0.0f};
};

// Alpha and touch handling for an object and everything under it. Groups
// multiply down the hierarchy unless one ignores its parents.
class CanvasGroup : public Component {
public:
    bool interactable = true;   // buttons below take clicks
    bool blocksRaycasts = true; // elements below take touches at all
    bool ignoreParentGroups = false;

    float alpha() const { return alpha_; }
    // Clamped to 0..1; a value that is not a number counts as 0.
    void setAlpha(float a);

    // The combined alpha of the enabled groups on the object and above it.
    static float alphaAt(const GameObject& go);
    // Whether the enabled groups on the object and above it let buttons
    // take clicks, and elements take touches.
    static bool interactableAt(const GameObject& go);
    static bool blocksRaycastsAt(const GameObject& go);

private:
    float alpha_ = 1.0f;
};

} // namespace kb
