#include "story/TalkStage.hpp"

#include "mission/GameManager.hpp"
#include "platform/physics/Physics.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace {
// The yaw (degrees about the vertical) that looks along d.
float yawAlong(const glm::vec3& d) { return glm::degrees(std::atan2(d.x, d.z)); }

void face(kb::GameObject& who, const glm::vec3& at)
{
    const glm::vec3 d = at - who.transform().position();
    if (d.x * d.x + d.z * d.z < 1e-4f) return;
    who.transform().setEulerAngles({0.0f, yawAlong(d), 0.0f});
}
} // namespace

int TalkStage::speakers(kb::GameObject* out[3]) const
{
    int n = 0;
    auto add = [&](const kb::Ref<kb::GameObject>& r) {
        if (r && r->activeInHierarchy()) out[n++] = r.get();
    };
    add(GM->player);
    const int level = GM->Level;
    if (level >= 0 && level < partner.length()) add(partner[level]);
    if (level >= 0 && level < secondPartner.length()) add(secondPartner[level]);
    return n;
}

void TalkStage::onEnable()
{
    if (!GM) return;
    faceEachOther();
    side_ = 1.0f;
    frame();
    // The other side when a wall or a car stands between the speakers and
    // the camera on this one.
    if (blocked()) {
        side_ = -1.0f;
        frame();
        if (blocked()) {
            side_ = 1.0f; // blocked both ways: the first side, as good as any
            frame();
        }
    }
}

bool TalkStage::blocked() const
{
    // From just beside the speakers (they stand across the line of sight) to the camera.
    const glm::vec3 eye = transform().position();
    const glm::vec3 out = eye - lookedAt_;
    const float reach = glm::length(out);
    if (reach < 1.0f) return false;
    const glm::vec3 d = out / reach;
    const glm::vec3 from = lookedAt_ + d * 0.6f;
    return kb::Physics::raycast(engine(), from, d, reach - 0.6f, kb::LayerMask::all()).has_value();
}

void TalkStage::lateUpdate()
{
    if (GM) frame();
}

void TalkStage::faceEachOther()
{
    kb::GameObject* who[3];
    const int n = speakers(who);
    if (n < 2) return;
    glm::vec3 others(0.0f);
    for (int i = 1; i < n; ++i) others += who[i]->transform().position();
    others /= static_cast<float>(n - 1);
    face(*who[0], others);
    for (int i = 1; i < n; ++i) face(*who[i], who[0]->transform().position());
}

void TalkStage::frame()
{
    kb::GameObject* who[3];
    const int n = speakers(who);
    if (n == 0) return;
    glm::vec3 centre(0.0f);
    for (int i = 0; i < n; ++i) centre += who[i]->transform().position();
    centre /= static_cast<float>(n);
    float spread = 0.0f;
    for (int i = 0; i < n; ++i) spread = std::max(spread, glm::length(who[i]->transform().position() - centre));

    // Across the line between the inspector and the others, on the side the
    // inspector's right hand points to, back far enough for the spread.
    glm::vec3 across =
        n > 1 ? who[1]->transform().position() - who[0]->transform().position() : who[0]->transform().forward();
    across.y = 0.0f;
    if (glm::length(across) < 1e-3f) across = {0.0f, 0.0f, 1.0f};
    across = glm::normalize(across);
    const glm::vec3 side = glm::vec3(across.z, 0.0f, -across.x) * side_;
    const float back = std::max(minDistance, 2.4f * spread + 4.5f);
    const glm::vec3 eye = centre + side * back + glm::vec3(0.0f, height, 0.0f);
    transform().setPosition(eye);
    // A little below their middle, so that they stand in the upper part of
    // the picture, above the dialogue box.
    lookedAt_ = centre + glm::vec3(0.0f, lookDrop, 0.0f);
    const glm::vec3 look = lookedAt_ - eye;
    const float pitch = -glm::degrees(std::atan2(look.y, std::sqrt(look.x * look.x + look.z * look.z)));
    transform().setEulerAngles({pitch, yawAlong(look), 0.0f});
}
