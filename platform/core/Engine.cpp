#include "platform/core/Engine.hpp"

#include "platform/ui/Button.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace kb {

namespace {
std::string lower(const std::string& s)
{
    std::string out = s;
    for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}
constexpr std::uint32_t kNoSlot = ~0u;
constexpr int kMaxFixedSteps = 8; // a slow frame drops the rest of its physics backlog
} // namespace

Engine::Engine(EngineConfig config)
    : config_(std::move(config))
    , scheduler_([this](const Component* owner, const std::string& name, std::exception_ptr e) {
        reportFailure(owner, name, e);
    })
{
    log_.setStderr(config_.logToStderr);
    traceOut_ = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    if (config_.trace) {
        log_.addSink([this](LogLevel level, const std::string& line) {
            trace("log", std::string(levelName(level)) + " " + line);
        });
        analytics_.onEvent = [this](const Analytics::Event& e) { trace("analytics", e.name); };
    }
    if (!config_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config_.dataDir, ec);
        if (ec) log_.error("Cannot create the data directory " + config_.dataDir + ": " + ec.message());
        log_.openFile(config_.dataDir + "/kelbrook.log");
        analytics_.openFile(config_.dataDir + "/analytics.jsonl");
        prefs_ = std::make_unique<Prefs>(config_.dataDir + "/prefs.sqlite", &log_);
    } else {
        prefs_ = std::make_unique<Prefs>(":memory:", &log_);
    }
}

Engine::~Engine()
{
    while (!scenes_.empty()) {
        unload(*scenes_.back());
        scenes_.pop_back();
    }
}

// ---------------------------------------------------------------- scenes

void Engine::registerScene(const std::string& name, SceneBuilder build)
{
    registry_[lower(name)] = {name, std::move(build)};
}

std::string Engine::sceneName(const std::string& name) const
{
    auto it = registry_.find(lower(name));
    return it == registry_.end() ? std::string() : it->second.first;
}

bool Engine::loadScene(const std::string& name)
{
    auto canon = sceneName(name);
    if (canon.empty()) {
        log_.error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return false;
    }
    pendingLoad_ = canon;
    return true;
}

bool Engine::bootScene(const std::string& name)
{
    auto canon = sceneName(name);
    if (canon.empty()) {
        log_.error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return false;
    }
    for (std::size_t i = scenes_.size(); i-- > 0;)
        if (scenes_[i].get() != persistent_) {
            unload(*scenes_[i]);
            scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    active_ = &buildScene(canon, false);
    return true;
}

AsyncHandle Engine::loadSceneAdditiveAsync(const std::string& name)
{
    auto op = std::make_shared<AsyncOperation>();
    auto canon = sceneName(name);
    if (canon.empty()) {
        log_.error("Scene '" + name + "' couldn't be loaded: there is no scene of that name");
        return nullptr;
    }
    pendingAdds_.push_back({canon, op});
    return op;
}

void Engine::unloadScene(const std::string& name) { pendingUnloads_.push_back(lower(name)); }

Scene* Engine::findScene(const std::string& name) const
{
    auto want = lower(name);
    for (auto& s : scenes_)
        if (lower(s->name()) == want) return s.get();
    return nullptr;
}

Scene& Engine::buildScene(const std::string& name, bool additive)
{
    scenes_.push_back(std::make_unique<Scene>(*this, name, nextHandle_++));
    Scene& s = *scenes_.back();
    auto& build = registry_.at(lower(name)).second;
    try {
        build(s);
    } catch (...) {
        reportFailure(nullptr, "building scene " + name, std::current_exception());
    }
    if (!additive) active_ = &s;
    trace("scene", name);
    wake(s);
    forEachSystem([&](System& sys) { sys.sceneLoaded(s); });
    return s;
}

void Engine::wake(Scene& s)
{
    s.live_ = true;
    // An awake may move its object out of the scene (dontDestroyOnLoad) or
    // under a parent, so walk the roots the scene had and skip those that
    // left (they are already awake); objects an awake creates wake on creation.
    const std::vector<GameObject*> roots = s.roots_;
    for (auto* r : roots)
        if (r->scene_ == &s && !r->transform().parent()) r->refreshActive(true);
}

Scene& Engine::persistentScene()
{
    if (!persistent_) {
        scenes_.push_back(std::make_unique<Scene>(*this, "DontDestroyOnLoad", nextHandle_++));
        persistent_ = scenes_.back().get();
        persistent_->live_ = true;
    }
    return *persistent_;
}

void Engine::dontDestroyOnLoad(GameObject& go)
{
    Scene& to = persistentScene();
    if (go.scene_ == &to) return;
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
    for (auto* o : subtree) o->scene_ = &to;
    // The persistent scene is live: an object not yet woken wakes now.
    go.refreshActive(true);
    auto moving = [&](const std::unique_ptr<GameObject>& p) { return p->scene_ == &to; };
    for (auto& p : from.objects_)
        if (moving(p)) to.objects_.push_back(std::move(p));
    std::erase_if(from.objects_, [](const std::unique_ptr<GameObject>& p) { return !p; });
}

void Engine::unload(Scene& s)
{
    forEachSystem([&](System& sys) { sys.sceneUnloading(s); });
    for (std::size_t i = 0; i < s.objects_.size(); ++i) {
        GameObject& go = *s.objects_[i];
        for (std::size_t k = 0; k < go.components_.size(); ++k) {
            Component& c = *go.components_[k];
            if (c.running_) {
                c.running_ = false;
                removeFromLists(c);
                guard(&c, "onDisable", [&] { c.onDisable(); });
            }
        }
        for (std::size_t k = 0; k < go.components_.size(); ++k) {
            Component& c = *go.components_[k];
            if (c.awoken_) guard(&c, "onDestroy", [&] { c.onDestroy(); });
        }
    }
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
    scheduler_.killWhere([](Component* owner) { return owner && owner->destroyQueued_; });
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

void Engine::destroy(GameObject* go)
{
    if (!go || go->destroyQueued_) return;
    std::vector<Transform*> stack{&go->transform()};
    while (!stack.empty()) {
        auto* t = stack.back();
        stack.pop_back();
        t->gameObject().destroyQueued_ = true;
        for (auto* c : t->children()) stack.push_back(c);
    }
    destroyObjects_.push_back(go);
}

void Engine::destroy(Component* c)
{
    if (!c || c->destroyQueued_) return;
    if (dynamic_cast<Transform*>(c)) {
        log_.warning(
            "A transform can't be destroyed on its own; destroy its object instead (" + c->gameObject().name() + ")");
        return;
    }
    c->destroyQueued_ = true;
    destroyComponents_.push_back(c);
}

void Engine::sweepDestroyed()
{
    std::vector<GameObject*> objs;
    std::vector<Component*> comps;
    // onDestroy may destroy more; those go in the next round of this frame.
    for (int round = 0; round < 16 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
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
            std::vector<Transform*> stack{&go->transform()};
            while (!stack.empty()) {
                auto* t = stack.back();
                stack.pop_back();
                all.push_back(&t->gameObject());
                auto& ch = t->children();
                for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
            }
        }
        std::erase_if(comps, [](Component* c) { return c->gameObject().destroyQueued_; });
        auto farewell = [this](Component& c) {
            if (c.running_) {
                c.running_ = false;
                removeFromLists(c);
                guard(&c, "onDisable", [&] { c.onDisable(); });
            }
            if (c.awoken_) guard(&c, "onDestroy", [&] { c.onDestroy(); });
        };
        for (auto* go : all) {
            go->gone_ = true;
            for (auto& c : go->components_) c->destroyQueued_ = true;
            for (std::size_t k = 0; k < go->components_.size(); ++k) farewell(*go->components_[k]);
        }
        for (auto* c : comps) farewell(*c);
        scheduler_.killWhere([](Component* owner) { return owner && owner->destroyQueued_; });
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

void Engine::componentAdded(Component& c)
{
    stateChanged(c);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->componentAdded(c);
}

void Engine::stateChanged(Component& c)
{
    if (c.destroyQueued_ && !c.running_) return;
    GameObject& go = *c.object_;
    if (!go.scene_->live_) return;
    if (go.activeInHierarchy_ && !c.awoken_) {
        c.awoken_ = true;
        guard(&c, "awake", [&] { c.awake(); });
    }
    bool want = go.activeInHierarchy_ && c.enabled_ && c.awoken_ && !c.destroyQueued_;
    if (want == c.running_) return;
    c.running_ = want;
    if (want) {
        guard(&c, "onEnable", [&] { c.onEnable(); });
        if (!c.running_) return;
        if (c.started_)
            addToLists(c);
        else if (!c.startQueued_) {
            c.startQueued_ = true;
            startQueue_.push_back(&c);
        }
    } else {
        removeFromLists(c);
        guard(&c, "onDisable", [&] { c.onDisable(); });
    }
}

void Engine::addToLists(Component& c)
{
    for (int k = 0; k < 3; ++k)
        if ((c.calls_ & (1u << k)) && c.listSlot_[k] == kNoSlot) {
            c.listSlot_[k] = static_cast<std::uint32_t>(lists_[k].size());
            lists_[k].push_back(&c);
        }
}

void Engine::removeFromLists(Component& c)
{
    for (int k = 0; k < 3; ++k)
        if (c.listSlot_[k] != kNoSlot) {
            lists_[k][c.listSlot_[k]] = nullptr;
            c.listSlot_[k] = kNoSlot;
            ++holes_;
        }
}

void Engine::compactLists()
{
    if (holes_ == 0) return;
    for (int k = 0; k < 3; ++k) {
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

void Engine::runStarts()
{
    // Components that a start() brings to life start in the same frame.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        startBatch_.swap(startQueue_);
        for (std::size_t i = 0; i < startBatch_.size(); ++i) {
            Component* c = startBatch_[i];
            c->startQueued_ = false;
            // Something destroyed before its first frame (a second copy of a
            // single-instance manager, say) never starts.
            if (!c->running_ || c->started_ || c->destroyQueued_ || c->gameObject().destroyQueued()) continue;
            c->started_ = true;
            guard(c, "start", [c] { c->start(); });
            if (c->running_) addToLists(*c);
        }
        startBatch_.clear();
    }
}

namespace {
template <int K> inline void call(Component* c)
{
    if constexpr (K == 0)
        c->update();
    else if constexpr (K == 1)
        c->lateUpdate();
    else
        c->fixedUpdate();
}
constexpr const char* kListNames[] = {"update", "lateUpdate", "fixedUpdate"};

template <int K> void runList(Engine& e, std::vector<Component*>& list)
{
    // Index loop: a callback may enable components, which appends to the list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        try {
            call<K>(c);
        } catch (...) {
            e.reportFailure(c, kListNames[K], std::current_exception());
        }
    }
}
} // namespace

void Engine::step(float unscaledDt)
{
    time_.unscaledDeltaTime = unscaledDt;
    time_.deltaTime = unscaledDt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += unscaledDt;
    ++time_.frameCount;
    scheduler_.setClock(time_.time, time_.unscaledTime);

    input_.beginFrame();
    if (source_) source_->poll(*this);

    runStarts();

    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    while (fixedAccumulator_ + 1e-7 >= time_.fixedDeltaTime && time_.fixedDeltaTime > 0) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        runList<2>(*this, lists_[2]);
        forEachSystem([&](System& sys) { sys.fixedStep(time_.fixedDeltaTime); });
        if (++steps == kMaxFixedSteps) {
            fixedAccumulator_ = 0;
            break;
        }
    }

    runList<0>(*this, lists_[0]);
    scheduler_.resume(time_.time, time_.unscaledTime);
    runList<1>(*this, lists_[1]);
    forEachSystem([](System& sys) { sys.afterLateUpdate(); });

    endOfFrame();
}

void Engine::endOfFrame()
{
    sweepDestroyed();
    compactLists();
    for (auto& name : pendingUnloads_) {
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
        name.swap(pendingLoad_);
        pendingAdds_.clear(); // a full load replaces any scene still waiting to be added
        bootScene(name);
    }
    auto adds = std::move(pendingAdds_);
    pendingAdds_.clear();
    for (auto& add : adds) {
        buildScene(add.name, true);
        add.op->complete();
    }
}

void Engine::setTimeScale(float scale)
{
    if (scale < 0) scale = 0;
    if (scale == time_.timeScale) return;
    time_.timeScale = scale;
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
    trace("timescale", text);
}

void Engine::addSystem(std::unique_ptr<System> s) { systems_.push_back(std::move(s)); }

// ---------------------------------------------------------------- guards, trace, buttons

void Engine::reportFailure(const Component* who, std::string_view op, std::exception_ptr e)
{
    std::string where = who ? who->typeName() + "." + std::string(op) : std::string(op);
    try {
        std::rethrow_exception(e);
    } catch (const MissingObject& m) {
        log_.error(where + " stopped: " + m.what());
    } catch (const std::exception& x) {
        log_.error(where + " stopped: " + x.what());
    } catch (...) {
        log_.error(where + " stopped: unknown error");
    }
}

void Engine::trace(std::string_view kind, std::string_view text)
{
    if (!config_.trace || !traceOut_) return;
    char head[64];
    std::snprintf(head, sizeof head, "t=%.3f f=%d ", time_.time, time_.frameCount);
    std::string line = head;
    line += kind;
    line += ' ';
    line += text;
    traceOut_(line);
}

bool Engine::pressButton(const std::string& operation)
{
    for (auto& s : scenes_)
        for (std::size_t i = 0; i < s->objects().size(); ++i) {
            auto& o = s->objects()[i];
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            for (auto& c : o->components())
                if (auto* b = dynamic_cast<Button*>(c.get()))
                    if (b->boundTo(operation) && b->isActiveAndEnabled() && b->interactable && b->click()) return true;
        }
    log_.warning("No button bound to " + operation + " is on screen");
    return false;
}

} // namespace kb
