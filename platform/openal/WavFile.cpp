/*
 * Decodes PCM and 32-bit float WAVE files into 16-bit samples. readWav loads a whole file into
 * memory and hands the bytes to decodeWav, which walks the chunks, checks the format header and
 * converts the first data chunk through toShort. On failure both return false with the reason in
 * why and leave out untouched.
 */
#include "platform/openal/WavFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kb::openal {

namespace {

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters: the hex
// bytes 44 AC 00 00 give 44100.
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// 8-bit samples are unsigned around 128, so 128 becomes 0 and 255 becomes 32512. 24 and 32 bits
// keep their top two bytes. Floats are clamped, so 0.5 gives 16384 and 1.7 gives 32767; NaN
// becomes silence.
std::int16_t toShort(const unsigned char* p, int bits, bool isFloat)
{
    if (isFloat) {
        float f;
        std::uint32_t u = le32(p);
        std::memcpy(&f, &u, sizeof f);
        if (!std::isfinite(f)) f = 0.0f;
        return static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    }
    switch (bits) {
    case 8: return static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) << 8);
    case 16: return static_cast<std::int16_t>(le16(p));
    case 24: return static_cast<std::int16_t>(p[1] | (p[2] << 8));
    default: return static_cast<std::int16_t>(p[2] | (p[3] << 8)); // 32
    }
}

} // namespace

bool decodeWav(const unsigned char* data, std::size_t size, WavSamples& out, std::string& why)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        why = "not a WAVE file";
        return false;
    }
    std::size_t at = 12;
    bool haveFormat = false, isFloat = false;
    int channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t frameBytes = 0;
    // Room for the 8-byte chunk head is checked first, so avail cannot wrap below zero.
    while (at + 8 <= size) {
        const unsigned char* head = data + at;
        const std::size_t chunk = le32(head + 4);
        const std::size_t body = at + 8;
        const std::size_t avail = size - body;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (chunk < 16 || chunk > avail) {
                why = "a damaged format header";
                return false;
            }
            const unsigned char* f = data + body;
            std::uint16_t tag = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            bits = le16(f + 14);
            if (tag == kExtensible && chunk >= 26) tag = le16(f + 24); // the sub-format's first two bytes
            isFloat = tag == kFloat;
            if (!(tag == kPcm || (isFloat && bits == 32)) || !(bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
                why = "an encoding other than PCM or 32-bit float";
                return false;
            }
            if (channels < 1 || channels > 2) {
                why = std::to_string(channels) + " channels (one or two are played)";
                return false;
            }
            if (rate < 1 || rate > 384000) {
                why = "a rate of " + std::to_string(rate) + " Hz";
                return false;
            }
            // At least 1, since channels and bits have passed their checks; the remainder taken in
            // the data chunk relies on that.
            frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                why = "samples before their format";
                return false;
            }
            // A header written before the length was known may claim more
            // than the file holds: take what is there.
            std::size_t bytes = std::min(chunk, avail);
            if (bytes > kMaxWavBytes) {
                why = "more than " + std::to_string(kMaxWavBytes >> 20) + " MiB of samples";
                return false;
            }
            // Drops a cut-off last frame so left and right stay paired: 10 bytes of 16-bit stereo,
            // 4 a frame, become 8 bytes and 4 samples.
            bytes -= bytes % frameBytes;
            const std::size_t count = bytes / static_cast<std::size_t>(bits / 8);
            out.channels = channels;
            out.rate = static_cast<int>(rate);
            out.samples.resize(count);
            const std::size_t step = static_cast<std::size_t>(bits / 8);
            for (std::size_t i = 0; i < count; ++i) out.samples[i] = toShort(data + body + i * step, bits, isFloat);
            return true;
        }
        // A length beyond the file ends the walk. Chunks start at even offsets, so one of 5 bytes
        // has a pad byte after it and 6 are skipped.
        if (chunk > avail) break;
        at = body + chunk + (chunk & 1);
    }
    why = haveFormat ? "no samples" : "no format header";
    return false;
}

bool readWav(const std::string& path, WavSamples& out, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open it";
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end < 0) {
        why = "cannot read it";
        return false;
    }
    const auto size = static_cast<std::size_t>(end);
    // Checked before the memory is taken; the extra 4096 bytes leave room for the headers around
    // the samples.
    if (size > kMaxWavBytes + 4096) {
        why = "larger than " + std::to_string(kMaxWavBytes >> 20) + " MiB";
        return false;
    }
    std::vector<unsigned char> bytes(size);
    in.seekg(0);
    // An empty file skips the read and is turned down by decodeWav's size check, which comes
    // before any byte is looked at.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        why = "cannot read it";
        return false;
    }
    return decodeWav(bytes.data(), bytes.size(), out, why);
}

} // namespace kb::openal
