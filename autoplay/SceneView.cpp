/*
 * Builds a snapshot of the loaded scenes as a player could use them: clickable buttons, visible
 * texts and panels, map markers, and the body under the player's control. A full read walks the
 * objects for names and panels, then a cached list of interesting components, and decides last
 * whether the player walks or drives. Between full reads, a refresh follows the bodies and markers
 * already found through their kept references, but discovers nothing new. The small queries at the
 * end search the snapshot or do flat geometry on the ground plane, where height is ignored.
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

// Heading on the ground plane, at unit length. A transform pointing straight up or down leaves
// almost nothing once y is dropped, so +z stands in and the division by a near-zero length is
// avoided.
glm::vec3 flatForward(const kb::Transform& t)
{
    glm::vec3 f = t.forward();
    f.y = 0.0f;
    float len = glm::length(f);
    return len > 1e-5f ? f / len : glm::vec3(0.0f, 0.0f, 1.0f);
}

// Returns a fresh BodyView, so assigning it over an earlier one also drops that one's car or bike
// reference; callers set the matching one afterwards.
BodyView body(const kb::Transform& t, float speed)
{
    BodyView b;
    b.present = true;
    b.path = t.gameObject().path();
    b.position = t.position();
    b.forward = flatForward(t);
    b.speed = speed;
    // The reference lets refresh follow this body without searching the scenes again. Ref takes a
    // non-const pointer, hence the cast; here the transform is only read.
    b.transform = kb::Ref<kb::Transform>(const_cast<kb::Transform*>(&t));
    return b;
}

// A click would reach it: what the engine's press and the window's pointer
// accept.
bool clickable(const kb::Button& b)
{
    if (!b.isActiveAndEnabled() || !b.interactable || b.gameObject().destroyQueued()) return false;
    if (!kb::CanvasGroup::interactableAt(b.gameObject())) return false;
    // Only a canvas that exists and is disabled blocks the click; a button under no canvas passes
    // this test.
    if (auto* canvas = kb::Canvas::of(b.gameObject()); canvas && !canvas->enabled()) return false;
    return true;
}

// Tests the canvas alone, and an object without one counts as drawn. Whether the object is active
// has to be checked by the caller, as read does before it comes here.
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
    // Direct children only, and the first active one with a marker ends the search, so a call adds
    // at most one boarding point.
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

// The components a look at the screen reads, in the tree's order, with
// their kind: found again only when the tree's shape changes (a look is
// taken every few frames, over some thousands of objects).
enum class Kind { Button, Text, Map, Joystick, Car, Bike };
// A bare pointer, good only while the tree's structure version stays the same. The kind tells read
// which static_cast fits the component.
struct Part {
    const kb::Component* component;
    Kind kind;
};

// Components are listed whatever their state, so the caller must test active and enabled on each
// look. The returned reference is to a per-thread list that the next call may rebuild.
const std::vector<Part>& partsOf(const kb::Engine& engine)
{
    thread_local std::uint64_t version = 0;
    thread_local std::vector<Part> parts;
    const std::uint64_t now = engine.sceneTree().structureVersion();
    // Version 0 never counts as a match: it is also the cache's starting value, and accepting it
    // would return the empty list before any scan was made.
    if (version == now && now != 0) return parts;
    version = now;
    parts.clear();
    for (auto& scene : engine.scenes())
        for (auto& o : scene->objects())
            for (auto& c : o->components()) {
                // The first matching type wins, so a component enters the list at most once.
                const kb::Component* p = c.get();
                if (dynamic_cast<const kb::Button*>(p))
                    parts.push_back({p, Kind::Button});
                else if (dynamic_cast<const kb::Text*>(p))
                    parts.push_back({p, Kind::Text});
                else if (dynamic_cast<const kb::Minimap*>(p))
                    parts.push_back({p, Kind::Map});
                else if (dynamic_cast<const kb::VirtualJoystick*>(p))
                    parts.push_back({p, Kind::Joystick});
                else if (dynamic_cast<const kb::VehicleController*>(p))
                    parts.push_back({p, Kind::Car});
                else if (dynamic_cast<const kb::BikeController*>(p))
                    parts.push_back({p, Kind::Bike});
            }
    return parts;
}

} // namespace

// The order matters: the component pass finds the transform the minimap follows, which the marker
// pass compares against, and the choice between walking and driving needs both bodies settled.
SceneView SceneView::read(const kb::Engine& engine)
{
    SceneView v;
    v.timeScale = engine.timeScale();
    const kb::Transform* followed = nullptr;
    for (auto& scene : engine.scenes()) {
        v.scenes.push_back(scene->name());
        for (auto& o : scene->objects()) {
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            if (o->traced && drawn(*o)) v.shown.push_back(o->path());
            // The showroom shows one vehicle on its turntable at a time.
            if (const kb::Transform* p = o->transform().parent(); p && p->gameObject().name() == "Turntable" &&
                o->name().rfind("Vehicle", 0) == 0 && o->name().size() == 8 &&
                std::isdigit(static_cast<unsigned char>(o->name()[7])))
                v.showroomVehicle = o->name()[7] - '0';
        }
    }
    for (const Part& part : partsOf(engine)) {
        const kb::Component* c = part.component;
        const kb::GameObject* o = &c->gameObject();
        if (!o->activeInHierarchy() || o->destroyQueued()) continue;
        // A switched-off controller can still belong to a vehicle waiting to be boarded. Cars must
        // be marked as player vehicles for that, bikes need no such mark, and other disabled
        // components are skipped.
        if (!c->isActiveAndEnabled()) {
            if ((part.kind == Kind::Car && static_cast<const kb::VehicleController*>(c)->playerVehicle) ||
                part.kind == Kind::Bike)
                addParked(v.parked, *o);
            continue;
        }
        switch (part.kind) {
        case Kind::Button:
            if (auto* b = static_cast<const kb::Button*>(c); clickable(*b))
                v.buttons.push_back({b->operation(), o->path()});
            break;
        case Kind::Text:
            if (auto* t = static_cast<const kb::Text*>(c); !t->text.empty() && drawn(*o)) v.texts.push_back(t->text);
            break;
        case Kind::Map: {
            auto* m = static_cast<const kb::Minimap*>(c);
            v.mapPresent = true;
            v.mapCenter = m->center();
            followed = m->target.get();
            if (followed) v.mapFollows = followed->gameObject().path();
            break;
        }
        case Kind::Joystick:
            if (auto* j = static_cast<const kb::VirtualJoystick*>(c); j->inputEnabled && drawn(*o))
                if (auto* t2 = j->target.get()) v.inspector = body(*t2, 0.0f);
            break;
        case Kind::Car: {
            auto* car = static_cast<const kb::VehicleController*>(c);
            // All three conditions make it the driven vehicle; when several cars pass, the last in
            // tree order stands until the settings are consulted below. A player vehicle failing
            // one of the others is offered as parked instead.
            if (car->canControl && car->playerVehicle && controlsShown(car->dashboard)) {
                v.vehicle = body(o->transform(), car->speed);
                v.vehicle.car = kb::Ref<kb::VehicleController>(const_cast<kb::VehicleController*>(car));
                v.bike = false;
            } else if (car->playerVehicle) {
                addParked(v.parked, *o);
            }
            break;
        }
        case Kind::Bike: {
            auto* bike = static_cast<const kb::BikeController*>(c);
            if (bike->canControl && controlsShown(bike->canvas)) {
                v.vehicle = body(o->transform(), bike->speed);
                v.vehicle.bike = kb::Ref<kb::BikeController>(const_cast<kb::BikeController*>(bike));
                v.bike = true;
            } else {
                addParked(v.parked, *o);
            }
            break;
        }
        }
    }
    // Several cars may be live at once; the one the settings name is the one
    // the controls drive.
    if (auto* settings = engine.system<kb::VehicleSettings>()) {
        v.mode = settings->mobileControl;
        // The settings' active car replaces the one found above, under the same control and
        // dashboard tests, but never a bike: with v.bike set the bike stays.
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
        // Compared by transform identity, so the mark on the followed object itself can be told
        // from marks on targets.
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

// Buttons, texts, panels, parked vehicles and the set of markers keep their values from the last
// read; only the time scale, the bodies and the marker positions move on. A body marked absent
// here stays absent until a new read.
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
        // Neither branch runs for the inspector, who has no controller reference, so his presence
        // depends on the transform alone.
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
    for (auto& m : markers)
        if (auto* marker = m.marker.get()) m.position = marker->position();
    // Control can only drop to None here. Getting out of a car does not turn Drive into Walk until
    // the next full read.
    if (control == Control::Drive && !vehicle.present) control = Control::None;
    if (control == Control::Walk && !inspector.present) control = Control::None;
}

bool SceneView::hasButton(std::string_view operation) const
{
    return std::any_of(buttons.begin(), buttons.end(), [&](const ButtonView& b) { return b.operation == operation; });
}

// Matches the end of a path at a whole name: "FailPanel" fits "Canvas/FailPanel", while "Panel"
// does not, because the character before it is 'l' and not '/'. The length test comes first so
// that the subtraction cannot wrap round.
bool SceneView::panelShown(std::string_view name) const
{
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& p) {
        return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
            (p.size() == name.size() || p[p.size() - name.size() - 1] == '/');
    });
}

bool SceneView::sceneLoaded(std::string_view name) const
{
    return std::any_of(scenes.begin(), scenes.end(), [&](const std::string& s) {
        // Ignores case. Equal lengths are required first because std::equal reads as many
        // characters from name as s has. The unsigned char casts keep negative char values out of
        // tolower, where they are undefined.
        return s.size() == name.size() && std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

// Signed angle in degrees, from -180 to 180, positive to the right. From the origin facing +z to
// (1, 0, 1): f is (0, 1), r is (1, 0), ahead and side are both 1, giving 45. The length of forward
// cancels out in atan2, and a target at the same spot gives 0.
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

// Height is left out: (0, 5, 0) and (3, 0, 4) are 5 apart.
float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

} // namespace autoplay
