#pragma once
// Sound: clips, the registry that loads them by name, and audio sources.
//
//   Clip click = AudioClips::of(engine).load("click");  // assets/audio/click.wav
//   source.playOneShot(click, 0.7f);                      // a button click
//   source.setClip(siren); source.loop = true; source.play();
//
// An AudioSource keeps its own state (what is playing, until when) and a
// record of what it played, so the game runs and is tested without a sound
// device. Real playback is an AudioBackend (a System) that the source
// reports to; without one a clip "plays" for its length in unscaled time
// (a clip of unknown length for no time at all), a looping clip until it is
// stopped.

#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/GameObject.hpp"
#include "platform/core/RecentLog.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kb {

// What a sound is: which volume it answers to and how it is heard. UI
// sounds, voices and music are heard the same wherever their object is;
// the others come from their object's place in the world and fade with
// distance as a sound of their kind does (a siren carries farther than a
// door). Engines, sirens, ambience and UI sounds are effects (AudioBus).
enum class AudioKind : std::uint8_t { Effect, Ui, Voice, Music, Engine, Siren, Ambience };

constexpr bool isPositional(AudioKind k)
{
    return k != AudioKind::Ui && k != AudioKind::Voice && k != AudioKind::Music;
}
constexpr AudioBus busOf(AudioKind k)
{
    return k == AudioKind::Voice ? AudioBus::Voices : k == AudioKind::Music ? AudioBus::Music : AudioBus::Effects;
}

// A sound of the game. Shared and never changed after loading.
struct AudioClip {
    std::string name;    // as loaded: "click", "voices/level3_1"
    std::string path;    // the file it comes from; "" for a silent clip
    float length = 0.0f; // seconds; 0 when unknown
    int channels = 0;    // from the file header when known
    int frequency = 0;   // samples per second, when known
    // A clip that is a voice or music wherever it plays (its folder says so:
    // "voices/...", "music/..."); else the source's kind holds.
    std::optional<AudioKind> kind;
};
// A clip field of a script; null means no clip was set.
using Clip = std::shared_ptr<const AudioClip>;

// Clips by name from the game's audio folder. A name may have folders
// ("voices/line1") and is looked up as <folder>/<name>.wav, .ogg, .mp3 or
// .flac (the sound device plays WAV files). Clips in "voices/" are voices,
// those in "music/" music. A clip that isn't there, or a name that reaches out of the folder,
// logs one warning and gives a silent clip of that name: the game never
// stops for a missing sound. Loaded clips are kept, so a name loads once.
class AudioClips : public System {
public:
    explicit AudioClips(Engine& engine, std::string folder = "assets/audio");

    // The engine's registry, installed with the default folder when there is
    // none yet. Install it at boot (install) to choose the folder.
    static AudioClips& of(Engine& engine);
    static AudioClips& install(Engine& engine, std::string folder);

    Clip load(const std::string& name);
    // A clip that has no file (content and tests): a name and a length.
    Clip make(const std::string& name, float lengthSeconds);
    const std::string& folder() const { return folder_; }

private:
    Engine* engine_;
    std::string folder_;
    std::unordered_map<std::string, Clip> clips_;
};

class AudioSource;

// Real playback, written on the sound library. The sources call it as they
// change; it reads volume, mute and loop from the source every frame
// (afterLateUpdate) for what is still sounding.
class AudioBackend : public System {
public:
    // The source's clip starts from the beginning (it replaces the clip
    // the source played before, not its one-shots).
    virtual void play(AudioSource& source) = 0;
    // One more sound on the source, over whatever it plays.
    virtual void playOneShot(AudioSource& source, const AudioClip& clip, float volume) = 0;
    // Everything of the source goes quiet (its clip and its one-shots).
    virtual void stop(AudioSource& source) = 0;
    // Whether anything of the source is still sounding.
    virtual bool isPlaying(const AudioSource& source) const = 0;
    // The source is going away; forget it.
    virtual void release(AudioSource& source) = 0;
};

// Plays clips on an object. Disabling the component, or deactivating its
// object, stops it; with playOnAwake it starts its clip each time it is
// enabled. A disabled source refuses to play, with one warning until it is
// enabled again (scripts that retry every frame don't flood the log); so
// does a play() without a clip.
class AudioSource : public Component {
public:
    float volume = 1.0f; // 0 to 1; one-shots are scaled by it too
    bool loop = false;
    bool mute = false; // still "playing", silently
    bool playOnAwake = true;
    float pitch = 1.0f;
    // How it is heard (its clips' own kind, where they have one, wins).
    AudioKind kind = AudioKind::Effect;

    const Clip& clip() const { return clip_; }
    // A different clip stops the source (its one-shots too), as stop().
    void setClip(Clip c);

    // Play the clip from its start (nothing, with a warning, without one).
    void play();
    // Play a clip once over whatever plays, at volumeScale (0 to 1).
    void playOneShot(const Clip& c, float volumeScale = 1.0f);
    void stop();
    // The clip or a one-shot is still sounding.
    bool isPlaying() const;

    // What the source played, for tests and the trace: the most recent
    // kKept plays, oldest first.
    struct Played {
        Clip clip;
        float volume;    // as asked: the source volume for play(), the scale for a one-shot
        double gameTime; // scaled game time of the call
        bool oneShot;
        bool muted;
        const std::string& name() const { return clip->name; }
    };
    static constexpr std::size_t kKept = 64;
    std::vector<Played> played() const;
    const Played* lastPlayed() const;
    // Every play and one-shot since the source was made.
    std::uint64_t playCount() const { return log_.total(); }
    // Number of plays of this clip name among the kept ones.
    int timesPlayed(std::string_view clipName) const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    bool canPlay(const char* what);
    void warnOnce(const std::string& line);
    void record(const Clip& c, float volume, bool oneShot);
    AudioBackend* backend() const;
    double now() const;

    Clip clip_;
    bool warned_ = false;      // a refusal was logged since the last enable
    bool playing_ = false;     // the clip was started and not stopped
    double clipEnds_ = 0.0;    // unscaled time the clip ends (not looping)
    double oneShotsEnd_ = 0.0; // unscaled time the last one-shot ends
    RecentLog<Played, kKept> log_;
};

} // namespace kb
