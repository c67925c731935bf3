#pragma once
// The player's hands on the screen: what each pointer (the mouse, each
// finger) presses or drags, the on-screen controls' state, and the named
// axes they and the keyboard and game controller feed into the engine each
// frame (the joysticks' axes, "Drive", "Tilt", "SteeringWheel", "Handbrake").

#include "platform/core/Ref.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/vec2.hpp>

#include <optional>
#include <unordered_map>
#include <vector>

namespace kb {
class Button;
class Engine;
class VirtualJoystick;
} // namespace kb

namespace kb::window {

struct WorldFrame;

// The on-screen driving controls.
enum class Control { None, Gas, Brake, SteerLeft, SteerRight, Wheel, Handbrake };

// Something on the screen a pointer can press, in drawing order.
struct Hit {
    enum class Kind { Blocker, Button, Joystick, Control, Advert };
    Kind kind = Kind::Blocker;
    Rect rect;
    Ref<Button> button;
    Ref<VirtualJoystick> joystick;
    Control control = Control::None;
    int advert = 0;     // advert id
    int click = 0;      // AdNetworks::Click
    bool round = false; // the hit area is the disc inside the rect
};

// A game controller's state this frame.
struct PadState {
    bool connected = false;
    glm::vec2 left{0.0f};  // -1..1, y up
    float throttle = 0.0f; // right trigger 0..1
    float brake = 0.0f;    // left trigger 0..1
    bool handbrake = false;
};

class Controls {
public:
    static constexpr long kMouse = -1; // the mouse's pointer id; fingers count from 1
    // Pointer events, in drawable pixels with y up. `hits` is the last
    // drawn frame's list.
    void pointerDown(Engine& engine, long id, glm::vec2 pos, const std::vector<Hit>& hits);
    void pointerMove(long id, glm::vec2 pos);
    void pointerUp(Engine& engine, long id, glm::vec2 pos, const std::vector<Hit>& hits);
    // Every pointer let go (focus lost): nothing is clicked.
    void releaseAll();
    // Where the mouse is (none outside the window), for tilt and hover.
    void setMouse(std::optional<glm::vec2> pos) { mouse_ = pos; }
    void setPad(const PadState& pad);
    // A key (of the keyboard or a pad's button) was pressed: the on-screen
    // controls step aside until the screen is touched again.
    void keyUsed() { touchShown_ = false; }
    // Whether the on-screen controls (the joystick, the arrows, the pedals,
    // the wheel) are drawn. Hidden, they still take a press, which shows
    // them again; so does any touch of a finger.
    bool touchShown() const { return touchShown_; }

    // Feeds this frame's axes to the engine's input, from the pointers, the
    // keys (held in the engine's input) and the pad. `dt` is unscaled.
    void feedAxes(Engine& engine, const WorldFrame& frame, glm::vec2 screen, float dt);

    // ---- for drawing
    bool pressed(const Button* b) const;
    bool hovered(const Button* b) const { return b && hover_ == b; }
    bool held(Control c) const;
    float wheelDegrees() const { return wheel_; }
    float tilt() const { return tilt_; }
    static constexpr float kWheelTurn = 270.0f; // degrees of the wheel for a full steer
    void setHover(const Button* b) { hover_ = b; }
    std::optional<glm::vec2> mouse() const { return mouse_; }

private:
    struct Pointer {
        Hit::Kind kind = Hit::Kind::Blocker;
        Ref<Button> button;
        Ref<VirtualJoystick> joystick;
        Rect rect;
        Control control = Control::None;
        int advert = 0, click = 0;
        glm::vec2 pos{0.0f};
        float angle = 0.0f; // the wheel: the pointer's angle about its centre
    };
    static const Hit* topHit(const std::vector<Hit>& hits, glm::vec2 pos);

    std::unordered_map<long, Pointer> pointers_;
    std::optional<glm::vec2> mouse_;
    PadState pad_;
    const Button* hover_ = nullptr;
    float wheel_ = 0.0f;
    float tilt_ = 0.0f;
    bool wheelHeld_ = false;
    bool touchShown_ = true;
};

} // namespace kb::window
