/*
 * Keeps one record per pointer that is down and turns those records, the keys and the controller
 * into button clicks, advert reports and named input axes. A press copies what it landed on into
 * the record, so the later moves and the release work from that copy even if the screen has
 * changed. Clicks and advert reports happen on release, while axes are worked out afresh on each
 * call of feedAxes(), which reads the controller state last given to setPad(). The steering
 * wheel's angle is the one control value carried over from frame to frame: drags change it and
 * feedAxes() brings it back.
 */
#include "platform/window/Controls.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/window/World.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace kb::window {

namespace {

// A round area is tested as an ellipse filling the rectangle: the offset from the centre is
// divided by the half size, so the edge lies at length 1 on both axes. The small lower limit keeps
// an empty rectangle from dividing by zero.
bool inside(const Hit& h, glm::vec2 p)
{
    if (!h.rect.contains(p)) return false;
    if (!h.round) return true;
    glm::vec2 half = h.rect.size() * 0.5f;
    glm::vec2 d = (p - h.rect.center()) / glm::max(half, glm::vec2(1e-3f));
    return glm::dot(d, d) <= 1.0f;
}

// Opposite keys cancel to 0, and two keys for the same direction still count as 1.
float keyAxis(const Input& in, Key neg1, Key neg2, Key pos1, Key pos2)
{
    float v = 0.0f;
    if (in.getKey(pos1) || in.getKey(pos2)) v += 1.0f;
    if (in.getKey(neg1) || in.getKey(neg2)) v -= 1.0f;
    return v;
}

// Keeps diagonals from being faster than straight lines: (1, 1) has length 1.41 and becomes about
// (0.71, 0.71), while shorter vectors pass unchanged.
glm::vec2 clampDisc(glm::vec2 v)
{
    float l = glm::length(v);
    return l > 1.0f ? v / l : v;
}

float angleOf(glm::vec2 d) { return glm::degrees(std::atan2(d.y, d.x)); }

} // namespace

// The list is in drawing order, so it is searched from the end to find what lies on top. Blockers
// are found like anything else, which is how a panel keeps a press from what is under it.
const Hit* Controls::topHit(const std::vector<Hit>& hits, glm::vec2 pos)
{
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (inside(*it, pos)) return &*it;
    return nullptr;
}

// The thresholds keep a stick or trigger that rests slightly off zero from hiding the on-screen
// controls. Nothing here shows them again; that takes a press.
void Controls::setPad(const PadState& pad)
{
    pad_ = pad;
    if (pad.connected && (glm::length(pad.left) > 0.3f || pad.throttle > 0.2f || pad.brake > 0.2f || pad.handbrake))
        touchShown_ = false;
}

void Controls::pointerDown(Engine& engine, long id, glm::vec2 pos, const std::vector<Hit>& hits)
{
    (void)engine;
    const Hit* h = topHit(hits, pos);
    // A finger anywhere, or the mouse on one of them, brings the controls back.
    if (id != kMouse || (h && (h->kind == Hit::Kind::Control || h->kind == Hit::Kind::Joystick))) touchShown_ = true;
    // A press that hits nothing is stored too, as a Blocker, so its moves and its release find a
    // record and do nothing.
    Pointer p;
    p.pos = pos;
    if (h) {
        p.kind = h->kind;
        p.rect = h->rect;
        p.button = h->button;
        p.joystick = h->joystick;
        p.control = h->control;
        p.advert = h->advert;
        p.click = h->click;
        if (h->control == Control::Wheel) {
            // The wheel turns by the change from this angle, so it doesn't jump to the finger when
            // grabbed.
            p.angle = angleOf(pos - h->rect.center());
            wheelHeld_ = true;
        }
    }
    pointers_[id] = p;
}

void Controls::pointerMove(long id, glm::vec2 pos)
{
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    p.pos = pos;
    if (p.control == Control::Wheel) {
        glm::vec2 d = pos - p.rect.center();
        // Close to the centre a tiny move swings the angle widely, so the wheel waits there and
        // keeps the last angle for when the pointer is out again.
        if (glm::length(d) > 4.0f) {
            float a = angleOf(d);
            // The angle jumps at 180 degrees: going from 179 to -179 gives -358, which the loops
            // below turn into the real step of 2.
            float delta = a - p.angle;
            while (delta > 180.0f) delta -= 360.0f;
            while (delta < -180.0f) delta += 360.0f;
            // Turning the wheel clockwise (the angle falling) steers right.
            wheel_ = std::clamp(wheel_ - delta, -kWheelTurn, kWheelTurn);
            p.angle = a;
        }
    }
}

void Controls::pointerUp(Engine& engine, long id, glm::vec2 pos, const std::vector<Hit>& hits)
{
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Copied before the erase, which would leave a reference dangling; the click below then runs
    // with this pointer already gone.
    Pointer p = it->second;
    pointers_.erase(it);
    if (p.control == Control::Wheel) {
        wheelHeld_ = false;
        // Another finger may still be on the wheel, and then it must not start turning back.
        for (auto& [k, q] : pointers_)
            if (q.control == Control::Wheel) wheelHeld_ = true;
    }
    if (p.kind == Hit::Kind::Button) {
        Button* b = p.button.get();
        if (!b) return;
        // Released over the same button: a click. Its place is read again,
        // in case it moved while held.
        bool listed = false, over = false;
        for (const auto& h : hits)
            if (h.kind == Hit::Kind::Button && h.button.get() == b) {
                listed = true;
                over = over || inside(h, pos);
            }
        // The button is no longer on the screen's list, so the place it had when pressed decides.
        if (!listed) over = p.rect.contains(pos);
        if (over) b->click();
    } else if (p.kind == Hit::Kind::Advert) {
        if (p.rect.contains(pos))
            if (auto* ads = engine.system<AdNetworks>()) ads->report(p.advert, static_cast<AdNetworks::Click>(p.click));
    }
}

// Dropping the records without going through pointerUp() is what prevents clicks. The wheel is
// left where it is and turns back in feedAxes().
void Controls::releaseAll()
{
    pointers_.clear();
    wheelHeld_ = false;
    mouse_.reset();
}

// Sliding off the button shows it as released, and sliding back on shows it pressed again, because
// the pointer's record lasts until it is let go.
bool Controls::pressed(const Button* b) const
{
    if (!b) return false;
    for (auto& [id, p] : pointers_)
        if (p.kind == Hit::Kind::Button && p.button.get() == b && p.rect.contains(p.pos)) return true;
    return false;
}

// The pedals and arrows let go when the finger slides off them; the wheel stays held, since
// turning it easily takes the finger outside.
bool Controls::held(Control c) const
{
    for (auto& [id, p] : pointers_)
        if (p.control == c && (c == Control::Wheel || p.rect.contains(p.pos))) return true;
    return false;
}

void Controls::feedAxes(Engine& engine, const WorldFrame& frame, glm::vec2 screen, float dt)
{
    Input& in = engine.input();
    const float dead = 0.15f;
    glm::vec2 stick = pad_.connected ? pad_.left : glm::vec2(0.0f);
    if (glm::length(stick) < dead) stick = glm::vec2(0.0f);

    // The walking joysticks: a drag on the stick, else the keys, else the pad.
    glm::vec2 keys(keyAxis(in, Key::A, Key::Left, Key::D, Key::Right), keyAxis(in, Key::S, Key::Down, Key::W, Key::Up));
    // Keys walk; with Shift held they run (the stick pushed all the way).
    if (keys != glm::vec2(0.0f)) keys = clampDisc(keys) * (in.getKey(Key::LeftShift) ? 1.0f : 0.45f);
    // Each joystick starts from the keys or the pad, and a drag on that joystick replaces the
    // value. With a stick 200 pixels wide, a finger 50 pixels right of the centre gives x = 0.5.
    for (const VirtualJoystick* j : frame.joysticks) {
        glm::vec2 v = keys != glm::vec2(0.0f) ? keys : stick;
        for (auto& [id, p] : pointers_)
            if (p.kind == Hit::Kind::Joystick && p.joystick.get() == j) {
                glm::vec2 half = glm::max(p.rect.size() * 0.5f, glm::vec2(1.0f));
                v = clampDisc((p.pos - p.rect.center()) / half);
            }
        in.setAxis(j->axisName.empty() ? j->joystickName : j->axisName, v);
    }

    // Driving: the on-screen controls, and the pad in any mode.
    float steerButtons = (held(Control::SteerRight) ? 1.0f : 0.0f) - (held(Control::SteerLeft) ? 1.0f : 0.0f);
    // Gas and brake together give 0, which below counts as no pedal, so the pad gets its say. The
    // triggers come before the stick's y.
    float pedals = (held(Control::Gas) ? 1.0f : 0.0f) - (held(Control::Brake) ? 1.0f : 0.0f);
    float padPedals = pad_.connected ? pad_.throttle - pad_.brake : 0.0f;
    if (std::abs(padPedals) < 0.05f) padPedals = 0.0f;
    float forward = pedals != 0.0f ? pedals : padPedals != 0.0f ? padPedals : stick.y;
    float steer = steerButtons != 0.0f ? steerButtons : stick.x;
    in.setAxis(kDriveAxis, {steer, forward});

    // Tilt: the mouse across the window stands for the phone's tilt.
    float tilt = 0.0f;
    bool tiltMode =
        engine.system<VehicleSettings>() && engine.system<VehicleSettings>()->mobileControl == MobileControl::Tilt;
    if (tiltMode && mouse_ && screen.x > 0) {
        // Full tilt is reached at 40 % of the width from the middle, with a small dead band in the
        // centre: at 1000 pixels wide, the mouse at 700 gives 200 / 400 = 0.5.
        float x = (mouse_->x - screen.x * 0.5f) / (screen.x * 0.4f);
        tilt = std::abs(x) < 0.08f ? 0.0f : std::clamp(x, -1.0f, 1.0f);
    }
    if (stick.x != 0.0f) tilt = stick.x;
    tilt_ = tilt;
    in.setAxis(kTiltAxis, {tilt, 0.0f});

    // The steering wheel turns back to the middle when let go.
    if (!wheelHeld_) {
        // 540 degrees a second brings a fully turned wheel (270) back in half a second. Once the
        // rest is within one step it snaps to 0, so it can't swing past the middle and back.
        float back = 540.0f * dt;
        wheel_ = std::abs(wheel_) <= back ? 0.0f : wheel_ - std::copysign(back, wheel_);
    }
    float wheel = wheel_ / kWheelTurn;
    // The pad's stick replaces the axis value only; the drawn wheel keeps its own angle.
    if (stick.x != 0.0f && !wheelHeld_) wheel = stick.x;
    in.setAxis(kSteeringWheelAxis, {wheel, 0.0f});

    bool hb = held(Control::Handbrake) || (pad_.connected && pad_.handbrake);
    in.setAxis(kHandbrakeAxis, {hb ? 1.0f : 0.0f, 0.0f});
}

} // namespace kb::window
