#pragma once
// The sound of the audio sources, on OpenAL Soft: each source is heard from
// its object's place in the world, the listener is the active camera, and a
// sound's kind chooses how it fades with distance and which volume it answers
// to (AudioSettings). Moving sources and a moving listener are heard with
// the Doppler shift of their speeds; UI sounds, voices and music stay where
// the player's ears are.
//
// What scripts see of a source (isPlaying) is worked out exactly as without
// sound, from the clips' lengths, so a run behaves the same with or without a
// device; the device only makes it heard. Without a device it plays
// silently, with one log line.
//
// The mix also:
//   - holds every sound while the window is away (setPaused) or the engine
//     is suspended behind a full-screen advert, and goes on after;
//   - lowers the music while a voice speaks (ducking) and brings it back;
//   - lets only the nearest kEngineVoices engines sound, fading the others
//     out (then giving their device sources back) and in as they move away
//     and come near;
//   - keeps decoded clips for their next play up to a budget of bytes (those
//     used longest ago, and sounding nowhere, go first).
//
// A loopback device (OpenAlOptions::loopback) renders the mix into a buffer
// when asked (render), without a sound card: the tests hear with it and the
// benchmarks time it.

#include "platform/audio/Audio.hpp"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kb::openal {

struct OpenAlOptions {
    static constexpr std::size_t kClipBudget = 4u << 20; // bytes of decoded clips kept
    bool loopback = false;                               // render on request (render) instead of on a device
    int loopbackRate = 44100;
    std::size_t clipBudget = kClipBudget;
};

// How a sound of a kind fades with distance (inverse distance, clamped):
// full volume up to reference metres, then reference / (reference +
// rolloff x (d - reference)), no quieter past max metres.
struct DistanceModel {
    float reference = 1.0f;
    float max = 100.0f;
    float rolloff = 1.0f;
};
DistanceModel distanceModelOf(AudioKind kind);

class OpenAlAudio : public AudioBackend {
public:
    static constexpr int kEngineVoices = 8;    // engines heard at once, the nearest
    static constexpr int kMaxVoices = 200;     // device sources we take at most
    static constexpr float kDuckLevel = 0.35f; // the music under a voice
    static constexpr float kSpeedOfSound = 343.3f;

    explicit OpenAlAudio(Engine& engine, OpenAlOptions options = {});
    ~OpenAlAudio() override;

    bool hasDevice() const { return context_ != nullptr; }
    const std::string& deviceName() const { return deviceName_; }
    // The window lost or regained focus: the sound holds, then goes on.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Paused, or suspended behind an advert.
    bool holding() const { return holding_; }

    void play(AudioSource& source) override;
    void playOneShot(AudioSource& source, const AudioClip& clip, float volume) override;
    void stop(AudioSource& source) override;
    bool isPlaying(const AudioSource& source) const override;
    void release(AudioSource& source) override;
    void afterLateUpdate() override;

    // Loopback only: mixes the next frames of sound into out, interleaved
    // left and right, 16 bits each (out holds 2 x frames). False without a
    // loopback device.
    bool render(std::int16_t* out, int frames);
    int rate() const { return rate_; }

    // For tests and benchmarks.
    int voicesSounding() const; // device sources playing now
    float musicLevel() const { return duck_; }
    bool hrtfOn() const;
    std::size_t clipsKept() const { return buffers_.size(); }
    std::size_t clipBytes() const { return bufferBytes_; }
    // The cull gain of a source's engine (1 heard, 0 culled), 1 for others.
    float engineGain(const AudioSource& source) const;

private:
    struct Voice {
        unsigned source = 0; // the device's source; 0: none (no device, or none free)
        std::string clipPath;
        float scale = 1.0f; // one-shots: their own volume
        AudioKind kind = AudioKind::Effect;
    };
    struct State {
        bool playing = false;
        double clipEnds = 0.0;
        double oneShotsEnd = 0.0;
        Voice clip;
        std::vector<Voice> shots;
        glm::vec3 position{0.0f}, velocity{0.0f};
        bool placed = false;
        float cull = 1.0f;   // engines: faded out when not among the nearest
        bool parked = false; // an engine faded out, its device source given back
    };
    struct Kept {
        unsigned buffer = 0; // 0: the file did not load (not tried again)
        std::size_t bytes = 0;
        std::uint64_t used = 0;
        int voices = 0; // device sources playing it now
    };

    bool openDevice();
    void applyContextAttributes();
    unsigned buffer(const std::string& path);
    void trimBuffers(const std::string& keep);
    unsigned takeSource();
    void start(Voice& v, const AudioSource& source, const AudioClip& clip, bool loop, float scale);
    void halt(Voice& v);
    bool finished(Voice& v);
    void placeListener(float dt);
    void placeSource(const AudioSource& src, State& st, float dt);
    void setVoiceParameters(const AudioSource& src, State& st, Voice& v, bool loopingClip);
    void holdAll(bool hold);
    void cullEngines(float dt);
    double now() const;

    Engine* engine_;
    OpenAlOptions options_;
    void* device_ = nullptr;  // ALCdevice
    void* context_ = nullptr; // ALCcontext
    std::string deviceName_;
    int rate_ = 0;
    bool loopback_ = false;
    bool paused_ = false;
    bool holding_ = false;
    bool hrtf_ = false;
    std::uint64_t settingsSeen_ = 0;
    float busGain_[kAudioBusCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    float duck_ = 1.0f;
    glm::vec3 listener_{0.0f}, listenerVelocity_{0.0f};
    bool listenerPlaced_ = false;
    std::unordered_map<const AudioSource*, State> sources_;
    std::unordered_map<std::string, Kept> buffers_;
    std::size_t bufferBytes_ = 0;
    std::uint64_t uses_ = 0;
    std::vector<unsigned> free_; // device sources not in use
    int made_ = 0;               // device sources made
};

} // namespace kb::openal
