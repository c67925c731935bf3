/*
 * Turns clip names into shared clips and keeps the play state of audio sources. A load checks the
 * name, tries the file extensions in turn, reads a WAV header for the length and caches the
 * result, silent or not. A source uses that length and its pitch to work out when a sound ends in
 * unscaled time, records the play and passes it to the backend if one is installed. While a
 * backend exists isPlaying() asks it; otherwise the computed end times answer.
 */
#include "platform/audio/Audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kb {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- clips

namespace {

// A name stays inside the audio folder: relative, no "..", no empty or
// odd parts.
bool safeClipName(const std::string& name)
{
    if (name.empty() || name.size() > 200) return false;
    if (name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    // Walks the parts between slashes: "voices/a" gives 0 to 6 and 7 to 8, then start is 9, past
    // the size of 8, and the loop ends. A double slash shows up as an empty part.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and be refused as control characters.
        for (char ch : part)
            if (ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20) return false;
        start = end + 1;
    }
    return true;
}

std::uint32_t le32(const unsigned char* p)
{
    // Built byte by byte, so the result depends on neither the machine's byte order nor the
    // pointer's alignment.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Length, channels and rate from a RIFF/WAVE header; false when the file
// isn't one (the clip then keeps an unknown length).
bool readWavHeader(const std::string& path, AudioClip& clip)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    std::uint32_t byteRate = 0;
    int channels = 0, rate = 0;
    // Looks at no more than 64 chunks, which bounds the walk through a file that never reaches its
    // data.
    for (int guard = 0; guard < 64; ++guard) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
        std::uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return false;
            channels = le16(fmt + 2);
            rate = static_cast<int>(le32(fmt + 4));
            byteRate = le32(fmt + 8);
            // Skips what is left of the chunk after the 16 bytes read, plus the pad byte that
            // follows an odd size: 18 skips 2, 17 skips 1 + 1.
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Still zero when data comes before the format chunk; dividing by it below would give
            // no usable length.
            if (byteRate == 0) return false;
            // A header written before the length was known (streamed) may
            // claim more than the file holds.
            std::error_code ec;
            auto fileSize = fs::file_size(path, ec);
            auto here = static_cast<std::uintmax_t>(in.tellg());
            if (!ec && fileSize >= here && size > fileSize - here) size = static_cast<std::uint32_t>(fileSize - here);
            clip.channels = channels;
            clip.frequency = rate;
            // Bytes over bytes per second: 88200 bytes at 44100 a second last 2 seconds.
            clip.length = static_cast<float>(static_cast<double>(size) / byteRate);
            return true;
        } else {
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
        if (!in) return false;
    }
    return false;
}

} // namespace

AudioClips::AudioClips(Engine& engine, std::string folder)
    : engine_(&engine)
    , folder_(std::move(folder))
{
}

AudioClips& AudioClips::of(Engine& engine) { return engine.systemOrAdd<AudioClips>(); }

AudioClips& AudioClips::install(Engine& engine, std::string folder)
{
    if (auto* s = engine.system<AudioClips>()) {
        // The registry object stays, so references from of() remain valid. Its cached clips go
        // because they came from the old folder; sources holding one keep it alive through shared
        // ownership.
        s->folder_ = std::move(folder);
        s->clips_.clear();
        return *s;
    }
    return engine.systemOrAdd<AudioClips>(std::move(folder));
}

Clip AudioClips::load(const std::string& name)
{
    // Silent clips are found here too, so a missing file is searched for and warned about once,
    // until install() empties the map.
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    if (name.starts_with("voices/")) clip->kind = AudioKind::Voice;
    if (name.starts_with("music/")) clip->kind = AudioKind::Music;
    if (!safeClipName(name)) {
        engine_->log().warning("Audio clip '" + name + "' is not a clip name; playing silence instead");
    } else {
        static const char* const kExtensions[] = {".wav", ".ogg", ".mp3", ".flac"};
        // The first extension that exists wins, so a .wav hides an .ogg of the same name. Only the
        // .wav has its header read; the others keep length 0.
        for (const char* ext : kExtensions) {
            std::string path = folder_ + "/" + name + ext;
            std::error_code ec;
            if (fs::is_regular_file(path, ec)) {
                clip->path = path;
                if (std::strcmp(ext, ".wav") == 0) readWavHeader(path, *clip);
                break;
            }
        }
        if (clip->path.empty())
            engine_->log().warning(
                "missing clip '" + name + "' (not found in " + folder_ + "); playing silence instead");
    }
    Clip shared = clip;
    clips_.emplace(name, shared);
    return shared;
}

Clip AudioClips::make(const std::string& name, float lengthSeconds)
{
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->length = std::isfinite(lengthSeconds) && lengthSeconds > 0 ? lengthSeconds : 0.0f;
    Clip shared = clip;
    // Replaces an earlier clip of this name, and a later load() returns this one without looking
    // for a file.
    clips_[name] = shared;
    return shared;
}

// ---------------------------------------------------------------- sources

AudioBackend* AudioSource::backend() const { return engine().system<AudioBackend>(); }

double AudioSource::now() const { return engine().time().unscaledTime; }

void AudioSource::setClip(Clip c)
{
    // Compares the shared objects, not the names. Setting the same clip again leaves it sounding;
    // a different one stops the source while the old clip is still in place.
    if (c == clip_) return;
    stop();
    clip_ = std::move(c);
}

void AudioSource::warnOnce(const std::string& line)
{
    // One flag covers every kind of refusal, so after a disabled play a missing clip is not logged
    // either until onEnable() clears it.
    if (warned_) return;
    warned_ = true;
    engine().log().warning(line);
}

bool AudioSource::canPlay(const char* what)
{
    if (enabled() && gameObject().activeInHierarchy()) return true;
    warnOnce(std::string("Can not ") + what + " a disabled audio source (" + gameObject().name() + ")");
    return false;
}

void AudioSource::record(const Clip& c, float vol, bool oneShot)
{
    Played p{c, vol, engine().time().time, oneShot, mute};
    log_.push(std::move(p));
    if (engine().traceOn()) {
        char v[32];
        std::snprintf(v, sizeof v, " %.2f", vol);
        engine().trace(
            oneShot ? "audio.once" : "audio.play", gameObject().name() + " " + c->name + v + (mute ? " muted" : ""));
    }
}

void AudioSource::play()
{
    if (!clip_) {
        warnOnce("AudioSource on " + gameObject().name() + " has no clip to play");
        return;
    }
    if (!canPlay("play")) return;
    playing_ = true;
    // A 3 second clip at pitch 1.5 ends 2 seconds from now. The floor of 0.01 avoids dividing by
    // zero, and a negative pitch counts by its size.
    clipEnds_ = now() + clip_->length / std::max(0.01f, std::abs(pitch));
    record(clip_, volume, false);
    if (auto* b = backend()) b->play(*this);
}

void AudioSource::playOneShot(const Clip& c, float volumeScale)
{
    if (!c) {
        warnOnce("PlayOneShot on " + gameObject().name() + " was called without a clip");
        return;
    }
    if (!canPlay("play")) return;
    // A scale that is NaN or infinite plays at 0, since clamp would let NaN through.
    float vol = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
    // Keeps the latest end: with one sound ending at 12, a new one ending at 11 leaves 12.
    oneShotsEnd_ = std::max(oneShotsEnd_, now() + c->length / std::max(0.01f, std::abs(pitch)));
    record(c, vol, true);
    if (auto* b = backend()) b->playOneShot(*this, *c, vol);
}

void AudioSource::stop()
{
    // Must be read before the two fields below are cleared, or the backend might not be told to
    // stop.
    bool was = playing_ || oneShotsEnd_ > now();
    playing_ = false;
    oneShotsEnd_ = 0.0;
    // The backend knows best what still sounds (a clip's length may be
    // unknown here).
    if (auto* b = backend(); b && (was || b->isPlaying(*this))) b->stop(*this);
}

bool AudioSource::isPlaying() const
{
    if (auto* b = backend()) return b->isPlaying(*this);
    double t = now();
    // A looping clip counts until stop(); a clip of length 0 is over at once, as its end equals
    // its start.
    if (playing_ && clip_ && (loop || t < clipEnds_)) return true;
    return t < oneShotsEnd_;
}

void AudioSource::onEnable()
{
    // Cleared before playing, so a new refusal can be logged again.
    warned_ = false;
    if (playOnAwake && clip_) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy()
{
    if (auto* b = backend()) b->release(*this);
}

std::vector<AudioSource::Played> AudioSource::played() const { return log_.inOrder(); }

const AudioSource::Played* AudioSource::lastPlayed() const { return log_.last(); }

int AudioSource::timesPlayed(std::string_view clipName) const
{
    int n = 0;
    for (auto& p : log_)
        if (p.clip->name == clipName) ++n;
    return n;
}

} // namespace kb
