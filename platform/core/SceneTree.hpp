#pragma once
// The scene tree: the scenes a run can load and the ones it has loaded, the
// persistent scene, the components' lifecycle and per-frame lists, and the
// end-of-frame sweep of destroyed objects and requested scene switches. The
// engine owns one and steps it (see Engine.hpp for the frame).

#include "platform/core/GameObject.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Sequence.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kb {

class Engine;

class SceneTree {
public:
    explicit SceneTree(Engine& engine);
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    // ---- scenes
    void registerScene(const std::string& name, SceneBuilder build);
    // The registered spelling of a name, matched without regard to case; "" when unknown.
    std::string sceneName(const std::string& name) const;
    // Every registered scene's name, in the order of their lower-case names.
    std::vector<std::string> sceneNames() const;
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
    // Every component of type T in the loaded scenes, active or not, in the
    // order of the scenes, their objects and their components. Looked for
    // again only when the tree's shape has changed (structureVersion), so
    // a per-frame question costs a walk over what it found, not the tree;
    // the list holds until the next change of shape.
    template <class T> const std::vector<T*>& componentsOfType() const;

    // ---- the tree's shape
    // Moves on whenever the scenes' contents change shape: an object is
    // created, re-parented, kept across loads or destroyed (queued or swept),
    // a component is added or destroyed, a scene is built or unloaded. Not
    // moved by activation, enabling or poses, which readers check each time.
    // Those who cache what they found in the tree (the window's gatherer)
    // compare it with the value they saw. Values are never handed out
    // twice, not even by another engine, so equal means unchanged.
    std::uint64_t structureVersion() const { return structure_; }
    void structureChanged();
    // Moves on whenever an object becomes active or inactive in the
    // hierarchy, or a component starts or stops running (enabled on an
    // active object): whatever isActiveAndEnabled() and activeInHierarchy()
    // say. Values are handed out as the structure version's are.
    std::uint64_t activityVersion() const { return activity_; }
    void activityChanged();

private:
    friend class Engine;
    friend class Component;
    friend class GameObject;

    // The frame, as the engine steps it.
    void runStarts();
    void run(FrameList list);
    void endOfFrame();
    void unloadAll();

    // The lifecycle, as objects and components report changes.
    void componentAdded(Component& c);
    void stateChanged(Component& c);

    void wake(Scene& s);
    void addToLists(Component& c);
    void removeFromLists(Component& c);
    void sweepDestroyed();
    void compactLists();
    void unload(Scene& s);
    Scene& persistentScene();
    Scene& buildScene(const std::string& name, bool additive);

    Engine& engine_;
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

    std::array<std::vector<Component*>, kFrameListCount> lists_;
    std::size_t holes_ = 0;
    std::vector<Component*> startQueue_, startBatch_;
    std::vector<GameObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    std::uint64_t structure_ = 0;
    std::uint64_t activity_ = 0;
};

template <class T> T* SceneTree::findObjectOfType() const
{
    for (auto& s : scenes_)
        for (auto& o : s->objects())
            if (o->activeInHierarchy() && !o->destroyQueued())
                if (auto* c = o->getComponent<T>()) return c;
    return nullptr;
}

template <class T> const std::vector<T*>& SceneTree::componentsOfType() const
{
    // One list a type and thread: a version is never handed out twice, not
    // even by another tree, so an equal one means this tree, unchanged (0,
    // before the first change, is every new tree's: always looked again).
    thread_local struct {
        std::uint64_t version = 0;
        std::vector<T*> found;
    } cache;
    if (cache.version != structure_ || structure_ == 0) {
        cache.found.clear();
        for (auto& s : scenes_)
            for (auto& o : s->objects())
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) cache.found.push_back(t);
        cache.version = structure_;
    }
    return cache.found;
}

template <class T> std::vector<T*> SceneTree::findObjectsOfType() const
{
    std::vector<T*> out;
    for (auto& s : scenes_)
        for (auto& o : s->objects())
            if (o->activeInHierarchy() && !o->destroyQueued())
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

} // namespace kb
