#pragma once
// The look of the front-end screens (main menu, showroom, level selection,
// loading, the first screen): canvases, panels, labels and buttons in the
// game's colours, laid out in 1280x720 reference units.

#include "platform/core/GameObject.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace kelbrook::ui {

namespace palette {
inline constexpr kb::Color night{0.04f, 0.07f, 0.14f, 1.0f};  // screen backgrounds
inline constexpr kb::Color panel{0.07f, 0.11f, 0.21f, 1.00f}; // dialogs, opaque
inline constexpr kb::Color strip{0.0f, 0.0f, 0.0f, 0.45f};    // bars over the 3-D view
inline constexpr kb::Color dim{0.0f, 0.0f, 0.0f, 0.6f};       // behind a dialog
inline constexpr kb::Color gold{0.99f, 0.76f, 0.13f, 1.0f};   // the main action
inline constexpr kb::Color blue{0.16f, 0.45f, 0.9f, 1.0f};    // other actions
inline constexpr kb::Color red{0.86f, 0.22f, 0.2f, 1.0f};     // leaving, resetting
inline constexpr kb::Color green{0.2f, 0.7f, 0.35f, 1.0f};    // accept, buy
inline constexpr kb::Color ink{0.06f, 0.08f, 0.12f, 1.0f};    // text on gold
inline constexpr kb::Color paper{1.0f, 1.0f, 1.0f, 1.0f};     // text on dark
inline constexpr kb::Color mist{0.72f, 0.78f, 0.9f, 1.0f};    // quieter text
} // namespace palette

// Places an element: its centre at `center` from `anchor` (fractions of the parent).
inline kb::RectTransform& layout(kb::GameObject& go, glm::vec2 anchor, glm::vec2 center, glm::vec2 size)
{
    auto& rt = go.addComponent<kb::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(center);
    return rt;
}

inline kb::Canvas& canvas(kb::Scene& s, const std::string& name, int order)
{
    auto& c = s.create(name).addComponent<kb::Canvas>();
    c.sortingOrder = order;
    // The screens keep to the part no advert banner covers.
    c.keepClearOfBanners = true;
    return c;
}

// A coloured rectangle (or a sprite).
inline kb::Image& box(kb::Scene& s, const std::string& name, kb::GameObject& parent, glm::vec2 anchor, glm::vec2 center,
    glm::vec2 size, kb::Color color, const std::string& sprite = "")
{
    auto& go = s.create(name, &parent);
    layout(go, anchor, center, size);
    auto& img = go.addComponent<kb::Image>();
    img.color = color;
    img.sprite = sprite;
    return img;
}

// A full-size layer over the parent (a dim backdrop, a hint overlay).
inline kb::Image& cover(kb::Scene& s, const std::string& name, kb::GameObject& parent, kb::Color color)
{
    auto& go = s.create(name, &parent);
    go.addComponent<kb::RectTransform>().stretch();
    auto& img = go.addComponent<kb::Image>();
    img.color = color;
    return img;
}

// The words of a label on an element already placed; a label takes no taps.
inline kb::Text& label(kb::GameObject& go, const std::string& words, int size, kb::Color color, kb::TextAnchor align)
{
    auto& t = go.addComponent<kb::Text>();
    t.text = words;
    t.fontSize = size;
    t.color = color;
    t.alignment = align;
    t.raycastTarget = false;
    return t;
}

// A label over the whole parent.
inline kb::Text& text(kb::Scene& s, const std::string& name, kb::GameObject& parent, const std::string& words, int size,
    kb::Color color = palette::paper, kb::TextAnchor align = kb::TextAnchor::MiddleCenter)
{
    auto& go = s.create(name, &parent);
    go.addComponent<kb::RectTransform>().stretch();
    return label(go, words, size, color, align);
}

// A label placed on its own.
inline kb::Text& textAt(kb::Scene& s, const std::string& name, kb::GameObject& parent, glm::vec2 anchor,
    glm::vec2 center, glm::vec2 size, const std::string& words, int fontSize, kb::Color color = palette::paper,
    kb::TextAnchor align = kb::TextAnchor::MiddleCenter)
{
    auto& go = s.create(name, &parent);
    layout(go, anchor, center, size);
    return label(go, words, fontSize, color, align);
}

// A button: a coloured face with a label; dark text on gold, white on the others.
inline kb::Button& button(kb::Scene& s, const std::string& name, kb::GameObject& parent, glm::vec2 anchor,
    glm::vec2 center, glm::vec2 size, const std::string& words, kb::Color face = palette::gold, int fontSize = 26)
{
    auto& go = s.create(name, &parent);
    layout(go, anchor, center, size);
    // A darker edge under the face, as a raised key.
    auto& edge = go.addComponent<kb::Image>();
    edge.color = {face.r * 0.6f, face.g * 0.6f, face.b * 0.6f, face.a};
    edge.shadow = true;
    auto& top = s.create(name + "Face", &go);
    auto& rt = top.addComponent<kb::RectTransform>();
    rt.stretch();
    rt.offsetMin = {0.0f, 5.0f};
    auto& img = top.addComponent<kb::Image>();
    img.color = face;
    img.raycastTarget = false;
    const bool light = face.r > 0.9f && face.g > 0.6f;
    text(s, name + "Label", top, words, fontSize, light ? palette::ink : palette::paper);
    return go.addComponent<kb::Button>();
}

// A dialog: a layer over the whole parent (named `name`, what is switched on
// and off) that dims what is under it and holds a panel in the middle with a
// title at its top and a message below.
struct Dialog {
    kb::GameObject& root;  // the layer
    kb::GameObject& panel; // the panel on it
};
inline Dialog dialog(kb::Scene& s, const std::string& name, kb::GameObject& parent, glm::vec2 size,
    const std::string& title, const std::string& message)
{
    auto& root = cover(s, name, parent, palette::dim).gameObject();
    auto& panelImage = box(s, name + "Panel", root, {0.5f, 0.5f}, {0.0f, 0.0f}, size, palette::panel);
    panelImage.shadow = true;
    auto& panel = panelImage.gameObject();
    box(s, name + "Band", panel, {0.5f, 1.0f}, {0.0f, -4.0f}, {size.x, 8.0f}, palette::gold).raycastTarget = false;
    textAt(s, name + "Title", panel, {0.5f, 1.0f}, {0.0f, -52.0f}, {size.x - 60.0f, 60.0f}, title, 36);
    if (!message.empty())
        textAt(s, name + "Message", panel, {0.5f, 0.5f}, {0.0f, 20.0f}, {size.x - 90.0f, size.y - 220.0f}, message, 24,
            palette::mist);
    return {root, panel};
}

} // namespace kelbrook::ui
