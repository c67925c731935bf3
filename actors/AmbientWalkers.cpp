/*
 * Walks people along the pavements around the camera's focus. nextGoal() picks a place and
 * walkTo() asks the navigation for a path; update() then moves each walker along it every frame
 * and checks for crossings. About four times a second update() also removes, redirects and adds
 * people. Those removed stay in people_ as a pool, with live false. The traffic sim keeps count of
 * people on crossings through personOn(), so each +1 needs its -1, whether in update() or
 * release(). A person given out by lend() is left alone by update() until giveBack().
 */
#include "actors/AmbientWalkers.hpp"

#include "actors/AmbientTraffic.hpp"
#include "actors/TrafficSignal.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Random.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/render/Animator.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPeriod = 0.25f;    // how often the walkers are looked after
constexpr float kNear = 25.0f;      // nobody comes in closer to the camera
constexpr float kFar = 120.0f;      // nor further
// The 30 m above kFar keep somebody who has just come in at the outer edge from being removed
// again straight away.
constexpr float kGone = 150.0f;     // beyond this, out of sight, one goes
constexpr float kWalkSpeed = 1.35f; // m/s
glm::vec2 flat(const glm::vec3& p) { return {p.x, p.z}; }
} // namespace

// Counts those whose walking animation is on, so people waiting at a kerb or a bus stop are left
// out; count() takes in everyone live, lent or not.
int CityWalkers::walking() const
{
    int n = 0;
    for (const Walker& w : people_) n += w.live && w.walkShown ? 1 : 0;
    return n;
}

int CityWalkers::count() const
{
    int n = 0;
    for (const Walker& w : people_) n += w.live ? 1 : 0;
    return n;
}

// Hands one random person who fits to the caller, or nullptr when nobody does. People on a
// crossing or waiting at one are passed over, so a lent person never holds a place in the sim's
// count that update() would no longer give back.
kb::GameObject* CityWalkers::lend(
    glm::vec2 focus, float nearest, float furthest, const std::function<bool(glm::vec2 at)>& fits)
{
    std::vector<Walker*> free;
    for (Walker& w : people_) {
        if (!w.live || w.lent || w.crossing >= 0 || w.waitingFor >= 0) continue;
        const glm::vec2 p = flat(w.object->transform().position());
        const float d = glm::length(p - focus);
        // The 3 m margin keeps out people about to reach a crossing, and an empty `fits` accepts
        // any place.
        if (d >= nearest && d <= furthest && crossingAt(p, 3.0f) < 0 && (!fits || fits(p))) free.push_back(&w);
    }
    if (free.empty()) return nullptr;
    Walker& w = *free[std::uniform_int_distribution<std::size_t>(0, free.size() - 1)(rng_)];
    w.lent = true;
    w.path.clear();
    w.next = 0;
    w.pause = 0.0f;
    if (w.walkShown && w.animator) w.animator->setBool("walk", false);
    w.walkShown = false;
    return w.object;
}

void CityWalkers::giveBack(kb::GameObject* person)
{
    for (Walker& w : people_)
        if (w.object == person && w.lent) {
            w.lent = false;
            w.stuck = 0.0f;
            w.walkShown = false;
            // Set whatever walkShown was, so that the animation and the flag agree again before
            // update() takes over.
            if (w.animator) w.animator->setBool("walk", false);
            if (w.live) nextGoal(w);
        }
}

bool CityWalkers::lent(const kb::GameObject* person) const
{
    for (const Walker& w : people_)
        if (w.object == person) return w.lent;
    return false;
}

void CityWalkers::start() { rng_.seed(static_cast<std::uint32_t>(kb::Random::of(engine()).pick(0xffffffffu))); }

// Tries up to 12 random points on random strips and takes the first within reach. If none is, it
// returns `near` itself: spawnOne() then rejects it as closer than kNear, while a walker is simply
// given the place where it stands.
glm::vec3 CityWalkers::pavementPoint(glm::vec2 near, float reach)
{
    for (int tries = 0; tries < 12 && !pavements.empty(); ++tries) {
        const Strip& s = pavements[std::uniform_int_distribution<std::size_t>(0, pavements.size() - 1)(rng_)];
        const glm::vec2 p{std::uniform_real_distribution<float>(s.min.x, s.max.x)(rng_),
            std::uniform_real_distribution<float>(s.min.y, s.max.y)(rng_)};
        if (glm::length(p - near) <= reach) return {p.x, 0.12f, p.y};
    }
    return {near.x, 0.12f, near.y};
}

int CityWalkers::crossingAt(glm::vec2 p, float grow) const
{
    const traffic::Sim* sim = traffic ? traffic->sim() : nullptr;
    if (!sim) return -1;
    const auto& xs = sim->network().crossings;
    // Crossings lie round the junctions, 80 m apart: only those of the
    // nearest junction can be near.
    const glm::vec2 node{std::round(p.x / 80.0f) * 80.0f, std::round(p.y / 80.0f) * 80.0f};
    // For (95, 150) the nearest junction is (80, 160), about 18 m off, so the crossings are
    // searched; in the middle of a block the function returns here and saves the loop.
    if (glm::length(p - node) > 22.0f) return -1;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const auto& x = xs[k];
        if (p.x >= x.min.x - grow && p.x <= x.max.x + grow && p.y >= x.min.y - grow && p.y <= x.max.y + grow)
            return static_cast<int>(k);
    }
    return -1;
}

// A failed search leaves the path empty, which update() takes for having arrived, so the walker is
// soon given something else to do and does not hang.
bool CityWalkers::walkTo(Walker& w, const glm::vec3& goal)
{
    w.goal = goal;
    w.next = 0;
    if (!navigation_ ||
        !navigation_->findPath(w.object->transform().position(), goal, w.path, kb::kPedestrianNavAreas)) {
        w.path.clear();
        return false;
    }
    return true;
}

void CityWalkers::nextGoal(Walker& w)
{
    const glm::vec2 here = flat(w.object->transform().position());
    // Now and then to a bus stop nearby, to wait there a while.
    if (!busStops.empty() && std::uniform_int_distribution<int>(0, 5)(rng_) == 0) {
        const glm::vec3 stop = busStops[std::uniform_int_distribution<std::size_t>(0, busStops.size() - 1)(rng_)];
        if (glm::length(flat(stop) - here) < 90.0f) {
            walkTo(w, stop + glm::vec3(std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng_), 0.0f, 0.0f));
            // A negative pause does not stop the walk. It marks that a wait is due, and update()
            // draws its length once the path is done.
            w.pause = -1.0f; // waits once there
            return;
        }
    }
    walkTo(w, pavementPoint(here, 70.0f));
    w.pause = 0.0f;
}

bool CityWalkers::spawnOne(glm::vec2 focus)
{
    const glm::vec3 p = pavementPoint(focus, kFar);
    const float d = glm::length(flat(p) - focus);
    // The point must also be hidden from every camera view, for which the traffic's own test is
    // used.
    if (d < kNear || d > kFar || !traffic->unseen(flat(p), 1.0f)) return false;
    Walker* w = nullptr;
    for (Walker& o : people_)
        if (!o.live) {
            w = &o;
            break;
        }
    if (!w) {
        if (!makePerson) return false;
        kb::GameObject& go = makePerson(variant_++);
        Walker made;
        made.object = &go;
        made.animator = go.getComponent<kb::Animator>();
        // Drawn once when the person is made and kept through the pool: between about 1.15 and
        // 1.55 m/s.
        made.speed = kWalkSpeed * std::uniform_real_distribution<float>(0.85f, 1.15f)(rng_);
        people_.push_back(made);
        w = &people_.back();
    }
    w->live = true;
    w->crossing = w->waitingFor = -1;
    w->stuck = 0.0f;
    w->walkShown = false;
    w->waits = false;
    // Has to come before nextGoal(), which plans the path from where the object stands.
    w->object->transform().setPosition(p);
    w->object->setActive(true);
    nextGoal(*w);
    return true;
}

void CityWalkers::release(Walker& w)
{
    // Somebody removed while on a crossing must be taken off its count, or the sim would go on
    // counting a person there.
    if (w.crossing >= 0 && traffic && traffic->sim()) traffic->sim()->personOn(w.crossing, -1);
    w.crossing = w.waitingFor = -1;
    w.live = false;
    w.object->setActive(false);
}

void CityWalkers::update()
{
    // Once set up without a navigation mesh, this returns every frame and nobody is ever made.
    if (!traffic || !traffic->sim() || (ready_ && !navigation_)) return;
    const float dt = engine().time().deltaTime;
    if (dt <= 0.0f) return;
    traffic::Sim& sim = *traffic->sim();
    if (!ready_) {
        // The first walks wait for a mesh still being made.
        if (auto* nav = engine().system<kb::Navigation>(); nav && !nav->ready()) return;
        ready_ = true;
        // Without a navigation mesh there is no telling pavement from road:
        // nobody walks then.
        navigation_ = engine().system<kb::Navigation>();
        if (!navigation_) return;
        target_ = trafficPeople(traffic->density());
        const glm::vec2 focus = traffic->focus();
        // A try fails when its point is too near, too far or in view, so the number of tries is
        // capped: at 80 people there are at most 640.
        for (int i = 0; i < 8 * target_ && count() < target_; ++i) spawnOne(focus);
    }
    // Every frame: the kerb before a crossing.
    const auto& phases = traffic->phases();
    for (Walker& w : people_) {
        if (!w.live || w.lent) continue;
        const glm::vec2 p = flat(w.object->transform().position());
        if (w.crossing >= 0) {
            if (crossingAt(p, 0.3f) != w.crossing) {
                sim.personOn(w.crossing, -1);
                w.crossing = -1;
            }
        } else {
            const int k = crossingAt(p, 0.9f);
            if (k >= 0) {
                const auto& x = sim.network().crossings[static_cast<std::size_t>(k)];
                // A crossing without a signal is always open as far as phases go. One whose signal
                // number lies beyond the phases counts as closed.
                const bool phaseOk = x.signal < 0 ||
                    (x.signal < static_cast<int>(phases.size()) &&
                        phases[static_cast<std::size_t>(x.signal)] == x.walkPhase);
                if (sim.crossingClear(k) && phaseOk) {
                    sim.personOn(k, 1);
                    w.crossing = k;
                    w.waitingFor = -1;
                    w.waits = false;
                } else {
                    w.waitingFor = k;
                    w.waits = true;
                }
            } else if (w.waitingFor >= 0) {
                w.waitingFor = -1;
                w.waits = false;
            }
        }
        // On along the path.
        bool moving = false;
        // Only a positive pause holds a walker still; -1 on the way to a bus stop lets it walk.
        if (!w.waits && w.pause <= 0.0f && w.next < w.path.size()) {
            kb::Transform& t = w.object->transform();
            glm::vec3 at = t.position();
            const glm::vec3 to = w.path[w.next];
            glm::vec3 d = to - at;
            d.y = 0.0f;
            const float left = glm::length(d);
            const float step = w.speed * dt;
            // Within one step of the path point the walker lands exactly on it and turns to the
            // next, so it cannot overshoot and circle back.
            if (left <= step) {
                at = to;
                ++w.next;
            } else {
                at += d * (step / left);
                // Height closes by the same share as the ground distance: with 2 m left and a step
                // of 0.5, a quarter of the remaining difference.
                at.y += (to.y - at.y) * std::min(1.0f, step / left);
            }
            t.setPosition(at);
            if (left > 1e-3f) t.setRotation(glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f)));
            moving = true;
        }
        if (moving != w.walkShown && w.animator) {
            w.walkShown = moving;
            w.animator->setBool("walk", moving);
        }
    }
    clock_ += dt;
    if (clock_ < kPeriod) return;
    // The time really passed since the last round, which may be more than kPeriod after a long
    // frame, so stuck and pause keep true seconds.
    const float period = clock_;
    clock_ = 0.0f;
    const glm::vec2 focus = traffic->focus();
    for (Walker& w : people_) {
        if (!w.live || w.lent) continue;
        const glm::vec2 p = flat(w.object->transform().position());
        const bool far = glm::length(p - focus) > kGone;
        // Counts only standing without a reason. A walk or a pause of either sign resets it, while
        // waiting at a kerb adds to it.
        w.stuck = w.walkShown || w.pause != 0.0f ? 0.0f : w.stuck + period;
        if ((far || w.stuck > 40.0f) && w.crossing < 0 && traffic->unseen(p, 1.0f)) {
            release(w);
            continue;
        }
        // Waited too long at a kerb: somewhere else then.
        if (w.waitingFor >= 0 && w.stuck > 25.0f) {
            w.waitingFor = -1;
            w.waits = false;
            nextGoal(w);
            continue;
        }
        if (w.crossing >= 0 || w.waitingFor >= 0) continue;
        const bool there = w.next >= w.path.size();
        if (!there) continue;
        // At the end of the path a negative pause becomes a wait of 6 to 15 s, a positive one runs
        // down, and zero means going on to a new goal.
        if (w.pause < 0.0f) {
            w.pause = std::uniform_real_distribution<float>(6.0f, 15.0f)(rng_); // at the bus stop
        } else if (w.pause > 0.0f) {
            w.pause = std::max(0.0f, w.pause - period);
            // The exact comparison is sound because std::max() above returns precisely 0 once the
            // wait is over.
            if (w.pause == 0.0f) nextGoal(w);
        } else {
            nextGoal(w);
        }
    }
    // At most four tries a round, so missing people trickle back in instead of appearing all at
    // once.
    for (int tries = 0; tries < 4 && count() < target_; ++tries) spawnOne(focus);
}
