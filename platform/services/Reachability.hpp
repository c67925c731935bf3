#pragma once
// Internet reachability: whether the device reports a way to the internet.
// The game asks before every network use (adverts, web requests). A run
// started with --offline reports none; tests switch it at any moment.

#include "platform/core/Engine.hpp"

#include <memory>

namespace kb {

class Reachability : public System {
public:
    explicit Reachability(bool reachable = true)
        : reachable_(reachable)
    {
    }

    // The engine's reachability, installed (reachable) when there is none yet.
    static Reachability& of(Engine& engine) { return engine.systemOrAdd<Reachability>(); }

    bool reachable() const { return reachable_; }
    void setReachable(bool on) { reachable_ = on; }

private:
    bool reachable_;
};

} // namespace kb
