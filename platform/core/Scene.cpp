/*
 * Adds objects to a scene and finds them by path; the scene owns its objects, while the root list
 * only points at them.
 */
#include "platform/core/Scene.hpp"

#include "platform/core/Engine.hpp"

namespace kb {

Scene::Scene(Engine& engine, std::string name, int handle)
    : engine_(&engine)
    , name_(std::move(name))
    , handle_(handle)
{
}

Scene::~Scene() = default;

GameObject& Scene::create(std::string name, GameObject* parent)
{
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    engine_->sceneTree().structureChanged();
    GameObject& go = *objects_.back();
    roots_.push_back(&go);
    if (parent)
        go.transform().setParent(&parent->transform(), false); // wakes it in a live scene
    else if (live_)
        go.refreshActive(true);
    return go;
}

GameObject* Scene::find(const std::string& path) const
{
    // Objects queued for destruction are passed over, so a replacement with the same path is found
    // at once.
    for (auto& o : objects_)
        if (!o->destroyQueued() && o->path() == path) return o.get();
    return nullptr;
}

} // namespace kb
