/*
 * Keeps parameters in a list searched by name, each value held as a float whatever its kind. The
 * setters all go through one write step, which finds or adds the parameter, stores the value and
 * logs the write; the getters only look up and convert. Log entries name a parameter by its index,
 * so the list may grow but must not be reordered or shrunk.
 */
#include "platform/render/Animator.hpp"

#include "platform/core/Engine.hpp"

#include <cstdio>

namespace kb {

Animator::Parameter* Animator::find(std::string_view name)
{
    for (auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

const Animator::Parameter* Animator::find(std::string_view name) const
{
    for (auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

void Animator::write(std::string_view name, Kind kind, float v)
{
    Parameter* p = find(name);
    bool changed = true;
    // A first write of 0 counts as unchanged, since an unset name already reads as 0; for a known
    // name a new kind alone counts as a change.
    if (!p) {
        params_.push_back({std::string(name), kind, 0.0f});
        // Adding may move the list's storage, so the pointer is taken after it.
        p = &params_.back();
        changed = v != 0.0f;
    } else {
        changed = p->value != v || p->kind != kind;
        p->kind = kind;
    }
    p->value = v;
    Write w{static_cast<std::uint32_t>(p - params_.data()), v, changed, 0.0};
    Engine& e = engine();
    w.gameTime = e.time().time;
    if (changed && e.traceOn() && gameObject().traced) {
        char val[32];
        std::snprintf(val, sizeof val, "=%g", static_cast<double>(v));
        e.trace("anim", gameObject().name() + " " + p->name + val);
    }
    log_.push(w);
}

void Animator::setBool(std::string_view name, bool v) { write(name, Kind::Bool, v ? 1.0f : 0.0f); }
bool Animator::getBool(std::string_view name) const
{
    auto* p = find(name);
    return p && p->value != 0.0f;
}
void Animator::setFloat(std::string_view name, float v) { write(name, Kind::Float, v); }
float Animator::getFloat(std::string_view name) const
{
    auto* p = find(name);
    return p ? p->value : 0.0f;
}
void Animator::setInteger(std::string_view name, int v) { write(name, Kind::Int, static_cast<float>(v)); }
// A value set as a float is cut towards zero: 2.9 reads as 2, -2.9 as -2.
int Animator::getInteger(std::string_view name) const
{
    auto* p = find(name);
    return p ? static_cast<int>(p->value) : 0;
}
void Animator::setTrigger(std::string_view name) { write(name, Kind::Trigger, 1.0f); }
void Animator::resetTrigger(std::string_view name) { write(name, Kind::Trigger, 0.0f); }
bool Animator::triggerSet(std::string_view name) const
{
    auto* p = find(name);
    return p && p->kind == Kind::Trigger && p->value != 0.0f;
}
// Clears the value directly, so consuming a trigger leaves no entry in the log.
bool Animator::consumeTrigger(std::string_view name)
{
    auto* p = find(name);
    if (!p || p->kind != Kind::Trigger || p->value == 0.0f) return false;
    p->value = 0.0f;
    return true;
}

std::vector<Animator::Write> Animator::writes() const { return log_.inOrder(); }

int Animator::writesTo(std::string_view name) const
{
    auto* p = find(name);
    if (!p) return 0;
    auto idx = static_cast<std::uint32_t>(p - params_.data());
    int n = 0;
    for (auto& w : log_)
        if (w.parameter == idx) ++n;
    return n;
}

} // namespace kb
