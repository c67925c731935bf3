#pragma once
// The engine: the clock and the frame loop, the systems (physics,
// navigation, drawing, sound, ...) and the services every script reaches
// (time, input, log, analytics, preference store, sequences). The scenes and
// the components' lifecycle live in its SceneTree; the engine forwards the
// scene calls scripts make.
//
// One frame (step), in this order:
//   1. clock: deltaTime = frame time x time scale (0 while suspended); game
//      time, unscaled time and the frame count advance
//   2. input: the input source feeds this frame's keys, axes and presses
//   3. starts: queued components get start(), then join the per-frame lists
//   4. fixed steps at 50 Hz of scaled time (none while the time scale is 0):
//      the fixedUpdate() list, then each system's fixedStep (physics,
//      navigation)
//   5. the update() list
//   6. timed sequences due at this frame's time resume: frame waits first,
//      then scaled waits, then unscaled ones
//   7. the lateUpdate() list, then each system's afterLateUpdate (drawing)
//   8. end of frame: destroyed objects go, then requested unloads, a
//      requested scene switch and additive loads take effect
// Every callback, sequence step and button action runs inside a guard: a
// missing object ends that call only, with one log line.

#include "platform/core/Analytics.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Input.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneTree.hpp"
#include "platform/core/Scheduler.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/core/Time.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kb {

class Button;

// A world service stepped by the engine (physics, navigation, drawing).
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(float /*dt*/) {}
    virtual void afterLateUpdate() {}
    virtual void sceneLoaded(Scene&) {}
    virtual void sceneUnloading(Scene&) {}
    // A component added to an object of a live scene (those of a scene being
    // built are seen at sceneLoaded).
    virtual void componentAdded(Component&) {}
};

// Written with designated initialisers, naming what differs from the
// defaults: EngineConfig{.dataDir = dir, .trace = true}.
struct EngineConfig {
    std::string dataDir = {}; // where the store, log and analytics live; "" keeps all in memory
    bool trace = false;       // print the trace to stdout
    bool logToStderr = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Time& time() { return time_; }
    // The global time scale: 0 pauses game time, physics and scaled waits.
    // Traced as "timescale <value>" when it changes.
    void setTimeScale(float scale);
    float timeScale() const { return time_.timeScale; }
    // The application is suspended, as a phone suspends a game behind a
    // full-screen advert: game time stands still (no scaled time, no fixed
    // steps, no scaled waits) while the time scale keeps its value, and the
    // sound holds. Unscaled time, input and the systems' frame hooks go on.
    // Traced as "app suspended" and "app resumed".
    void setSuspended(bool on);
    bool suspended() const { return suspended_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Log& log() { return log_; }
    Analytics& analytics() { return analytics_; }
    Prefs& prefs() { return *prefs_; }
    Scheduler& scheduler() { return scheduler_; }
    const EngineConfig& config() const { return config_; }

    // ---- scenes and objects (the scene tree's, see SceneTree.hpp)
    SceneTree& sceneTree() { return tree_; }
    const SceneTree& sceneTree() const { return tree_; }
    void registerScene(const std::string& name, SceneBuilder build) { tree_.registerScene(name, std::move(build)); }
    std::string sceneName(const std::string& name) const { return tree_.sceneName(name); }
    bool loadScene(const std::string& name) { return tree_.loadScene(name); }
    bool bootScene(const std::string& name) { return tree_.bootScene(name); }
    AsyncHandle loadSceneAdditiveAsync(const std::string& name) { return tree_.loadSceneAdditiveAsync(name); }
    void unloadScene(const std::string& name) { tree_.unloadScene(name); }
    Scene* activeScene() const { return tree_.activeScene(); }
    Scene* findScene(const std::string& name) const { return tree_.findScene(name); }
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return tree_.scenes(); }
    void dontDestroyOnLoad(GameObject& go) { tree_.dontDestroyOnLoad(go); }
    void destroy(GameObject* go) { tree_.destroy(go); }
    void destroy(Component* c) { tree_.destroy(c); }
    template <class T> T* findObjectOfType() const { return tree_.findObjectOfType<T>(); }
    template <class T> std::vector<T*> findObjectsOfType() const { return tree_.findObjectsOfType<T>(); }

    // ---- the frame
    void step(float unscaledDt);
    void setInputSource(InputSource* source) { source_ = source; }
    void addSystem(std::unique_ptr<System> s);
    // The installed system of kind T, or nullptr.
    template <class T> T* system() const;
    // The installed system of kind T; installed now when there is none (made
    // from (engine, args...) when T takes the engine first, else from args).
    template <class T, class... Args> T& systemOrAdd(Args&&... args);
    void quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // ---- guards and the trace
    // Run f; a missing object (or any error) is logged as "<who>.<op>: ..." and
    // swallowed. Returns whether f ran to its end.
    template <class F> bool guard(const Component* who, std::string_view op, F&& f);
    bool traceOn() const { return config_.trace; }
    void setTrace(std::function<void(const std::string&)> out) { traceOut_ = std::move(out); }
    // One trace line: "t=<game time> f=<frame> <kind> <text>".
    void trace(std::string_view kind, std::string_view text);
    // Clicks the first active, interactable button bound to this operation
    // ("Menu.Play" or just "Play"). False when none is there.
    bool pressButton(const std::string& operation);
    void customEvent(const std::string& name) { analytics_.customEvent(name, time_.time); }

    // For the scheduler and the scene tree: logs a call that stopped.
    void reportFailure(const Component* who, std::string_view op, std::exception_ptr e);

private:
    friend class SceneTree;
    // Index loop: a system may be added while the systems are being called.
    template <class F> void forEachSystem(F&& f)
    {
        for (std::size_t i = 0; i < systems_.size(); ++i) f(*systems_[i]);
    }
    bool suspended_ = false;

    EngineConfig config_;
    Time time_;
    Input input_;
    Log log_;
    Analytics analytics_;
    std::unique_ptr<Prefs> prefs_;
    Scheduler scheduler_;
    InputSource* source_ = nullptr;
    std::vector<std::unique_ptr<System>> systems_;
    std::function<void(const std::string&)> traceOut_;
    double fixedAccumulator_ = 0.0;
    bool quit_ = false;
    SceneTree tree_{*this}; // last: its scenes go first, while the systems are there to hear it
};

template <class F> bool Engine::guard(const Component* who, std::string_view op, F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        reportFailure(who, op, std::current_exception());
        return false;
    }
}

template <class T> T* Engine::system() const
{
    for (auto& s : systems_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

template <class T, class... Args> T& Engine::systemOrAdd(Args&&... args)
{
    static_assert(std::is_base_of_v<System, T>, "systems derive from kb::System");
    if (auto* s = system<T>()) return *s;
    std::unique_ptr<T> owned;
    if constexpr (std::is_constructible_v<T, Engine&, Args...>)
        owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
    else
        owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    addSystem(std::move(owned));
    return ref;
}

} // namespace kb
