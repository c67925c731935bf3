/*
 * Holds the volume of each bus and the HRTF switch, loaded from the preferences by reload() and
 * written back by the setters. An override for the run hides the stored volume from volume() and
 * gain() without reaching the preferences, until setVolume() clears it for that bus. Methods that
 * alter these values finish with changed(). parseLevels() stands apart: it turns text into levels
 * and hands them back without applying them.
 */
#include "platform/audio/AudioSettings.hpp"
#include "platform/core/Log.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kb {

namespace {

// Indexed by the AudioBus value, so the order must follow that enum.
constexpr const char* kBusNames[kAudioBusCount] = {"master", "music", "voices", "effects"};

int clampVolume(long v) { return static_cast<int>(std::clamp<long>(v, 0, AudioSettings::kMaxVolume)); }

// A level from 0 to 1 in plain decimal ("0.5", "1", ".25"); no signs,
// exponents, "nan" or "inf".
bool readLevel(std::string_view text, double& out)
{
    if (text.empty() || text.size() > 16) return false;
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    // Refuses "1.2.3" for its second point and "." for having no digit.
    if (points > 1 || digits == 0) return false;
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v < 0.0 || v > 1.0)
        return false;
    out = v;
    return true;
}

} // namespace

AudioSettings::AudioSettings(Engine& engine)
    : engine_(&engine)
{
    reload();
}

AudioSettings& AudioSettings::of(Engine& engine) { return engine.systemOrAdd<AudioSettings>(); }

void AudioSettings::reload()
{
    Prefs& prefs = engine_->prefs();
    for (std::size_t i = 0; i < stored_.size(); ++i) {
        const char* key = kVolumeKeys[i];
        // The default goes in first, so a missing or refused key leaves this volume at the
        // maximum.
        stored_[i] = kMaxVolume;
        if (!prefs.hasKey(key)) continue;
        // A stored volume outside 0..100 was not written by us: it reads as
        // the default rather than as the nearest end (a clamped -5 would mute).
        const std::int32_t v = prefs.getInt(key);
        if (v >= 0 && v <= kMaxVolume)
            stored_[i] = static_cast<int>(v);
        else
            engine_->log().warning(std::string("Settings: the stored ") + key + " (" + std::to_string(v) +
                ") is not from 0 to " + std::to_string(kMaxVolume) + "; the default " + std::to_string(kMaxVolume) +
                " is used");
    }
    hrtf_ = prefs.hasKey(kHrtfKey) && prefs.getInt(kHrtfKey) != 0;
    changed();
}

int AudioSettings::volume(AudioBus bus) const
{
    // Tests whether an override is set, not its value, so an override of 0 still mutes.
    const auto& o = override_[index(bus)];
    return o ? *o : stored_[index(bus)];
}

void AudioSettings::setVolume(AudioBus bus, int value)
{
    const int v = clampVolume(value);
    // Without this an override would go on hiding the volume just chosen.
    override_[index(bus)].reset();
    stored_[index(bus)] = v;
    engine_->prefs().setInt(kVolumeKeys[index(bus)], v);
    changed();
}

float AudioSettings::gain(AudioBus bus) const
{
    const float master = static_cast<float>(volume(AudioBus::Master)) / kMaxVolume;
    if (bus == AudioBus::Master) return master;
    // Master at 50 and music at 80 of 100 give 0.5 * 80 / 100 = 0.4. The float operands keep the
    // division from truncating to whole numbers.
    return master * static_cast<float>(volume(bus)) / kMaxVolume;
}

void AudioSettings::setHrtf(bool on)
{
    hrtf_ = on;
    engine_->prefs().setInt(kHrtfKey, on ? 1 : 0);
    changed();
}

void AudioSettings::overrideForRun(AudioBus bus, int value)
{
    // Kept out of the preferences; reload() leaves it standing as well.
    override_[index(bus)] = clampVolume(value);
    changed();
}

const char* AudioSettings::busName(AudioBus bus) { return kBusNames[index(bus)]; }

std::optional<AudioBus> AudioSettings::busNamed(std::string_view name)
{
    for (int i = 0; i < kAudioBusCount; ++i)
        if (name == kBusNames[i]) return static_cast<AudioBus>(i);
    return std::nullopt;
}

std::string AudioSettings::parseLevels(std::string_view text, std::array<int, kAudioBusCount>& levels)
{
    std::array<int, kAudioBusCount> out;
    // -1 marks a bus the text did not name, which 0 could not do as it is a real level. Filling a
    // local array leaves the caller's levels untouched when an error is returned.
    out.fill(-1);
    const std::string expected = " (expected names master, music, voices, effects with a level from 0 to 1, "
                                 "like music=0.5,effects=0.8)";
    if (text.empty()) return "no volume given" + expected;
    std::size_t start = 0;
    // Runs once more when start equals the size, so the trailing comma of "music=0.5," yields an
    // empty item and an error.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return quotedExcerpt(item) + " is not name=level" + expected;
        const std::string_view name = item.substr(0, eq), level = item.substr(eq + 1);
        const auto bus = busNamed(name);
        if (!bus) return quotedExcerpt(name) + " is not a volume" + expected;
        double v = 0;
        if (!readLevel(level, v)) return quotedExcerpt(level) + " is not a level from 0 to 1 for " + std::string(name);
        if (out[index(*bus)] >= 0) return std::string(name) + " is given twice";
        // Rounds because 0.29 * 100 comes out just under 29 in binary and a plain cast would give
        // 28.
        out[index(*bus)] = static_cast<int>(std::lround(v * kMaxVolume));
        start = end + 1;
    }
    levels = out;
    return "";
}

} // namespace kb
