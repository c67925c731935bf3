#pragma once
// A UI button bound to one operation of a script. The scene makes the
// binding; a click (mouse, touch, or the headless script's "press") runs it
// inside the engine's guard, so a missing object ends only that action.

#include "platform/core/GameObject.hpp"

#include <functional>
#include <string>

namespace kb {

class Button : public Component {
public:
    bool interactable = true;

    // Bind to an operation: button.bind(menu, "Play", &Menu::Play)
    template <class T> void bind(T& script, std::string operation, void (T::*op)())
    {
        Ref<T> target(&script);
        operation_ = script.typeName() + "." + operation;
        action_ = [target, op] { (target.checked()->*op)(); };
    }
    // Bind to any action under a name.
    void bind(std::string operation, std::function<void()> action)
    {
        operation_ = std::move(operation);
        action_ = std::move(action);
    }
    // "Menu.Play"
    const std::string& operation() const { return operation_; }
    bool boundTo(const std::string& op) const;
    // Runs the bound operation as a click would (when active and interactable).
    // A button acts once a frame: a second click in the same frame (two
    // fingers, a double tap the screen reports at once) is taken but does
    // nothing.
    bool click();

private:
    std::string operation_;
    std::function<void()> action_;
    int clickedFrame_ = -1;
};

} // namespace kb
