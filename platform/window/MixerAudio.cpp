/*
 * Plays the sounds of audio sources on SDL_mixer channels and keeps the books that answer whether
 * a source is playing. play and playOneShot fetch a decoded clip through chunk, start puts it on a
 * free channel, and the channel number is kept in the source's State. Whether a source plays is
 * reckoned from clip lengths and the engine's unscaled time, not from the mixer, so that part
 * works with no device open. afterLateUpdate has to run regularly: it gives finished channels back
 * and carries volume changes to the running ones.
 */
#include "platform/window/MixerAudio.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kb::window {

namespace {

// Runs f with the process's standard error sent nowhere: the sound
// libraries print their own complaints about missing devices, and a machine
// without sound should get one line of ours instead.
template <class F> auto quietly(F&& f)
{
    // The flush sends text already buffered to the real stderr, and the second one after f empties
    // f's own output into /dev/null before descriptor 2 is put back.
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    auto result = f();
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null >= 0) close(null);
    return result;
}

constexpr int kChannels = 64;
// The clips' own format; 512 samples a buffer is 23 ms, as 1024 at 44.1 kHz.
constexpr int kRate = 22050;
constexpr int kOutputChannels = 1;
constexpr int kBufferSamples = 512;
// freeChannel doubles the channels from 64 to 128 to 256 and then gives up, so a sound beyond that
// is dropped.
constexpr int kMaxChannels = 256;

} // namespace

MixerAudio::MixerAudio(Engine& engine, std::size_t chunkBudget)
    : engine_(&engine)
    , chunkBudget_(chunkBudget)
{
    std::string why;
    bool ok = quietly([&] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kOutputChannels, kBufferSamples) != 0) {
            why = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    });
    if (!ok) {
        engine_->log().warning("Audio: no sound device (" + why + "); the game plays silently");
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    busy_.assign(kChannels, false);
    Mix_SetPostMix(&MixerAudio::postMix, this);
    const char* driver = SDL_GetCurrentAudioDriver();
    engine_->log().info(std::string("Audio: sound through ") + (driver ? driver : "?"));
}

MixerAudio::~MixerAudio()
{
    if (!open_) return;
    // The hook goes first because it writes into this object, and channels are halted before their
    // chunks are freed, since a playing channel reads from its chunk.
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    for (auto& [path, kept] : chunks_)
        if (kept.chunk) Mix_FreeChunk(kept.chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL_mixer calls this from its audio thread with the mixed output, so it touches nothing of the
// object but the atomic peak_. len counts bytes, two to a sample.
void MixerAudio::postMix(void* self, unsigned char* stream, int len)
{
    auto* me = static_cast<MixerAudio*>(self);
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int n = len / 2, peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    float p = static_cast<float>(peak) / 32768.0f;
    float old = me->peak_.load();
    // A failed exchange reloads old, so the loop ends once p is stored or a louder peak is already
    // there, even when takePeak resets it in between.
    while (p > old && !me->peak_.compare_exchange_weak(old, p)) {}
}

double MixerAudio::now() const { return engine_->time().unscaledTime; }

void MixerAudio::setPaused(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (!open_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

Mix_Chunk* MixerAudio::chunk(const AudioClip& clip)
{
    if (!open_ || clip.path.empty()) return nullptr;
    auto it = chunks_.find(clip.path);
    if (it != chunks_.end()) {
        it->second.used = ++uses_;
        return it->second.chunk;
    }
    Mix_Chunk* c = Mix_LoadWAV(clip.path.c_str());
    if (!c) engine_->log().warning("Audio: cannot load " + clip.path + ": " + Mix_GetError());
    const std::size_t bytes = c ? c->alen : 0;
    chunks_[clip.path] = Kept{c, bytes, ++uses_};
    chunkBytes_ += bytes;
    // The new clip is on no channel yet, so it is named as the one to keep; otherwise it could be
    // freed before start plays it.
    trimChunks(c);
    return c;
}

bool MixerAudio::sounding(const Mix_Chunk* c) const
{
    for (std::size_t i = 0; i < busy_.size(); ++i) {
        const int ch = static_cast<int>(i);
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == c) return true;
    }
    return false;
}

// Over the budget, the clips used longest ago go first; one that sounds on
// a channel (paused ones too) stays, and so does the one just asked for.
void MixerAudio::trimChunks(const Mix_Chunk* keep)
{
    while (chunkBytes_ > chunkBudget_) {
        auto oldest = chunks_.end();
        for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
            const Kept& k = it->second;
            if (!k.chunk || k.chunk == keep || sounding(k.chunk)) continue;
            if (oldest == chunks_.end() || k.used < oldest->second.used) oldest = it;
        }
        // Everything left is sounding, failed to load or was just asked for, so the total may stay
        // over the budget for now.
        if (oldest == chunks_.end()) return;
        chunkBytes_ -= oldest->second.bytes;
        Mix_FreeChunk(oldest->second.chunk);
        chunks_.erase(oldest);
    }
}

int MixerAudio::freeChannel()
{
    // Both tests are needed: a channel that has run out stays busy until afterLateUpdate clears
    // the voice that holds it, and reusing it sooner would let the old voice set the new sound's
    // volume.
    for (std::size_t i = 0; i < busy_.size(); ++i)
        if (!busy_[i] && !Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
    if (busy_.size() >= kMaxChannels) return -1;
    std::size_t old = busy_.size();
    Mix_AllocateChannels(static_cast<int>(old * 2));
    busy_.resize(old * 2, false);
    return static_cast<int>(old);
}

void MixerAudio::setVolume(int channel, float v)
{
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

int MixerAudio::start(Mix_Chunk* c, bool loop, float volume)
{
    if (!c) return -1;
    int ch = freeChannel();
    if (ch < 0) return -1;
    setVolume(ch, volume);
    if (Mix_PlayChannel(ch, c, loop ? -1 : 0) < 0) return -1;
    // Mix_Pause(-1) reached only the channels of that moment, so a sound started during a pause
    // has to be paused by itself.
    if (paused_) Mix_Pause(ch);
    busy_[static_cast<std::size_t>(ch)] = true;
    return ch;
}

void MixerAudio::halt(Voice& v)
{
    if (v.channel >= 0 && open_) {
        Mix_HaltChannel(v.channel);
        busy_[static_cast<std::size_t>(v.channel)] = false;
    }
    v.channel = -1;
}

void MixerAudio::play(AudioSource& source)
{
    State& st = sources_[&source];
    halt(st.clip);
    const Clip& c = source.clip();
    if (!c) return;
    st.playing = true;
    // A clip of 2 s at pitch 0.5 counts as playing for 4 s; the floor of 0.01 keeps a pitch of 0
    // from dividing by zero.
    st.clipEnds = now() + c->length / std::max(0.01f, std::abs(source.pitch));
    float vol = source.mute ? 0.0f : source.volume;
    st.clip.channel = start(chunk(*c), source.loop, vol);
}

void MixerAudio::playOneShot(AudioSource& source, const AudioClip& clip, float volume)
{
    State& st = sources_[&source];
    // One-shots overlap, so the end is that of the longest still to run, and a short one never
    // pulls it back.
    st.oneShotsEnd = std::max(st.oneShotsEnd, now() + clip.length / std::max(0.01f, std::abs(source.pitch)));
    float vol = source.mute ? 0.0f : source.volume * volume;
    int ch = start(chunk(clip), false, vol);
    if (ch >= 0) st.shots.push_back({ch, volume});
}

void MixerAudio::stop(AudioSource& source)
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return;
    State& st = it->second;
    halt(st.clip);
    for (auto& v : st.shots) halt(v);
    st.shots.clear();
    st.playing = false;
    st.oneShotsEnd = 0.0;
}

bool MixerAudio::isPlaying(const AudioSource& source) const
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return false;
    const State& st = it->second;
    double t = now();
    if (st.playing && source.clip() && (source.loop || t < st.clipEnds)) return true;
    return t < st.oneShotsEnd;
}

// sources_ is keyed by address and afterLateUpdate reads through it, so a source must be released
// before it is destroyed.
void MixerAudio::release(AudioSource& source)
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return;
    halt(it->second.clip);
    for (auto& v : it->second.shots) halt(v);
    sources_.erase(it);
}

void MixerAudio::afterLateUpdate()
{
    if (!open_) return;
    for (auto& [src, st] : sources_) {
        float base = src->mute ? 0.0f : std::clamp(src->volume, 0.0f, 1.0f);
        if (st.clip.channel >= 0) {
            if (!Mix_Playing(st.clip.channel)) {
                busy_[static_cast<std::size_t>(st.clip.channel)] = false;
                st.clip.channel = -1;
            } else {
                setVolume(st.clip.channel, base);
            }
        }
        for (auto& v : st.shots) {
            if (!Mix_Playing(v.channel)) {
                busy_[static_cast<std::size_t>(v.channel)] = false;
                v.channel = -1;
            } else {
                setVolume(v.channel, base * v.scale);
            }
        }
        std::erase_if(st.shots, [](const Voice& v) { return v.channel < 0; });
    }
}

int MixerAudio::channelsPlaying() const { return open_ ? Mix_Playing(-1) : 0; }

} // namespace kb::window
