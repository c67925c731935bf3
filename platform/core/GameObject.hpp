#pragma once
// Scene objects, their transforms and their components.

#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class Engine;
class Scene;
class SceneTree;
class GameObject;
class Transform;
class Collider;
struct Collision;

// The per-frame lists of running components, in the order the frame has them
// (fixed steps come first in a frame, see Engine.hpp).
enum class FrameList : unsigned { Update, LateUpdate, FixedUpdate };
inline constexpr std::size_t kFrameListCount = 3;
constexpr unsigned callsOf(FrameList list) { return 1u << static_cast<unsigned>(list); }

// Which per-frame lists a component joins; worked out from the overrides of
// the concrete class when it is added (see GameObject::addComponent).
enum FrameCalls : unsigned {
    kCallsUpdate = callsOf(FrameList::Update),
    kCallsLateUpdate = callsOf(FrameList::LateUpdate),
    kCallsFixedUpdate = callsOf(FrameList::FixedUpdate),
};

// A component: a piece of behaviour or state attached to one scene object.
//
// Lifecycle, in order (the engine documents and tests it):
//   awake      once, when the object is first active in the hierarchy
//              (at scene load: before any component of the scene starts)
//   onEnable   each time the component becomes active and enabled
//   start      once, before its first per-frame call
//   fixedUpdate, update, lateUpdate   per frame while active and enabled
//   onTriggerEnter, onCollisionEnter  contacts, from the physics system
//   onDisable  each time it stops being active and enabled
//   onDestroy  once, when the object or the component is destroyed
class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    Scene& scene() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const { return running_; }
    // Destroyed at the end of the current frame (getComponent no longer finds it).
    bool destroyQueued() const { return destroyQueued_; }

    // The class name, for log lines ("Menu").
    const std::string& typeName() const;

    // Start a timed sequence owned by this component; its first step runs
    // now, the rest between frames (see Sequence.hpp).
    void startSequence(std::string name, Sequence seq);

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onCollisionEnter(Collision&) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class GameObject;
    friend class SceneTree;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool running_ = false; // active in hierarchy and enabled, onEnable delivered
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyQueued_ = false;
    unsigned calls_ = 0;
    std::uint32_t listSlot_[kFrameListCount] = {~0u, ~0u, ~0u}; // place in each list, by FrameList
    mutable std::string typeName_;
};

// Position, rotation and scale relative to the parent, and the hierarchy.
class Transform : public Component {
public:
    Transform* parent() const { return parent_; }
    // Child i, counted from 0; throws MissingObject when there is none.
    Transform& child(int i) const;
    int childCount() const { return static_cast<int>(children_.size()); }
    const std::vector<Transform*>& children() const { return children_; }
    // Re-parent; keeps the world pose by default.
    void setParent(Transform* parent, bool keepWorldPose = true);

    const glm::vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const glm::vec3& p) { localPosition_ = p, touch(); }
    const glm::quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const glm::quat& q) { localRotation_ = q, touch(); }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalScale(const glm::vec3& s) { localScale_ = s, touch(); }

    glm::vec3 position() const;
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const;
    void setRotation(const glm::quat& world);
    glm::mat4 localToWorld() const;
    // Euler angles in degrees (pitch x, yaw y, roll z), as scenes set them.
    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& degrees);
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;

    // Place this at another transform: its world position, then its rotation.
    void placeAt(const Transform& anchor);

    // Raised by every pose change made through this transform's setters
    // (not by a parent's move); systems that mirror poses (physics) compare
    // it with the value they saw last.
    std::uint32_t poseVersion() const { return poseVersion_; }
    void touch() { ++poseVersion_; }

private:
    friend class GameObject;
    friend class SceneTree;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    std::uint32_t poseVersion_ = 0;
};

// A plain on/off flag, read and set as a bool, that counts its changes:
// all flags of this kind share one count, so that whoever keeps what it
// worked out from them can tell when to look again.
class CountedFlag {
public:
    CountedFlag& operator=(bool on)
    {
        if (on != on_) {
            on_ = on;
            changes_.fetch_add(1, std::memory_order_relaxed);
        }
        return *this;
    }
    operator bool() const { return on_; }
    static std::uint64_t changes() { return changes_.load(std::memory_order_relaxed); }

private:
    bool on_ = false;
    static inline std::atomic<std::uint64_t> changes_{0};
};

// A node of a scene: name, tag, active flag, transform and components.
class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    // The trace prints a line when a traced object is activated or deactivated.
    bool traced = false;
    // Physics layer, 0 to 31, for ray-cast masks.
    int layer = 0;
    // Never moves: this object and everything under it keep their pose,
    // their shapes' kind, size, colour and surface for as long as they are
    // in the scene (streets, buildings, lamp posts, trees, parked props). The
    // window then draws their shapes from batches built once, which is far
    // cheaper than one shape at a time. Switching such an object on or off,
    // destroying it, adding one or clearing the flag is fine: the batches
    // around it are built again. Lamps (shapes on an object with a Light)
    // and anything under a PosePart or an Animator stay drawn one by one
    // even here. Set it on the root of what never moves, before or after
    // the scene is live.
    CountedFlag isStatic;

    Transform& transform() const { return *transform_; }
    // Child i of this object, counted from 0; throws MissingObject when
    // there is none (see Transform::child).
    GameObject& child(int i) const;
    Scene& scene() const { return *scene_; }
    Engine& engine() const;
    // The path of names from the root, "Canvas/Pause/Resume".
    std::string path() const;

    template <class T, class... Args> T& addComponent(Args&&... args);
    // First component of kind T, or nullptr.
    template <class T> T* getComponent() const;
    // First component of kind T; throws MissingObject when there is none.
    template <class T> T& component() const;
    template <class T> T* getComponentInChildren() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Destroyed at the end of the current frame, with its children.
    bool destroyQueued() const { return destroyQueued_; }

private:
    friend class SceneTree;
    friend class Scene;
    friend class Transform;
    Component& attach(std::unique_ptr<Component> c, unsigned calls);
    void refreshActive(bool parentActive);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false; // set when the scene is live
    bool destroyQueued_ = false;
    bool gone_ = false; // being removed in this sweep
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

namespace detail {
template <class T> unsigned frameCallsOf()
{
    unsigned calls = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) calls |= kCallsUpdate;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) calls |= kCallsLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) calls |= kCallsFixedUpdate;
    return calls;
}
} // namespace detail

template <class T, class... Args> T& GameObject::addComponent(Args&&... args)
{
    static_assert(std::is_base_of_v<Component, T>, "components derive from kb::Component");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T&>(attach(std::move(c), detail::frameCallsOf<T>()));
}

inline GameObject& GameObject::child(int i) const { return transform_->child(i).gameObject(); }

template <class T> T* GameObject::getComponent() const
{
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) return t;
    return nullptr;
}

template <class T> T& GameObject::component() const
{
    if (auto* t = getComponent<T>()) return *t;
    throw MissingObject(describeMissing(("component on " + name_).c_str()));
}

template <class T> T* GameObject::getComponentInChildren() const
{
    if (auto* t = getComponent<T>()) return t;
    for (auto* ch : transform_->children())
        if (auto* t = ch->gameObject().getComponentInChildren<T>()) return t;
    return nullptr;
}

} // namespace kb
