#pragma once
// Scenes: a set of scene objects, built by code, loaded by name.

#include "platform/core/GameObject.hpp"
#include "platform/core/Sequence.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name, int handle);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int handle() const { return handle_; }
    Engine& engine() const { return *engine_; }

    // A new object, a root or a child of parent. In a live scene it wakes at
    // once when active.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    const std::vector<GameObject*>& roots() const { return roots_; }
    // Every object of the scene, in creation order.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // The first object with this path ("Canvas/Pause"), or nullptr.
    GameObject* find(const std::string& path) const;

    bool live() const { return live_; }

private:
    friend class SceneTree;
    friend class GameObject;
    friend class Transform;
    Engine* engine_;
    std::string name_;
    int handle_;
    bool live_ = false;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
};

using SceneBuilder = std::function<void(Scene&)>;

} // namespace kb
