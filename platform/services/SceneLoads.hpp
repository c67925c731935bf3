#pragma once
// Scene-load events for scripts: a script that wants to hear of every scene
// load (added scenes included) listens while it is enabled.
//
//   id_ = kb::SceneLoads::of(engine()).listen([this](kb::Scene& s) { ... });
//   kb::SceneLoads::of(engine()).stopListening(id_);
//
// A listener hears a scene after it has been built and woken (its objects'
// awake and onEnable have run), before any of them starts.

#include "platform/core/Engine.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kb {

class SceneLoads : public System {
public:
    using Listener = std::function<void(Scene&)>;

    static SceneLoads& of(Engine& engine) { return engine.systemOrAdd<SceneLoads>(); }

    int listen(Listener l)
    {
        listeners_.emplace_back(next_, std::move(l));
        return next_++;
    }
    void stopListening(int id)
    {
        std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
    }

    void sceneLoaded(Scene& s) override
    {
        // A listener may stop listening (or add one) while it is called.
        auto now = listeners_;
        for (auto& [id, l] : now)
            if (std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; }))
                l(s);
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int next_ = 1;
};

} // namespace kb
