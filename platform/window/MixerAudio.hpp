#pragma once
// The sound of the audio sources, mixed by SDL2_mixer. What scripts see of a
// source (isPlaying) is worked out exactly as without sound, from the
// clips' lengths, so a run behaves the same with or without a device; the
// device only makes it heard. Without a device it plays silently.
//
// The game's clips are 22050 Hz mono (tools/make-voices.sh), so the mixer
// runs at that rate in mono: a clip is kept as its file has it, not
// converted to twice the rate and two channels (four times the memory).
// Decoded clips are kept for the next play up to a budget of bytes; past
// it the clips used longest ago, and sounding nowhere, are let go (a level
// run plays well within it; a session of many levels does not keep every
// voice it ever spoke).

#include "platform/audio/Audio.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;

namespace kb::window {

class MixerAudio : public AudioBackend {
public:
    static constexpr std::size_t kChunkBudget = 4u << 20; // bytes of decoded clips kept

    explicit MixerAudio(Engine& engine, std::size_t chunkBudget = kChunkBudget);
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
    // Decoded clips kept now: how many, and their bytes.
    std::size_t chunksKept() const { return chunks_.size(); }
    std::size_t chunkBytes() const { return chunkBytes_; }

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
    struct Kept {
        Mix_Chunk* chunk = nullptr; // null: the file did not load (not tried again)
        std::size_t bytes = 0;
        std::uint64_t used = 0; // when it was last asked for
    };
    Mix_Chunk* chunk(const AudioClip& clip);
    bool sounding(const Mix_Chunk* c) const;
    void trimChunks(const Mix_Chunk* keep);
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
    std::unordered_map<std::string, Kept> chunks_;
    std::size_t chunkBudget_;
    std::size_t chunkBytes_ = 0;
    std::uint64_t uses_ = 0;
    std::vector<bool> busy_; // channels we hold
    std::atomic<float> peak_{0.0f};
};

} // namespace kb::window
