#pragma once
// CityTraffic: the ambient traffic of the gameplay scene, around the camera.
// It runs a traffic::Sim on the city's lane graph and puts its vehicles in
// the world: each a scene object with a kinematic body (solid to the patrol
// vehicle), its brake lamps lit while it brakes, its indicators blinking
// before a turn, its wheels rolling as it moves (the window rolls them).
//
// Around the camera it keeps the chosen number of vehicles (the density):
// new ones come in where no camera sees them and never inside anything,
// and those far off and out of sight go (back into a pool).
//
// The level keeps its own: at the level's start the scene's levelRules
// closes the lanes its cut scenes, volumes and scripted vehicles use;
// `watched` are the level's people and vehicles, which nothing of the
// traffic runs into. A vehicle the patrol vehicle hits is left to the
// physics (pushed, it stops), its driver honks, and once the patrol
// vehicle has gone it goes back to its lane (or, pushed off it, waits
// until out of sight and goes).
//
// Trace: "traffic <moving vehicles> <walking people>" every 10 s of game
// time; "traffic ran-red <vehicle>" when one crosses a stop line on red
// (not past an amber it could not stop for) and "traffic contact <a> <b>"
// when two of them touch: neither should ever appear.
//
// AmbientVehicle is on each vehicle: its state, for anything that looks at
// the traffic (speed, lane, the light at its stop line, braking), and the
// hook for its engine's sound.

#include "actors/TrafficSim.hpp"

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <functional>
#include <memory>
#include <random>
#include <vector>

class GameManager;
class TrafficSignal;
class CityTraffic;
class PoliceLights;

namespace kb {
class AudioSource;
class Camera;
class Light;
class Rigidbody;
} // namespace kb

// How much traffic: the setting "Settings.Traffic" (0 none, 1 light,
// 2 normal, 3 heavy; normal when unset), or the run's own choice.
enum class TrafficDensity { None = 0, Light = 1, Normal = 2, Heavy = 3 };
inline constexpr const char* kTrafficSettingKey = "Settings.Traffic";
// The vehicles and people each density keeps around the camera.
int trafficVehicles(TrafficDensity d);
int trafficPeople(TrafficDensity d);

class AmbientVehicle : public kb::Component {
public:
    // Filled by whoever builds it.
    std::vector<kb::Light*> brakeLamps;
    std::vector<kb::Light*> leftIndicators, rightIndicators;
    kb::Ref<kb::AudioSource> horn;
    kb::Ref<kb::Rigidbody> body;
    traffic::Kind kind = traffic::Kind::Car;

    // The state, as the traffic left it this frame.
    float speed() const { return speed_; }
    int lane() const { return lane_; }   // the lane graph's edge it is on
    int light() const { return light_; } // the light at its stop line: 0 green, 1 amber, 2 red, -1 none
    bool braking() const { return braking_; }
    bool inTraffic() const { return index_ >= 0; }
    // For the engine's sound: called with the speed (m/s) and the
    // acceleration every frame it drives.
    std::function<void(float speed, float acceleration)> engineSound;

    void onCollisionEnter(kb::Collision& hit) override;

private:
    friend class CityTraffic;
    CityTraffic* owner_ = nullptr;
    int index_ = -1;
    float speed_ = 0.0f;
    int lane_ = -1;
    int light_ = -1;
    bool braking_ = false;
    bool lampsOn_ = false;
    int indicatorShown_ = 0;
};

class CityTraffic : public kb::Component {
public:
    kb::Ref<GameManager> GM;
    std::vector<kb::Ref<TrafficSignal>> signals; // the junctions' cycles, in the lane graph's signal order
    // The level's people and vehicles, each with its radius on the ground.
    struct Watched {
        kb::Ref<kb::GameObject> object;
        float radius = 0.5f;
        float length = 0.0f; // a vehicle: its length (two circles along it)
    };
    std::vector<Watched> watched;
    int inspector = -1; // which of `watched` is the inspector on foot: cars honk at him in their lane
    // Makes a vehicle of a kind (a variant picks its look): the object with
    // its model, collider, kinematic body and AmbientVehicle.
    std::function<kb::GameObject&(traffic::Kind kind, int variant)> makeVehicle;
    // Closes the lanes the level keeps for itself, once the level is set up.
    std::function<void(traffic::Network& network, int level)> levelRules;
    // The run's choice of density; unset, the stored setting holds.
    static void setRunDensity(int density); // -1 unsets
    static int runDensity();

    void setNetwork(traffic::Network network);
    traffic::Sim* sim() { return sim_.get(); }
    TrafficDensity density() const { return density_; }
    // Where the camera on screen stands, and the lights' phases of this frame.
    glm::vec2 focus() const { return focus_; }
    const std::vector<int>& phases() const { return phases_; }
    // The people walking now, for the trace (the pavements' walkers).
    std::function<int()> walkingPeople;
    int target() const { return target_; }
    // The vehicle behind an index of the sim (nullptr when none).
    kb::GameObject* vehicleObject(int index) const;
    // What the sim reported in this frame's step.
    const traffic::Events& events() const { return events_; }

    void start() override;
    void update() override;
    void lateUpdate() override;

    // Out of every camera's sight (as far as the traffic can tell).
    bool unseen(glm::vec2 p, float radius) const;
    // The chosen patrol vehicle's siren sounds: where it is and which way it faces.
    bool sirenOn(glm::vec2& position, glm::vec2& forward) const;

private:
    friend class AmbientVehicle;
    struct Slot {
        kb::GameObject* object = nullptr;
        AmbientVehicle* vehicle = nullptr;
        traffic::Kind kind = traffic::Kind::Car;
        int index = -1; // the sim's vehicle, -1 when pooled
        float hitSeconds = 0.0f;
    };
    void setUp();
    void gatherViews();
    void gatherObstacles();
    void keepDensity(bool fill);
    bool trySpawn(glm::vec2 focus, float minR, float maxR);
    void release(std::size_t slot);
    void sync(float dt);
    void hit(AmbientVehicle& v, kb::Collision& c);

    std::unique_ptr<traffic::Sim> sim_;
    std::mt19937 rng_;
    bool ready_ = false;
    bool filled_ = false;
    TrafficDensity density_ = TrafficDensity::Normal;
    int target_ = 0;
    std::vector<Slot> slots_;
    std::vector<int> slotOf_; // per sim vehicle
    std::vector<int> phases_;
    std::vector<int> nearby_; // the open lanes within reach of the camera
    std::vector<traffic::Obstacle> obstacles_;
    std::vector<kb::Ref<kb::Camera>> cameras_; // cut-scene cameras go with their groups
    std::vector<traffic::View> views_;
    glm::vec2 focus_{0.0f};
    float spawnClock_ = 0.0f;
    float traceClock_ = 0.0f;
    float blinkClock_ = 0.0f;
    traffic::Events events_;
    int variant_ = 0;
    kb::GameObject* patrol_ = nullptr;
    kb::Ref<PoliceLights> patrolLights_;
    kb::Ref<kb::AudioSource> sirenSource_;
};
