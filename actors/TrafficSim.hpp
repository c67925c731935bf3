#pragma once
// The city's ambient traffic as plain data: a network of lanes and of the
// turns between them through the junctions, and the vehicles that follow it.
// No scene objects here: CityTraffic (AmbientTraffic.hpp) puts the vehicles
// into the world and feeds the sim what it needs of it (the lights, the
// people and vehicles it must not run into, the cameras it must not be seen
// spawning by).
//
// Positions are on the ground plane: x east, y for the world's z (north).
//
// Each vehicle keeps its distance with the Intelligent Driver Model: it
// accelerates towards its desired speed and brakes for what is ahead (the
// vehicle in front, a stop line it may not cross, a person or a vehicle of
// the level in its way) so as to keep a minimum gap plus a time gap. A
// vehicle enters a junction only with a hold on its turn: the light lets it
// (green, or amber when it is too close to stop comfortably), no other turn
// that crosses or merges with its own is held, nobody walks on a crossing
// it passes over, and the lane it turns into has room for it. Giving way at
// a junction without lights is the same hold: whoever holds the junction's
// crossing turns goes first.

#include <glm/vec2.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace traffic {

// A lane along a street between two junctions, or a turn through a junction
// (a connector), with its centre line.
struct Edge {
    std::vector<glm::vec2> points; // the centre line, in driving order
    std::vector<float> at;         // distance along it of each point
    float length = 0.0f;
    bool connector = false;
    int junction = -1;          // connectors: the junction node; lanes: the node at their end
    std::vector<int> next;      // lanes: the connectors leaving their end; connectors: their lane
    int from = -1;              // connectors: the lane they leave
    int signal = -1;            // lanes: the signal at their stop line (index into the phases), -1 none
    int signalGroup = 0;        // 0 green in phase 0 (north-south), 1 green in phase 2 (east-west)
    float speed = 11.0f;        // the desired speed, m/s
    int turn = 0;               // connectors: -1 left, 0 straight, 1 right
    int lane = 0;               // lanes: 0 the kerb-side lane, 1 the one next to the centre
    int lanes = 1;              // lanes of its street that go its way
    std::vector<int> conflicts; // connectors: the turns it must not share the junction with
    std::vector<int> crossings; // connectors: the crossings for people it passes over
    std::vector<float> stops;   // lanes: where a bus stops (distance along it)
    bool closed = false;        // no vehicle is sent into it or starts on it

    glm::vec2 pointAt(float s) const;
    glm::vec2 directionAt(float s) const;
};

// A place where people cross a road: a rectangle on the ground.
struct Crossing {
    glm::vec2 min{0.0f}, max{0.0f};
    int signal = -1;   // a junction's light: people cross while the other road has green
    int walkPhase = 0; // the signal phase in which they may
};

struct Network {
    std::vector<Edge> edges;
    std::vector<Crossing> crossings;
    int signals = 0;

    // Close every edge whose centre line comes within `margin` of the
    // rectangle (min, max).
    int closeNear(glm::vec2 min, glm::vec2 max, float margin);
    // Close every edge that passes within `margin` of the segment a to b.
    int closeAlong(glm::vec2 a, glm::vec2 b, float margin);
    void reopenAll();
    // The lanes a vehicle may be sent into: open, and with an open way on.
    bool usable(int edge) const;
};

// The signal phases the sim reads: phase 0 north-south green, 1 its amber,
// 2 east-west green, 3 its amber (see TrafficSignal); -1 not running yet.
enum class Light { Green, Amber, Red };
Light lightFor(int phase, int group);

// A person or vehicle that is not the sim's (the inspector, the patrol
// vehicle, the level's cars and people): nothing of the sim runs into it.
struct Obstacle {
    glm::vec2 position{0.0f};
    float radius = 0.5f;
    int id = 0; // the sim's caller's own (which object it is)
};

// What a camera sees, for spawning out of sight: a point p is seen when it
// lies in front within `range` and inside the view cone (with its radius).
struct View {
    glm::vec2 position{0.0f};
    glm::vec2 forward{0.0f, 1.0f};
    float height = 2.0f;
    float halfAngle = 60.0f; // degrees, wide enough for the screen's width
    float range = 1000.0f;
    bool sees(glm::vec2 p, float radius) const;
};

enum class Kind : std::uint8_t { Car, Van, Bus };

struct Vehicle {
    bool live = false;
    Kind kind = Kind::Car;
    int edge = -1;
    float s = 0.0f; // the centre's distance along the edge
    float v = 0.0f; // m/s
    float acc = 0.0f;
    float length = 4.3f, width = 1.8f;
    float eagerness = 1.0f; // desired speed as a share of the edge's
    int nextEdge = -1;      // on a lane: the connector chosen at its end
    int held = -1;          // the connector held (entered or about to be)
    bool amberGo = false;   // at the amber it was too close to stop
    bool braking = false;
    float waited = 0.0f;       // seconds standing still
    float busStop = 0.0f;      // seconds left at a bus stop
    int nextBusStop = 0;       // the bus's next stop on its lane
    float yieldSeconds = 0.0f; // pulled over for a siren
    float offset = 0.0f;       // sideways from the centre line, towards the kerb
    bool blockedByPerson = false;
    int blockedBy = -1; // the obstacle id it stops for, -1 none
    float honkTimer = 0.0f;
    float faced = 0.0f;    // seconds stood nose to a vehicle of the level (the patrol vehicle)
    float backed = 0.0f;   // metres backed off from it since
    bool external = false; // moved by the physics (hit), not the sim
    int indicator = 0;     // -1 left, 1 right while it is about to turn
    glm::vec2 position{0.0f}, direction{0.0f, 1.0f};
    // On a free patrol, what an offender does against the rules (Offences
    // sets it). Its red lights are reported apart from the ordinary ones.
    struct Misdeed {
        bool on = false;
        float speedFactor = 1.0f; // its desired speed over the lane's (straight on at junctions)
        bool runsRed = false;     // takes its next junction whatever the light
        int haltEdge = -1;        // stands still with its centre at haltAt on this edge
        float haltAt = 0.0f;
        bool pullOver = false; // stops at the kerb of the lane it is on
        bool halted = false;   // the sim's: standing where it was told to
    } misdeed;
};

struct Settings {
    float maxAcceleration = 1.6f; // IDM a
    float comfortBraking = 2.5f;  // IDM b
    float maxBraking = 8.0f;
    float timeGap = 1.3f;    // IDM T
    float minGap = 2.2f;     // IDM s0
    float turnSpeed = 6.0f;  // through a turn
    float lookAhead = 60.0f; // metres of road a driver watches
};

struct Events {
    std::vector<int> ranRed;                   // vehicles that crossed a stop line on red
    std::vector<std::pair<int, int>> contacts; // pairs that started touching
    std::vector<int> honks;                    // vehicles that honk now
    std::vector<int> offenderRanRed;           // offenders (Misdeed) that crossed a stop line on red
};

class Sim {
public:
    explicit Sim(Network network, Settings settings = {});

    Network& network() { return net_; }
    const Network& network() const { return net_; }
    std::vector<Vehicle>& vehicles() { return cars_; }
    const std::vector<Vehicle>& vehicles() const { return cars_; }
    const Settings& settings() const { return settings_; }

    // Place a vehicle at s on a lane; -1 when the lane is not usable or it
    // would not fit there (too close to another, inside an obstacle).
    int spawn(Kind kind, int edge, float s, float speed, std::mt19937& rng);
    void remove(int index);
    int liveCount() const;
    int movingCount() const;

    // One step of dt seconds. phases: one per signal; obstacles: what is not
    // the sim's; siren: the patrol vehicle's position and heading while its
    // siren sounds (nullptr otherwise).
    struct Siren {
        glm::vec2 position, forward;
    };
    void step(float dt, const std::vector<int>& phases, const std::vector<Obstacle>& obstacles, const Siren* siren,
        std::mt19937& rng, Events& events);

    // People on a crossing, or about to step on it: vehicles do not enter
    // a turn over it. A walker asks before stepping off the kerb.
    // No vehicle holds a turn over it, and none kept waiting for it wants it next.
    bool crossingClear(int crossing) const;
    void personOn(int crossing, int delta);
    int peopleOn(int crossing) const { return people_[static_cast<std::size_t>(crossing)]; }

    // The vehicles in contact now (their bodies' rectangles overlap).
    bool overlaps(int a, int b) const;

private:
    struct Ahead {
        float gap = 1e9f;
        float speed = 0.0f;
        bool person = false;
        int obstacle = -1;
        float obstacleRadius = 0.0f;
    };
    Ahead lookAhead(int index, const std::vector<Obstacle>& obstacles) const;
    bool tryHold(int index, int connector, const std::vector<int>& phases);
    bool roomOn(int lane, float need) const;
    int chooseNext(int lane, std::mt19937& rng) const;
    void place(Vehicle& c) const;
    void sortEdges();

    Network net_;
    Settings settings_;
    std::vector<Vehicle> cars_;
    std::vector<std::vector<int>> onEdge_; // per edge, vehicles by s
    std::vector<int> holds_;               // per edge: vehicles holding it
    std::vector<int> people_;              // per crossing
    std::vector<int> crossingHolds_;       // per crossing: held turns over it
    std::vector<char> claims_;             // per crossing: a vehicle kept waiting by people wants it next
    std::vector<float> incoming_;          // per lane: room taken by those on their way into it
    std::vector<std::uint64_t> touching_;  // pairs in contact, a << 32 | b
};

} // namespace traffic
