#pragma once
// The player's sound settings: four volumes and the headphone (HRTF) switch.
//
//   auto& s = AudioSettings::of(engine);
//   s.setVolume(AudioBus::Music, 40);   // stored at once
//   float g = s.gain(AudioBus::Voices); // master x voices, 0 to 1
//
// Volumes are whole numbers from 0 to 100, kept in the preference store
// under keys of their own ("Settings.VolumeMaster", ...); an absent key reads
// as 100 (a fresh install plays at full volume), the switch as off. The
// command line may set volumes for one run (overrideForRun): they win over
// the stored ones and are never written; a volume the player sets during
// that run replaces the override and is stored as usual.
//
// Whoever plays sound watches revision(): it changes with every change here.

#include "platform/core/Engine.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Which volume a sound answers to. Engines, sirens, ambience and the UI's
// clicks are effects.
enum class AudioBus { Master = 0, Music, Voices, Effects };
inline constexpr int kAudioBusCount = 4;

class AudioSettings : public System {
public:
    static constexpr int kMaxVolume = 100;
    static constexpr const char* kVolumeKeys[kAudioBusCount] = {
        "Settings.VolumeMaster", "Settings.VolumeMusic", "Settings.VolumeVoices", "Settings.VolumeEffects"};
    static constexpr const char* kHrtfKey = "Settings.Hrtf";

    // Reads the store.
    explicit AudioSettings(Engine& engine);
    static AudioSettings& of(Engine& engine);

    // 0 to 100: this run's override where there is one, else the stored one.
    int volume(AudioBus bus) const;
    // Clamped to 0..100 and stored; drops this run's override of the bus.
    void setVolume(AudioBus bus, int value);
    // The stored value, whatever this run's override says.
    int storedVolume(AudioBus bus) const { return stored_[index(bus)]; }
    bool overridden(AudioBus bus) const { return override_[index(bus)].has_value(); }

    // What a sound of this bus is multiplied by: master x the bus, 0 to 1.
    // (Master alone for AudioBus::Master.)
    float gain(AudioBus bus) const;

    bool hrtf() const { return hrtf_; }
    void setHrtf(bool on);

    // For this run only, not stored (the command line).
    void overrideForRun(AudioBus bus, int value);

    // Reads the store again (another writer changed it); keeps the overrides.
    void reload();

    std::uint64_t revision() const { return revision_; }

    // "master", "music", "voices", "effects"
    static const char* busName(AudioBus bus);
    static std::optional<AudioBus> busNamed(std::string_view name);

    // Reads "music=0.5,effects=0.8": bus names with a level from 0 to 1
    // (a name may come once). On success fills levels (0..100 per bus, -1
    // for the buses not named) and returns ""; else a one-line reason.
    static std::string parseLevels(std::string_view text, std::array<int, kAudioBusCount>& levels);

private:
    static std::size_t index(AudioBus bus) { return static_cast<std::size_t>(bus); }
    void changed() { ++revision_; }

    Engine* engine_;
    std::array<int, kAudioBusCount> stored_{};
    std::array<std::optional<int>, kAudioBusCount> override_{};
    bool hrtf_ = false;
    std::uint64_t revision_ = 1;
};

} // namespace kb
