#include "content/prefabs/VehicleLamps.hpp"

#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"

#include <algorithm>
#include <vector>

namespace kelbrook::prefabs {

namespace {

// Every object under `root` (not itself) with this name.
void findNamed(kb::GameObject& root, std::string_view name, std::vector<kb::GameObject*>& out)
{
    for (kb::Transform* t : root.transform().children()) {
        if (t->gameObject().name() == name) out.push_back(&t->gameObject());
        findNamed(t->gameObject(), name, out);
    }
}

kb::Light& nightLight(kb::GameObject& go, kb::Color color, float intensity, float range)
{
    auto& light = go.addComponent<kb::Light>();
    light.afterDark = true;
    light.color = color;
    light.intensity = intensity;
    light.range = range;
    return light;
}

} // namespace

void addNightLamps(kb::Scene& s, VehicleParts& parts, VehicleModel model, const VehicleOptions& options)
{
    if (!options.lamps || !parts.model || model == VehicleModel::Bicycle) return;
    kb::GameObject& m = *parts.model;
    std::vector<kb::GameObject*> heads;
    findNamed(m, "Headlamp", heads);
    if (heads.empty()) return;
    // The lenses show lit after dark: a light too faint to reach anything.
    glm::vec3 mid{0.0f};
    for (kb::GameObject* h : heads) {
        nightLight(*h, {1.0f, 0.97f, 0.85f, 1.0f}, 0.01f, 0.01f);
        mid += m.transform().inverseTransformPoint(h->transform().position());
    }
    mid /= static_cast<float>(heads.size());
    // One beam from between them, for the pair: a cone ahead, dipped.
    auto& beam = s.create("HeadBeam", &m);
    beam.transform().setLocalPosition(mid + glm::vec3(0.0f, 0.0f, 0.1f));
    beam.transform().setLocalEulerAngles({kHeadlampDip, 0.0f, 0.0f});
    auto& spot = nightLight(beam, {1.0f, 0.95f, 0.85f, 1.0f}, 3.5f, kHeadlampReach);
    spot.type = kb::Light::Type::Spot;
    spot.spotAngle = 55.0f;
    // A red glow on the road behind, from between the rearmost brake lamps
    // (a van has a pair on its cab too).
    std::vector<glm::vec3> rear;
    for (int i = 0; i < parts.brakeLamps.length(); ++i)
        rear.push_back(m.transform().inverseTransformPoint(parts.brakeLamps[i]->transform().position()));
    if (rear.empty()) return;
    float last = rear.front().z;
    for (const glm::vec3& r : rear) last = std::min(last, r.z);
    glm::vec3 back{0.0f};
    int n = 0;
    for (const glm::vec3& r : rear)
        if (r.z < last + 0.3f) back += r, ++n;
    back /= static_cast<float>(n);
    auto& tail = s.create("TailGlow", &m);
    tail.transform().setLocalPosition(back - glm::vec3(0.0f, 0.0f, 0.3f));
    nightLight(tail, {1.0f, 0.08f, 0.05f, 1.0f}, 0.7f, 4.0f);
}

} // namespace kelbrook::prefabs
