/*
 * Builds a snapshot of the loaded scenes in one pass over their active objects, sorting each
 * enabled component by type into buttons, texts, map, walker, live vehicle or parked vehicle. What
 * depends on the whole pass comes after it: the settings' car, the markers and the choice between
 * walking and driving. The refs stored along the way let refresh update positions and liveness
 * cheaply, while buttons, panels, texts and parked vehicles keep their state until the next read.
 * The small queries at the end work on the stored lists or on plain points.
 */
#include "autoplay/SceneView.hpp"

#include "platform/core/Engine.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace autoplay {

namespace {

// Drops the height and rescales to unit length. A transform facing straight up or down has almost
// no flat part left, so +z stands in and the division by a near-zero length is avoided.
glm::vec3 flatForward(const kb::Transform& t)
{
    glm::vec3 f = t.forward();
    f.y = 0.0f;
    float len = glm::length(f);
    return len > 1e-5f ? f / len : glm::vec3(0.0f, 0.0f, 1.0f);
}

// Fills what walker and vehicle share. The caller adds the car or bike ref afterwards, and refresh
// needs it to follow the speed and notice when the controls go dead. The const_cast is there
// because Ref holds a non-const pointer.
BodyView body(const kb::Transform& t, float speed)
{
    BodyView b;
    b.present = true;
    b.path = t.gameObject().path();
    b.position = t.position();
    b.forward = flatForward(t);
    b.speed = speed;
    b.transform = kb::Ref<kb::Transform>(const_cast<kb::Transform*>(&t));
    return b;
}

// A click would reach it: what the engine's press and the window's pointer
// accept.
bool clickable(const kb::Button& b)
{
    if (!b.isActiveAndEnabled() || !b.interactable || b.gameObject().destroyQueued()) return false;
    if (!kb::CanvasGroup::interactableAt(b.gameObject())) return false;
    if (auto* canvas = kb::Canvas::of(b.gameObject()); canvas && !canvas->enabled()) return false;
    return true;
}

// Looks only at the canvas the object belongs to; an object under no canvas counts as drawn.
bool drawn(const kb::GameObject& o)
{
    if (auto* canvas = kb::Canvas::of(o); canvas && !canvas->enabled()) return false;
    return true;
}

// A parked patrol vehicle's boarding point: its child with a map marker. A
// vehicle without one (a car of the traffic the player may drive in some
// level) is not one to get into on foot.
void addParked(std::vector<MarkerView>& parked, const kb::GameObject& o)
{
    // Stops at the first active child with a marker, so one call adds at most one entry, and none
    // when no child qualifies.
    for (const kb::Transform* c : o.transform().children())
        if (c->gameObject().activeInHierarchy() && c->gameObject().getComponent<kb::MinimapMarker>()) {
            MarkerView mv;
            mv.path = c->gameObject().path();
            mv.position = c->position();
            parked.push_back(std::move(mv));
            return;
        }
}

// Controls a player can use: the vehicle's own on-screen controls are shown
// (a vehicle without such a canvas is driven by the keys alone).
template <class C> bool controlsShown(const kb::Ref<C>& canvas)
{
    const kb::Canvas* c = canvas.get();
    return !c || c->shown();
}

} // namespace

SceneView SceneView::read(const kb::Engine& engine)
{
    SceneView v;
    v.timeScale = engine.timeScale();
    const kb::Transform* followed = nullptr;
    for (auto& scene : engine.scenes()) {
        v.scenes.push_back(scene->name());
        for (auto& o : scene->objects()) {
            // Inactive objects are passed over whole, so a vehicle must itself be active to be
            // listed as parked; only its controller may be off.
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            if (o->traced && drawn(*o)) v.shown.push_back(o->path());
            // The showroom shows one vehicle on its turntable at a time.
            if (const kb::Transform* p = o->transform().parent(); p && p->gameObject().name() == "Turntable" &&
                o->name().rfind("Vehicle", 0) == 0 && o->name().size() == 8 &&
                std::isdigit(static_cast<unsigned char>(o->name()[7])))
                v.showroomVehicle = o->name()[7] - '0';
            // A disabled component counts for nothing, except that a switched-off vehicle
            // controller marks a vehicle standing by. That has to be handled before the type tests
            // below, which take the component to be enabled.
            for (auto& c : o->components()) {
                if (!c->isActiveAndEnabled()) {
                    auto* car = dynamic_cast<const kb::VehicleController*>(c.get());
                    if ((car && car->playerVehicle) || dynamic_cast<const kb::BikeController*>(c.get()))
                        addParked(v.parked, *o);
                    continue;
                }
                if (auto* b = dynamic_cast<const kb::Button*>(c.get())) {
                    if (clickable(*b)) v.buttons.push_back({b->operation(), o->path()});
                } else if (auto* t = dynamic_cast<const kb::Text*>(c.get())) {
                    if (!t->text.empty() && drawn(*o)) v.texts.push_back(t->text);
                } else if (auto* m = dynamic_cast<const kb::Minimap*>(c.get())) {
                    v.mapPresent = true;
                    v.mapCenter = m->center();
                    // Kept as a pointer too, so that the marker pass below can tell the followed
                    // object by identity.
                    followed = m->target.get();
                    if (followed) v.mapFollows = followed->gameObject().path();
                } else if (auto* j = dynamic_cast<const kb::VirtualJoystick*>(c.get())) {
                    if (j->inputEnabled && drawn(*o))
                        if (auto* t2 = j->target.get()) v.inspector = body(*t2, 0.0f);
                } else if (auto* car = dynamic_cast<const kb::VehicleController*>(c.get())) {
                    // A player car that fails any of these tests is offered as parked instead.
                    // With several live vehicles, the last in scene order stays in the view until
                    // the settings are consulted.
                    if (car->canControl && car->playerVehicle && controlsShown(car->dashboard)) {
                        v.vehicle = body(o->transform(), car->speed);
                        v.vehicle.car = kb::Ref<kb::VehicleController>(const_cast<kb::VehicleController*>(car));
                        v.bike = false;
                    } else if (car->playerVehicle) {
                        addParked(v.parked, *o);
                    }
                } else if (auto* bike = dynamic_cast<const kb::BikeController*>(c.get())) {
                    if (bike->canControl && controlsShown(bike->canvas)) {
                        v.vehicle = body(o->transform(), bike->speed);
                        v.vehicle.bike = kb::Ref<kb::BikeController>(const_cast<kb::BikeController*>(bike));
                        v.bike = true;
                    } else {
                        addParked(v.parked, *o);
                    }
                }
            }
        }
    }
    // Several cars may be live at once; the one the settings name is the one
    // the controls drive.
    if (auto* settings = engine.system<kb::VehicleSettings>()) {
        // The settings' car replaces whatever car the pass left, but only if it passes the same
        // liveness tests, and never while a bike is the live vehicle.
        v.mode = settings->mobileControl;
        if (auto* active = settings->activePlayerVehicle(); active && active->isActiveAndEnabled() &&
            active->canControl && controlsShown(active->dashboard) && !v.bike) {
            v.vehicle = body(active->transform(), active->speed);
            v.vehicle.car = kb::Ref<kb::VehicleController>(active);
        }
    }
    std::vector<const kb::MinimapMarker*> shown;
    kb::Minimap::shownMarkers(engine, shown);
    for (const auto* m : shown) {
        MarkerView mv;
        mv.path = m->gameObject().path();
        mv.position = m->position();
        mv.onFollowed = followed && &m->transform() == followed;
        mv.marker = kb::Ref<kb::MinimapMarker>(const_cast<kb::MinimapMarker*>(m));
        v.markers.push_back(std::move(mv));
    }
    // Both the joystick and a vehicle's controls live (a vehicle left with
    // its controller still on): the one the minimap follows is the player.
    if (v.vehicle.present && v.inspector.present)
        v.control = v.mapFollows == v.inspector.path ? Control::Walk : Control::Drive;
    else if (v.vehicle.present)
        v.control = Control::Drive;
    else if (v.inspector.present)
        v.control = Control::Walk;
    return v;
}

// Can only take control away: a body that is gone or whose controls died turns control to None,
// and a switch from walking to driving shows up at the next read.
void SceneView::refresh(const kb::Engine& engine)
{
    timeScale = engine.timeScale();
    auto update = [](BodyView& b) {
        if (!b.present) return;
        const kb::Transform* t = b.transform.get();
        if (!t || !t->gameObject().activeInHierarchy()) {
            b.present = false;
            return;
        }
        b.position = t->position();
        b.forward = flatForward(*t);
        // The inspector has neither ref, so for it an active transform is enough to stay present.
        if (auto* car = b.car.get()) {
            if (!car->isActiveAndEnabled() || !car->canControl) b.present = false;
            b.speed = car->speed;
        } else if (auto* bk = b.bike.get()) {
            if (!bk->isActiveAndEnabled() || !bk->canControl) b.present = false;
            b.speed = bk->speed;
        }
    };
    update(inspector);
    update(vehicle);
    // A marker that no longer exists keeps its last known position and its place in the list.
    for (auto& m : markers)
        if (auto* marker = m.marker.get()) m.position = marker->position();
    if (control == Control::Drive && !vehicle.present) control = Control::None;
    if (control == Control::Walk && !inspector.present) control = Control::None;
}

bool SceneView::hasButton(std::string_view operation) const
{
    return std::any_of(buttons.begin(), buttons.end(), [&](const ButtonView& b) { return b.operation == operation; });
}

bool SceneView::panelShown(std::string_view name) const
{
    // The name must match whole path segments at the end: "InstructionPopup" fits
    // "PopupCanvas/InstructionPopup" but not "PopupCanvas/OldInstructionPopup". The length test
    // comes first so that the subtraction cannot wrap below zero.
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& p) {
        return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
            (p.size() == name.size() || p[p.size() - name.size() - 1] == '/');
    });
}

bool SceneView::sceneLoaded(std::string_view name) const
{
    // Ignores case. The sizes are compared first because std::equal reads as many characters from
    // name as the scene's name has.
    return std::any_of(scenes.begin(), scenes.end(), [&](const std::string& s) {
        return s.size() == name.size() && std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

// Splits the flat offset into a part along the heading and a part to its right, then takes the
// angle between them. From the origin facing +z, the point (1, 0, 1) gives ahead 1 and side 1, so
// 45 degrees; (-1, 0, 0) gives -90. The heading's length scales both parts alike and does not
// change the angle.
float bearingTo(const glm::vec3& from, const glm::vec3& forward, const glm::vec3& to)
{
    glm::vec2 d(to.x - from.x, to.z - from.z);
    glm::vec2 f(forward.x, forward.z);
    // Right of +z forward is +x: the joystick and the steering turn that way
    // for positive input.
    glm::vec2 r(f.y, -f.x);
    float ahead = glm::dot(d, f);
    float side = glm::dot(d, r);
    return glm::degrees(std::atan2(side, ahead));
}

float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

} // namespace autoplay
