/*
 * Implements the object tree: a GameObject owns its components, the first of them its Transform,
 * while the links between transforms are plain pointers. Only local poses are stored; world poses
 * are worked out by walking up the parents at each call, so moving a parent needs no update below
 * it. Changes of structure and activity are passed to the engine's SceneTree. State changes reach
 * it only once the scene is live; before that, flags are just stored.
 */
#include "platform/core/GameObject.hpp"

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kb {

std::string describeMissing(const char* what) { return std::string("missing object (") + what + ")"; }

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }
Scene& Component::scene() const { return object_->scene(); }

void Component::setEnabled(bool on)
{
    if (enabled_ == on) return;
    enabled_ = on;
    // object_ is null until attach() has run, so a component may set its flag earlier, for
    // instance in its constructor.
    if (object_ && object_->scene().live()) engine().sceneTree().stateChanged(*this);
}

// Worked out from the concrete class at the first call and kept: kb::GameManager gives
// "GameManager". If demangling fails, the raw type name is used.
const std::string& Component::typeName() const
{
    if (typeName_.empty()) {
        const char* mangled = typeid(*this).name();
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = (status == 0 && plain) ? plain : mangled;
        // The demangler allocates with malloc, so its result must go to free, which accepts null.
        std::free(plain);
        if (auto at = name.rfind("::"); at != std::string::npos) name = name.substr(at + 2);
        typeName_ = name;
    }
    return typeName_;
}

void Component::startSequence(std::string name, Sequence seq)
{
    engine().scheduler().start(this, std::move(name), std::move(seq));
}

// ---------------------------------------------------------------- Transform

Transform& Transform::child(int i) const
{
    if (i < 0 || i >= childCount())
        throw MissingObject(describeMissing((
            "child " + std::to_string(i) + " of " + gameObject().name() + ", which has " + std::to_string(childCount()))
                                                .c_str()));
    return *children_[static_cast<std::size_t>(i)];
}

glm::mat4 Transform::localToWorld() const
{
    // Read from right to left: scale, then rotate, then translate, then whatever the parents add.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::toMat4(localRotation_) *
        glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorld() * m : m;
}

glm::vec3 Transform::position() const
{
    // The object's own rotation and scale do not move its origin, so the parent's matrix is
    // enough.
    return parent_ ? glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

void Transform::setPosition(const glm::vec3& world)
{
    // Brings the world point into the parent's space: under an unrotated, unscaled parent at x =
    // 10, world x = 12 is stored as 2. The parent's matrix must have an inverse, so no scale above
    // may be zero.
    localPosition_ = parent_ ? glm::vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(world, 1.0f)) : world;
    touch();
}

glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::setRotation(const glm::quat& world)
{
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
    touch();
}

namespace {
float wrapDegrees(float d)
{
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below. Values within a hair of a
    // full turn, such as 359.9996, read as 0.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9995f) d = 0.0f;
    return d;
}
// Yaw about y, then pitch about x, then roll about z (applied z, x, y).
glm::quat fromEuler(const glm::vec3& deg)
{
    glm::vec3 r = glm::radians(deg);
    return glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z));
}
} // namespace

// The angles come from the rotation, not from what was set, so the same pose may read differently:
// a pitch of 100 comes back as pitch 80 with yaw and roll at 180.
glm::vec3 Transform::eulerAngles() const
{
    float y = 0, x = 0, z = 0;
    glm::extractEulerAngleYXZ(glm::toMat4(rotation()), y, x, z);
    return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

void Transform::setEulerAngles(const glm::vec3& degrees) { setRotation(fromEuler(degrees)); }
void Transform::setLocalEulerAngles(const glm::vec3& degrees) { setLocalRotation(fromEuler(degrees)); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const
{
    return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const
{
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(world, 1.0f));
}

void Transform::placeAt(const Transform& anchor)
{
    setPosition(anchor.position());
    setRotation(anchor.rotation());
}

void Transform::setParent(Transform* parent, bool keepWorldPose)
{
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so parenting a transform to itself is refused as
    // well.
    for (auto* p = parent; p; p = p->parent_)
        if (p == this) return; // never under its own subtree
    // Read before the links change, since both are worked out through the old parent.
    glm::vec3 pos = position();
    glm::quat rot = rotation();
    auto& scene = gameObject().scene();
    // A transform is listed in exactly one place, its parent's children or the scene's roots, so
    // it leaves one before joining the other.
    if (parent_)
        std::erase(parent_->children_, this);
    else
        std::erase(scene.roots_, &gameObject());
    parent_ = parent;
    scene.engine().sceneTree().structureChanged();
    if (parent_)
        parent_->children_.push_back(this);
    else
        scene.roots_.push_back(&gameObject());
    // Only position and rotation are kept; the local scale stays as it is, so the world scale may
    // change with the new parent.
    if (keepWorldPose) {
        setPosition(pos);
        setRotation(rot);
    }
    touch();
    // The new parent may be inactive where the old one was active, or the reverse; a root counts
    // as having an active parent.
    if (scene.live()) gameObject().refreshActive(parent_ ? parent_->gameObject().activeInHierarchy() : true);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene)
    , name_(std::move(name))
{
    // Put in directly rather than through attach(), so the transform is always the first
    // component, and its calls_ stays 0.
    auto t = std::make_unique<Transform>();
    t->object_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

Engine& GameObject::engine() const { return scene_->engine(); }

std::string GameObject::path() const
{
    std::string p = name_;
    // Builds from the leaf up: "Resume", "Pause/Resume", "Canvas/Pause/Resume".
    for (auto* t = transform_->parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

Component& GameObject::attach(std::unique_ptr<Component> c, unsigned calls)
{
    // The owner and the calls must be set before the scene tree hears of the component.
    c->object_ = this;
    c->calls_ = calls;
    Component& ref = *c;
    components_.push_back(std::move(c));
    engine().sceneTree().structureChanged();
    if (scene_->live()) engine().sceneTree().componentAdded(ref);
    return ref;
}

void GameObject::setActive(bool on)
{
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // Traced before the callbacks run, so that this line comes ahead of any they cause.
    if (traced && scene_->live()) engine().trace(on ? "activate" : "deactivate", path());
    if (!scene_->live()) return;
    auto* parent = transform_->parent();
    refreshActive(parent ? parent->gameObject().activeInHierarchy() : true);
}

void GameObject::refreshActive(bool parentActive)
{
    bool now = parentActive && activeSelf_;
    // An unchanged state ends the walk here: a child switched off itself stays off when its parent
    // comes on, and nothing below it is visited.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    engine().sceneTree().activityChanged();
    // Parents before children, components in the order they were added. A
    // callback may change the state again; the loops read it afresh.
    for (std::size_t i = 0; i < components_.size(); ++i) engine().sceneTree().stateChanged(*components_[i]);
    for (std::size_t i = 0; i < transform_->children_.size(); ++i)
        transform_->children_[i]->gameObject().refreshActive(activeInHierarchy_);
}

} // namespace kb
