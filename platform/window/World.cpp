#include "platform/window/World.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Pose.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/common.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace kb::window {

namespace {

constexpr float kTau = 6.2831853f;

// Moves a motion's weight `v` towards `target` at a steady pace, the whole
// way in `seconds` (none: at once), so a switch eases a pose in and out
// instead of snapping it over in one frame.
float blendTowards(float v, float target, float seconds, float dt)
{
    if (seconds <= 0.0f) return target;
    float step = std::max(dt, 0.0f) / seconds;
    return v + std::clamp(target - v, -step, step);
}

glm::quat aboutX(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)); }
glm::quat aboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }
glm::quat aboutZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }
// A limb swung forward (towards +z) by `degrees` about its joint's x axis.
glm::quat forwardSwing(float degrees) { return aboutX(-degrees); }

float wheelRadius(const PosePart& part, const Shape* s)
{
    if (part.radius > 0) return part.radius;
    if (!s) return 0.35f;
    glm::vec3 scale = s->transform().localScale();
    // The wheel is round in x and z, so the larger of the two gives the radius: a size of 0.7 at
    // scale 1 gives 0.35. Just the shape's own local scale goes in, not its parents'.
    float r = 0.5f * std::max(s->size.x * std::abs(scale.x), s->size.z * std::abs(scale.z));
    // The result divides the rolled distance, so a shape squashed to almost nothing must not give
    // a radius near zero.
    return r > 0.01f ? r : 0.35f;
}

} // namespace

// ---------------------------------------------------------------- poses

std::uint16_t Poser::motionsOn(const Animator& anim, Character& c)
{
    const auto& params = anim.parameters();
    if (c.motionOf.size() != params.size() || c.switchesSeen != poseSwitchesVersion()) {
        const PoseSwitches& sw = poseSwitches();
        const std::pair<const std::vector<std::string>*, std::uint16_t> table[] = {{&sw.walk, kWalk}, {&sw.run, kRun},
            {&sw.sit, kSit}, {&sw.talk, kTalk}, {&sw.fight, kFight}, {&sw.stop, kStop}, {&sw.idle, kIdle},
            {&sw.open, kOpen}};
        c.motionOf.assign(params.size(), 0);
        c.named = 0;
        for (std::size_t i = 0; i < params.size(); ++i) {
            for (const auto& [names, bit] : table)
                if (std::find(names->begin(), names->end(), params[i].name) != names->end()) c.motionOf[i] |= bit;
            c.named |= c.motionOf[i];
        }
        c.switchesSeen = poseSwitchesVersion();
    }
    std::uint16_t on = 0;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].value != 0.0f) on |= c.motionOf[i];
    return on;
}

Poser::Character& Poser::advance(const Animator& anim, float dt)
{
    Character& c = characters_[&anim];
    if (c.seen == frame_) return c;
    c.seen = frame_;
    // A disabled animator holds its pose.
    if (!anim.isActiveAndEnabled()) return c;
    const std::uint16_t on = motionsOn(anim, c);
    auto is = [on](std::uint16_t bit) { return (on & bit) != 0; };
    float sit = is(kSit) ? 1.0f : 0.0f;
    float fight = is(kFight) ? 1.0f : 0.0f;
    float run = is(kRun) && sit == 0 ? 1.0f : 0.0f;
    float walk = is(kWalk) && run == 0 && sit == 0 ? 1.0f : 0.0f;
    float talk = is(kTalk) ? 1.0f : 0.0f;
    float stop = is(kStop) ? 1.0f : 0.0f;
    const float b = blendSeconds_;
    c.sit = blendTowards(c.sit, sit, b, dt);
    c.fight = blendTowards(c.fight, fight, b, dt);
    c.run = blendTowards(c.run, run, b, dt);
    c.walk = blendTowards(c.walk, walk, b, dt);
    c.talk = blendTowards(c.talk, talk, b, dt);
    c.stop = blendTowards(c.stop, stop, b, dt);
    c.open = std::clamp(c.open + (is(kOpen) ? 1.0f : -1.0f) * 1.5f * dt * anim.speed, 0.0f, 1.0f);
    // Strides: walking or running over the ground, a stride (two steps) for
    // every 1.5 m walked, 2.4 m run, so the feet keep up with the speed; in
    // place (or standing, fighting), the animation's own pace.
    float cycles = (1.6f + 1.1f * c.run + 0.6f * c.fight) * anim.speed;
    const glm::vec3 at = anim.transform().position();
    const float moved = c.hasLast ? glm::length(glm::vec2(at.x - c.last.x, at.z - c.last.z)) : 0.0f;
    c.last = at;
    c.hasLast = true;
    const float striding = std::min(1.0f, c.walk + c.run);
    if (dt > 0.0f && moved < 5.0f && moved / dt > 0.3f && striding > 0.0f) {
        const float stride = 1.5f + 0.9f * (c.run / std::max(c.walk + c.run, 1e-3f));
        cycles = cycles * (1.0f - striding) + striding * (moved / dt) / stride;
    }
    c.phase = std::fmod(c.phase + kTau * cycles * dt, kTau * 100.0f);
    return c;
}

Poser::Links Poser::linksOf(const PosePart& part, ComponentKinds& kinds)
{
    Links l;
    // Its animator: the nearest on it or above it.
    for (const Transform* p = &part.transform(); p && !l.animator; p = p->parent())
        l.animator = static_cast<const Animator*>(kinds.first(p->gameObject(), ComponentKinds::kAnimator));
    // The vehicle a steered wheel turns with: the nearest one above it.
    for (const Transform* p = &part.transform(); p; p = p->parent()) {
        const Component* c = kinds.first(p->gameObject(), ComponentKinds::kCar | ComponentKinds::kBike);
        if (!c) continue;
        if (kinds.of(*c) & ComponentKinds::kCar)
            l.car = static_cast<const VehicleController*>(c);
        else
            l.bike = static_cast<const BikeController*>(c);
        break;
    }
    l.wheel = static_cast<const Shape*>(kinds.firstInChildren(part.gameObject(), ComponentKinds::kShape));
    // Whether it stands below another part of the same character (its
    // movement then comes through that part already).
    for (const Transform* p = part.transform().parent(); p; p = p->parent()) {
        if (kinds.first(p->gameObject(), ComponentKinds::kPose)) {
            l.underAnotherPart = true;
            break;
        }
        if (l.animator && &p->gameObject() == &l.animator->gameObject()) break;
    }
    return l;
}

void Poser::relink(
    const std::vector<const PosePart*>& parts, const std::vector<const Animator*>& animators, ComponentKinds& kinds)
{
    links_.resize(parts.size());
    std::unordered_set<const Animator*> owners;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto [it, fresh] = linkOf_.try_emplace(parts[i]);
        if (fresh) it->second = linksOf(*parts[i], kinds);
        links_[i] = it->second;
        if (links_[i].animator) owners.insert(links_[i].animator);
    }
    ownsParts_.assign(animators.size(), 0);
    for (std::size_t i = 0; i < animators.size(); ++i) ownsParts_[i] = owners.count(animators[i]) ? 1 : 0;
}

Poser::Offset Poser::poseWheel(const PosePart& part, const Links& links, Part& ps)
{
    // Rolls with the distance its hub moved along the vehicle's heading.
    const Transform& tr = part.transform();
    Offset off;
    glm::vec3 pos = tr.position();
    if (ps.hasLast && tr.parent()) {
        glm::vec3 fwd = tr.parent()->forward();
        float d = glm::dot(pos - ps.last, fwd);
        if (std::abs(d) < 50.0f) ps.spin = std::fmod(ps.spin + d / wheelRadius(part, links.wheel), kTau);
    }
    ps.last = pos;
    ps.hasLast = true;
    off.rotate = glm::angleAxis(ps.spin, glm::vec3(1, 0, 0));
    if (part.role == PosePart::Role::SteeredWheel) {
        float steer = links.car ? links.car->inputs.steer : links.bike ? links.bike->inputs.steer : 0.0f;
        off.rotate = aboutY(30.0f * steer) * off.rotate;
    }
    return off;
}

Poser::Offset Poser::poseDoor(const PosePart& part, const Animator* anim, Part& ps, float dt)
{
    if (anim && anim->isActiveAndEnabled()) {
        bool open = (motionsOn(*anim, characters_[anim]) & kOpen) != 0;
        ps.open = std::clamp(ps.open + (open ? 1.0f : -1.0f) * 1.5f * dt * anim->speed, 0.0f, 1.0f);
    }
    float e = ps.open * ps.open * (3.0f - 2.0f * ps.open);
    Offset off;
    off.rotate = aboutY(part.doorAngle * e);
    return off;
}

Poser::Offset Poser::poseJoint(const PosePart& part, const Character& c, bool underAnother, float t)
{
    Offset off;
    const float s = std::sin(c.phase);
    const float a = part.amplitude;
    const float moving = std::min(1.0f, c.walk + c.run);
    const float idle = 1.0f - std::min(1.0f, moving + c.sit + c.fight + c.talk + c.stop);
    const float breathe = std::sin(t * 1.7f);
    switch (part.role) {
    case PosePart::Role::LeftLeg:
    case PosePart::Role::RightLeg: {
        float side = part.role == PosePart::Role::LeftLeg ? 1.0f : -1.0f;
        float deg = side * s * (28.0f * c.walk + 50.0f * c.run) + 88.0f * c.sit;
        off.rotate = forwardSwing(deg * a);
        break;
    }
    case PosePart::Role::LeftArm:
    case PosePart::Role::RightArm: {
        bool left = part.role == PosePart::Role::LeftArm;
        float side = left ? -1.0f : 1.0f;
        float deg = side * s * (22.0f * c.walk + 45.0f * c.run);
        deg += 3.0f * breathe * idle;
        // Punches: each arm in turn, half a cycle apart.
        float punch = std::max(0.0f, std::sin(c.phase * 1.5f + (left ? 0.0f : 3.14159f)));
        deg += c.fight * (25.0f + 60.0f * punch);
        // Talking: the right hand gestures, the left rests.
        if (!left) deg += c.talk * (30.0f + 15.0f * std::sin(t * 3.1f));
        // The traffic stop: the right arm straight out in front.
        if (!left) deg += c.stop * 92.0f;
        deg += c.sit * 30.0f;
        float out = (left ? 1.0f : -1.0f) * (4.0f + 6.0f * c.run);
        off.rotate = forwardSwing(deg * a) * aboutZ(out * a);
        break;
    }
    case PosePart::Role::LeftKnee:
    case PosePart::Role::RightKnee: {
        // Most bent as the thigh swings through under the body (the foot
        // clears the ground), straight as it reaches forward to land; a
        // boxer's crouch fighting; the shin hangs down from a seated thigh.
        float side = part.role == PosePart::Role::LeftKnee ? 1.0f : -1.0f;
        float swing = std::max(0.0f, side * std::cos(c.phase));
        float bend =
            c.walk * (5.0f + 45.0f * swing) + c.run * (18.0f + 80.0f * swing) + 88.0f * c.sit + 16.0f * c.fight;
        off.rotate = aboutX(bend * a); // the shin goes back
        break;
    }
    case PosePart::Role::LeftElbow:
    case PosePart::Role::RightElbow: {
        // A little bent at rest, more with each stride, a runner's right
        // angle, the guard when fighting (straight as the fist goes out),
        // the talking hand; the stopping arm is straight.
        bool left = part.role == PosePart::Role::LeftElbow;
        float side = left ? -1.0f : 1.0f;
        float ahead = std::max(0.0f, side * s); // the arm swinging forward
        float punch = std::max(0.0f, std::sin(c.phase * 1.5f + (left ? 0.0f : 3.14159f)));
        float bend = 6.0f + c.walk * (12.0f + 16.0f * ahead) + c.run * (72.0f + 15.0f * ahead) +
            c.fight * (95.0f - 80.0f * punch) + 35.0f * c.sit;
        if (!left) bend += c.talk * (40.0f + 20.0f * std::sin(t * 3.1f));
        if (!left) bend *= 1.0f - c.stop;
        off.rotate = forwardSwing(bend * a); // the forearm comes forward
        break;
    }
    case PosePart::Role::Head: {
        float nod = c.talk * 7.0f * std::sin(t * 5.3f) + idle * 1.5f * breathe;
        off.rotate = aboutX(nod * a);
        break;
    }
    case PosePart::Role::Body: {
        float lean = 8.0f * c.run + 4.0f * c.fight;
        off.rotate = aboutX(lean * a) * aboutY(c.fight * 10.0f * s * a);
        off.translate.y = (0.05f * std::abs(s) * c.run + 0.01f * breathe * idle) * a;
        break;
    }
    default: break;
    }
    // Sitting lowers the whole character; parts below other parts come down
    // with them, and parts held still stay where they are (a rider's, who
    // sits on his saddle).
    if (c.sit > 0.001f && !underAnother && a > 0.0f) off.translate.y -= 0.45f * c.sit;
    return off;
}

Poser::Offset Poser::poseWholeObject(
    const Animator& anim, const Character& c, bool door, float t, ComponentKinds& kinds)
{
    Offset off;
    if (door) {
        // On a hinge at the leaf's left edge.
        const Transform& tr = anim.transform();
        float e = c.open * c.open * (3.0f - 2.0f * c.open);
        const auto* leaf = static_cast<const Shape*>(kinds.first(anim.gameObject(), ComponentKinds::kShape));
        glm::vec3 hinge(leaf ? -0.5f * leaf->size.x : 0.0f, 0.0f, 0.0f);
        glm::vec3 arm = tr.localRotation() * (tr.localScale() * hinge);
        off.rotate = aboutY(-85.0f * e);
        off.translate = arm - off.rotate * arm;
    } else {
        // A character without joints: bobs, leans, sinks or nods as one.
        const float s = std::sin(c.phase);
        float bob = std::abs(s) * (0.04f * c.walk + 0.09f * c.run + 0.03f * c.fight);
        off.translate.y = bob - 0.35f * c.sit;
        float lean =
            10.0f * c.run + 3.0f * c.walk * s - 8.0f * c.sit - 4.0f * c.stop + c.talk * 3.0f * std::sin(t * 5.3f);
        off.rotate = aboutY(12.0f * c.fight * s) * aboutX(lean) * aboutZ(3.0f * c.walk * s);
    }
    return off;
}

void Poser::forgetUnseen()
{
    // Destroyed parts and characters.
    if (frame_ % 120 != 0) return;
    std::erase_if(parts_, [this](const auto& e) { return frame_ - e.second.seen > 60; });
    std::erase_if(characters_, [this](const auto& e) { return frame_ - e.second.seen > 60; });
}

void Poser::update(const std::vector<const PosePart*>& parts, const std::vector<const Animator*>& animators, float dt,
    double unscaledTime, ComponentKinds& kinds, bool relisted, std::uint64_t structure)
{
    ++frame_;
    offsets_.clear();
    const float t = static_cast<float>(std::fmod(unscaledTime, 1000.0));
    if (structure != linkedStructure_) {
        linkOf_.clear();
        linkedStructure_ = structure;
        relisted = true;
    }
    if (relisted || links_.size() != parts.size() || ownsParts_.size() != animators.size())
        relink(parts, animators, kinds);

    // The joints: wheels roll, doors swing, people move by their animator.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PosePart& part = *parts[i];
        const Links& links = links_[i];
        const Transform& tr = part.transform();
        Part& ps = parts_[&tr];
        ps.seen = frame_;
        Offset off;
        switch (part.role) {
        case PosePart::Role::Wheel:
        case PosePart::Role::SteeredWheel: off = poseWheel(part, links, ps); break;
        case PosePart::Role::Door: off = poseDoor(part, links.animator, ps, dt); break;
        default:
            if (links.animator) off = poseJoint(part, advance(*links.animator, dt), links.underAnotherPart, t);
            break;
        }
        offsets_[&tr] = off;
    }

    // Animators with no parts of their own move their whole object, when
    // they have a switch of a door's or a character's.
    for (std::size_t i = 0; i < animators.size(); ++i) {
        const Animator* anim = animators[i];
        if (ownsParts_[i] || offsets_.count(&anim->transform())) continue;
        Character& c = characters_[anim];
        motionsOn(*anim, c);
        if (!(c.named & (kOpen | kCharacter))) continue;
        offsets_[&anim->transform()] = poseWholeObject(*anim, advance(*anim, dt), (c.named & kOpen) != 0, t, kinds);
    }
    forgetUnseen();
}

// ---------------------------------------------------------------- gathering

std::uint16_t ComponentKinds::of(const Component& c)
{
    const std::type_info* key = &typeid(c);
    auto it = kinds_.find(key);
    if (it != kinds_.end()) return it->second;
    std::uint16_t m = 0;
    if (dynamic_cast<const Shape*>(&c)) m |= kShape;
    if (dynamic_cast<const Light*>(&c)) m |= kLight;
    if (dynamic_cast<const PosePart*>(&c)) m |= kPose;
    if (dynamic_cast<const Canvas*>(&c)) m |= kCanvas;
    if (dynamic_cast<const VirtualJoystick*>(&c)) m |= kJoystick;
    if (dynamic_cast<const Minimap*>(&c)) m |= kMinimap;
    if (dynamic_cast<const VehicleController*>(&c)) m |= kCar;
    if (dynamic_cast<const BikeController*>(&c)) m |= kBike;
    if (dynamic_cast<const Animator*>(&c)) m |= kAnimator;
    if (dynamic_cast<const Camera*>(&c)) m |= kCamera;
    if (dynamic_cast<const MinimapMarker*>(&c)) m |= kMarker;
    if (dynamic_cast<const Indoors*>(&c)) m |= kIndoors;
    if (dynamic_cast<const Daylight*>(&c)) m |= kDaylight;
    kinds_.emplace(key, m);
    return m;
}

const Component* ComponentKinds::first(const GameObject& obj, std::uint16_t kinds)
{
    for (const auto& c : obj.components())
        if ((of(*c) & kinds) && !c->destroyQueued()) return c.get();
    return nullptr;
}

const Component* ComponentKinds::firstInChildren(const GameObject& obj, std::uint16_t kinds)
{
    if (const Component* c = first(obj, kinds)) return c;
    for (const Transform* ch : obj.transform().children())
        if (const Component* c = firstInChildren(ch->gameObject(), kinds)) return c;
    return nullptr;
}

bool WorldGatherer::refresh(const Engine& engine)
{
    const std::uint64_t version = engine.sceneTree().structureVersion(), flags = CountedFlag::changes();
    // The entries hold raw pointers, so any difference in engine, structure or flag count rebuilds
    // all of them before list reads them again. The result tells gather whether that happened.
    if (seenEngine_ == &engine && seenStructure_ == version && seenFlags_ == flags) return false;
    seenEngine_ = &engine;
    seenStructure_ = version;
    seenFlags_ = flags;
    entries_.clear();
    for (auto& scene : engine.scenes())
        for (auto& obj : scene->objects())
            for (auto& comp : obj->components()) {
                const std::uint16_t cat = categoryOf(*comp);
                if (!cat) continue;
                // Being static is inherited: one static object anywhere above the shape, or its
                // own, is enough.
                bool underStatic = false;
                if (cat & kShape)
                    for (const Transform* t = &comp->transform(); t && !underStatic; t = t->parent())
                        underStatic = t->gameObject().isStatic;
                // The entries of one object end up next to each other, and list relies on that to
                // check each object once.
                entries_.push_back({comp.get(), obj.get(), cat, underStatic});
            }
    return true;
}

void WorldGatherer::list()
{
    moving_.clear();
    staticCandidates_.clear();
    lights_.clear();
    daylights_.clear();
    parts_.clear();
    animators_.clear();
    canvases_.clear();
    joysticks_.clear();
    minimaps_.clear();
    markers_.clear();
    cars_.clear();
    bikes_.clear();
    cameras_.clear();
    indoors_.clear();
    const GameObject* object = nullptr;
    bool live = false;
    for (const Entry& e : entries_) {
        const Component* c = e.component;
        if (e.object != object) {
            object = e.object;
            live = object->activeInHierarchy() && !object->destroyQueued();
        }
        if (!live) continue;
        const std::uint16_t cat = e.category;
        if (cat & kShape) {
            auto* s = static_cast<const Shape*>(c);
            if (s->visible()) (batchStatics && e.underStatic ? staticCandidates_ : moving_).push_back(s);
        }
        if (cat & kLight) lights_.push_back(static_cast<const Light*>(c));
        if (cat & kDaylight) {
            auto* d = static_cast<const Daylight*>(c);
            if (d->isActiveAndEnabled()) daylights_.push_back(d);
        }
        if (cat & kPose) {
            if (c->isActiveAndEnabled()) parts_.push_back(static_cast<const PosePart*>(c));
        }
        if (cat & kCanvas) canvases_.push_back(static_cast<const Canvas*>(c));
        if (cat & kJoystick) joysticks_.push_back(static_cast<const VirtualJoystick*>(c));
        if (cat & kMinimap) minimaps_.push_back(static_cast<const Minimap*>(c));
        if (cat & kCar) cars_.push_back(static_cast<const VehicleController*>(c));
        if (cat & kBike) bikes_.push_back(static_cast<const BikeController*>(c));
        if (cat & kAnimator) animators_.push_back(static_cast<const Animator*>(c));
        if (cat & kMarker) {
            auto* m = static_cast<const MinimapMarker*>(c);
            if (m->shown()) markers_.push_back(m);
        }
        if (cat & kCamera) {
            auto* cam = static_cast<const Camera*>(c);
            if (cam->isActiveAndEnabled()) cameras_.push_back(cam);
        }
        if (cat & kIndoors) {
            auto* room = static_cast<const Indoors*>(c);
            if (room->isActiveAndEnabled()) indoors_.push_back(room);
        }
    }
}

bool WorldGatherer::staticsChanged(bool relisted)
{
    // Quick way out for the usual frame: with the lists untouched, comparing pose versions is
    // enough and nothing is hashed.
    if (!relisted && staticsGathered_) {
        // The same shapes on the same objects: only a pose can have moved.
        bool moved = false;
        for (const auto& [t, pose] : staticPoses_) moved = moved || t->poseVersion() != pose;
        if (!moved) return false;
    }
    // Which shapes, their objects' components and their own pose changes.
    std::uint64_t sig = 1469598103934665603ull;
    // Each value is folded in by xor and then multiplied, so the order of the shapes counts as
    // well as which they are.
    auto mix = [&sig](std::uint64_t v) { sig = (sig ^ v) * 1099511628211ull; };
    staticPoses_.clear();
    for (const Shape* s : staticCandidates_) {
        mix(reinterpret_cast<std::uintptr_t>(s));
        // A component added to or removed from the object can change whether the shape may be
        // batched, for example a light.
        mix(s->gameObject().components().size());
        mix(s->transform().poseVersion());
        staticPoses_.push_back({&s->transform(), s->transform().poseVersion()});
    }
    // A relisting that yields the same shapes in the same poses ends here, and the gathered set is
    // kept. When staticsGathered_ is false, the set is gathered whatever the signature says.
    if (staticsGathered_ && sig == staticSignature_) return false;
    staticSignature_ = sig;
    return true;
}

glm::mat4 WorldGatherer::localOf(const Transform& t) const
{
    glm::vec3 p = t.localPosition();
    glm::quat q = t.localRotation();
    if (const Poser::Offset* off = poser_.offsetOf(&t)) {
        p += off->translate;
        // The offset's rotation goes on the left, so it turns about the parent's axes after the
        // object's own rotation, and its translation is in the parent's space too.
        q = off->rotate * q;
    }
    glm::mat4 m = glm::mat4_cast(q);
    m[3] = glm::vec4(p, 1.0f);
    const glm::vec3& s = t.localScale();
    // Scaling the three columns equals multiplying by a scale matrix on the right; the position
    // column is untouched.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    return m;
}

glm::mat4 WorldGatherer::worldOf(const Transform& t)
{
    const Transform* parent = t.parent();
    if (!parent) return localOf(t);
    // Only parents are remembered, since siblings share them, while a leaf's own matrix is
    // returned without being stored. gather clears the memo at its start, so poses from an earlier
    // frame cannot leak in.
    auto it = memo_.find(parent);
    glm::mat4 pw;
    if (it != memo_.end()) {
        pw = it->second;
    } else {
        pw = worldOf(*parent);
        memo_.emplace(parent, pw);
    }
    return pw * localOf(t);
}

void WorldGatherer::gather(const Engine& engine, WorldFrame& out)
{
    out.shapes.clear();
    out.meshData.clear();
    out.points.clear();
    out.hasSun = false;
    out.statics = nullptr;
    out.camera = nullptr;
    lamps_.clear();
    memo_.clear();

    bool relisted = refresh(engine);
    const std::uint64_t activity = engine.sceneTree().activityVersion();
    if (relisted || !listed_ || activity != seenActivity_ || batchStatics != listedBatched_) {
        seenActivity_ = activity;
        listed_ = true;
        listedBatched_ = batchStatics;
        list();
        relisted = true;
    }
    out.canvases.assign(canvases_.begin(), canvases_.end());
    out.joysticks.assign(joysticks_.begin(), joysticks_.end());
    out.minimaps.assign(minimaps_.begin(), minimaps_.end());
    out.markers.assign(markers_.begin(), markers_.end());
    out.cars.assign(cars_.begin(), cars_.end());
    out.bikes.assign(bikes_.begin(), bikes_.end());
    // The camera on screen, as Camera::active picks it: the highest depth,
    // of equal ones the latest in scene order.
    for (const Camera* cam : cameras_)
        if (!out.camera || cam->depth >= out.camera->depth) out.camera = cam;

    poser_.update(parts_, animators_, engine.time().deltaTime, engine.time().unscaledTime, kinds_, relisted,
        engine.sceneTree().structureVersion());

    // The rooms, before any shape: whether one is indoors goes with it.
    rooms_.clear();
    std::uint64_t roomsSig = 1469598103934665603ull;
    for (const Indoors* room : indoors_) {
        const glm::mat4 m = worldOf(room->transform());
        glm::vec3 half(0.0f);
        for (int i = 0; i < 3; ++i) half += glm::abs(glm::vec3(m[i])) * (0.5f * std::abs(room->size[i]));
        const glm::vec3 c(m[3]);
        rooms_.push_back({c - half, c + half});
        for (float v : {c.x, c.y, c.z, half.x, half.y, half.z}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            roomsSig = (roomsSig ^ bits) * 1099511628211ull;
        }
    }
    if (roomsSig != roomsSignature_) {
        roomsSignature_ = roomsSig;
        staticsGathered_ = false; // sorted into the rooms again
    }
    out.rooms.assign(rooms_.begin(), rooms_.end());

    // Lights: the first lit directional one is the sun; lit points and spots
    // glow; a shape on a light's object is its lamp. One that waits for the
    // dark is lit as far as the hour says, and by day its lamp looks as made.
    const Daylight* hour = daylights_.empty() ? nullptr : daylights_.front();
    out.dusk = hour ? std::clamp(hour->dusk, 0.0f, 1.0f) : 0.0f;
    for (const Light* l : lights_) {
        const float strength = l->afterDark ? out.dusk : 1.0f;
        const bool lit = l->lit() && strength > 0.0f;
        const LampLook look = lit ? LampLook::Lit : l->afterDark ? LampLook::AsMade : LampLook::Unlit;
        auto [it, fresh] = lamps_.emplace(&l->gameObject(), look);
        if (!fresh) it->second = std::min(it->second, look);
        if (!lit) continue;
        glm::vec3 color = glm::vec3(l->color) * l->intensity * strength;
        if (l->type == Light::Type::Directional) {
            if (!out.hasSun) {
                out.hasSun = true;
                glm::vec3 d = l->transform().forward();
                out.sunDirection = glm::length(d) > 1e-4f ? glm::normalize(d) : glm::vec3(0, -1, 0);
                out.sunColor = color;
            }
        } else if (l->intensity * strength * l->range > 0.05f) { // else too faint to light anything
            PointLight p{l->transform().position(), std::max(l->range, 0.01f), color};
            if (l->type == Light::Type::Spot) {
                const glm::vec3 f = l->transform().forward();
                p.direction = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0, -1, 0);
                p.coneCos = std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f));
            }
            out.points.push_back(p);
        }
    }

    // The hour's sky: the first Daylight's, or the defaults.
    out.hasDaylight = !daylights_.empty();
    const WorldFrame plain;
    const Daylight* d = out.hasDaylight ? daylights_.front() : nullptr;
    out.zenith = d ? glm::vec3(d->zenith) : plain.zenith;
    out.horizon = d ? glm::vec3(d->horizon) : plain.horizon;
    out.skyLight = d ? glm::vec3(d->skyLight) : plain.skyLight;
    out.groundLight = d ? glm::vec3(d->groundLight) : plain.groundLight;
    out.haze = d ? std::max(d->haze, 0.0f) : 1.0f;
    if (d && out.hasSun) {
        const glm::vec3 dir = d->sunDirection;
        out.sunDirection = glm::length(dir) > 1e-4f ? glm::normalize(dir) : glm::vec3(0, -1, 0);
        out.sunColor = glm::vec3(d->sunColor);
    }

    // Static shapes: the set is compared with last frame's by a signature
    // (which shapes, their objects' components and their own pose changes);
    // they are gathered again only when it differs.
    shapes_.assign(moving_.begin(), moving_.end());
    if (batchStatics) {
        if (staticsChanged(relisted)) {
            staticsGathered_ = true;
            gatherStatics(staticCandidates_);
        }
        // Lamps, posed parts and glass under a static root are drawn one by one.
        shapes_.insert(shapes_.end(), drawnAlone_.begin(), drawnAlone_.end());
        out.statics = statics_.shapes.empty() && statics_.version == 0 ? nullptr : &statics_;
    } else if (!statics_.shapes.empty()) {
        statics_.shapes.clear();
        ++statics_.version;
        staticsGathered_ = false;
        out.statics = &statics_;
    }

    out.shapes.reserve(shapes_.size());
    for (const Shape* s : shapes_) {
        ShapeInstance inst;
        if (!instanceOf(*s, inst)) continue;
        if (inst.mesh) addMeshData(*s, inst, out);
        out.shapes.push_back(inst);
    }
}

void WorldGatherer::addMeshData(const Shape& s, ShapeInstance& inst, WorldFrame& out)
{
    inst.meshData = static_cast<std::uint32_t>(out.meshData.size());
    // An unset tint is the shape's colour (a lamp's, dimmed while it is off).
    for (const Color& t : s.tints) out.meshData.push_back(t.a > 0.0f ? glm::vec4(t) : inst.color);
    const Mesh& mesh = *inst.mesh;
    if (!mesh.skinned()) return;
    // Each bone as posed now, times its rest pose undone: a vertex at rest
    // in the mesh's space goes where its bone carries it, in the world.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (std::size_t i = 0; i < mesh.inverseBind.size(); ++i) {
        glm::mat4 m = inst.model;
        if (i < s.bones.size())
            if (const GameObject* b = s.bones[i].get()) m = worldOf(b->transform()) * mesh.inverseBind[i];
        const glm::mat4 t = glm::transpose(m);
        out.meshData.push_back(t[0]);
        out.meshData.push_back(t[1]);
        out.meshData.push_back(t[2]);
        lo = glm::min(lo, glm::vec3(m[3]));
        hi = glm::max(hi, glm::vec3(m[3]));
    }
    // The bounds follow the bones: round where they are, as far as the
    // mesh reaches from its middle at rest.
    const float reach = 0.5f * glm::length(mesh.hi() - mesh.lo());
    inst.center = 0.5f * (lo + hi);
    inst.radius = 0.5f * glm::length(hi - lo) + reach;
}

bool WorldGatherer::batchable(const Shape& s)
{
    auto [it, fresh] = batchable_.emplace(&s, true);
    if (!fresh) return it->second;
    bool ok = s.color.a >= 0.999f && s.surface != Shape::Surface::Shadow && s.kind != Shape::Kind::Mesh;
    const GameObject& obj = s.gameObject();
    for (auto& c : obj.components())
        if (categoryOf(*c) & kLight) ok = false;
    for (const Transform* t = &s.transform(); t && ok; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (categoryOf(*c) & (kPose | kAnimator)) ok = false;
    it->second = ok;
    return ok;
}

void WorldGatherer::gatherStatics(const std::vector<const Shape*>& candidates)
{
    batchable_.clear();
    drawnAlone_.clear();
    statics_.shapes.clear();
    // Tells a holder of the earlier set that its contents are out of date.
    ++statics_.version;
    for (const Shape* s : candidates) {
        if (!batchable(*s)) {
            drawnAlone_.push_back(s);
            continue;
        }
        ShapeInstance inst;
        if (instanceOf(*s, inst)) statics_.shapes.push_back(inst);
    }
    // The set may live for many frames, so spare capacity is given back.
    statics_.shapes.shrink_to_fit();
}

bool WorldGatherer::instanceOf(const Shape& sh, ShapeInstance& inst)
{
    const Shape* s = &sh;
    glm::vec3 size = s->size;
    if (s->kind == Shape::Kind::Plane) size.y = std::max(size.y, 1.0f);
    glm::mat4 world = worldOf(s->transform());
    world[0] *= size.x;
    world[1] *= size.y;
    world[2] *= size.z;
    inst.model = world;
    glm::mat3 n = glm::inverseTranspose(glm::mat3(world));
    if (!std::isfinite(n[0][0]) || !std::isfinite(n[1][1]) || !std::isfinite(n[2][2])) return false; // flat to nothing
    inst.normal0 = glm::vec4(n[0], 0.0f);
    inst.normal1 = glm::vec4(n[1], static_cast<float>(s->surface));
    inst.normal2 = glm::vec4(n[2], std::clamp(s->selfLit, 0.0f, 1.0f));
    inst.color = s->color;
    if (auto it = lamps_.find(&s->gameObject()); it != lamps_.end()) {
        if (it->second == LampLook::Lit)
            inst.normal0.w = 1.0f;
        else if (it->second == LampLook::Unlit)
            inst.color = glm::vec4(glm::vec3(inst.color) * 0.3f, inst.color.a);
    }
    inst.center = glm::vec3(world[3]);
    float longest = std::max(
        {glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])), glm::length(glm::vec3(world[2]))});
    static constexpr float kRadius[] = {
        0.8661f, 1.1181f, 1.0f, 0.5f, 7.0711f}; // unit meshes: box, cylinder, capsule, sphere, plane
    inst.kind = static_cast<std::uint8_t>(s->kind);
    if (s->kind == Shape::Kind::Mesh) {
        // Round the middle of the mesh's bounds.
        inst.mesh = s->mesh.get();
        inst.center = glm::vec3(world * glm::vec4(0.5f * (inst.mesh->lo() + inst.mesh->hi()), 1.0f));
        inst.radius = longest * 0.5f * glm::length(inst.mesh->hi() - inst.mesh->lo());
    } else {
        inst.radius = longest * kRadius[inst.kind];
    }
    inst.mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    for (const auto& [lo, hi] : rooms_)
        if (glm::all(glm::greaterThan(inst.center, lo)) && glm::all(glm::lessThan(inst.center, hi))) {
            inst.normal2.w += 2.0f; // see isIndoors
            break;
        }
    return true;
}

} // namespace kb::window
