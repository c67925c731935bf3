#pragma once
// A vehicle's engine, heard: a running loop on the object's audio source
// whose pitch follows the vehicle's speed and whose volume follows the
// throttle (idling, pulling, coasting off the throttle).
//
//   auto& e = vehicle.addComponent<EngineSound>();
//   e.loop = clips.load("engine_car");
//
// Put it on the vehicle's own object or a child of it: the speed is the
// vehicle controller's (VehicleController or BikeController on the object or
// a parent) when there is one, else how fast the object moves (a car driven
// by navigation, a mover). Its engine runs while that controller is enabled
// and running (a car with a dashboard: while that is on, someone at the
// wheel); an object without a controller always runs. The source is
// made an engine's (AudioKind::Engine), looping; only the nearest engines are
// heard (the sound backend's voice budget).

#include "platform/audio/Audio.hpp"
#include "platform/core/Ref.hpp"

#include <glm/vec3.hpp>

namespace kb {

class VehicleController;
class BikeController;

class EngineSound : public Component {
public:
    Clip loop;               // the running engine, a seamless loop
    float idlePitch = 0.75f; // at a standstill
    float topPitch = 2.0f;   // at topSpeed and over
    float topSpeed = 30.0f;  // m/s
    float idleVolume = 0.45f;
    float pullVolume = 1.0f;  // full throttle
    float coastVolume = 0.3f; // moving off the throttle

    // What it plays now (for tests and the trace).
    float pitch() const { return pitch_; }
    float volume() const { return volume_; }
    float speed() const { return speed_; } // m/s
    bool running() const { return running_; }

    void start() override;
    void onDisable() override;
    void update() override;

private:
    AudioSource* source();
    bool engineRuns(float& speedKmh, float& throttle, bool& known);

    Ref<AudioSource> source_;
    Ref<VehicleController> car_;
    Ref<BikeController> bike_;
    glm::vec3 last_{0.0f};
    bool placed_ = false;
    float speed_ = 0.0f, pitch_ = 0.0f, volume_ = 0.0f, throttle_ = 0.0f;
    bool running_ = false;
};

} // namespace kb
