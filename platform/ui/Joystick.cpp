/*
 * Turns the axes of a joystick into motion of its target and into events, and delivers those
 * events through a subscriber list that may change while it is being walked.
 * VirtualJoystick::update cleans the axes, moves the target and then emits through the engine's
 * JoystickEvents. The events object owns the list and a subscription refers to it weakly, so
 * either can go first. An entry removed during delivery is only marked dead, and is erased once no
 * delivery is running.
 */
#include "platform/ui/Joystick.hpp"

#include "platform/physics/Grounding.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kb {

// The subscriber list, shared with the subscriptions so that one can end
// after the events are gone.
struct JoystickEvents::Subscription::Shared {
    struct Entry {
        std::uint64_t id;
        Ref<Component> owner;
        std::shared_ptr<const Handler> onMove, onMoveEnd;
        bool live;
    };
    std::vector<Entry> entries;
    // Starts at 1 because id 0 means a subscription that holds nothing.
    std::uint64_t nextId = 1;
    // A depth rather than a flag, since a handler may itself emit; while it is above zero the
    // entries keep their indices.
    int dispatching = 0;
    bool dirty = false;

    void remove(std::uint64_t id)
    {
        for (auto& e : entries)
            if (e.id == id && e.live) {
                e.live = false;
                // Let go of the handlers' captures now, unless one is running.
                if (dispatching == 0) {
                    e.onMove = nullptr;
                    e.onMoveEnd = nullptr;
                }
                dirty = true;
            }
        compact();
    }
    // Erasing waits for depth zero: emit walks by index up to a count taken at its start, so a
    // list that shrank under it would skip entries and run past the end.
    void compact()
    {
        if (dispatching > 0 || !dirty) return;
        std::erase_if(entries, [](const Entry& e) { return !e.live; });
        dirty = false;
    }
};

JoystickEvents::Subscription::Subscription(Subscription&& o) noexcept
    : hub_(std::move(o.hub_))
    , id_(o.id_)
{
    // The weak pointer was emptied by the move; with the id zeroed too, the source no longer
    // stands for the entry.
    o.id_ = 0;
}

JoystickEvents::Subscription& JoystickEvents::Subscription::operator=(Subscription&& o) noexcept
{
    if (this != &o) {
        // End the current subscription first, or its entry would stay live with no handle left to
        // end it.
        reset();
        hub_ = std::move(o.hub_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void JoystickEvents::Subscription::reset()
{
    if (id_ != 0)
        if (auto hub = hub_.lock()) hub->remove(id_);
    hub_.reset();
    id_ = 0;
}

JoystickEvents::Subscription::operator bool() const
{
    if (id_ == 0) return false;
    auto hub = hub_.lock();
    if (!hub) return false;
    for (auto& e : hub->entries)
        if (e.id == id_) return e.live && e.owner;
    return false;
}

JoystickEvents::JoystickEvents()
    : shared_(std::make_shared<Subscription::Shared>())
{
}

JoystickEvents& JoystickEvents::of(Engine& engine) { return engine.systemOrAdd<JoystickEvents>(); }

JoystickEvents::Subscription JoystickEvents::subscribe(Component& owner, Handler onMove, Handler onMoveEnd)
{
    Subscription s;
    s.hub_ = shared_;
    s.id_ = shared_->nextId++;
    // An empty handler is stored as a null pointer, which emit skips.
    auto wrap = [](Handler h) { return h ? std::make_shared<const Handler>(std::move(h)) : nullptr; };
    shared_->entries.push_back(
        {s.id_, Ref<Component>(owner), wrap(std::move(onMove)), wrap(std::move(onMoveEnd)), true});
    return s;
}

std::size_t JoystickEvents::subscribers() const
{
    std::size_t n = 0;
    for (auto& e : shared_->entries)
        if (e.live && e.owner) ++n;
    return n;
}

void JoystickEvents::emitMove(Engine& engine, const JoystickMove& m) { emit(engine, m, false); }
void JoystickEvents::emitMoveEnd(Engine& engine, const JoystickMove& m) { emit(engine, m, true); }

void JoystickEvents::emit(Engine& engine, const JoystickMove& m, bool end)
{
    auto hub = shared_; // keeps the list alive through the handlers
    ++hub->dispatching;
    // Those subscribed by a handler hear from the next event on.
    const std::size_t n = hub->entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = hub->entries[i];
        if (!e.live) continue;
        if (!e.owner) { // its owner is gone
            // Only marked here; the compact after the loop erases it.
            e.live = false;
            hub->dirty = true;
            continue;
        }
        // Held by a copy: the handler may unsubscribe, or subscribe (which
        // may move the entries).
        std::shared_ptr<const Handler> call = end ? e.onMoveEnd : e.onMove;
        if (!call) continue;
        Component* who = e.owner.get();
        engine.guard(who, end ? "onJoystickMoveEnd" : "onJoystickMove", [&] { (*call)(m); });
    }
    --hub->dispatching;
    // Drops the handlers that remove had to leave in place during delivery. An outer emit may
    // still be running one of them, but its own copy keeps that one alive.
    for (auto& e : hub->entries)
        if (!e.live) e.onMove = nullptr, e.onMoveEnd = nullptr;
    hub->compact();
}

// ---------------------------------------------------------------- the joystick

void VirtualJoystick::update()
{
    Engine& e = engine();
    glm::vec2 a(0.0f);
    if (inputEnabled) {
        a = e.input().axis(axisName.empty() ? joystickName : axisName);
        // The finite test comes first because clamp would pass a NaN through; infinities count as
        // centred too.
        a.x = std::isfinite(a.x) ? std::clamp(a.x, -1.0f, 1.0f) : 0.0f;
        a.y = std::isfinite(a.y) ? std::clamp(a.y, -1.0f, 1.0f) : 0.0f;
        // The length of both axes together is tested: with a dead zone of 0.2, (0.1, 0.1) is about
        // 0.14 long and counts as centred, while (0.2, 0.1) passes unscaled.
        if (glm::length(a) <= std::max(deadZone, 0.0f)) a = glm::vec2(0.0f);
    }
    axis_ = a;
    const bool deflected = a != glm::vec2(0.0f);
    if (!inputEnabled) {
        moving_ = false; // ends silently
        return;
    }
    if (deflected) {
        moving_ = true;
        if (Transform* t = target.get()) {
            float dt = e.time().deltaTime;
            if (dt > 0.0f) {
                if (a.x != 0.0f && std::isfinite(speed.x)) {
                    // Half deflection at 90 degrees per second over 0.02 s turns 0.9 degrees.
                    // Multiplying from the left turns about the world's vertical, however the
                    // target is tilted.
                    float turn = glm::radians(a.x * speed.x * dt);
                    t->setRotation(glm::angleAxis(turn, glm::vec3(0, 1, 0)) * t->rotation());
                }
                if (a.y != 0.0f && std::isfinite(speed.y)) {
                    // Read after the turn, so the step follows the new heading. It is flattened
                    // and normalised so that a pitched target walks at full speed; one facing
                    // straight up or down has no heading and stays put.
                    glm::vec3 f = t->forward();
                    f.y = 0.0f;
                    float len = glm::length(f);
                    if (len > 1e-5f) {
                        // Off a kerb and up the next; along a wall, not through it.
                        GroundFollower::walk(t->gameObject(), f / len * (a.y * speed.y * dt));
                    }
                }
            }
        }
        // Sent without a target or with time stopped as well. The name is a view of this
        // component's string, so a handler that keeps it must copy it.
        JoystickEvents::of(e).emitMove(e, {joystickName, a, a * speed});
    } else if (moving_) {
        // Cleared before the event, so a handler that asks moving() gets false.
        moving_ = false;
        JoystickEvents::of(e).emitMoveEnd(e, {joystickName, glm::vec2(0.0f), glm::vec2(0.0f)});
    }
}

void VirtualJoystick::onDisable()
{
    axis_ = glm::vec2(0.0f);
    // Without this, the first centred frame after enabling again would send an end event for the
    // old deflection.
    moving_ = false;
}

} // namespace kb
