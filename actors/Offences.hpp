#pragma once
// Offences: on a free patrol shift, the city's own traffic breaks the rules
// now and then for the inspector to catch. Off by default: the story levels
// never see it. Once a shift has begun (beginShift), it picks, at random but
// fairly spaced, a vehicle of CityTraffic or a person of CityWalkers near
// the patrol and makes it really commit an offence in the traffic: a car
// speeds down a long street, runs a red light, stops on a zebra, parks in a
// bus stop, drives at a junction with its driver unbelted (a red belt sign
// over the car, seen when close), or a person crosses a road off the
// crossing. Nothing of it happens on the lanes a level keeps for itself.
//
// A witness reports each one a moment later: takeReports hands the shift
// the new reports ("Speeding on Kelbrook Avenue"). The offender is then
// marked (offenderPosition) until the shift catches it: a vehicle stops
// when the patrol vehicle is close behind it with its siren on, a person
// when the inspector walks up to him (stopped). After the talk, caught(id)
// lets it go on its way, and it is never reported again. One not caught
// within missAfter seconds of its report goes off and is reported once by
// takeMissed.
//
// Trace: "patrol offence <kind> <object>" when one is committed (the
// speeding car's speed, the red light's phase at its stop line follow it in
// the same line).

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

class CityTraffic;
class CityWalkers;

namespace traffic {
struct Vehicle;
} // namespace traffic

namespace kb {
class Scene;
} // namespace kb

enum class OffenceKind { Speeding, RedLight, SeatBelt, ZebraStop, BusStop, Jaywalking };
inline constexpr int kOffenceKinds = 6;

// The word in the trace lines: speeding, red-light, seat-belt, zebra-stop,
// bus-stop, jaywalking.
const char* offenceWord(OffenceKind kind);
// The end of its analytics event's name ("Patrol Caught" + this): Speeding,
// RedLight, SeatBelt, ZebraStop, BusStop, Jaywalking.
const char* offenceEventName(OffenceKind kind);
// What a witness says happened, before " on <street>": "Speeding",
// "Running a red light", "No seat belt", "Stopped on a zebra",
// "Parked in a bus stop", "Crossing off the crossing".
const char* offenceTitle(OffenceKind kind);
// Committed by a driver (stopped with the siren) or a person on foot.
bool offenceByVehicle(OffenceKind kind);

struct OffenceReport {
    int id = -1; // the shift's own, from 1
    OffenceKind kind = OffenceKind::Speeding;
    kb::Ref<kb::GameObject> offender; // the vehicle or the person
    std::string street;               // "Kelbrook Avenue"
    std::string message;              // "Speeding on Kelbrook Avenue"
};

class Offences : public kb::Component {
public:
    kb::Ref<CityTraffic> traffic;
    kb::Ref<CityWalkers> walkers;
    // The inspector on foot: a person he walks up to is stopped.
    kb::Ref<kb::GameObject> inspector;
    // The name of the street at a point of the road, running along
    // `along` there (set by the scene, from the city's layout).
    std::function<std::string(glm::vec2 at, glm::vec2 along)> streetAt;
    // Shows or hides the unbelted driver's sign on a vehicle (set by the scene).
    std::function<void(kb::GameObject& vehicle, bool shown)> beltSign;

    // Timing, seconds of game time.
    float firstAfter = 15.0f; // the first offence after the shift begins
    float spacing = 40.0f;    // between two offences, on average (each gap 0.6 to 1.4 of it)
    float reportAfter = 2.0f; // a witness reports it
    float missAfter = 90.0f;  // after the report, not caught: it goes and counts as missed
    float sirenReach = 25.0f; // metres behind an offender the siren stops it from
    float walkUpReach = 2.5f; // metres from a person the inspector stops him at

    // The Offences of the gameplay scene (on its "AmbientTraffic" object),
    // nullptr when the scene has none.
    static Offences* of(kb::Scene& scene);

    // Only between these two does anything happen (a patrol shift).
    void beginShift();
    void endShift();
    bool onShift() const { return onShift_; }

    // One of that kind, now, by whoever fits for it near the camera (the
    // schedule aside, for a test or a tool); false when nobody does or no
    // shift is on.
    bool commitNow(OffenceKind kind);

    // The reports made since the last call, in order.
    std::vector<OffenceReport> takeReports();
    // The offences missed since the last call (their ids), each once.
    std::vector<int> takeMissed();

    // A report by its id (nullptr when unknown).
    const OffenceReport* report(int id) const;
    // Where the offender is now, for the minimap's marker; false once the
    // offence is caught or missed, or the offender is gone.
    bool offenderPosition(int id, glm::vec3& at) const;
    // The offender has been stopped and waits for the inspector: pulled
    // over for the siren close behind, or walked up to on foot.
    bool stopped(int id) const;
    // Caught and dealt with: never reported again, and it goes on its way.
    void caught(int id);
    // The offences open now (reported, neither caught nor missed).
    std::vector<int> open() const;

    // For the shift's report.
    int committed() const { return committed_; }
    int reported() const { return reported_; }
    int caughtCount() const { return caught_; }
    int missedCount() const { return missed_; }

    void start() override;
    void update() override;

    // An offence under way.
    struct Case {
        int id = -1;
        OffenceKind kind = OffenceKind::Speeding;
        enum class Stage { Setting, Committed, Reported, Stopped, Leaving, Done } stage = Stage::Setting;
        int vehicle = -1;                 // the sim's vehicle, -1 for a person
        kb::Ref<kb::GameObject> offender; // its object
        float clock = 0.0f;               // seconds in its stage
        float sirenBehind = 0.0f;         // seconds the siren has been close behind
        glm::vec2 from{0.0f}, to{0.0f};   // a person's way across the road
        float kerb = 0.0f;                // the pavement's height
        glm::vec2 along{0.0f, 1.0f};      // the street's direction where it happened
        bool missed = false;
    };

private:
    void schedule();
    bool commit(OffenceKind kind);
    bool commitVehicle(OffenceKind kind);
    bool commitPerson();
    int busStopAhead(const traffic::Vehicle& v, int* turn, float* at) const;
    bool wayAcross(glm::vec2 p, glm::vec2& to, glm::vec2& along) const;
    void follow(Case& c, float dt);
    void committedNow(Case& c, const std::string& evidence);
    void letGo(Case& c);
    void giveUp(Case& c);
    void back(kb::GameObject* person); // a person lent by the walkers goes back to them
    Case* find(int id);
    const Case* find(int id) const;

    bool onShift_ = false;
    std::mt19937 rng_;
    float clock_ = 0.0f;
    float nextAt_ = 0.0f;
    std::vector<int> order_; // the kinds still to come this round: each comes up in turn
    int nextId_ = 1;
    std::vector<Case> cases_;
    std::vector<OffenceReport> reports_; // every report of the shift, by id
    std::vector<OffenceReport> fresh_;
    std::vector<int> missedIds_;
    int committed_ = 0, reported_ = 0, caught_ = 0, missed_ = 0;
};
