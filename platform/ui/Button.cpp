#include "platform/ui/Button.hpp"

#include "platform/core/Engine.hpp"
#include "platform/ui/Ui.hpp"

namespace kb {

bool Button::boundTo(const std::string& op) const
{
    if (operation_ == op) return true;
    // "Play" matches "Menu.Play".
    auto dot = operation_.rfind('.');
    return dot != std::string::npos && operation_.compare(dot + 1, std::string::npos, op) == 0;
}

bool Button::click()
{
    if (!isActiveAndEnabled() || !interactable || !action_) return false;
    // A canvas group above it can make it not interactable (a fading panel).
    if (!CanvasGroup::interactableAt(gameObject())) return false;
    // Nor does a button on a canvas that is switched off (it is not drawn).
    if (auto* canvas = Canvas::of(gameObject()); canvas && !canvas->enabled()) return false;
    const int frame = engine().time().frameCount;
    if (frame == clickedFrame_) return true;
    clickedFrame_ = frame;
    engine().trace("button", operation_);
    engine().guard(nullptr, operation_, action_);
    return true;
}

} // namespace kb
