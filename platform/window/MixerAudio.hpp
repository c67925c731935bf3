#pragma once
// The sound of the audio sources, mixed by SDL2_mixer. What scripts see of a
// source (isPlaying) is worked out exactly as without sound, from the
// clips' lengths, so a run behaves the same with or without a device; the
// device only makes it heard. Without a device it plays silently.

#include "platform/audio/Audio.hpp"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;

namespace kb::window {

class MixerAudio : public AudioBackend {
public:
    explicit MixerAudio(Engine& engine);
    ~MixerAudio() override;

    bool hasDevice() const { return open_; }
    // The window lost or regained focus: the sound holds, then goes on.
    void setPaused(bool paused);
    bool paused() const { return paused_; }

    void play(AudioSource& source) override;
    void playOneShot(AudioSource& source, const AudioClip& clip, float volume) override;
    void stop(AudioSource& source) override;
    bool isPlaying(const AudioSource& source) const override;
    void release(AudioSource& source) override;
    void afterLateUpdate() override;

    // For tests: the loudest sample the mixer put out since the last call
    // (0 to 1), and the channels sounding now.
    float takePeak() { return peak_.exchange(0.0f); }
    int channelsPlaying() const;

private:
    struct Voice {
        int channel = -1;
        float scale = 1.0f; // one-shots: their own volume
    };
    struct State {
        bool playing = false;
        double clipEnds = 0.0;
        double oneShotsEnd = 0.0;
        Voice clip;
        std::vector<Voice> shots;
    };
    Mix_Chunk* chunk(const AudioClip& clip);
    int freeChannel();
    int start(Mix_Chunk* c, bool loop, float volume);
    void halt(Voice& v);
    void setVolume(int channel, float v);
    double now() const;
    static void postMix(void* self, unsigned char* stream, int len);

    Engine* engine_;
    bool open_ = false;
    bool paused_ = false;
    std::unordered_map<const AudioSource*, State> sources_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::vector<bool> busy_; // channels we hold
    std::atomic<float> peak_{0.0f};
};

} // namespace kb::window
