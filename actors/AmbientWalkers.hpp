#pragma once
// CityWalkers: the people on the city's pavements around the camera. Each
// walks a path the navigation mesh plans over the pavements and the
// crossings only, from one point of a pavement to another not far off, now
// and then waiting at a bus stop. They are not agents of the navigation's
// crowd: a crowd of passers-by would make the level's own agents (the
// offenders' cars) swerve at every crossing. Before stepping
// onto a crossing a walker waits at the kerb until no vehicle of the
// traffic holds a turn over it and, at a junction with lights, until the
// light lets people cross that road; while he is on it the traffic keeps
// off it (CityTraffic's sim hears of him).
//
// As the traffic does, it keeps its number of people around the camera,
// bringing them in out of sight and letting them go when far and unseen.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <random>
#include <vector>

class CityTraffic;

namespace kb {
class Animator;
class Navigation;
} // namespace kb

class CityWalkers : public kb::Component {
public:
    kb::Ref<CityTraffic> traffic;
    // Where people walk: the pavements' strips, each a rectangle (x, z).
    struct Strip {
        glm::vec2 min, max;
    };
    std::vector<Strip> pavements;
    std::vector<glm::vec3> busStops; // where people wait for the bus
    // Makes a person (a variant picks the clothes), with an Animator; his
    // origin at his soles.
    std::function<kb::GameObject&(int variant)> makePerson;

    int walking() const; // people walking now
    int count() const;   // people in the city now

    // Hands one of the people standing or walking on a pavement between
    // `nearest` and `furthest` metres from `focus` (and where `fits`, when
    // given, says yes) over to someone else (the patrol's offender), who
    // moves him from now on; nullptr when none is free. He is out of the
    // walkers' hands until given back.
    kb::GameObject* lend(
        glm::vec2 focus, float nearest, float furthest, const std::function<bool(glm::vec2 at)>& fits = {});
    void giveBack(kb::GameObject* person);
    bool lent(const kb::GameObject* person) const;

    void start() override;
    void update() override;

private:
    struct Walker {
        kb::GameObject* object = nullptr;
        kb::Animator* animator = nullptr;
        std::vector<glm::vec3> path; // the corners ahead, the last the goal
        std::size_t next = 0;
        float speed = 1.35f;
        bool waits = false; // at a kerb
        bool live = false;
        bool lent = false; // in someone else's hands
        bool walkShown = false;
        int crossing = -1;   // the crossing he is on
        int waitingFor = -1; // the crossing he waits to step onto
        float pause = 0.0f;  // seconds left standing (at a bus stop)
        float stuck = 0.0f;
        glm::vec3 goal{0.0f};
    };
    glm::vec3 pavementPoint(glm::vec2 near, float reach);
    bool spawnOne(glm::vec2 focus);
    void release(Walker& w);
    void nextGoal(Walker& w);
    bool walkTo(Walker& w, const glm::vec3& goal);
    int crossingAt(glm::vec2 p, float grow) const;

    std::vector<Walker> people_;
    std::mt19937 rng_;
    int target_ = 0;
    bool ready_ = false;
    float clock_ = 0.0f;
    int variant_ = 0;
    kb::Navigation* navigation_ = nullptr;
};
