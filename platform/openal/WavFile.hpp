#pragma once
// Reads a RIFF/WAVE file into 16-bit samples for the sound device: PCM of
// 8, 16, 24 or 32 bits or 32-bit floats, one or two channels, any rate the
// header gives (1 Hz to 384 kHz). Anything else, a damaged header, or data
// past the size limit is refused with a reason; nothing is read past the
// file's end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kb::openal {

struct WavSamples {
    int channels = 0;                  // 1 or 2
    int rate = 0;                      // frames per second
    std::vector<std::int16_t> samples; // interleaved
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

inline constexpr std::size_t kMaxWavBytes = 64u << 20;

// False with why set when the file can't be used.
bool readWav(const std::string& path, WavSamples& out, std::string& why);
// The same from bytes in memory (the fuzzer and the tests).
bool decodeWav(const unsigned char* data, std::size_t size, WavSamples& out, std::string& why);

} // namespace kb::openal
