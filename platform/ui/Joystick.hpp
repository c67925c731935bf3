#pragma once
// The on-screen joystick: a stick the player drags to walk a character.
//
// Each frame an enabled joystick reads its two axes from the engine input
// (Input::axis(axisName), -1 to 1 each; the window or a headless script
// feeds them). While it is deflected and its input is enabled it:
//   - turns its target about the vertical axis, speed.x degrees per second
//     at full horizontal deflection, and walks it forward speed.y units per
//     second at full vertical deflection, in scaled game time, its feet
//     kept on the ground when it carries a GroundFollower
//     (platform/physics/Grounding.hpp);
//   - sends a move event every frame to every subscriber.
// When the stick is let go (axes back inside the dead zone) it sends one
// move-end event. With its input disabled the stick reads as centred and
// sends nothing at all; a deflection in progress ends silently, as it does
// when the component is disabled or its object hidden.
//
// Events go to every subscriber of the engine, whichever joystick sent
// them; a listener looks at joystickName to pick its own:
//
//   void Stride::onEnable() {
//       sub_ = kb::JoystickEvents::of(engine()).subscribe(*this,
//           [this](const kb::JoystickMove& m) { moved(m); },
//           [this](const kb::JoystickMove& m) { stopped(m); });
//   }
//   void Stride::onDisable() { sub_.reset(); }

#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

struct JoystickMove {
    std::string_view joystickName;
    glm::vec2 joystickAxis{0.0f};  // -1 to 1 per axis (x right, y forward)
    glm::vec2 joystickValue{0.0f}; // the axes times the joystick's speed
};

// The engine's joystick events: subscribe, and joysticks emit.
class JoystickEvents : public System {
public:
    using Handler = std::function<void(const JoystickMove&)>;

    // Ends its subscription when reset or destroyed; safe to outlive the
    // engine's events.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& o) noexcept;
        Subscription& operator=(Subscription&& o) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }
        void reset();
        explicit operator bool() const;

    private:
        friend class JoystickEvents;
        struct Shared;
        std::weak_ptr<Shared> hub_;
        std::uint64_t id_ = 0;
    };

    JoystickEvents();
    static JoystickEvents& of(Engine& engine);

    // Handlers run inside the engine's guard, named after the owner. A
    // subscription whose owner is destroyed ends by itself. Either handler
    // may be empty.
    [[nodiscard]] Subscription subscribe(Component& owner, Handler onMove, Handler onMoveEnd);

    // For joysticks (and tests): deliver an event now.
    void emitMove(Engine& engine, const JoystickMove& m);
    void emitMoveEnd(Engine& engine, const JoystickMove& m);
    std::size_t subscribers() const;

private:
    void emit(Engine& engine, const JoystickMove& m, bool end);
    std::shared_ptr<Subscription::Shared> shared_;
};

class VirtualJoystick : public Component {
public:
    std::string joystickName = "Move_Turn_Joystick";
    std::string axisName; // the input axis it reads; "" reads the one named like the joystick
    bool inputEnabled = true;
    glm::vec2 speed{90.0f, 3.0f}; // x: degrees per second of turning, y: units per second forward
    float deadZone = 0.0f;        // deflections this long or shorter count as centred
    Ref<Transform> target;        // what it walks and turns; unset: events only

    // This frame's axes (zero while input is disabled), and whether the
    // stick is deflected.
    glm::vec2 axis() const { return axis_; }
    bool moving() const { return moving_; }

    void update() override;
    void onDisable() override;

private:
    glm::vec2 axis_{0.0f};
    bool moving_ = false;
};

} // namespace kb
