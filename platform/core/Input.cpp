/*
 * Keeps a held flag per key that lasts until release, plus press and release edges that beginFrame
 * wipes, so beginFrame has to run before a frame's key events are fed in.
 */
#include "platform/core/Input.hpp"

#include <algorithm>
#include <cctype>

namespace kb {

namespace {
constexpr const char* kKeyNames[] = {"Escape", "C", "F9", "F1", "F2", "W", "A", "S", "D", "Up", "Down", "Left", "Right",
    "Space", "Return", "LeftShift", "H", "L"};
// The table is indexed by Key's value; this check catches a changed count but not a changed order.
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

std::string lower(std::string s)
{
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
} // namespace

const char* keyName(Key k) { return kKeyNames[static_cast<int>(k)]; }

bool keyFromName(const std::string& name, Key& out)
{
    auto want = lower(name);
    for (int i = 0; i < static_cast<int>(Key::Count); ++i)
        if (lower(kKeyNames[i]) == want) {
            out = static_cast<Key>(i);
            return true;
        }
    if (want == "back" || want == "esc") {
        out = Key::Escape;
        return true;
    }
    return false;
}

void Input::keyDown(Key k)
{
    // A repeated keyDown on a held key is no new press; only the change from up to down counts.
    if (!held_[idx(k)]) down_[idx(k)] = true;
    held_[idx(k)] = true;
}

void Input::keyUp(Key k)
{
    if (held_[idx(k)]) up_[idx(k)] = true;
    held_[idx(k)] = false;
}

glm::vec2 Input::axis(const std::string& name) const
{
    auto it = axes_.find(name);
    return it == axes_.end() ? glm::vec2(0.0f) : it->second;
}

void Input::beginFrame()
{
    down_.fill(false);
    up_.fill(false);
}

} // namespace kb
