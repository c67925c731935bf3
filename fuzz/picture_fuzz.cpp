// The picture decoder the downloaded tiles go through: any bytes are
// refused or give a picture within the budget whose every pixel is there.

#include "platform/window/PictureDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    std::string why;
    if (kb::window::decodePicture(data, size, rgba, w, h, &why)) {
        if (w <= 0 || h <= 0 || w > kb::window::kMaxPictureSide || h > kb::window::kMaxPictureSide) std::abort();
        if (rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) std::abort();
        unsigned sum = 0; // every byte read: uninitialised ones would show under the sanitizers
        for (unsigned char c : rgba) sum += c;
        if (sum == 0xffffffffu) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    return 0;
}
