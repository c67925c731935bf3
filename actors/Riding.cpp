#include "actors/Riding.hpp"

#include "platform/physics/PathMover.hpp"
#include "platform/render/Pose.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace kelbrook::riding {

LimbPose reach(const Limb& limb, const glm::vec3& at, const glm::vec3& target, const glm::vec3& pole)
{
    LimbPose out;
    const float a = limb.upper;
    const float b = glm::length(limb.end);
    const glm::vec3 d = target - at;
    const float far = glm::length(d);
    const float shortest = std::abs(a - b) + 1e-4f, longest = a + b - 1e-4f;
    out.reached = far >= shortest && far <= longest;
    const float c = std::clamp(far, shortest, longest);
    const glm::vec3 along = far > 1e-6f ? d / far : glm::vec3(0.0f, -1.0f, 0.0f);
    // The way the middle joint sticks out, square to the line from the joint
    // to the target.
    glm::vec3 out2 = pole - glm::dot(pole, along) * along;
    if (glm::length(out2) < 1e-5f) out2 = glm::cross(along, glm::vec3(1.0f, 0.0f, 0.0f));
    if (glm::length(out2) < 1e-5f) out2 = glm::vec3(0.0f, 0.0f, 1.0f);
    out2 = glm::normalize(out2);
    // The triangle of the two segments and the line to the target.
    const float cosAtJoint = std::clamp((a * a + c * c - b * b) / (2.0f * a * c), -1.0f, 1.0f);
    const float atJoint = std::acos(cosAtJoint);
    const glm::vec3 upperDir = std::cos(atJoint) * along + std::sin(atJoint) * out2;
    const glm::vec3 middle = at + a * upperDir;
    // The joint's axes: its -y down the upper segment, its x the middle
    // joint's hinge; a knee's shin turns back (to -z), so the knee sticks out
    // to +z; an elbow's forearm turns forward, the elbow out to -z.
    const glm::vec3 y = -upperDir;
    const glm::vec3 ahead = limb.bendsBack ? out2 : -out2;
    const glm::vec3 x = glm::normalize(glm::cross(y, ahead));
    const glm::vec3 z = glm::cross(x, y);
    out.joint = glm::quat_cast(glm::mat3(x, y, z));
    // The middle joint turns the end from where it rests onto the target.
    const glm::vec3 toEnd = glm::inverse(out.joint) * (at + c * along - middle);
    const float now = std::atan2(toEnd.z, -toEnd.y);
    const float rest = std::atan2(limb.end.z, -limb.end.y);
    out.middle = glm::angleAxis(rest - now, glm::vec3(1.0f, 0.0f, 0.0f));
    return out;
}

} // namespace kelbrook::riding

namespace {

constexpr float kTau = 6.2831853f;

// Holds a pose joint still for the animator (riding sets it).
void hold(kb::GameObject* joint)
{
    if (!joint) return;
    if (auto* part = joint->getComponent<kb::PosePart>()) part->amplitude = 0.0f;
}

} // namespace

void Riding::start()
{
    if (!mountOnSetOff && !mounted_) mount();
}

void Riding::mount()
{
    kb::GameObject* s = seat.get();
    if (!s) return;
    mounted_ = true;
    // Onto the saddle, facing the way the vehicle goes.
    kb::Transform& me = transform();
    if (kb::Transform* parent = me.parent())
        me.setLocalPosition(parent->inverseTransformPoint(s->transform().position()));
    else
        me.setPosition(s->transform().position());
    me.setRotation(s->transform().rotation());
    for (const auto& j : {hips, leftLeg, rightLeg, leftKnee, rightKnee, leftArm, rightArm, leftElbow, rightElbow})
        hold(j.get());
    // A rider's shadow is the vehicle's.
    if (kb::GameObject* m = model.get())
        for (int i = 0; i < m->transform().childCount(); ++i) {
            kb::GameObject& c = m->child(i);
            if (c.name() == "ShadowPatch") c.setActive(false);
        }
    hasLast_ = false;
    turnCrank();
    pose();
}

void Riding::turnCrank()
{
    kb::GameObject* c = crank.get();
    if (!c) return;
    kb::Transform& t = c->transform();
    const glm::vec3 p = t.position();
    if (hasLast_ && t.parent() && metresPerTurn > 0.0f) {
        const float rolled = glm::dot(p - last_, t.parent()->forward());
        // A vehicle put somewhere else has not rolled there.
        if (std::abs(rolled) < 5.0f) crankAngle_ = std::fmod(crankAngle_ + kTau * rolled / metresPerTurn, kTau);
    }
    last_ = p;
    hasLast_ = true;
    const glm::vec3 x{1.0f, 0.0f, 0.0f};
    t.setLocalRotation(glm::angleAxis(crankAngle_, x));
    // The pedals stay level as the crank turns them round.
    for (const auto& pedal : {leftFoot, rightFoot})
        if (kb::GameObject* p2 = pedal.get(); p2 && p2->transform().parent() != nullptr)
            p2->transform().setLocalRotation(glm::angleAxis(-crankAngle_, x));
}

void Riding::pose()
{
    kb::GameObject *m = model.get(), *h = hips.get(), *s = seat.get();
    if (!m || !h || !s) return;
    const glm::vec3 x{1.0f, 0.0f, 0.0f};
    // The hips on the saddle, the torso leant over the bars, the head up.
    kb::Transform& root = transform();
    const kb::Transform& st = s->transform();
    m->transform().setLocalPosition(root.inverseTransformPoint(st.position() + st.up() * saddle));
    h->transform().setLocalRotation(glm::angleAxis(glm::radians(lean), x));
    if (kb::GameObject* n = head.get()) n->transform().setLocalRotation(glm::angleAxis(glm::radians(-headUp), x));
    // Each limb to its part of the vehicle, in the space of the joint's parent.
    auto limb = [](kb::GameObject* joint, kb::GameObject* middle, kb::GameObject* target, const glm::vec3& end,
                    bool bendsBack, const glm::vec3& pole) {
        if (!joint || !middle || !target) return;
        const kb::Transform* parent = joint->transform().parent();
        if (!parent) return;
        kelbrook::riding::Limb l;
        l.upper = glm::length(middle->transform().localPosition());
        l.end = end;
        l.bendsBack = bendsBack;
        const glm::vec3 poleHere = glm::inverse(parent->rotation()) * pole;
        const kelbrook::riding::LimbPose p = kelbrook::riding::reach(l, joint->transform().localPosition(),
            parent->inverseTransformPoint(target->transform().position()), poleHere);
        joint->transform().setLocalRotation(p.joint);
        middle->transform().setLocalRotation(p.middle);
    };
    const glm::quat facing = m->transform().rotation();
    for (int side = 0; side < 2; ++side) {
        const float out = side == 0 ? 1.0f : -1.0f; // the left is +x
        // Knees forward and a little out, round the tank or the top tube;
        // elbows back, down and out.
        limb(side == 0 ? leftLeg.get() : rightLeg.get(), side == 0 ? leftKnee.get() : rightKnee.get(),
            side == 0 ? leftFoot.get() : rightFoot.get(), sole, true, facing * glm::vec3(0.35f * out, 0.0f, 1.0f));
        limb(side == 0 ? leftArm.get() : rightArm.get(), side == 0 ? leftElbow.get() : rightElbow.get(),
            side == 0 ? leftGrip.get() : rightGrip.get(), palm, false, facing * glm::vec3(0.8f * out, -1.0f, -0.5f));
    }
}

void Riding::lateUpdate()
{
    if (!mounted_) {
        if (!mountOnSetOff) return;
        const kb::GameObject* v = vehicle.get();
        const auto* mover = v ? v->getComponent<kb::PathMover>() : nullptr;
        if (!mover || !mover->isActiveAndEnabled()) return;
        mount();
        return;
    }
    turnCrank();
    pose();
}
