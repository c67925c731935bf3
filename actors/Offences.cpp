/*
 * Runs the offences of a patrol shift. While it is on, update() lets schedule() draw a kind from a
 * shuffled round, and commit() gives it to a driver, whose misdeed settings steer him in the
 * traffic's simulation, or to a person lent by the walkers, who is moved here. follow() then takes
 * each case through its stages, and new reports wait in a list until taken. When a case ends, a
 * car still in the simulation must have its misdeed cleared and a lent person must be given back.
 */
#include "actors/Offences.hpp"

#include "actors/AmbientTraffic.hpp"
#include "actors/AmbientWalkers.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Animator.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Stage = Offences::Case::Stage;

constexpr float kNearest = 25.0f;   // an offence happens no closer to the camera than this
constexpr float kFurthest = 110.0f; // nor further
constexpr float kRetry = 2.0f;      // no one fit for it: look again so much later
constexpr float kSpeeding = 1.6f;   // a speeder's speed over the limit
constexpr float kJayWalk = 1.5f;    // m/s
constexpr float kZebraSeconds = 12.0f;
constexpr float kParkSeconds = 40.0f;
constexpr float kSetUpSeconds = 45.0f; // not done by then (never a red light on its way): given up

// The ground position: y of the result is the world's z, as in the pavements' strips.
glm::vec2 flat(const glm::vec3& p) { return {p.x, p.z}; }

std::string fixed1(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// A person on the road off a crossing: the traffic stops short of him as
// it does of the level's people.
void watch(CityTraffic& traffic, kb::GameObject* person) { traffic.watched.push_back({person, 0.5f, 0.0f}); }

void unwatch(CityTraffic* traffic, const kb::GameObject* person)
{
    if (!traffic) return;
    auto& w = traffic->watched;
    // Only those added after the level's own: its indices stay as they are.
    for (std::size_t i = w.size(); i-- > 0;)
        if (w[i].object.get() == person) {
            w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

} // namespace

const char* offenceWord(OffenceKind kind)
{
    switch (kind) {
    case OffenceKind::Speeding: return "speeding";
    case OffenceKind::RedLight: return "red-light";
    case OffenceKind::SeatBelt: return "seat-belt";
    case OffenceKind::ZebraStop: return "zebra-stop";
    case OffenceKind::BusStop: return "bus-stop";
    case OffenceKind::Jaywalking: return "jaywalking";
    }
    return "?";
}

const char* offenceEventName(OffenceKind kind)
{
    switch (kind) {
    case OffenceKind::Speeding: return "Speeding";
    case OffenceKind::RedLight: return "RedLight";
    case OffenceKind::SeatBelt: return "SeatBelt";
    case OffenceKind::ZebraStop: return "ZebraStop";
    case OffenceKind::BusStop: return "BusStop";
    case OffenceKind::Jaywalking: return "Jaywalking";
    }
    return "?";
}

const char* offenceTitle(OffenceKind kind)
{
    switch (kind) {
    case OffenceKind::Speeding: return "Speeding";
    case OffenceKind::RedLight: return "Running a red light";
    case OffenceKind::SeatBelt: return "No seat belt";
    case OffenceKind::ZebraStop: return "Stopped on a zebra";
    case OffenceKind::BusStop: return "Parked in a bus stop";
    case OffenceKind::Jaywalking: return "Crossing off the crossing";
    }
    return "?";
}

// Decides between commitVehicle and commitPerson. A person's case keeps a negative vehicle index,
// which the rest of the code tests instead of the kind.
bool offenceByVehicle(OffenceKind kind) { return kind != OffenceKind::Jaywalking; }

Offences* Offences::of(kb::Scene& scene)
{
    kb::GameObject* root = scene.find("AmbientTraffic");
    return root ? root->getComponent<Offences>() : nullptr;
}

void Offences::start() {}

void Offences::beginShift()
{
    if (onShift_) return;
    onShift_ = true;
    // Its own chance, drawn from the game's only now: a story level's
    // draws stay as they were; a seeded run plays the same shift again.
    rng_.seed(static_cast<std::uint32_t>(kb::Random::of(engine()).pick(0xffffffffu)));
    clock_ = 0.0f;
    nextAt_ = firstAfter;
    // An empty round makes schedule() deal and shuffle a new one, so nothing is carried over from
    // an earlier shift.
    order_.clear();
}

void Offences::endShift()
{
    if (!onShift_) return;
    onShift_ = false;
    for (Case& c : cases_) {
        if (c.stage == Stage::Done) continue;
        if (c.vehicle < 0) {
            // Handed back wherever he stands, even on the road: update() does nothing after the
            // shift, so no later frame could walk him across.
            if (kb::GameObject* go = c.offender.get()) back(go);
            c.stage = Stage::Done;
        } else {
            letGo(c);
        }
    }
    cases_.clear();
}

std::vector<OffenceReport> Offences::takeReports()
{
    std::vector<OffenceReport> out;
    // The swap leaves fresh_ empty, so each report is handed out once. reports_ keeps its own copy
    // for report().
    out.swap(fresh_);
    return out;
}

std::vector<int> Offences::takeMissed()
{
    std::vector<int> out;
    out.swap(missedIds_);
    return out;
}

Offences::Case* Offences::find(int id)
{
    for (Case& c : cases_)
        if (c.id == id) return &c;
    return nullptr;
}

const Offences::Case* Offences::find(int id) const
{
    for (const Case& c : cases_)
        if (c.id == id) return &c;
    return nullptr;
}

const OffenceReport* Offences::report(int id) const
{
    for (const OffenceReport& r : reports_)
        if (r.id == id) return &r;
    return nullptr;
}

bool Offences::offenderPosition(int id, glm::vec3& at) const
{
    const Case* c = find(id);
    // Answers only between the report and the end of the stop. On false, `at` is left untouched.
    if (!c || (c->stage != Stage::Reported && c->stage != Stage::Stopped)) return false;
    kb::GameObject* go = c->offender.get();
    if (!go || !go->activeInHierarchy()) return false;
    at = go->transform().position();
    return true;
}

bool Offences::stopped(int id) const
{
    const Case* c = find(id);
    return c && c->stage == Stage::Stopped;
}

void Offences::caught(int id)
{
    Case* c = find(id);
    if (!c || (c->stage != Stage::Reported && c->stage != Stage::Stopped)) return;
    ++caught_;
    // The case is not removed here. A driver's becomes Done and a person's Leaving, and update()
    // drops it once it is Done.
    letGo(*c);
}

std::vector<int> Offences::open() const
{
    std::vector<int> ids;
    for (const Case& c : cases_)
        if (c.stage == Stage::Reported || c.stage == Stage::Stopped) ids.push_back(c.id);
    return ids;
}

// The offender goes on its way: a driver drives on as the others do, a
// person walks off the road and back among the pavements' people.
void Offences::letGo(Case& c)
{
    if (c.stage == Stage::Done || c.stage == Stage::Leaving) return;
    kb::GameObject* go = c.offender.get();
    if (c.vehicle >= 0) {
        if (traffic && traffic->sim()) {
            auto& cars = traffic->sim()->vehicles();
            // Clearing the whole misdeed ends the speeding, the red-light running and the halt
            // together. It also lets commitVehicle choose this car again, as it passes over cars
            // whose misdeed is on.
            if (c.vehicle < static_cast<int>(cars.size())) cars[static_cast<std::size_t>(c.vehicle)].misdeed = {};
        }
        if (go && beltSign) beltSign(*go, false);
        c.stage = Stage::Done;
        return;
    }
    // A person still on the road finishes crossing first.
    c.stage = Stage::Leaving;
    c.clock = 0.0f;
}

void Offences::schedule()
{
    // Each kind once in every round, in a shuffled order.
    if (order_.empty()) {
        for (int k = 0; k < kOffenceKinds; ++k) order_.push_back(k);
        std::shuffle(order_.begin(), order_.end(), rng_);
    }
    // The next kind that can happen here and now; one that cannot waits
    // for a later turn of this round.
    for (std::size_t tries = 0; tries < order_.size(); ++tries) {
        // The round is used up from its back, which is also where giveUp() puts a kind that should
        // come up again first.
        const auto kind = static_cast<OffenceKind>(order_.back());
        if (commit(kind)) {
            order_.pop_back();
            // A spacing of 100 s gives a wait of between 60 and 140 s.
            nextAt_ = clock_ + spacing * std::uniform_real_distribution<float>(0.6f, 1.4f)(rng_);
            return;
        }
        // Moves the kind just tried from the back to the front. With 3 0 5, a failed 5 gives 5 3
        // 0, and 0 is tried next; when all fail the round ends up in its old order.
        std::rotate(order_.rbegin(), order_.rbegin() + 1, order_.rend());
    }
    nextAt_ = clock_ + kRetry;
}

// The lane of a bus stop a vehicle can still pull into comfortably: on its
// own lane, or straight on over the junction ahead (then `turn` is that
// way); -1 none.
int Offences::busStopAhead(const traffic::Vehicle& v, int* turn, float* at) const
{
    const traffic::Network& net = traffic->sim()->network();
    const traffic::Edge& e = net.edges[static_cast<std::size_t>(v.edge)];
    // The distance to stop at 3 m/s per second, and 6 m to spare: at 12 m/s that is 24 + 6 = 30 m.
    const float need = v.v * v.v / 6.0f + 6.0f;
    for (float stop : e.stops)
        if (stop - v.s > need) {
            if (at) *at = stop;
            return v.edge;
        }
    for (int t : e.next) {
        const traffic::Edge& c = net.edges[static_cast<std::size_t>(t)];
        if (c.turn != 0 || c.closed) continue;
        // A turn has to lead onto at least one lane, as its first one is read without a check.
        // `turn` is written on this path only, so the caller sets it to -1 beforehand to tell the
        // two cases apart.
        const traffic::Edge& after = net.edges[static_cast<std::size_t>(c.next.front())];
        if (after.closed || after.stops.empty()) continue;
        if (at) *at = after.stops.front();
        if (turn) *turn = t;
        return c.next.front();
    }
    return -1;
}

// Leaves the round and the time of the next offence as they are, so one made this way comes on top
// of the scheduled ones.
bool Offences::commitNow(OffenceKind kind) { return onShift_ && commit(kind); }

bool Offences::commit(OffenceKind kind)
{
    if (!traffic || !traffic->sim()) return false;
    return offenceByVehicle(kind) ? commitVehicle(kind) : commitPerson();
}

bool Offences::commitVehicle(OffenceKind kind)
{
    // Works in two passes: the first gathers the index of each car fit for this kind, then one is
    // drawn with equal chance and given its misdeed. Nothing is changed when no car fits, so
    // schedule() can go straight on to another kind.
    traffic::Sim& sim = *traffic->sim();
    const traffic::Network& net = sim.network();
    auto& cars = sim.vehicles();
    const glm::vec2 focus = traffic->focus();
    std::vector<int> fit;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const traffic::Vehicle& v = cars[i];
        if (!v.live || v.external || v.misdeed.on || v.kind == traffic::Kind::Bus) continue;
        if (!traffic->vehicleObject(static_cast<int>(i))) continue;
        const float d = glm::length(v.position - focus);
        if (d < kNearest || d > kFurthest) continue;
        const traffic::Edge& e = net.edges[static_cast<std::size_t>(v.edge)];
        if (e.connector || e.closed || v.held >= 0) continue;
        const float toLine = e.length - v.s;
        // In this switch `continue` drops the car and goes on to the next one, while `break` keeps
        // it for the test of the lane ahead.
        switch (kind) {
        case OffenceKind::Speeding:
            // A long way ahead of it, straight on.
            if (toLine < 35.0f) continue;
            break;
        case OffenceKind::RedLight: {
            // Coming up to lights at amber, too far off to be through before
            // the red; or at red already.
            if (e.signal < 0 || e.signal >= static_cast<int>(traffic->phases().size())) continue;
            const traffic::Light l =
                traffic::lightFor(traffic->phases()[static_cast<std::size_t>(e.signal)], e.signalGroup);
            if (l == traffic::Light::Green || toLine > 60.0f) continue;
            // At 10 m/s a car within 25 m of the line is passed over, as it could be there in 2.5
            // s. Slower cars count as doing 6 m/s, so the least distance is 15 m.
            if (l == traffic::Light::Amber && toLine < 2.5f * std::max(v.v, 6.0f)) continue;
            if (l == traffic::Light::Red && toLine < 25.0f) continue;
            break;
        }
        case OffenceKind::SeatBelt:
            // follow() counts this offence at 12 m before the line, so a car chosen here has at
            // least 8 m still to drive.
            if (toLine < 20.0f || toLine > 70.0f) continue;
            break;
        case OffenceKind::ZebraStop: {
            // Straight on over the junction ahead, onto the crossing beyond it.
            if (toLine < 25.0f || v.nextEdge < 0) continue;
            const traffic::Edge& turn = net.edges[static_cast<std::size_t>(v.nextEdge)];
            if (turn.turn != 0 || turn.crossings.empty()) continue;
            break;
        }
        case OffenceKind::BusStop:
            // Asked without the outputs, only to see whether there is a stop. The chosen car is
            // asked again below, and the answer is the same because neither its place nor its
            // speed changes in between.
            if (busStopAhead(v, nullptr, nullptr) < 0) continue;
            break;
        case OffenceKind::Jaywalking: continue;
        }
        // Nobody close ahead of it in its lane.
        bool clear = true;
        for (const traffic::Vehicle& o : cars)
            if (&o != &v && o.live && o.edge == v.edge && o.s > v.s && o.s - v.s < 25.0f) clear = false;
        if (clear) fit.push_back(static_cast<int>(i));
    }
    if (fit.empty()) return false;
    const int index = fit[std::uniform_int_distribution<std::size_t>(0, fit.size() - 1)(rng_)];
    traffic::Vehicle& v = cars[static_cast<std::size_t>(index)];
    const traffic::Edge& e = net.edges[static_cast<std::size_t>(v.edge)];
    v.misdeed = {};
    v.misdeed.on = true;
    Case c;
    c.id = nextId_++;
    c.kind = kind;
    c.vehicle = index;
    c.offender = traffic->vehicleObject(index);
    c.along = e.directionAt(v.s);
    switch (kind) {
    case OffenceKind::Speeding: {
        v.misdeed.speedFactor = kSpeeding;
        // Straight on at the junction ahead.
        for (int t : e.next) {
            const traffic::Edge& turn = net.edges[static_cast<std::size_t>(t)];
            // With no open way straight on, nextEdge stays as it was and the car speeds only as
            // far as its lane allows the offence to show.
            if (turn.turn == 0 && !turn.closed && net.usable(turn.next.front())) v.nextEdge = t;
        }
        break;
    }
    case OffenceKind::RedLight: v.misdeed.runsRed = true; break;
    case OffenceKind::SeatBelt:
        if (beltSign && c.offender) beltSign(*c.offender, true);
        break;
    case OffenceKind::ZebraStop: {
        // Its centre over the last crossing of the turn it takes.
        const traffic::Edge& turn = net.edges[static_cast<std::size_t>(v.nextEdge)];
        const traffic::Crossing& x = net.crossings[static_cast<std::size_t>(turn.crossings.back())];
        const glm::vec2 mid = 0.5f * (x.min + x.max);
        float best = 1e9f, at = turn.length * 0.5f;
        // Tries the turn's path every 0.25 m and keeps the point nearest the crossing's middle; a
        // turn of 12 m gives 49 points.
        for (float s = 0.0f; s <= turn.length; s += 0.25f) {
            const float d = glm::length(turn.pointAt(s) - mid);
            if (d < best) {
                best = d;
                at = s;
            }
        }
        v.misdeed.haltEdge = v.nextEdge;
        v.misdeed.haltAt = at;
        break;
    }
    case OffenceKind::BusStop: {
        int turn = -1;
        float at = 0.0f;
        v.misdeed.haltEdge = busStopAhead(v, &turn, &at);
        v.misdeed.haltAt = at;
        // The stop lies on the lane beyond the junction, so the car must take this turn or it
        // would never reach its haltEdge.
        if (turn >= 0) v.nextEdge = turn;
        break;
    }
    case OffenceKind::Jaywalking: break;
    }
    cases_.push_back(c);
    return true;
}

// A way straight over the street beside a person on the pavement at p, well
// away from its junctions' crossings, to the pavement on the far side.
bool Offences::wayAcross(glm::vec2 p, glm::vec2& to, glm::vec2& along) const
{
    // First finds the nearest lane beside p, then steps from p square over the street until a
    // pavement's strip is met. `along` may be changed even when the answer is false, so callers
    // use the outputs only after true.
    const traffic::Network& net = traffic->sim()->network();
    float best = 1e9f;
    glm::vec2 onLane{0.0f};
    for (const traffic::Edge& e : net.edges) {
        if (e.connector || e.closed || e.points.size() < 2) continue;
        const glm::vec2 a = e.points.front(), b = e.points.back();
        const glm::vec2 ab = b - a;
        // The lane is taken as the straight line between its end points, and t is how far along it
        // p lies. On an 80 m lane, t = 0.1 is 8 m from the start, less than the 10 m kept free at
        // both ends.
        const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
        const float s = t * e.length;
        if (s < 10.0f || s > e.length - 10.0f) continue;
        const glm::vec2 q = a + ab * t;
        const float d = glm::length(q - p);
        if (d < best) {
            best = d;
            onLane = q;
            along = glm::normalize(ab);
        }
    }
    if (best > 8.0f) return false;
    glm::vec2 across = onLane - p;
    // Takes out what runs along the street, leaving the direction square to it.
    across -= along * glm::dot(across, along);
    const float l = glm::length(across);
    if (l < 0.5f) return false;
    across /= l;
    // The first point past the road inside a pavement's strip.
    const CityWalkers* people = walkers.get();
    // Starting 3 m past the lane's middle keeps the search from finding the pavement he stands on.
    // With the lane 4 m away it tries 7 m, 7.5 m and so on; if 11 m is the first inside a strip,
    // the goal is 11.5 m away, half a metre further in.
    for (float k = l + 3.0f; k < 40.0f; k += 0.5f) {
        const glm::vec2 q = p + across * k;
        for (const CityWalkers::Strip& s : people->pavements)
            if (q.x > s.min.x && q.x < s.max.x && q.y > s.min.y && q.y < s.max.y) {
                to = q + across * 0.5f;
                return true;
            }
    }
    return false;
}

bool Offences::commitPerson()
{
    CityWalkers* people = walkers.get();
    if (!people) return false;
    glm::vec2 to{0.0f}, along{0.0f};
    kb::GameObject* person =
        people->lend(traffic->focus(), kNearest, kFurthest, [&](glm::vec2 p) { return wayAcross(p, to, along); });
    if (!person) return false;
    // The chosen one's way (the test above ran last for someone else).
    const glm::vec2 p = flat(person->transform().position());
    if (!wayAcross(p, to, along)) {
        // He has been lent already, so turning him down must hand him back, or the walkers would
        // go on leaving him to us.
        back(person);
        return false;
    }
    Case c;
    c.id = nextId_++;
    c.kind = OffenceKind::Jaywalking;
    c.offender = person;
    c.from = p;
    c.to = to;
    // His height on the pavement, which follow() sets again whenever he is within a metre of
    // either end.
    c.kerb = person->transform().position().y;
    c.along = along;
    // Undone in back(), so a person must leave a case through there or the traffic would keep his
    // entry.
    watch(*traffic, person);
    cases_.push_back(c);
    return true;
}

// It never came to it: not an offence after all. Its kind comes up again soon.
void Offences::giveUp(Case& c)
{
    if (c.vehicle >= 0) {
        letGo(c);
    } else if (kb::GameObject* go = c.offender.get()) {
        back(go);
    }
    c.stage = Stage::Done;
    // At the back of the round it is the first kind tried next time. The min below can bring that
    // time forward but never puts it off.
    order_.push_back(static_cast<int>(c.kind));
    nextAt_ = std::min(nextAt_, clock_ + kRetry);
}

void Offences::back(kb::GameObject* person)
{
    // Does nothing for a person who is not on the list, so this can be called whatever the case's
    // stage.
    unwatch(traffic.get(), person);
    if (CityWalkers* people = walkers.get()) people->giveBack(person);
}

void Offences::committedNow(Case& c, const std::string& evidence)
{
    c.stage = Stage::Committed;
    // The clock counts the time within a stage, so reportAfter runs from the offence itself and
    // not from when the car or person was chosen.
    c.clock = 0.0f;
    ++committed_;
    kb::GameObject* go = c.offender.get();
    std::string line = std::string("offence ") + offenceWord(c.kind) + " " + (go ? go->name() : std::string("?"));
    if (!evidence.empty()) line += " " + evidence;
    engine().trace("patrol", line);
}

// Takes one case a frame further: Setting until the offence happens, Committed until it is
// reported, Reported until the offender is stopped, then Stopped until caught or missed. A person
// also passes through Leaving, to finish his crossing. It may mark a case Done but must not add to
// or remove from cases_, which update() is going through.
void Offences::follow(Case& c, float dt)
{
    c.clock += dt;
    kb::GameObject* go = c.offender.get();
    traffic::Vehicle* v = nullptr;
    if (c.vehicle >= 0 && traffic && traffic->sim()) {
        auto& cars = traffic->sim()->vehicles();
        if (c.vehicle < static_cast<int>(cars.size()) && cars[static_cast<std::size_t>(c.vehicle)].live &&
            cars[static_cast<std::size_t>(c.vehicle)].misdeed.on)
            v = &cars[static_cast<std::size_t>(c.vehicle)];
    }
    if (!go || (c.vehicle >= 0 && !v)) {
        // Gone from the city under us: nothing more to do with it.
        if (c.stage == Stage::Reported || c.stage == Stage::Stopped) {
            // Only an offence already reported counts as missed; one that vanishes earlier ends
            // without a word.
            c.missed = true;
            ++missed_;
            missedIds_.push_back(c.id);
        }
        c.stage = Stage::Done;
        return;
    }
    const traffic::Network* net = traffic && traffic->sim() ? &traffic->sim()->network() : nullptr;
    // A person on his way across the road.
    if (c.vehicle < 0) {
        kb::Transform& t = go->transform();
        glm::vec3 at = t.position();
        const bool standing = c.stage == Stage::Stopped;
        if (!standing && c.stage != Stage::Done) {
            const glm::vec2 here = flat(at);
            const glm::vec2 d = c.to - here;
            const float left = glm::length(d);
            // Not into a vehicle's way: he waits at the kerb while one is near.
            bool wait = false;
            // Asked only within 0.3 m of where he started, so once he has set off he keeps
            // walking. The 35 m are measured from the middle of his way across, not from him.
            if (glm::length(here - c.from) < 0.3f && traffic && traffic->sim())
                for (const traffic::Vehicle& o : traffic->sim()->vehicles())
                    if (o.live && glm::length(o.position - 0.5f * (c.from + c.to)) < 35.0f) wait = true;
            if (wait && c.stage == Stage::Setting && c.clock > kSetUpSeconds) {
                giveUp(c);
                return;
            }
            if (!wait && left > 0.05f) {
                // The smaller of the two keeps him from overshooting: at 0.02 s a frame a full
                // step is 0.03 m, and the last one is just what is left.
                const float step = std::min(left, kJayWalk * dt);
                at += glm::vec3(d.x, 0.0f, d.y) * (step / left);
                // Down off the kerb onto the road, up again on the far side.
                const glm::vec2 now = flat(at);
                // On the road means more than a metre from both ends of his way, and the road is
                // taken to lie at height 0.
                const bool road = glm::length(now - c.from) > 1.0f && glm::length(now - c.to) > 1.0f;
                at.y = road ? 0.0f : c.kerb;
                t.setPosition(at);
                // d.y is the world's z, so walking towards +z gives no turn and towards +x a
                // quarter turn.
                t.setRotation(glm::angleAxis(std::atan2(d.x, d.y), glm::vec3(0.0f, 1.0f, 0.0f)));
            }
            if (auto* anim = go->getComponent<kb::Animator>()) anim->setBool("walk", !wait && left > 0.05f);
            if (c.stage == Stage::Setting && glm::length(flat(at) - c.from) > 2.5f) committedNow(c, "off the crossing");
            if (c.stage == Stage::Leaving && left <= 0.05f) {
                back(go);
                c.stage = Stage::Done;
                return;
            }
        }
    }
    switch (c.stage) {
    case Stage::Setting: {
        if (!v) break;
        // net needs no check here: v is set only when the simulation is there, and so is its
        // network.
        const traffic::Edge& e = net->edges[static_cast<std::size_t>(v->edge)];
        bool done = false;
        std::string evidence;
        switch (c.kind) {
        case OffenceKind::Speeding:
            // On a lane with a limit of 14 m/s this needs more than 16.8 m/s, while the misdeed's
            // factor asks for 22.4. Turns are left out, so speed is compared with a lane's limit
            // only.
            if (!e.connector && v->v > e.speed * 1.2f) {
                done = true;
                evidence = "speed " + fixed1(v->v) + " limit " + fixed1(e.speed);
            }
            break;
        case OffenceKind::RedLight:
            // Looked up before runsRed is tested, so a car that did cross at red counts even if
            // that flag has been cleared by now.
            for (int i : traffic->events().offenderRanRed)
                if (i == c.vehicle) {
                    done = true;
                    evidence = "phase red at the stop line";
                }
            // Its light turned green before it got there: no offence then.
            if (!v->misdeed.runsRed && !done) {
                giveUp(c);
                return;
            }
            break;
        case OffenceKind::SeatBelt:
            // The test for a turn catches a car that covered its last 12 m between two frames.
            if (e.connector || e.length - v->s < 12.0f) {
                done = true;
                evidence = "at the junction";
            }
            break;
        case OffenceKind::ZebraStop:
        case OffenceKind::BusStop:
            if (v->misdeed.halted) {
                done = true;
                const glm::vec2 p = v->position;
                evidence = "standing at " + fixed1(p.x) + " " + fixed1(p.y);
                if (c.kind == OffenceKind::ZebraStop)
                    for (std::size_t k = 0; k < net->crossings.size(); ++k) {
                        const traffic::Crossing& x = net->crossings[k];
                        if (p.x >= x.min.x && p.x <= x.max.x && p.y >= x.min.y && p.y <= x.max.y)
                            evidence += " on crossing " + std::to_string(k);
                    }
            }
            break;
        case OffenceKind::Jaywalking: break;
        }
        if (done) {
            // Taken again because the car may have turned since it was chosen, and the report
            // finds the street's name by this direction.
            c.along = v->direction;
            committedNow(c, evidence);
        } else if (c.clock > kSetUpSeconds) {
            giveUp(c);
        }
        break;
    }
    case Stage::Committed:
        if (c.clock >= reportAfter) {
            c.stage = Stage::Reported;
            c.clock = 0.0f;
            OffenceReport r;
            r.id = c.id;
            r.kind = c.kind;
            r.offender = go;
            const glm::vec2 at = flat(go->transform().position());
            // Without streetAt, or when it knows no name, the message is the title alone.
            r.street = streetAt ? streetAt(at, c.along) : std::string();
            r.message = std::string(offenceTitle(c.kind)) + (r.street.empty() ? "" : " on " + r.street);
            ++reported_;
            reports_.push_back(r);
            fresh_.push_back(r);
        }
        break;
    case Stage::Reported: {
        // The stop: a driver for the siren close behind, a person for the
        // inspector walking up to him.
        bool stop = false;
        if (v) {
            glm::vec2 sp, sf;
            if (traffic->sirenOn(sp, sf)) {
                const glm::vec2 rel = v->position - sp;
                // sf has to be of length one for these to be metres. With the siren at (0, 0)
                // heading (0, 1) and the car at (2, 10), it is 10 m ahead and 2 m to the side.
                const float ahead = glm::dot(rel, sf);
                const float side = std::abs(sf.x * rel.y - sf.y * rel.x);
                // Above 0.5 means headings less than 60 degrees apart; a car almost at rest passes
                // whichever way it faces.
                const bool sameWay = glm::dot(sf, v->direction) > 0.5f || v->v < 0.5f;
                if (ahead > 0.0f && ahead < sirenReach && side < 6.0f && sameWay)
                    c.sirenBehind += dt;
                else
                    c.sirenBehind = 0.0f;
            } else {
                c.sirenBehind = 0.0f;
            }
            // One frame out of place sets sirenBehind back to 0, so the siren has to stay behind
            // for a whole second without a break.
            if (c.sirenBehind >= 1.0f && !v->misdeed.pullOver) {
                v->misdeed.speedFactor = 1.0f;
                v->misdeed.runsRed = false;
                // Already standing (on the zebra, in the bus stop): stays.
                if (!v->misdeed.halted) {
                    v->misdeed.haltEdge = -1;
                    v->misdeed.pullOver = true;
                }
            }
            // The order to pull over is not yet the stop: the case waits in Reported until the car
            // stands. One already standing for its offence needs only the second of siren, tested
            // next.
            if (v->misdeed.pullOver && v->misdeed.halted) stop = true;
            if (!v->misdeed.pullOver && v->misdeed.halted && c.sirenBehind >= 1.0f) stop = true;
        }
        kb::GameObject* inspectorGo = inspector.get();
        if (inspectorGo && inspectorGo->activeInHierarchy()) {
            const float d = glm::length(flat(inspectorGo->transform().position()) - flat(go->transform().position()));
            // The distance is taken to the car's position, so half its length is added: a 4 m car
            // can be reached from 2 m further away than a person.
            const float reach = v ? walkUpReach + 0.5f * v->length : walkUpReach;
            if (d <= reach && (!v || v->v < 0.3f)) stop = true;
        }
        if (stop) {
            if (v) {
                v->misdeed.speedFactor = 1.0f;
                v->misdeed.runsRed = false;
                if (!v->misdeed.halted) {
                    v->misdeed.pullOver = true;
                    // Holds the car where it is on its lane. On a turn haltEdge is -1 instead, so
                    // only pullOver asks it to stop. A car already halted keeps the halt it has.
                    v->misdeed.haltEdge = net->edges[static_cast<std::size_t>(v->edge)].connector ? -1 : v->edge;
                    v->misdeed.haltAt = v->s;
                }
            }
            c.stage = Stage::Stopped;
            c.clock = 0.0f;
            if (auto* anim = c.vehicle < 0 ? go->getComponent<kb::Animator>() : nullptr) anim->setBool("walk", false);
            break;
        }
        // Left standing long enough, the zebra stopper and the parker drive on.
        if (v && v->misdeed.halted && !v->misdeed.pullOver) {
            const float stay = c.kind == OffenceKind::ZebraStop ? kZebraSeconds : kParkSeconds;
            if (c.clock > stay) {
                // The case stays Reported, so a car that has driven on can still be stopped until
                // missAfter runs out.
                v->misdeed.haltEdge = -1;
                v->misdeed.halted = false;
            }
        }
        if (c.clock > missAfter) {
            c.missed = true;
            ++missed_;
            missedIds_.push_back(c.id);
            letGo(c);
        }
        break;
    }
    case Stage::Stopped:
        // Nobody came to talk to it after all.
        if (c.clock > missAfter) {
            // The clock began again at the stop, so the offender waits a full missAfter here,
            // however long the report had stood before.
            c.missed = true;
            ++missed_;
            missedIds_.push_back(c.id);
            letGo(c);
        }
        break;
    case Stage::Leaving:
    case Stage::Done: break;
    }
}

void Offences::update()
{
    if (!onShift_) return;
    const float dt = engine().time().deltaTime;
    // With no time passing nothing moves on, and neither the siren's second nor a stage's clock
    // grows.
    if (dt <= 0.0f) return;
    clock_ += dt;
    // Comes before the loop because it can add to cases_, which would make the loop's references
    // invalid.
    if (clock_ >= nextAt_) schedule();
    for (Case& c : cases_)
        if (c.stage != Stage::Done) follow(c, dt);
    // Finished cases go only after the loop has ended. Pointers from find() do not outlast this,
    // so a case is kept by its id between frames.
    std::erase_if(cases_, [](const Case& c) { return c.stage == Stage::Done; });
}
