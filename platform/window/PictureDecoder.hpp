#pragma once
// Decoding pictures, for files of the game's own and for pictures from the
// network alike: PNG through libpng, JPEG through libjpeg-turbo, both
// well-kept and fuzzed decoders. The size is read from the header first,
// and a picture above the pixel budget is refused before anything is
// decoded, so a small file cannot ask for gigabytes.
//
// Pictures are decoded on the web requests' threads, several at once: the
// budget counts the pixels of every decode under way, and a decode that
// would take the total past it waits until others are done. A few small
// files therefore never hold more than one largest picture's memory.

#include <cstddef>
#include <string>
#include <vector>

namespace kb::window {

constexpr int kMaxPictureSide = 4096;               // pixels, across or down
constexpr std::size_t kMaxPictureBytes = 32u << 20; // of an encoded file
// Pixels being decoded at once, over all threads: one largest picture.
constexpr std::size_t kMaxPixelsAtOnce = static_cast<std::size_t>(kMaxPictureSide) * kMaxPictureSide;

// Decodes an encoded picture to RGBA, top row first; false (with the reason
// in why, when given) for anything that is not a whole PNG or JPEG within
// the budget.
bool decodePicture(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h,
    std::string* why = nullptr);

// The most pixels that were being decoded at one moment since the last
// call (which starts the count again), for the tests.
std::size_t takePeakPixelsDecoding();

} // namespace kb::window
