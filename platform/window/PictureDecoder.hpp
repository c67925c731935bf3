#pragma once
// Decoding pictures, for files of the game's own and for pictures from the
// network alike: PNG through libpng, JPEG through libjpeg-turbo, both
// well-kept and fuzzed decoders. The size is read from the header first,
// and a picture above the pixel budget is refused before anything is
// decoded, so a small file cannot ask for gigabytes.

#include <cstddef>
#include <string>
#include <vector>

namespace kb::window {

constexpr int kMaxPictureSide = 4096;               // pixels, across or down
constexpr std::size_t kMaxPictureBytes = 32u << 20; // of an encoded file

// Decodes an encoded picture to RGBA, top row first; false (with the reason
// in why, when given) for anything that is not a whole PNG or JPEG within
// the budget.
bool decodePicture(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h,
    std::string* why = nullptr);

} // namespace kb::window
