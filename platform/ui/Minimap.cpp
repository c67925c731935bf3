/*
 * Works out what the renderer needs to draw the map, afresh on each call: its centre, its turn in
 * degrees and the markers on view.
 */
#include "platform/ui/Minimap.hpp"

#include "platform/core/Engine.hpp"

#include <cmath>

namespace kb {

glm::vec3 MinimapMarker::position() const { return transform().position(); }

void MinimapMarker::remove() { engine().destroy(this); }

glm::vec3 Minimap::center() const
{
    if (Transform* t = target.get()) return t->position();
    return transform().position();
}

float Minimap::heading() const
{
    Transform* t = target.get();
    if (!rotateWithTarget || !t) return 0.0f;
    glm::vec3 f = t->forward();
    if (f.x == 0.0f && f.z == 0.0f) return 0.0f;
    // Yaw from +z towards +x: facing +x gives 90, while facing -x gives -90, returned as 270.
    float deg = glm::degrees(std::atan2(f.x, f.z));
    return deg < 0.0f ? deg + 360.0f : deg;
}

void Minimap::shownMarkers(const Engine& engine, std::vector<const MinimapMarker*>& out)
{
    out.clear();
    for (const MinimapMarker* m : engine.sceneTree().componentsOfType<MinimapMarker>()) {
        const GameObject& o = m->gameObject();
        if (o.activeInHierarchy() && !o.destroyQueued() && m->shown()) out.push_back(m);
    }
}

} // namespace kb
