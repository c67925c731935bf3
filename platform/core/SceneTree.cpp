/*
 * Loads and unloads scenes, takes components from awake through start and the frame calls to
 * onDestroy, and frees what was destroyed. Load, unload and destroy requests only queue work,
 * which endOfFrame settles; bootScene acts at once. stateChanged decides whether a component runs,
 * and passes it through the start queue into the lists that run walks. Those lists and queues hold
 * plain pointers into objects the scenes own, so unload and sweepDestroyed take the pointers out
 * before they free anything.
 */
#include "platform/core/SceneTree.hpp"

#include "platform/core/Engine.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace kb {

namespace {
// Gives the key under which names are compared. The cast to unsigned char is needed because
// tolower is undefined for negative values, which a plain char outside ASCII may have.
std::string lower(const std::string& s)
{
    std::string out = s;
    for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}
// Marks a component that is not in a frame list; as the largest 32-bit value it can't be mistaken
// for a real index.
constexpr std::uint32_t kNoSlot = ~0u;
} // namespace

SceneTree::SceneTree(Engine& engine)
    : engine_(engine)
{
    structureChanged();
    activityChanged();
}

namespace {
// One counter serves both versions of every tree. The first tree starts with structure 1 and
// activity 2, and its next structural change gives 3, so a version can jump and the size of the
// jump means nothing.
std::atomic<std::uint64_t> gVersions{0};
}

void SceneTree::structureChanged() { structure_ = ++gVersions; }
void SceneTree::activityChanged() { activity_ = ++gVersions; }

SceneTree::~SceneTree() { unloadAll(); }

void SceneTree::unloadAll()
{
    // Newest scene first, the persistent one included. A scene is still in scenes_ while its
    // callbacks run, and is freed after them.
    while (!scenes_.empty()) {
        unload(*scenes_.back());
        scenes_.pop_back();
    }
}

// ---------------------------------------------------------------- scenes

void SceneTree::registerScene(const std::string& name, SceneBuilder build)
{
    // Registering a name again, in whatever case, replaces both its spelling and its builder.
    registry_[lower(name)] = {name, std::move(build)};
}

std::vector<std::string> SceneTree::sceneNames() const
{
    std::vector<std::string> out;
    for (const auto& [lower, entry] : registry_) out.push_back(entry.first);
    return out;
}

std::string SceneTree::sceneName(const std::string& name) const
{
    auto it = registry_.find(lower(name));
    return it == registry_.end() ? std::string() : it->second.first;
}

bool SceneTree::loadScene(const std::string& name)
{
    auto canon = sceneName(name);
    if (canon.empty()) {
        engine_.log().error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return false;
    }
    // There is room for one name, so the last load asked for in a frame wins.
    pendingLoad_ = canon;
    return true;
}

bool SceneTree::bootScene(const std::string& name)
{
    auto canon = sceneName(name);
    if (canon.empty()) {
        engine_.log().error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return false;
    }
    // Walks backwards so that erasing entry i leaves the entries still to be visited where they
    // were.
    for (std::size_t i = scenes_.size(); i-- > 0;)
        if (scenes_[i].get() != persistent_) {
            unload(*scenes_[i]);
            scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    active_ = &buildScene(canon, false);
    return true;
}

AsyncHandle SceneTree::loadSceneAdditiveAsync(const std::string& name)
{
    auto op = std::make_shared<AsyncOperation>();
    auto canon = sceneName(name);
    if (canon.empty()) {
        engine_.log().error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return nullptr;
    }
    // The caller and the queue share the operation; endOfFrame completes it once the scene is
    // built and awake.
    pendingAdds_.push_back({canon, op});
    return op;
}

// The name isn't checked here: endOfFrame ignores one that matches no loaded scene. It is stored
// in lower case because that is how endOfFrame compares it.
void SceneTree::unloadScene(const std::string& name) { pendingUnloads_.push_back(lower(name)); }

Scene* SceneTree::findScene(const std::string& name) const
{
    auto want = lower(name);
    for (auto& s : scenes_)
        if (lower(s->name()) == want) return s.get();
    return nullptr;
}

Scene& SceneTree::buildScene(const std::string& name, bool additive)
{
    // Listed before it is built, so findScene can already find it from the builder. The scene sits
    // behind its own pointer, so the reference below outlives any growth of scenes_.
    scenes_.push_back(std::make_unique<Scene>(engine_, name, nextHandle_++));
    structureChanged();
    Scene& s = *scenes_.back();
    // The name must be registered, or at() throws; callers pass names that sceneName has resolved.
    auto& build = registry_.at(lower(name)).second;
    try {
        // The scene isn't live yet, so nothing wakes while the builder works and it can wire
        // objects together in any order. If it throws, the failure is reported and the part
        // already built is still woken.
        build(s);
    } catch (...) {
        engine_.reportFailure(nullptr, "building scene " + name, std::current_exception());
    }
    // Set before wake, so an awake that asks for the active scene gets this one.
    if (!additive) active_ = &s;
    engine_.trace("scene", name);
    wake(s);
    engine_.forEachSystem([&](System& sys) { sys.sceneLoaded(s); });
    return s;
}

void SceneTree::wake(Scene& s)
{
    // Must come first: stateChanged ignores components whose scene isn't live.
    s.live_ = true;
    // An awake may move its object out of the scene (dontDestroyOnLoad) or
    // under a parent, so walk the roots the scene had and skip those that
    // left (they are already awake); objects an awake creates wake on creation.
    const std::vector<GameObject*> roots = s.roots_;
    // An object destroyed by an earlier awake is still in memory here, since destroy only queues
    // it.
    for (auto* r : roots)
        if (r->scene_ == &s && !r->transform().parent()) r->refreshActive(true);
}

Scene& SceneTree::persistentScene()
{
    // Made on first use, with no builder and live from the start, so whatever moves in can wake at
    // once.
    if (!persistent_) {
        scenes_.push_back(std::make_unique<Scene>(engine_, "DontDestroyOnLoad", nextHandle_++));
        structureChanged();
        persistent_ = scenes_.back().get();
        persistent_->live_ = true;
    }
    return *persistent_;
}

void SceneTree::dontDestroyOnLoad(GameObject& go)
{
    Scene& to = persistentScene();
    // Also true for a child already in the persistent scene, which then stays under its parent.
    if (go.scene_ == &to) return;
    structureChanged();
    if (go.transform().parent()) go.transform().setParent(nullptr, true);
    Scene& from = *go.scene_;
    std::erase(from.roots_, &go);
    to.roots_.push_back(&go);
    // Move the whole subtree, keeping creation order.
    std::vector<GameObject*> subtree;
    std::vector<Transform*> stack{&go.transform()};
    while (!stack.empty()) {
        auto* t = stack.back();
        stack.pop_back();
        subtree.push_back(&t->gameObject());
        for (auto* c : t->children()) stack.push_back(c);
    }
    // Every object is relabelled before the wake below, so awakes see the new scene; the label
    // also tells the ownership move which objects to take.
    for (auto* o : subtree) o->scene_ = &to;
    // The persistent scene is live: an object not yet woken wakes now.
    go.refreshActive(true);
    auto moving = [&](const std::unique_ptr<GameObject>& p) { return p->scene_ == &to; };
    for (auto& p : from.objects_)
        if (moving(p)) to.objects_.push_back(std::move(p));
    // Moving the owners out left null pointers behind; drop them.
    std::erase_if(from.objects_, [](const std::unique_ptr<GameObject>& p) { return !p; });
}

void SceneTree::unload(Scene& s)
{
    structureChanged();
    activityChanged();
    // Systems hear of it while the scene's objects are all still there.
    engine_.forEachSystem([&](System& sys) { sys.sceneUnloading(s); });
    // Index loops, because a callback may add objects or components and so move the vectors'
    // storage.
    for (std::size_t i = 0; i < s.objects_.size(); ++i) {
        GameObject& go = *s.objects_[i];
        for (std::size_t k = 0; k < go.components_.size(); ++k) {
            Component& c = *go.components_[k];
            if (c.running_) {
                // Stopped and off the lists before onDisable, so code called from there sees it as
                // no longer running.
                c.running_ = false;
                removeFromLists(c);
                engine_.guard(&c, "onDisable", [&] { c.onDisable(); });
            }
        }
        // A second loop, so all of an object's components are disabled before the first gets
        // onDestroy. One that never woke gets neither call.
        for (std::size_t k = 0; k < go.components_.size(); ++k) {
            Component& c = *go.components_[k];
            if (c.awoken_) engine_.guard(&c, "onDestroy", [&] { c.onDestroy(); });
        }
    }
    // Callbacks may have added or restarted components after their turn. Marking everything lets
    // the filters below catch them; those still running leave the lists without an onDisable.
    for (auto& go : s.objects_) {
        go->destroyQueued_ = true;
        for (auto& c : go->components_) {
            c->destroyQueued_ = true;
            if (c->running_) {
                c->running_ = false;
                removeFromLists(*c);
            }
        }
    }
    // These filters read the components and objects they test, so they must run before the objects
    // are freed.
    engine_.scheduler().killWhere([](Component* owner) { return owner && owner->destroyQueued_; });
    std::erase_if(startQueue_, [](Component* c) { return c->destroyQueued_; });
    std::erase_if(destroyObjects_, [&s](GameObject* o) { return o->scene_ == &s; });
    std::erase_if(destroyComponents_, [&s](Component* c) { return c->object_->scene_ == &s; });
    if (active_ == &s) active_ = nullptr;
    s.live_ = false;
    s.roots_.clear();
    s.objects_.clear();
    compactLists();
}

// ---------------------------------------------------------------- objects

void SceneTree::destroy(GameObject* go)
{
    if (!go || go->destroyQueued_) return;
    structureChanged();
    // Marks the whole subtree at once but queues only its top. With a child destroyed first and
    // its parent later, both are queued, and the sweep drops the child.
    std::vector<Transform*> stack{&go->transform()};
    while (!stack.empty()) {
        auto* t = stack.back();
        stack.pop_back();
        t->gameObject().destroyQueued_ = true;
        for (auto* c : t->children()) stack.push_back(c);
    }
    destroyObjects_.push_back(go);
}

void SceneTree::destroy(Component* c)
{
    if (!c || c->destroyQueued_) return;
    // An object's place in the tree hangs on its transform, so it can only go with the object.
    if (dynamic_cast<Transform*>(c)) {
        engine_.log().warning(
            "A transform can't be destroyed on its own; destroy its object instead (" + c->gameObject().name() + ")");
        return;
    }
    // From now on it can't wake or start, but if it is running it keeps its frame calls until the
    // sweep or its next state change.
    c->destroyQueued_ = true;
    structureChanged();
    destroyComponents_.push_back(c);
}

void SceneTree::sweepDestroyed()
{
    if (destroyObjects_.empty() && destroyComponents_.empty()) return;
    structureChanged();
    activityChanged();
    std::vector<GameObject*> objs;
    std::vector<Component*> comps;
    // onDestroy may destroy more; those go in the next round of this frame.
    for (int round = 0; round < 16 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        // Takes this round's batch and leaves empty queues to collect what the callbacks destroy.
        // Whatever remains after 16 rounds stays queued for the next sweep.
        objs.swap(destroyObjects_);
        comps.swap(destroyComponents_);
        destroyObjects_.clear();
        destroyComponents_.clear();
        // Only the top of each destroyed subtree is handled; it carries the rest.
        std::erase_if(objs, [](GameObject* o) {
            auto* p = o->transform().parent();
            return p && p->gameObject().destroyQueued_;
        });
        std::vector<GameObject*> all;
        for (auto* go : objs) {
            // Lists parents before children. Children are pushed in reverse so they come off the
            // stack in order: A with children B and C gives A, B, C.
            std::vector<Transform*> stack{&go->transform()};
            while (!stack.empty()) {
                auto* t = stack.back();
                stack.pop_back();
                all.push_back(&t->gameObject());
                auto& ch = t->children();
                for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
            }
        }
        // These go with their objects; keeping them here would call their onDestroy twice.
        std::erase_if(comps, [](Component* c) { return c->gameObject().destroyQueued_; });
        // Unlike unload, this disables and destroys one component before turning to the next.
        auto farewell = [this](Component& c) {
            if (c.running_) {
                c.running_ = false;
                removeFromLists(c);
                engine_.guard(&c, "onDisable", [&] { c.onDisable(); });
            }
            if (c.awoken_) engine_.guard(&c, "onDestroy", [&] { c.onDestroy(); });
        };
        for (auto* go : all) {
            // Marks this round's objects only. One destroyed by a callback below has
            // destroyQueued_ set but not gone_, so it isn't freed before its own round.
            go->gone_ = true;
            for (auto& c : go->components_) c->destroyQueued_ = true;
            for (std::size_t k = 0; k < go->components_.size(); ++k) farewell(*go->components_[k]);
        }
        for (auto* c : comps) farewell(*c);
        engine_.scheduler().killWhere([](Component* owner) { return owner && owner->destroyQueued_; });
        std::erase_if(startQueue_, [](Component* c) { return c->destroyQueued_; });
        for (auto* go : all)
            for (auto& c : go->components_)
                if (c->running_) {
                    c->running_ = false;
                    removeFromLists(*c);
                }
        for (auto* c : comps) {
            auto& list = c->gameObject().components_;
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        // Only the tops are unlinked, since the objects below them are freed in the same round.
        for (auto* go : objs) {
            Scene& s = go->scene();
            if (auto* p = go->transform().parent())
                std::erase(p->children_, &go->transform());
            else
                std::erase(s.roots_, go);
        }
        std::vector<Scene*> touched;
        for (auto* go : objs)
            if (std::find(touched.begin(), touched.end(), go->scene_) == touched.end()) touched.push_back(go->scene_);
        for (auto* s : touched)
            std::erase_if(s->objects_, [](const std::unique_ptr<GameObject>& p) { return p->gone_; });
        objs.clear();
        comps.clear();
    }
}

// ---------------------------------------------------------------- lifecycle

void SceneTree::componentAdded(Component& c)
{
    // In a live scene the component wakes before the systems hear of it.
    stateChanged(c);
    engine_.forEachSystem([&](System& sys) { sys.componentAdded(c); });
}

void SceneTree::stateChanged(Component& c)
{
    // A destroyed component that still runs passes, so that it can be stopped below.
    if (c.destroyQueued_ && !c.running_) return;
    GameObject& go = *c.object_;
    if (!go.scene_->live_) return;
    // Awake comes once, when the object is first active, even if the component itself is disabled.
    if (go.activeInHierarchy_ && !c.awoken_) {
        c.awoken_ = true;
        engine_.guard(&c, "awake", [&] { c.awake(); });
    }
    // Worked out after awake, which may have disabled the component or its object. A nested call
    // may also have settled the state already, and then the next line returns.
    bool want = go.activeInHierarchy_ && c.enabled_ && c.awoken_ && !c.destroyQueued_;
    if (want == c.running_) return;
    c.running_ = want;
    activityChanged();
    if (want) {
        engine_.guard(&c, "onEnable", [&] { c.onEnable(); });
        // onEnable turned it off again; the nested call has already run onDisable.
        if (!c.running_) return;
        // One that has started goes straight back to its lists. A new one waits in the queue, so
        // no frame call comes before start.
        if (c.started_)
            addToLists(c);
        else if (!c.startQueued_) {
            c.startQueued_ = true;
            startQueue_.push_back(&c);
        }
    } else {
        removeFromLists(c);
        engine_.guard(&c, "onDisable", [&] { c.onDisable(); });
    }
}

void SceneTree::addToLists(Component& c)
{
    // The slot check keeps a component from being listed twice, and the slot lets removal find the
    // entry without a search.
    for (std::size_t k = 0; k < kFrameListCount; ++k)
        if ((c.calls_ & callsOf(static_cast<FrameList>(k))) && c.listSlot_[k] == kNoSlot) {
            c.listSlot_[k] = static_cast<std::uint32_t>(lists_[k].size());
            lists_[k].push_back(&c);
        }
}

void SceneTree::removeFromLists(Component& c)
{
    for (std::size_t k = 0; k < kFrameListCount; ++k)
        if (c.listSlot_[k] != kNoSlot) {
            // Leaves a hole instead of erasing, since run may be walking this list. Removing B
            // from A, B, C leaves C at index 2 until compactLists moves it to 1.
            lists_[k][c.listSlot_[k]] = nullptr;
            c.listSlot_[k] = kNoSlot;
            ++holes_;
        }
}

// Must not run while a list is being walked: entries would shift under the index, and some would
// miss their call.
void SceneTree::compactLists()
{
    if (holes_ == 0) return;
    for (std::size_t k = 0; k < kFrameListCount; ++k) {
        auto& list = lists_[k];
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (auto* c = list[i]) {
                c->listSlot_[k] = static_cast<std::uint32_t>(out);
                list[out++] = c;
            }
        list.resize(out);
    }
    holes_ = 0;
}

void SceneTree::runStarts()
{
    // Components that a start() brings to life start in the same frame.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        // New arrivals collect in startQueue_ for the next round while this batch is walked. After
        // 64 rounds the rest wait for the next call.
        startBatch_.swap(startQueue_);
        for (std::size_t i = 0; i < startBatch_.size(); ++i) {
            Component* c = startBatch_[i];
            // Cleared even if the component is skipped below, so one disabled before its start can
            // queue again when enabled.
            c->startQueued_ = false;
            // Something destroyed before its first frame (a second copy of a
            // single-instance manager, say) never starts.
            if (!c->running_ || c->started_ || c->destroyQueued_ || c->gameObject().destroyQueued()) continue;
            c->started_ = true;
            engine_.guard(c, "start", [c] { c->start(); });
            // If start turned it off and on again it is already listed, and addToLists leaves it
            // alone.
            if (c->running_) addToLists(*c);
        }
        startBatch_.clear();
    }
}

namespace {
template <FrameList L> inline void call(Component* c)
{
    if constexpr (L == FrameList::Update)
        c->update();
    else if constexpr (L == FrameList::LateUpdate)
        c->lateUpdate();
    else
        c->fixedUpdate();
}

template <FrameList L> void runList(Engine& e, std::vector<Component*>& list, const char* name)
{
    // Index loop: a callback may enable components, which appends to the list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // A hole: the component stopped running since the last compaction.
        if (!c) continue;
        // One try per call, so a component that throws doesn't cost the others their turn.
        try {
            call<L>(c);
        } catch (...) {
            e.reportFailure(c, name, std::current_exception());
        }
    }
}
} // namespace

void SceneTree::run(FrameList list)
{
    auto& components = lists_[static_cast<std::size_t>(list)];
    // The kind of call is chosen once here, not for each component.
    switch (list) {
    case FrameList::Update: runList<FrameList::Update>(engine_, components, "update"); break;
    case FrameList::LateUpdate: runList<FrameList::LateUpdate>(engine_, components, "lateUpdate"); break;
    case FrameList::FixedUpdate: runList<FrameList::FixedUpdate>(engine_, components, "fixedUpdate"); break;
    }
}

void SceneTree::endOfFrame()
{
    // Objects destroyed this frame go first, then scene unloads, the full load and last the
    // additions.
    sweepDestroyed();
    compactLists();
    for (auto& name : pendingUnloads_) {
        // Each request unloads one scene, the first that matches; two loaded copies need two
        // requests.
        for (std::size_t i = 0; i < scenes_.size(); ++i)
            if (scenes_[i].get() != persistent_ && lower(scenes_[i]->name()) == name) {
                unload(*scenes_[i]);
                scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    pendingUnloads_.clear();
    if (!pendingLoad_.empty()) {
        std::string name;
        // Emptied before the load, so a loadScene called from the new scene's awake is kept for
        // the next frame.
        name.swap(pendingLoad_);
        pendingAdds_.clear(); // a full load replaces any scene still waiting to be added
        bootScene(name);
    }
    // Taken out first, so additions requested while these scenes are built wait for the next
    // frame.
    auto adds = std::move(pendingAdds_);
    pendingAdds_.clear();
    for (auto& add : adds) {
        buildScene(add.name, true);
        add.op->complete();
    }
}

} // namespace kb
