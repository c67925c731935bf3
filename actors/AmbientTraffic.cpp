/*
 * Keeps a set number of vehicles driving around the camera. A traffic::Sim moves them along the
 * lane graph, and each live sim vehicle is paired with a scene object from a pool. Each update()
 * gathers signal phases, obstacles and the siren, steps the sim and lets sync() copy the result to
 * the objects; lateUpdate() then removes and adds vehicles out of sight. Pool slots and sim
 * indexes are separate numberings, joined by Slot::index, slotOf_ and AmbientVehicle::index_,
 * which must change together. A hit vehicle is marked external, and while it is, positions flow
 * from the physics back into the sim.
 */
#include "actors/AmbientTraffic.hpp"

#include "actors/PoliceLights.hpp"
#include "actors/TrafficSignal.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// -1 stands for no choice made. The value is shared by every CityTraffic and is read in start(),
// so a later change does not touch a running scene's target_.
int gRunDensity = -1;

constexpr float kTracePeriod = 10.0f;
constexpr float kSpawnPeriod = 0.2f;
constexpr float kNearest = 30.0f;   // no vehicle comes in closer to the camera than this
constexpr float kFurthest = 120.0f; // nor further
// Must stay above kFurthest: the 40 m between them keep a vehicle that has just come in at 120 m
// from being released at the next check.
constexpr float kGone = 160.0f;     // beyond this, out of sight, it goes

// World z becomes the second component, so every glm::vec2 here that is a place or a direction
// means (x, z) on the ground.
glm::vec2 flat(const glm::vec3& p) { return {p.x, p.z}; }

} // namespace

int trafficVehicles(TrafficDensity d)
{
    switch (d) {
    case TrafficDensity::None: return 0;
    case TrafficDensity::Light: return 14;
    case TrafficDensity::Normal: return 30;
    case TrafficDensity::Heavy: return 60;
    }
    return 0;
}

int trafficPeople(TrafficDensity d)
{
    switch (d) {
    case TrafficDensity::None: return 0;
    case TrafficDensity::Light: return 40;
    case TrafficDensity::Normal: return 80;
    case TrafficDensity::Heavy: return 150;
    }
    return 0;
}

// ---------------------------------------------------------------- AmbientVehicle

void AmbientVehicle::onCollisionEnter(kb::Collision& hit)
{
    // A pooled vehicle has index_ -1, and hit() uses the index on its arrays without a check of
    // its own.
    if (owner_ && index_ >= 0) owner_->hit(*this, hit);
}

// ---------------------------------------------------------------- CityTraffic

void CityTraffic::setRunDensity(int density) { gRunDensity = density >= 0 && density <= 3 ? density : -1; }
int CityTraffic::runDensity() { return gRunDensity; }

// Until this has been called sim_ is null, and both update() and lateUpdate() return at once.
void CityTraffic::setNetwork(traffic::Network network) { sim_ = std::make_unique<traffic::Sim>(std::move(network)); }

kb::GameObject* CityTraffic::vehicleObject(int index) const
{
    // slotOf_ grows only as vehicles are spawned, so an index past its end simply has no object
    // yet.
    if (index < 0 || index >= static_cast<int>(slotOf_.size())) return nullptr;
    const int slot = slotOf_[static_cast<std::size_t>(index)];
    return slot < 0 ? nullptr : slots_[static_cast<std::size_t>(slot)].object;
}

void CityTraffic::start()
{
    int d = runDensity();
    // The run's own choice wins, then the stored setting, then Normal. A stored number outside 0
    // to 3 is ignored: 7 leaves the density at Normal instead of becoming an enum value without a
    // name.
    if (d < 0) {
        d = static_cast<int>(TrafficDensity::Normal);
        if (engine().prefs().hasKey(kTrafficSettingKey)) {
            const int stored = engine().prefs().getInt(kTrafficSettingKey);
            if (stored >= 0 && stored <= 3) d = stored;
        }
    }
    density_ = static_cast<TrafficDensity>(d);
    target_ = trafficVehicles(density_);
    // The traffic's own chance, drawn from the game's: a seeded run plays
    // the same traffic again.
    rng_.seed(static_cast<std::uint32_t>(kb::Random::of(engine()).pick(0xffffffffu)));
}

// Called once, by the first update() that has a sim. The level's rules have to run before the
// first fill, because keepDensity() asks the network which lanes are usable.
void CityTraffic::setUp()
{
    ready_ = true;
    if (!sim_) return;
    // A patrol shift keeps none of a level's lanes for itself.
    if (levelRules && GM) levelRules(sim_->network(), GM->patrol ? -1 : GM->Level);
    // Every camera of the scene, the cut scenes' shots still switched off among them.
    for (auto& o : scene().objects())
        if (auto* c = o->getComponent<kb::Camera>()) cameras_.emplace_back(c);
    // Stays null without a GameManager. Then no siren is ever reported, and a hit vehicle needs no
    // distance from the patrol before it returns to its lane.
    patrol_ = GM ? &GM->chosenVehicle() : nullptr;
    if (patrol_) {
        patrolLights_ = patrol_->getComponent<PoliceLights>();
        // The siren's switch is the sound of the chosen vehicle (as the
        // siren buttons switch it).
        const int v = gameplay::count;
        // Index 0 of Vehical is not used for this: a count of 0 takes the chosen vehicle itself, 1
        // takes Vehical[1], and any other value Vehical[2].
        kb::GameObject* sounding = v == 0 ? patrol_ : GM->Vehical[v == 1 ? 1 : 2].get();
        if (sounding) sirenSource_ = sounding->getComponent<kb::AudioSource>();
    }
    // Needed although update() gathers them again: if the first frame has no time step, update()
    // returns early but lateUpdate() still fills the streets, and trySpawn() tests against this
    // list.
    gatherObstacles();
}

// Rebuilds the views from the cameras enabled right now and moves focus_ to the one with the
// highest depth. With no camera enabled, views_ ends up empty and focus_ keeps its last place.
void CityTraffic::gatherViews()
{
    views_.clear();
    const kb::Camera* best = nullptr;
    for (const auto& ref : cameras_) {
        kb::Camera* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        const kb::Transform& t = c->transform();
        traffic::View v;
        v.position = flat(t.position());
        const glm::vec3 f = t.forward();
        const glm::vec2 ff{f.x, f.z};
        const float l = glm::length(ff);
        v.height = t.position().y;
        // The screen's width seen from above, with room to spare for wide
        // windows; a camera looking down sees all round.
        const float aspect = 2.4f;
        // Treats fieldOfView as the vertical angle and widens it by the aspect. For 60 degrees:
        // tan 30 is 0.577, times 2.4 is 1.386, whose arctangent is 54.2 degrees, and with the 8 to
        // spare the half angle is 62.2.
        const float half = glm::degrees(std::atan(std::tan(glm::radians(c->fieldOfView * 0.5f)) * aspect)) + 8.0f;
        // The length of a unit forward vector on the ground is the cosine of its pitch, so 0.35 is
        // reached at about 70 degrees up or down. Below that the heading says little and dividing
        // by l would become unstable.
        if (l < 0.35f) {
            v.halfAngle = 180.0f;
        } else {
            v.forward = ff / l;
            v.halfAngle = half;
        }
        v.range = c->farClipPlane;
        views_.push_back(v);
        // At equal depth the later camera in the list wins.
        if (!best || c->depth >= best->depth) {
            best = c;
            focus_ = v.position;
        }
    }
}

// A single view that sees the circle is enough to refuse. With no views at all everything counts
// as unseen.
bool CityTraffic::unseen(glm::vec2 p, float radius) const
{
    for (const traffic::View& v : views_)
        if (v.sees(p, radius)) return false;
    return true;
}

// Rebuilds the circles the sim must keep its vehicles out of. The third value is an id: for the
// watched it is their index in `watched`, which lets sync() compare blockedBy with `inspector`.
void CityTraffic::gatherObstacles()
{
    obstacles_.clear();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const Watched& w = watched[i];
        kb::GameObject* go = w.object.get();
        if (!go || !go->activeInHierarchy()) continue;
        const kb::Transform& t = go->transform();
        const glm::vec2 p = flat(t.position());
        // A long shape becomes three circles along its heading. With length 5 and radius 1 the
        // offset is 1.5, so the circles sit at -1.5, 0 and 1.5 and reach exactly 2.5 each way.
        if (w.length > 2.0f * w.radius) {
            const glm::vec3 f3 = t.forward();
            glm::vec2 f{f3.x, f3.z};
            const float l = glm::length(f);
            // An object facing straight up or down has no heading on the ground; +z is taken
            // rather than dividing by nearly zero.
            f = l > 1e-3f ? f / l : glm::vec2(0.0f, 1.0f);
            const float off = 0.5f * w.length - w.radius;
            obstacles_.push_back({p + f * off, w.radius, static_cast<int>(i)});
            obstacles_.push_back({p, w.radius, static_cast<int>(i)});
            obstacles_.push_back({p - f * off, w.radius, static_cast<int>(i)});
        } else {
            obstacles_.push_back({p, w.radius, static_cast<int>(i)});
        }
    }
    // The vehicles the physics has (hit ones) stand in the way too.
    const auto& cars = sim_->vehicles();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        const Slot& slot = slots_[s];
        // Vehicles still in their lanes are left out, since the sim moves those itself.
        if (slot.index < 0 || !cars[static_cast<std::size_t>(slot.index)].external) continue;
        const traffic::Vehicle& c = cars[static_cast<std::size_t>(slot.index)];
        // For a vehicle 4 long and 2 wide the circles sit 1 m before and behind the middle with
        // radius 1.2, so they reach 0.2 m past each end.
        const float off = 0.5f * c.length - 0.5f * c.width;
        // Offset far above the indexes of `watched`, so that a hit vehicle is not mistaken for the
        // inspector or another watched object.
        const int id = 100000 + static_cast<int>(s);
        obstacles_.push_back({c.position + c.direction * off, 0.5f * c.width + 0.2f, id});
        obstacles_.push_back({c.position - c.direction * off, 0.5f * c.width + 0.2f, id});
    }
}

// The two outputs mean something only when this returns true; position may already have been
// written when the heading turns out to be too short.
bool CityTraffic::sirenOn(glm::vec2& position, glm::vec2& forward) const
{
    if (!patrol_ || !patrol_->activeInHierarchy()) return false;
    // The bike's siren sounds while its lights run (the game runs them on
    // the bike only) and it is not muted; a car's while its source is on.
    PoliceLights* lights = patrolLights_.get();
    if (!lights || !lights->activeLight) return false; // the siren buttons switch this
    if (gameplay::count == 0 && !lights->isActiveAndEnabled()) return false;
    kb::AudioSource* source = sirenSource_.get();
    if (!source || !source->isActiveAndEnabled() || source->mute) return false;
    position = flat(patrol_->transform().position());
    const glm::vec3 f = patrol_->transform().forward();
    forward = glm::vec2(f.x, f.z);
    const float l = glm::length(forward);
    if (l < 1e-3f) return false;
    forward /= l;
    return true;
}

void CityTraffic::update()
{
    if (!sim_) return;
    if (!ready_) setUp();
    const float dt = engine().time().deltaTime;
    // With no time passing nothing is stepped or synced, and events_ still holds what the last
    // step reported.
    if (dt <= 0.0f) return;
    // Keeps phases_ parallel to signals, with -1 for a signal that is gone, so the lane graph's
    // signal numbers still index it directly.
    phases_.resize(signals.size());
    for (std::size_t i = 0; i < signals.size(); ++i) phases_[i] = signals[i] ? signals[i]->phase() : -1;
    gatherObstacles();
    traffic::Sim::Siren siren;
    const bool wailing = sirenOn(siren.position, siren.forward);
    // Emptied before each step so that events() never mixes in reports from an earlier frame.
    events_.ranRed.clear();
    events_.contacts.clear();
    events_.honks.clear();
    events_.offenderRanRed.clear();
    sim_->step(dt, phases_, obstacles_, wailing ? &siren : nullptr, rng_, events_);
    auto name = [this](int index) {
        kb::GameObject* go = vehicleObject(index);
        return go ? go->name() : std::string("?");
    };
    for (int i : events_.ranRed) engine().trace("traffic", "ran-red " + name(i));
    for (auto [a, b] : events_.contacts) engine().trace("traffic", "contact " + name(a) + " " + name(b));
    sync(dt);

    traceClock_ += dt;
    if (traceClock_ >= kTracePeriod) {
        // Subtracting the period carries the overshoot along, so the traces do not drift later
        // with the frame time.
        traceClock_ -= kTracePeriod;
        engine().trace(
            "traffic", std::to_string(sim_->movingCount()) + " " + std::to_string(walkingPeople ? walkingPeople() : 0));
    }
}

// Vehicles come and go after everything else of the frame has moved the
// cameras (a cut scene's next shot), so that the views are this frame's.
void CityTraffic::lateUpdate()
{
    if (!sim_ || !ready_) return;
    // This comes before the test of the time step, so the streets are filled even when the first
    // frame is paused.
    if (!filled_) {
        // The streets filled at once, out of the first shot's sight.
        filled_ = true;
        gatherViews();
        keepDensity(true);
        return;
    }
    const float dt = engine().time().deltaTime;
    if (dt <= 0.0f) return;
    spawnClock_ += dt;
    if (spawnClock_ < kSpawnPeriod) return;
    // Set to zero rather than reduced, so a long frame brings one round of spawning and not
    // several to catch up.
    spawnClock_ = 0.0f;
    gatherViews();
    keepDensity(false);
}

// Releases first and spawns second, so that vehicles freed in this round can be used again in it.
// gatherViews() must have run just before, as both halves rely on focus_ and views_.
void CityTraffic::keepDensity(bool fill)
{
    auto& cars = sim_->vehicles();
    // Far off and out of sight: back into the pool. So is one that has
    // stood for long (held up by something of the level), or one pushed off
    // its lane, once nobody sees it.
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        Slot& slot = slots_[s];
        if (slot.index < 0) continue;
        const traffic::Vehicle& c = cars[static_cast<std::size_t>(slot.index)];
        if (c.misdeed.on) continue; // an offender the patrol is after stays
        const float d = glm::length(c.position - focus_);
        // hitSeconds restarts with every hit, and sync() tries to bring the vehicle back to its
        // lane after 4 seconds. One that cannot return gets until 8 before it may go.
        const bool stale = c.waited > 45.0f || (c.external && slot.hitSeconds > 8.0f);
        // Asked anew for each slot, because a release earlier in this loop may already have
        // brought the number down to the target.
        const bool excess = sim_->liveCount() > target_;
        if ((d > kGone || stale || excess) && unseen(c.position, 0.5f * c.length + 1.0f)) release(s);
    }
    // The open lanes within reach of the camera.
    nearby_.clear();
    const auto& net = sim_->network();
    for (std::size_t e = 0; e < net.edges.size(); ++e) {
        const traffic::Edge& lane = net.edges[e];
        // Connectors are skipped, so vehicles come in only on plain lanes that the level has not
        // closed.
        if (lane.connector || !net.usable(static_cast<int>(e))) continue;
        const glm::vec2 a = lane.points.front(), b = lane.points.back(), ab = b - a;
        // Finds the point nearest to the focus on the straight line between the lane's ends. For a
        // lane from (0, 0) to (80, 0) and a focus at (100, 30), t is 1.25, clamped to 1, and the
        // distance from (80, 0) is about 36 m.
        const float t = std::clamp(glm::dot(focus_ - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
        if (glm::length(a + ab * t - focus_) < kFurthest) nearby_.push_back(static_cast<int>(e));
    }
    // Failed tries count too; without this limit the loop below would not end when no free, unseen
    // place is left. The first fill also allows places from 12 m on instead of 30.
    int attempts = fill ? 800 : 12;
    while (sim_->liveCount() < target_ && attempts-- > 0) trySpawn(focus_, fill ? 12.0f : kNearest, kFurthest);
}

// Picks a random place and gives up at the first test that fails. Nothing but rng_ has changed
// until sim_->spawn(), after which a failure has to take the sim's vehicle out again.
bool CityTraffic::trySpawn(glm::vec2 focus, float minR, float maxR)
{
    auto& net = sim_->network();
    if (nearby_.empty()) return false;
    const int e = nearby_[std::uniform_int_distribution<std::size_t>(0, nearby_.size() - 1)(rng_)];
    const traffic::Edge& lane = net.edges[static_cast<std::size_t>(e)];
    const float s = std::uniform_real_distribution<float>(0.0f, lane.length)(rng_);
    const glm::vec2 p = lane.pointAt(s);
    // A lane counts as nearby when its closest point is within reach, so a random point on it can
    // still be too far away.
    const float d = glm::length(p - focus);
    if (d < minR || d > maxR) return false;
    const float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
    traffic::Kind kind = traffic::Kind::Car;
    // One draw decides the kind. On lane 0 of a two-lane road that gives 8% buses, 14% vans and
    // 78% cars; elsewhere the bus share falls to the vans, making 22%.
    if (r < 0.08f && lane.lanes == 2 && lane.lane == 0)
        kind = traffic::Kind::Bus;
    else if (r < 0.22f)
        kind = traffic::Kind::Van;
    // Used both for the sight test and for clearance. A bus near an obstacle of radius 0.5 needs
    // 0.5 + 7 + 8 = 15.5 m between the centres.
    const float size = kind == traffic::Kind::Bus ? 7.0f : 3.5f;
    if (!unseen(p, size)) return false;
    for (const traffic::Obstacle& o : obstacles_)
        if (glm::length(o.position - p) < o.radius + size + 8.0f) return false;
    const int index = sim_->spawn(kind, e, s, lane.speed * 0.7f, rng_);
    if (index < 0) return false;
    // A pooled vehicle of that kind, or a new one.
    int slot = -1;
    // The kind has to match, because the pooled object was built as that kind of vehicle.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].index < 0 && slots_[i].kind == kind) {
            slot = static_cast<int>(i);
            break;
        }
    if (slot < 0) {
        if (!makeVehicle) {
            // Without an object to show it, the vehicle just spawned would drive on unseen by the
            // scene, so it is taken back out.
            sim_->remove(index);
            return false;
        }
        kb::GameObject& go = makeVehicle(kind, variant_++);
        Slot made;
        made.object = &go;
        made.vehicle = go.getComponent<AmbientVehicle>();
        made.kind = kind;
        if (!made.vehicle) made.vehicle = &go.addComponent<AmbientVehicle>();
        made.vehicle->owner_ = this;
        slots_.push_back(made);
        slot = static_cast<int>(slots_.size()) - 1;
    }
    // Taken only now, since the push_back above can move the whole vector; for the same reason the
    // slot is carried as a number.
    Slot& sl = slots_[static_cast<std::size_t>(slot)];
    sl.index = index;
    sl.hitSeconds = 0.0f;
    // New entries start at -1. If index 5 arrives while the size is 3, the table grows to 6 and
    // entries 3 and 4 stay without a slot.
    if (slotOf_.size() <= static_cast<std::size_t>(index)) slotOf_.resize(static_cast<std::size_t>(index) + 1, -1);
    slotOf_[static_cast<std::size_t>(index)] = slot;
    sl.vehicle->index_ = index;
    // A vehicle released after a hit went into the pool with its body still under the physics, so
    // it is made kinematic and brought to rest again.
    if (kb::Rigidbody* body = sl.vehicle->body.get()) {
        body->isKinematic = true;
        body->halt();
    }
    const traffic::Vehicle& c = sim_->vehicles()[static_cast<std::size_t>(index)];
    // The angle is measured from +z towards +x: a direction of (0, 1) gives 0 and (1, 0) gives 90
    // degrees.
    const float yaw = std::atan2(c.direction.x, c.direction.y);
    sl.object->transform().setPosition({c.position.x, 0.0f, c.position.y});
    sl.object->transform().setRotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    // Switched on last, so the object does not show up where it was when it was released.
    sl.object->setActive(true);
    return true;
}

// Undoes the links trySpawn() made and keeps the object for its kind. slot.index is cleared only
// after it has been used to find the sim's vehicle and the slotOf_ entry.
void CityTraffic::release(std::size_t s)
{
    Slot& slot = slots_[s];
    if (slot.index < 0) return;
    sim_->remove(slot.index);
    slotOf_[static_cast<std::size_t>(slot.index)] = -1;
    slot.vehicle->index_ = -1;
    slot.index = -1;
    slot.object->setActive(false);
}

void CityTraffic::hit(AmbientVehicle& v, kb::Collision& c)
{
    // Only a body the physics moves (the patrol vehicle) knocks one out of
    // its lane.
    kb::Rigidbody* other = c.rigidbody.get();
    if (!other || other->isKinematic) return;
    auto& car = sim_->vehicles()[static_cast<std::size_t>(v.index_)];
    const int slot = slotOf_[static_cast<std::size_t>(v.index_)];
    // Every further hit restarts the count, so the times for returning or being removed run from
    // the last one.
    if (slot >= 0) slots_[static_cast<std::size_t>(slot)].hitSeconds = 0.0f;
    // Only the first hit hands the vehicle over. A later one must not halt the body again, which
    // would cancel the motion the physics has given it.
    if (!car.external) {
        car.external = true;
        car.v = 0.0f;
        if (kb::Rigidbody* body = v.body.get()) {
            body->isKinematic = false;
            body->halt();
        }
    }
    if (kb::AudioSource* horn = v.horn.get(); horn && horn->isActiveAndEnabled() && car.honkTimer <= 0.0f) {
        horn->playOneShot(horn->clip(), 0.8f);
        // The same timer holds back the honks at the inspector in sync(), which also counts it
        // down.
        car.honkTimer = 3.0f;
    }
}

// For a vehicle in its lane the sim's state is written to the object; for an external one the
// object's transform is read back into the sim first.
void CityTraffic::sync(float dt)
{
    auto& cars = sim_->vehicles();
    blinkClock_ += dt;
    // One clock serves all vehicles, so their indicators blink together: 0.35 s on and 0.35 s off.
    const bool blinkOn = std::fmod(blinkClock_, 0.7f) < 0.35f;
    const auto& net = sim_->network();
    for (Slot& slot : slots_) {
        if (slot.index < 0) continue;
        traffic::Vehicle& c = cars[static_cast<std::size_t>(slot.index)];
        AmbientVehicle& v = *slot.vehicle;
        c.honkTimer = std::max(0.0f, c.honkTimer - dt);
        // Held up by the inspector standing in the lane: a honk now and then.
        if (!c.external && inspector >= 0 && c.blockedBy == inspector && c.v < 0.5f && c.honkTimer <= 0.0f)
            if (kb::AudioSource* horn = v.horn.get(); horn && horn->isActiveAndEnabled()) {
                horn->playOneShot(horn->clip(), 0.6f);
                c.honkTimer = 5.0f;
            }
        kb::Transform& t = slot.object->transform();
        if (c.external) {
            // Where the physics has put it.
            slot.hitSeconds += dt;
            const glm::vec3 p = t.position();
            const glm::vec3 f = t.forward();
            const glm::vec2 dir =
                glm::length(glm::vec2(f.x, f.z)) > 1e-3f ? glm::normalize(glm::vec2(f.x, f.z)) : c.direction;
            const glm::vec2 lanePoint = net.edges[static_cast<std::size_t>(c.edge)].pointAt(c.s);
            const glm::vec2 laneDir = net.edges[static_cast<std::size_t>(c.edge)].directionAt(c.s);
            c.position = flat(p);
            c.direction = dir;
            // Back to its lane once the patrol vehicle has gone, if it is
            // still near enough to it.
            const bool clear = !patrol_ || glm::length(flat(patrol_->transform().position()) - c.position) > 9.0f;
            // All four must hold: more than 4 s since the last hit, the patrol over 9 m away, less
            // than 2 m off the lane point, and a heading within about 26 degrees of the lane's
            // (cosine 0.9).
            if (slot.hitSeconds > 4.0f && clear && glm::length(c.position - lanePoint) < 2.0f &&
                glm::dot(dir, laneDir) > 0.9f) {
                // The vehicle is put exactly on its lane point, a shift of less than 2 m, and
                // falls through to the ordinary writes below in this same frame.
                c.external = false;
                if (kb::Rigidbody* body = v.body.get()) {
                    body->isKinematic = true;
                    body->halt();
                }
                c.position = lanePoint;
                c.direction = laneDir;
            } else {
                // Skipping the rest leaves the transform to the physics. The lamps and indicators
                // stay as last shown, and engineSound is not called.
                v.speed_ = 0.0f;
                continue;
            }
        }
        const float yaw = std::atan2(c.direction.x, c.direction.y);
        t.setPosition({c.position.x, 0.0f, c.position.y});
        t.setRotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
        v.speed_ = c.v;
        v.lane_ = c.edge;
        v.braking_ = c.braking;
        const traffic::Edge& e = net.edges[static_cast<std::size_t>(c.edge)];
        // Only a plain lane with a known signal has a light; on a connector, or with a signal
        // number beyond phases_, it stays -1.
        v.light_ = -1;
        if (!e.connector && e.signal >= 0 && e.signal < static_cast<int>(phases_.size()))
            v.light_ = static_cast<int>(traffic::lightFor(phases_[static_cast<std::size_t>(e.signal)], e.signalGroup));
        if (v.lampsOn_ != c.braking) {
            v.lampsOn_ = c.braking;
            for (kb::Light* l : v.brakeLamps) l->setEnabled(c.braking);
        }
        // In the dark half of the blink this becomes 0, so the change test below does the blinking
        // and touches the lights only when they switch. Negative is left, positive right.
        const int shown = c.indicator != 0 && blinkOn ? c.indicator : 0;
        if (shown != v.indicatorShown_) {
            v.indicatorShown_ = shown;
            for (kb::Light* l : v.leftIndicators) l->setEnabled(shown < 0);
            for (kb::Light* l : v.rightIndicators) l->setEnabled(shown > 0);
        }
        if (v.engineSound) v.engineSound(c.v, c.acc);
    }
}
