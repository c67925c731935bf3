#pragma once
// The engine core: the frame loop, scenes, lifecycle, sequences, time,
// input, log, analytics and the preference store.
//
// One frame (step):
//   1. input: the source feeds this frame's keys, axes and presses
//   2. start: queued components get start(), then join the per-frame lists
//   3. fixed steps: fixedUpdate() and the systems' physics, at 50 Hz of
//      scaled time (none while the time scale is 0)
//   4. update()
//   5. timed sequences due at this frame's time resume
//   6. lateUpdate(), then the systems' frame hooks (drawing)
//   7. end of frame: destroyed objects go, then a requested scene switch
// Every callback, sequence step and button action runs inside a guard: a
// missing object ends that call only, with one log line.

#include "platform/core/Analytics.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/Input.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Scheduler.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/core/Time.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

struct EngineConfig {
    std::string dataDir; // where the store, log and analytics live; "" keeps all in memory
    bool trace = false;  // print the trace to stdout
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
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Log& log() { return log_; }
    Analytics& analytics() { return analytics_; }
    Prefs& prefs() { return *prefs_; }
    Scheduler& scheduler() { return scheduler_; }
    const EngineConfig& config() const { return config_; }

    // ---- scenes
    void registerScene(const std::string& name, SceneBuilder build);
    // The registered spelling of a name, matched without regard to case; "" when unknown.
    std::string sceneName(const std::string& name) const;
    // Replace every loaded scene (persistent objects stay) after this frame.
    // An unknown name logs an error and keeps the current scene.
    bool loadScene(const std::string& name);
    // Build the scene now, as the first scene of the run.
    bool bootScene(const std::string& name);
    // Add a scene beside the loaded ones; done at the end of this frame.
    AsyncHandle loadSceneAdditiveAsync(const std::string& name);
    void unloadScene(const std::string& name);
    Scene* activeScene() const { return active_; }
    Scene* findScene(const std::string& name) const;
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }

    // ---- objects
    // Keep this object (moved to the root of the persistent scene) across loads.
    void dontDestroyOnLoad(GameObject& go);
    // Destroyed at the end of this frame; twice, or when gone, is harmless.
    void destroy(GameObject* go);
    void destroy(Component* c);
    template <class T> T* findObjectOfType() const;
    template <class T> std::vector<T*> findObjectsOfType() const;

    // ---- the frame
    void step(float unscaledDt);
    void setInputSource(InputSource* source) { source_ = source; }
    void addSystem(std::unique_ptr<System> s);
    template <class T> T* system() const;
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
    // ("GameManager.StartOk" or just "StartOk"). False when none is there.
    bool pressButton(const std::string& operation);
    void customEvent(const std::string& name) { analytics_.customEvent(name, time_.time); }

    // Used by components and objects; not for scripts.
    void componentAdded(Component& c);
    void stateChanged(Component& c);
    void reportFailure(const Component* who, std::string_view op, std::exception_ptr e);

private:
    friend class GameObject;
    // Index loop: a system may be added while the systems are being called.
    template <class F> void forEachSystem(F&& f)
    {
        for (std::size_t i = 0; i < systems_.size(); ++i) f(*systems_[i]);
    }
    void wake(Scene& s);
    void addToLists(Component& c);
    void removeFromLists(Component& c);
    void runStarts();
    void endOfFrame();
    void sweepDestroyed();
    void compactLists();
    void unload(Scene& s);
    Scene& persistentScene();
    Scene& buildScene(const std::string& name, bool additive);
    void markGone(GameObject& go);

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

    std::map<std::string, std::pair<std::string, SceneBuilder>> registry_; // lower-case name -> (name, builder)
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* active_ = nullptr;
    Scene* persistent_ = nullptr;
    int nextHandle_ = 1;
    std::string pendingLoad_;
    struct PendingAdd {
        std::string name;
        AsyncHandle op;
    };
    std::vector<PendingAdd> pendingAdds_;
    std::vector<std::string> pendingUnloads_;

    std::vector<Component*> lists_[3];
    std::size_t holes_ = 0;
    std::vector<Component*> startQueue_, startBatch_;
    std::vector<GameObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    double fixedAccumulator_ = 0.0;
    bool quit_ = false;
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

template <class T> T* Engine::findObjectOfType() const
{
    for (auto& s : scenes_)
        for (auto& o : s->objects())
            if (o->activeInHierarchy() && !o->destroyQueued())
                if (auto* c = o->getComponent<T>()) return c;
    return nullptr;
}

template <class T> std::vector<T*> Engine::findObjectsOfType() const
{
    std::vector<T*> out;
    for (auto& s : scenes_)
        for (auto& o : s->objects())
            if (o->activeInHierarchy() && !o->destroyQueued())
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T> T* Engine::system() const
{
    for (auto& s : systems_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

} // namespace kb
