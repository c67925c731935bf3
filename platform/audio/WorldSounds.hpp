#pragma once
// Sounds of the world that follow what happens in it:
//   - VehicleSounds: a vehicle's horn, its tyres squealing on hard braking and
//     handbrake turns, a thump on a collision as loud as the impact, and its
//     door as someone gets in or out;
//   - Footsteps: a step each stride a walker walks, its clip chosen by the
//     ground under his feet;
//   - AmbientBeds: the bed of sound of the place the camera is in (an area
//     on the ground, a room, or outside), crossfading as it moves.
// Each plays one-shots or loops on audio sources of its own, so they show on
// the trace as any other sound does ("audio.once", "audio.play").

#include "platform/audio/Audio.hpp"
#include "platform/core/Ref.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <vector>

namespace kb {

class BikeController;
class Indoors;
class VehicleController;

// Whether a point is inside one of the active rooms (Indoors) of the loaded scenes.
bool insideRoom(const Engine& engine, const glm::vec3& point);

// On the vehicle's own object (the one its collider and body are on).
class VehicleSounds : public Component {
public:
    Ref<AudioSource> source; // plays them: a source of their own, not the siren's
    Clip horn, squeal, thump, door;
    float squealSpeed = 8.5f; // m/s (about 30 km/h): slower tyres don't squeal
    float hardBrake = 0.8f;   // the brake pedal from which braking squeals
    float hardSlowing = 7.0f; // m/s2: a vehicle without a controller squealing to a stop
    float squealRest = 2.0f;  // seconds before the tyres squeal again
    float minImpact = 1.5f;   // m/s of closing speed heard as a thump
    float fullImpact = 12.0f; // and at full volume

    // The horn, once (a button's operation).
    void honk();
    bool squealing() const { return squealing_; }

    void start() override;
    void update() override;
    void onCollisionEnter(Collision& c) override;

private:
    void once(const Clip& clip, float volume);

    Ref<VehicleController> car_;
    Ref<BikeController> bike_;
    bool squealing_ = false;
    bool seated_ = false, seatKnown_ = false;
    double lastThump_ = -1.0, lastSqueal_ = -1.0;
    glm::vec3 last_{0.0f};
    float speed_ = 0.0f;
    bool placed_ = false;
};

class Footsteps : public Component {
public:
    Ref<AudioSource> source;
    // The clip of a step on the ground at these feet (nullptr: no sound).
    std::function<Clip(const glm::vec3& feet)> stepAt;
    float feetBelow = 0.9f;  // the soles under the object's origin
    float walkStride = 0.7f; // metres a step walking, longer running
    // Steps a second the walker's feet show (his walk's own pace); when set,
    // a step sounds each time he has covered his speed's share of a second
    // of them, so the sounds keep time with the feet. Unset or 0: a step
    // every stride of walkStride and more the faster he goes.
    std::function<float()> cadence;
    float maxSpeed = 8.0f; // m/s: faster is riding or being carried, not walking
    float volume = 0.8f;

    int steps() const { return steps_; }

    void update() override;

private:
    glm::vec3 last_{0.0f};
    bool placed_ = false;
    float walked_ = 0.0f;
    int steps_ = 0;
};

class AmbientBeds : public Component {
public:
    struct Bed {
        Ref<AudioSource> source;        // looping, its clip set
        glm::vec2 min{0.0f}, max{0.0f}; // an area's box on the ground (x, z)
        float volume = 1.0f;
    };
    std::vector<Bed> areas; // the first that holds the camera wins
    Bed indoors;            // inside a room
    Bed outside;            // anywhere else
    float fadeSeconds = 2.0f;

    static constexpr int kIndoors = -1, kOutside = -2;
    // The bed heard now: an index of areas, kIndoors or kOutside.
    int current() const { return current_; }

    void start() override;
    void update() override;

private:
    void fade(Bed& bed, bool on, float step, const glm::vec3& at);
    bool inRoom(const glm::vec3& p) const;
    int current_ = kOutside;
    std::vector<Ref<Indoors>> rooms_; // the scene's rooms, found at the start (they don't move)
};

} // namespace kb
