/*
 * Turns the state of the audio sources into OpenAL voices and keeps the clock times at which their
 * clips end. play and playOneShot go through start, which gets a decoded clip from buffer and a
 * device source from takeSource; halt gives the device source back and ends the voice's hold on
 * the clip. Once a frame afterLateUpdate takes in settings, holds or resumes the sound, places
 * listener and sources, ducks, culls and writes the gains. States are keyed by AudioSource address
 * and that pointer is followed later, so release must run before a source is destroyed.
 */
#include "platform/openal/OpenAlAudio.hpp"

#include "platform/audio/AudioSettings.hpp"
#include "platform/openal/WavFile.hpp"
#include "platform/render/Render.hpp"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kb::openal {

namespace {

// Runs f with the process's standard error sent nowhere: the sound library
// prints its own complaints about missing devices, and a machine without
// sound should get one line of ours instead.
template <class F> auto quietly(F&& f)
{
    // The flushes on both sides keep buffered text in its place: what was printed before f still
    // reaches the real stderr, what f printed does not.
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

ALCdevice* dev(void* d) { return static_cast<ALCdevice*>(d); }
ALCcontext* ctx(void* c) { return static_cast<ALCcontext*>(c); }

// The scenes' axes are x right, y up, z forward; the sound library's are
// right-handed with the listener looking down -z. Mirroring z maps one on
// the other, so what is on the camera's right is heard on the right.
glm::vec3 toAl(const glm::vec3& v) { return {v.x, v.y, -v.z}; }

// A teleport (a script placing an object during a fade) is not a speed.
constexpr float kMaxJump = 40.0f;       // metres in one frame
constexpr float kMaxSpeed = 120.0f;     // m/s heard as Doppler at most
constexpr float kDuckAttack = 0.15f;    // seconds to lower the music under a voice
constexpr float kDuckRelease = 0.8f;    // seconds to bring it back
constexpr float kCullFade = 0.5f;       // seconds to fade an engine out or in
constexpr float kVelocitySmooth = 0.1f; // seconds: a jolt of one frame is not heard as a chirp

// Shortens a vector to kMaxSpeed and keeps its direction: 240 m/s is scaled by 120 / 240. A NaN or
// infinite speed becomes zero, or one bad position would stay in the smoothed velocities for good.
glm::vec3 clampSpeed(glm::vec3 v)
{
    const float s = glm::length(v);
    if (!std::isfinite(s)) return glm::vec3(0.0f);
    return s > kMaxSpeed ? v * (kMaxSpeed / s) : v;
}

float approach(float from, float to, float step)
{
    if (from < to) return std::min(to, from + step);
    return std::max(to, from - step);
}

} // namespace

// An engine 15 m away plays at 5 / (5 + 1 x (15 - 5)), a third of its volume; past 150 m it stays
// at 5 / 150 and does not fall to silence. A rolloff of 0 gives a factor of 1 at any distance.
DistanceModel distanceModelOf(AudioKind kind)
{
    switch (kind) {
    case AudioKind::Engine: return {5.0f, 150.0f, 1.0f};
    case AudioKind::Siren: return {10.0f, 600.0f, 1.0f}; // heard blocks away
    case AudioKind::Ambience: return {15.0f, 250.0f, 0.7f};
    case AudioKind::Effect: return {3.0f, 100.0f, 1.0f};
    case AudioKind::Voice:
    case AudioKind::Ui:
    case AudioKind::Music: break;
    }
    return {1.0f, 1.0f, 0.0f}; // not positional: no fading
}

OpenAlAudio::OpenAlAudio(Engine& engine, OpenAlOptions options)
    : engine_(&engine)
    , options_(options)
{
    loopback_ = options_.loopback;
    hrtf_ = AudioSettings::of(engine).hrtf();
    if (!openDevice()) return;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(kSpeedOfSound);
    ALCint r = 0;
    alcGetIntegerv(dev(device_), ALC_FREQUENCY, 1, &r);
    rate_ = r > 0 ? r : options_.loopbackRate;
    if (!loopback_)
        engine_->log().info("Audio: sound through OpenAL Soft (" + deviceName_ + ", " + std::to_string(rate_) + " Hz" +
            (hrtfOn() ? ", HRTF" : "") + ")");
}

// Halting first moves the device sources in use to free_, so the one loop over free_ deletes them
// all. Buffers go after the sources because OpenAL refuses to delete a buffer that is still
// attached to one.
OpenAlAudio::~OpenAlAudio()
{
    if (!context_) return;
    for (auto& [src, st] : sources_) {
        halt(st.clip);
        for (auto& v : st.shots) halt(v);
    }
    sources_.clear();
    for (unsigned s : free_) alDeleteSources(1, &s);
    free_.clear();
    for (auto& [path, kept] : buffers_)
        if (kept.buffer) alDeleteBuffers(1, &kept.buffer);
    buffers_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx(context_));
    alcCloseDevice(dev(device_));
}

// Ends with both a device and a current context, or with neither: a failure closes what was opened
// and leaves context_ null, which is how the rest of the class knows there is no device.
bool OpenAlAudio::openDevice()
{
    std::string why;
    bool ok = quietly([&] {
        if (loopback_) {
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
                why = "no loopback device";
                return false;
            }
            device_ = alcLoopbackOpenDeviceSOFT(nullptr);
        } else {
            device_ = alcOpenDevice(nullptr);
        }
        if (!device_) {
            why = "the device does not open";
            return false;
        }
        std::vector<ALCint> attrs;
        if (loopback_) {
            attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY,
                options_.loopbackRate};
        }
        if (alcIsExtensionPresent(dev(device_), "ALC_SOFT_HRTF")) {
            attrs.push_back(ALC_HRTF_SOFT);
            attrs.push_back(hrtf_ ? ALC_TRUE : ALC_FALSE);
        }
        attrs.push_back(0);
        context_ = alcCreateContext(dev(device_), attrs.data());
        if (!context_ || !alcMakeContextCurrent(ctx(context_))) {
            why = "no sound context";
            if (context_) alcDestroyContext(ctx(context_));
            context_ = nullptr;
            alcCloseDevice(dev(device_));
            device_ = nullptr;
            return false;
        }
        const ALCchar* name = alcGetString(dev(device_), ALC_DEVICE_SPECIFIER);
        deviceName_ = name ? name : "?";
        return true;
    });
    if (!ok) engine_->log().warning("Audio: no sound device (" + why + "); the game plays silently");
    return ok;
}

// Resets the open device in place, so its sources and buffers stay valid. The reset takes a whole
// new attribute list, closed by a zero, which is why a loopback device is given its format and
// rate again.
void OpenAlAudio::applyContextAttributes()
{
    if (!context_ || !alcIsExtensionPresent(dev(device_), "ALC_SOFT_HRTF")) return;
    std::vector<ALCint> attrs;
    if (loopback_)
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY,
            options_.loopbackRate};
    attrs.push_back(ALC_HRTF_SOFT);
    attrs.push_back(hrtf_ ? ALC_TRUE : ALC_FALSE);
    attrs.push_back(0);
    quietly([&] { return alcResetDeviceSOFT(dev(device_), attrs.data()); });
}

// Asks the device and not hrtf_, which is only the wish; the device may turn it down.
bool OpenAlAudio::hrtfOn() const
{
    if (!context_ || !alcIsExtensionPresent(dev(device_), "ALC_SOFT_HRTF")) return false;
    ALCint on = 0;
    alcGetIntegerv(dev(device_), ALC_HRTF_SOFT, 1, &on);
    return on == ALC_TRUE;
}

double OpenAlAudio::now() const { return engine_->time().unscaledTime; }

bool OpenAlAudio::render(std::int16_t* out, int frames)
{
    if (!context_ || !loopback_ || frames <= 0) return false;
    alcRenderSamplesSOFT(dev(device_), out, frames);
    return true;
}

// ---------------------------------------------------------------- clips

unsigned OpenAlAudio::buffer(const std::string& path)
{
    if (!context_ || path.empty()) return 0;
    // A cached 0 from a file that failed also returns here, so that file is read and its warning
    // logged just once.
    auto it = buffers_.find(path);
    if (it != buffers_.end()) {
        it->second.used = ++uses_;
        return it->second.buffer;
    }
    WavSamples wav;
    std::string why;
    ALuint b = 0;
    std::size_t bytes = 0;
    if (!readWav(path, wav, why)) {
        engine_->log().warning("Audio: cannot load " + path + ": " + why);
    } else {
        alGetError();
        alGenBuffers(1, &b);
        bytes = wav.samples.size() * sizeof(std::int16_t);
        alBufferData(b, wav.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, wav.samples.data(),
            static_cast<ALsizei>(bytes), wav.rate);
        if (alGetError() != AL_NO_ERROR) {
            engine_->log().warning("Audio: the device refused " + path);
            alDeleteBuffers(1, &b);
            b = 0;
            bytes = 0;
        }
    }
    // No voice is counted on the clip until start does so, which is why trimBuffers is told the
    // path to keep. One second of 44100 Hz mono takes 88200 bytes, so the default budget holds
    // about 47 seconds.
    buffers_[path] = Kept{b, bytes, ++uses_, 0};
    bufferBytes_ += bytes;
    trimBuffers(path);
    return b;
}

// Over the budget, the clips used longest ago go first; one that sounds
// stays, and so does the one just asked for.
void OpenAlAudio::trimBuffers(const std::string& keep)
{
    while (bufferBytes_ > options_.clipBudget) {
        auto oldest = buffers_.end();
        for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
            const Kept& k = it->second;
            if (!k.buffer || k.voices > 0 || it->first == keep) continue;
            if (oldest == buffers_.end() || k.used < oldest->second.used) oldest = it;
        }
        if (oldest == buffers_.end()) return;
        bufferBytes_ -= oldest->second.bytes;
        alDeleteBuffers(1, &oldest->second.buffer);
        buffers_.erase(oldest);
    }
}

// ---------------------------------------------------------------- voices

unsigned OpenAlAudio::takeSource()
{
    // Returned sources are used before new ones are made, and made_ never falls, so kMaxVoices
    // bounds idle and busy sources together. OpenAL never names a source 0, which leaves 0 free to
    // mean none.
    if (!free_.empty()) {
        unsigned s = free_.back();
        free_.pop_back();
        return s;
    }
    if (made_ >= kMaxVoices) return 0;
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    ++made_;
    return s;
}

// Without a context, a buffer or a free device source this returns early and leaves v.source as it
// was. Callers must pass a voice that is empty or halted, or its old device source would be lost.
void OpenAlAudio::start(Voice& v, const AudioSource& source, const AudioClip& clip, bool loop, float scale)
{
    v.scale = scale;
    v.kind = clip.kind.value_or(source.kind);
    v.clipPath.clear();
    if (!context_) return;
    unsigned b = buffer(clip.path);
    if (!b) return;
    unsigned s = takeSource();
    if (!s) return;
    v.source = s;
    v.clipPath = clip.path;
    ++buffers_[clip.path].voices;
    alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    const DistanceModel d = distanceModelOf(v.kind);
    const bool positional = isPositional(v.kind);
    // A source from free_ still carries the settings of its last voice, so these are written anew.
    // For a sound that is not positional, relative and at zero means at the listener's own ears.
    alSourcei(s, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
    alSourcef(s, AL_REFERENCE_DISTANCE, d.reference);
    alSourcef(s, AL_MAX_DISTANCE, d.max);
    alSourcef(s, AL_ROLLOFF_FACTOR, d.rolloff);
    if (!positional) {
        alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    State& st = sources_[&source];
    // A source heard for the first time has no earlier position; dt 0 gives it its place and no
    // speed.
    if (!st.placed) placeSource(source, st, 0.0f);
    setVoiceParameters(source, st, v, loop);
    alSourcePlay(s);
    // While the sound is held a new voice waits paused, and holdAll(false) starts it with the
    // others.
    if (holding_) alSourcePause(s);
}

// Does no harm to an empty voice. Detaching the buffer lets trimBuffers delete it later, and the
// count must drop before clipPath is cleared, since the path finds the entry. kind is left alone
// because cullEngines still reads it on a parked engine.
void OpenAlAudio::halt(Voice& v)
{
    if (v.source && context_) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        free_.push_back(v.source);
        if (auto it = buffers_.find(v.clipPath); it != buffers_.end() && it->second.voices > 0) --it->second.voices;
    }
    v.source = 0;
    v.clipPath.clear();
}

// A voice that played to its end gives its device source back.
bool OpenAlAudio::finished(Voice& v)
{
    if (!v.source) return true;
    ALint state = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return false;
    halt(v);
    return true;
}

// Replaces the clip but leaves the one-shots sounding. playing and clipEnds are set even if no
// device source is found, since isPlaying goes by them.
void OpenAlAudio::play(AudioSource& source)
{
    State& st = sources_[&source];
    halt(st.clip);
    st.parked = false;
    const Clip& c = source.clip();
    if (!c) return;
    st.playing = true;
    // The end is worked out from the pitch at the start: 3 s at pitch 1.5 end after 2 s. The floor
    // of 0.01 keeps a pitch of 0 from dividing by zero.
    st.clipEnds = now() + c->length / std::max(0.01f, std::abs(source.pitch));
    start(st.clip, source, *c, source.loop, 1.0f);
}

void OpenAlAudio::playOneShot(AudioSource& source, const AudioClip& clip, float volume)
{
    State& st = sources_[&source];
    st.oneShotsEnd = std::max(st.oneShotsEnd, now() + clip.length / std::max(0.01f, std::abs(source.pitch)));
    Voice v;
    start(v, source, clip, false, volume);
    // A one-shot that found no device source still counts for the ducking
    // and the length; it just isn't heard.
    if (v.source) st.shots.push_back(std::move(v));
}

// The entry stays in the map with its position and cull gain; release is what removes it. Clearing
// parked keeps cullEngines from starting the clip again.
void OpenAlAudio::stop(AudioSource& source)
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return;
    State& st = it->second;
    halt(st.clip);
    for (auto& v : st.shots) halt(v);
    st.shots.clear();
    st.playing = false;
    st.parked = false;
    st.oneShotsEnd = 0.0;
}

// A looping clip counts as playing until stop, even while it is parked. Other clips and the
// one-shots count until their computed end.
bool OpenAlAudio::isPlaying(const AudioSource& source) const
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return false;
    const State& st = it->second;
    double t = now();
    if (st.playing && source.clip() && (source.loop || t < st.clipEnds)) return true;
    return t < st.oneShotsEnd;
}

void OpenAlAudio::release(AudioSource& source)
{
    auto it = sources_.find(&source);
    if (it == sources_.end()) return;
    halt(it->second.clip);
    for (auto& v : it->second.shots) halt(v);
    sources_.erase(it);
}

float OpenAlAudio::engineGain(const AudioSource& source) const
{
    auto it = sources_.find(&source);
    return it == sources_.end() ? 1.0f : it->second.cull;
}

int OpenAlAudio::voicesSounding() const
{
    int n = 0;
    auto count = [&](const Voice& v) {
        if (!v.source) return;
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) ++n;
    };
    for (auto& [src, st] : sources_) {
        count(st.clip);
        for (auto& v : st.shots) count(v);
    }
    return n;
}

// ---------------------------------------------------------------- each frame

void OpenAlAudio::setPaused(bool paused) { paused_ = paused; }

// Playing a voice that has stopped would start it from its beginning, so only paused ones are
// resumed; stopped ones are left for finished to collect.
void OpenAlAudio::holdAll(bool hold)
{
    holding_ = hold;
    if (!context_) return;
    auto each = [&](Voice& v) {
        if (!v.source) return;
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (hold && state == AL_PLAYING) alSourcePause(v.source);
        if (!hold && state == AL_PAUSED) alSourcePlay(v.source);
    };
    for (auto& [src, st] : sources_) {
        each(st.clip);
        for (auto& v : st.shots) each(v);
    }
}

void OpenAlAudio::placeListener(float dt)
{
    glm::vec3 at{0.0f}, forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    if (Camera* cam = Camera::active(*engine_)) {
        const Transform& t = cam->gameObject().transform();
        at = t.position();
        const glm::quat q = t.rotation();
        forward = q * glm::vec3(0.0f, 0.0f, 1.0f);
        up = q * glm::vec3(0.0f, 1.0f, 0.0f);
    }
    glm::vec3 velocity{0.0f};
    if (listenerPlaced_ && dt > 0.0f && glm::length(at - listener_) < kMaxJump) velocity = (at - listener_) / dt;
    // k is the share of the gap closed this frame: with dt 0.02 it is 0.2, so a sudden 10 m/s
    // counts as 2, then 3.6. From 0.1 s up the speed is taken whole.
    const float k = dt > 0.0f ? std::min(1.0f, dt / kVelocitySmooth) : 0.0f;
    listenerVelocity_ =
        dt > 0.0f ? clampSpeed(listenerVelocity_ + (velocity - listenerVelocity_) * k) : glm::vec3(0.0f);
    listener_ = at;
    listenerPlaced_ = true;
    const glm::vec3 p = toAl(at), f = toAl(forward), u = toAl(up);
    const ALfloat orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    // The listener's own speed is given to the sources (theirs less his), so
    // that a sound heard in the head (a voice) never shifts.
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
}

// Runs for silent sources too, since cullEngines needs the distance of a parked engine.
void OpenAlAudio::placeSource(const AudioSource& src, State& st, float dt)
{
    const glm::vec3 at = src.gameObject().transform().position();
    glm::vec3 velocity{0.0f};
    if (st.placed && dt > 0.0f && glm::length(at - st.position) < kMaxJump) velocity = (at - st.position) / dt;
    const float k = dt > 0.0f ? std::min(1.0f, dt / kVelocitySmooth) : 0.0f;
    st.velocity = dt > 0.0f ? clampSpeed(st.velocity + (velocity - st.velocity) * k) : glm::vec3(0.0f);
    st.position = at;
    st.placed = true;
}

// The factors multiply: music at volume 0.8 under a voice, with scale and bus at 1, ends at 0.8 x
// 0.35 = 0.28.
void OpenAlAudio::setVoiceParameters(const AudioSource& src, State& st, Voice& v, bool loopingClip)
{
    if (!v.source) return;
    float gain = src.mute ? 0.0f : std::clamp(src.volume, 0.0f, 1.0f) * v.scale;
    gain *= busGain_[static_cast<std::size_t>(busOf(v.kind))];
    if (v.kind == AudioKind::Music) gain *= duck_;
    if (v.kind == AudioKind::Engine && loopingClip) gain *= st.cull;
    alSourcef(v.source, AL_GAIN, gain);
    const float pitch = std::isfinite(src.pitch) ? std::clamp(std::abs(src.pitch), 0.05f, 4.0f) : 1.0f;
    alSourcef(v.source, AL_PITCH, pitch);
    if (isPositional(v.kind)) {
        // The listener's speed is taken off here, so a car and a camera both at 30 m/s give no
        // shift. The clamp comes after the subtraction, since two opposed speeds can add up to 240
        // m/s.
        const glm::vec3 p = toAl(st.position), vel = toAl(clampSpeed(st.velocity - listenerVelocity_));
        alSource3f(v.source, AL_POSITION, p.x, p.y, p.z);
        alSource3f(v.source, AL_VELOCITY, vel.x, vel.y, vel.z);
    }
}

// Only the nearest engines sound; the others fade out, and back in when they
// come near again.
void OpenAlAudio::cullEngines(float dt)
{
    struct Heard {
        float distance;
        const AudioSource* source;
        State* state;
    };
    // A parked engine has no device source but must stay in the contest, or it could never come
    // back. The distances rest on the positions set by placeListener and placeSource earlier in
    // the frame.
    std::vector<Heard> engines;
    for (auto& [src, st] : sources_)
        if ((st.clip.source || st.parked) && st.clip.kind == AudioKind::Engine)
            engines.push_back({glm::length(st.position - listener_), src, &st});
    std::sort(engines.begin(), engines.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
    const float step = dt / kCullFade;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        State& st = *engines[i].state;
        const AudioSource& src = *engines[i].source;
        const bool heard = i < static_cast<std::size_t>(kEngineVoices);
        st.cull = approach(st.cull, heard ? 1.0f : 0.0f, step);
        // Only looping clips are parked, because coming back starts the clip from its beginning.
        // One that plays once keeps its source, silent, until it ends.
        if (!heard && st.cull <= 0.0f && st.clip.source && src.loop) {
            // Faded out: its device source goes back until it comes near again.
            halt(st.clip);
            st.parked = true;
        } else if (heard && st.parked) {
            st.parked = false;
            if (st.playing && src.clip()) start(st.clip, src, *src.clip(), src.loop, 1.0f);
        }
    }
}

void OpenAlAudio::afterLateUpdate()
{
    auto& settings = AudioSettings::of(*engine_);
    // Done before the early returns below, so a change made while the sound is held is not missed.
    if (settings.revision() != settingsSeen_) {
        settingsSeen_ = settings.revision();
        for (int b = 0; b < kAudioBusCount; ++b) busGain_[b] = settings.gain(static_cast<AudioBus>(b));
        if (settings.hrtf() != hrtf_) {
            hrtf_ = settings.hrtf();
            applyContextAttributes();
        }
    }
    if (!context_) return;
    const bool hold = paused_ || engine_->suspended();
    if (hold != holding_) holdAll(hold);
    if (holding_) return;

    // Speeds use scaled time, as the objects move in it. Ducking and engine fades use real time
    // and go on while timeScale is 0.
    const float dt = engine_->time().deltaTime;
    const float realDt = engine_->time().unscaledDeltaTime;
    placeListener(dt);

    bool speaking = false;
    for (auto& [src, st] : sources_) {
        // finished comes first in the test: it gives an ended voice's device source back and keeps
        // that voice from holding the music down.
        if (!finished(st.clip) && st.clip.kind == AudioKind::Voice) speaking = true;
        std::erase_if(st.shots, [&](Voice& v) { return finished(v); });
        for (auto& v : st.shots)
            if (v.kind == AudioKind::Voice) speaking = true;
    }
    // The step makes the whole way between 1 and 0.35 last kDuckAttack or kDuckRelease: at 0.03 s
    // a frame the music falls by 0.03 x 0.65 / 0.15 = 0.13 and is down after five frames.
    duck_ = approach(
        duck_, speaking ? kDuckLevel : 1.0f, realDt * (1.0f - kDuckLevel) / (speaking ? kDuckAttack : kDuckRelease));

    // The order matters: culling compares this frame's distances, and the gains written last take
    // in the new duck_ and cull.
    for (auto& [src, st] : sources_) placeSource(*src, st, dt);
    cullEngines(realDt);
    for (auto& [src, st] : sources_) {
        setVoiceParameters(*src, st, st.clip, src->loop);
        for (auto& v : st.shots) setVoiceParameters(*src, st, v, false);
    }
}

} // namespace kb::openal
