#include "story/TalkStage.hpp"

#include "mission/GameManager.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "story/DiscussionManagr.hpp"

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

// The viewpoints, in the order they are tried: which side, how far round
// from straight across (degrees), how much of the full distance, and how
// much higher than the first.
struct View {
    float side, swing, reach, lift;
};
constexpr View kViews[] = {
    {1, 0, 1.0f, 0.0f},
    {-1, 0, 1.0f, 0.0f},
    {1, 35, 1.0f, 0.0f},
    {1, -35, 1.0f, 0.0f},
    {-1, 35, 1.0f, 0.0f},
    {-1, -35, 1.0f, 0.0f},
    {1, 0, 0.7f, 0.4f},
    {-1, 0, 0.7f, 0.4f},
    {1, 60, 0.8f, 0.3f},
    {1, -60, 0.8f, 0.3f},
    {-1, 60, 0.8f, 0.3f},
    {-1, -60, 0.8f, 0.3f},
    {1, 0, 0.5f, 0.2f},
    {-1, 0, 0.5f, 0.2f},
    {1, 0, 1.0f, 1.6f},
    {-1, 0, 1.0f, 1.6f},
};
constexpr int kViewCount = static_cast<int>(sizeof kViews / sizeof kViews[0]);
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
    choose();
}

int TalkStage::hiddenHeads() const
{
    kb::GameObject* who[3];
    const int n = speakers(who);
    const glm::vec3 eye = transform().position();
    int hidden = 0;
    for (int i = 0; i < n; ++i) {
        // From the head to the lens: anything in between, the other speakers
        // included, hides him (his own body does not).
        const glm::vec3 head = who[i]->transform().position() + glm::vec3(0.0f, headHeight, 0.0f);
        const glm::vec3 out = eye - head;
        const float reach = glm::length(out);
        if (reach < 0.2f) continue;
        if (kb::Physics::spherecast(engine(), head, out / reach, 0.08f, reach, kb::LayerMask::all(),
                kb::TriggerHits::Ignore, &who[i]->transform()))
            ++hidden;
    }
    return hidden;
}

void TalkStage::choose()
{
    int best = 0, fewest = 1 << 20;
    for (int v = 0; v < kViewCount; ++v) {
        place(v);
        const int hidden = hiddenHeads();
        if (hidden < fewest) {
            fewest = hidden;
            best = v;
        }
        if (hidden == 0) break;
    }
    view_ = best;
    place(view_);
}

void TalkStage::lateUpdate()
{
    if (!GM) return;
    // The speakers may move (a driver steps out, the inspector takes his
    // place): the same viewpoint follows them, until it loses sight of one.
    place(view_);
    if (hiddenHeads() > 0) choose();
}

void TalkStage::frame()
{
    if (GM) place(view_);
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

void TalkStage::place(int v)
{
    kb::GameObject* who[3];
    const int n = speakers(who);
    if (n == 0) return;
    const View& view = kViews[std::clamp(v, 0, kViewCount - 1)];
    glm::vec3 centre(0.0f);
    for (int i = 0; i < n; ++i) centre += who[i]->transform().position();
    centre /= static_cast<float>(n);
    float spread = 0.0f;
    for (int i = 0; i < n; ++i) spread = std::max(spread, glm::length(who[i]->transform().position() - centre));

    // Across the line between the inspector and the others, on the side the
    // inspector's right hand points to (or the other), swung round towards
    // one of them, back far enough for the spread.
    glm::vec3 across =
        n > 1 ? who[1]->transform().position() - who[0]->transform().position() : who[0]->transform().forward();
    across.y = 0.0f;
    if (glm::length(across) < 1e-3f) across = {0.0f, 0.0f, 1.0f};
    across = glm::normalize(across);
    glm::vec3 side = glm::vec3(across.z, 0.0f, -across.x) * view.side;
    const float swing = glm::radians(view.swing);
    side = side * std::cos(swing) + across * std::sin(swing);
    const float back = std::max(minDistance, 2.4f * spread + 4.5f) * view.reach;
    const glm::vec3 eye = centre + side * back + glm::vec3(0.0f, height + view.lift, 0.0f);
    transform().setPosition(eye);

    // Turned to the speakers' middle, tilted so that their heads stand at
    // headsAt in the picture: in its upper part, above the dialogue box.
    const glm::vec3 head = centre + glm::vec3(0.0f, headHeight, 0.0f);
    const glm::vec3 look = head - eye;
    const float flat = std::sqrt(look.x * look.x + look.z * look.z);
    const float toHead = std::atan2(look.y, std::max(flat, 1e-3f));
    const float offset = std::atan(headsAt * std::tan(glm::radians(fieldOfView) * 0.5f));
    const float pitch = -glm::degrees(toHead - offset);
    transform().setEulerAngles({pitch, yawAlong(look), 0.0f});
}

void OpeningView::lateUpdate()
{
    if (!GM || !view) return;
    const bool talkCameraShown = GM->DM && GM->DM->Camerasideview && GM->DM->Camerasideview->gameObject().activeSelf();
    const bool want = GM->DialogBox && GM->DialogBox->activeInHierarchy() && !talkCameraShown;
    if (view->activeSelf() != want) view->setActive(want);
}
