#pragma once
// Keys held and pressed this frame, and named two-axis inputs (joysticks),
// fed by a pluggable source: a timed script headless, the window in play.

#include <glm/vec2.hpp>

#include <array>
#include <string>
#include <unordered_map>

namespace kb {

class Engine;

// H sounds the horn and L switches the siren (the keyboard's own keys for
// two on-screen buttons).
enum class Key : int {
    Escape,
    C,
    F9,
    F1,
    F2,
    W,
    A,
    S,
    D,
    Up,
    Down,
    Left,
    Right,
    Space,
    Return,
    LeftShift,
    H,
    L,
    Count
};
const char* keyName(Key k);
// Case-insensitive lookup by name ("Escape", "c", "F9"); false when unknown.
bool keyFromName(const std::string& name, Key& out);

class InputSource {
public:
    virtual ~InputSource() = default;
    // Called at the start of each frame: feed key changes, axes and presses.
    virtual void poll(Engine& engine) = 0;
};

class Input {
public:
    bool getKey(Key k) const { return held_[idx(k)]; }
    bool getKeyDown(Key k) const { return down_[idx(k)]; }
    bool getKeyUp(Key k) const { return up_[idx(k)]; }

    void keyDown(Key k);
    void keyUp(Key k);
    void setAxis(const std::string& name, glm::vec2 v) { axes_[name] = v; }
    glm::vec2 axis(const std::string& name) const;

    void beginFrame();

    // The device can tell how it is held (an accelerometer): steering by
    // tilting is worth offering. The window finds out when it opens.
    bool tiltSensor = false;

private:
    static int idx(Key k) { return static_cast<int>(k); }
    static constexpr int N = static_cast<int>(Key::Count);
    std::array<bool, N> held_{}, down_{}, up_{};
    std::unordered_map<std::string, glm::vec2> axes_;
};

} // namespace kb
