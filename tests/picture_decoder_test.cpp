// The picture decoder that downloaded tiles and the game's own pictures go
// through: the pixels of good files, and hostile files refused from their
// header before anything is decoded.

#include "platform/window/PictureDecoder.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using kb::window::decodePicture;

// A file that cannot be opened gives an empty vector, not an error, so a caller that needs the
// file has to check for that itself.
Bytes corpus(const std::string& name)
{
    std::ifstream in(std::filesystem::path(KB_SOURCE_DIR) / "fuzz" / "corpus" / "picture" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Encodes in memory. px must hold w * h * comp bytes, rows packed without padding, because the
// stride handed to stb is w * comp.
Bytes png(int w, int h, int comp, const Bytes& px)
{
    Bytes out;
    stbi_write_png_to_func(
        [](void* to, void* data, int n) {
            // stb takes a plain function pointer, so the lambda captures nothing and reaches the
            // output through the context pointer. Appending keeps the file whole however many
            // pieces it arrives in.
            auto* o = static_cast<Bytes*>(to);
            o->insert(o->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
        },
        &out, w, h, comp, px.data(), w * comp);
    return out;
}

TEST(PictureDecoder, PngAndJpegDecodeToTheirPixelsTopRowFirst)
{
    // Two rows: red, green, blue over white, black, half-transparent grey.
    const Bytes px = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 100};
    Bytes rgba;
    int w = 0, h = 0;
    const Bytes file = png(3, 2, 4, px);
    ASSERT_TRUE(decodePicture(file.data(), file.size(), rgba, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // PNG is lossless, so every byte must match. The last pixel, 128 with alpha 100, also shows
    // that colour is not multiplied by alpha.
    EXPECT_EQ(rgba, px);
    // Grey and grey with alpha come out as RGBA.
    const Bytes grey = png(2, 1, 1, {10, 200});
    ASSERT_TRUE(decodePicture(grey.data(), grey.size(), rgba, w, h));
    // rgba still held the 24 bytes of the 3 x 2 picture before this call, so equality with 8 bytes
    // shows that a decode replaces the buffer instead of adding to it.
    EXPECT_EQ(rgba, (Bytes{10, 10, 10, 255, 200, 200, 200, 255}));
    const Bytes greyAlpha = png(1, 1, 2, {70, 30});
    ASSERT_TRUE(decodePicture(greyAlpha.data(), greyAlpha.size(), rgba, w, h));
    EXPECT_EQ(rgba, (Bytes{70, 70, 70, 30}));

    struct Case {
        const char* file;
        int w, h;
    };
    for (const Case& c : {Case{"rgba.png", 16, 16}, Case{"rgb.png", 9, 7}, Case{"grey.png", 8, 8},
             Case{"grey-alpha.png", 5, 3}, Case{"colour.jpg", 16, 16}, Case{"grey.jpg", 8, 8}}) {
        const Bytes b = corpus(c.file);
        ASSERT_FALSE(b.empty()) << c.file;
        std::string why;
        EXPECT_TRUE(decodePicture(b.data(), b.size(), rgba, w, h, &why)) << c.file << ": " << why;
        EXPECT_EQ(w, c.w) << c.file;
        EXPECT_EQ(h, c.h) << c.file;
        // Four bytes per pixel whatever the source's channels: 9 x 7 must give 252. Only sizes are
        // compared here, as JPEG does not keep exact pixels.
        EXPECT_EQ(rgba.size(), static_cast<std::size_t>(c.w * c.h * 4)) << c.file;
    }
}

TEST(PictureDecoder, HostileFilesAreRefusedWithTheirReason)
{
    // One row of one channel, so the pixel buffer needs just as many bytes as the picture is wide.
    const Bytes wide = png(kb::window::kMaxPictureSide + 1, 1, 1, Bytes(kb::window::kMaxPictureSide + 1, 7));
    const Bytes widest = png(kb::window::kMaxPictureSide, 1, 1, Bytes(kb::window::kMaxPictureSide, 7));
    const Bytes gif = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    struct Case {
        const char* what;
        Bytes bytes;
        // A fragment looked for anywhere in the reported reason, so a short one such as "PNG"
        // accepts any message that contains it.
        const char* why;
    };
    const Case cases[] = {
        {"a small PNG claiming 8192 x 8192", corpus("claims-8192.png"), "8192 x 8192 pixels, over 4096 a side"},
        {"a small JPEG claiming 8192 x 8192", corpus("claims-8192.jpg"), "8192 x 8192 pixels, over 4096 a side"},
        {"a PNG one pixel too wide", wide, "4097 x 1 pixels"},
        {"Huffman counts past 256", corpus("huffman-over-256.jpg"), "a damaged JPEG"},
        {"a PNG cut short", corpus("cut.png"), "PNG"},
        {"a JPEG cut short", corpus("cut.jpg"), "a damaged JPEG"},
        {"a GIF", gif, "neither a PNG nor a JPEG"},
        {"HTML", {'<', 'h', 't', 'm', 'l', '>'}, "neither a PNG nor a JPEG"},
        {"nothing", {}, "no bytes"},
        {"a PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "PNG"},
        {"a JPEG start alone", {0xFF, 0xD8, 0xFF}, "a damaged JPEG"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that the emptiness check below proves a refusal clears the buffer.
        Bytes rgba = {1, 2, 3};
        int w = -1, h = -1;
        std::string why;
        EXPECT_FALSE(decodePicture(c.bytes.data(), c.bytes.size(), rgba, w, h, &why)) << c.what;
        // A missing corpus file would also be refused, but as empty input, so matching the reason
        // keeps such a case from passing by accident.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(rgba.empty()) << c.what;
    }
    // A file over the size limit is not even looked at.
    Bytes huge(kb::window::kMaxPictureBytes + 1, 0);
    Bytes rgba;
    int w = 0, h = 0;
    std::string why;
    EXPECT_FALSE(decodePicture(huge.data(), huge.size(), rgba, w, h, &why));
    // The zero bytes are no picture either, so only the reason shows that the size limit was what
    // refused them.
    EXPECT_NE(why.find("more than 32 MB"), std::string::npos) << why;
    // The budget's edge is a picture.
    EXPECT_TRUE(decodePicture(widest.data(), widest.size(), rgba, w, h, &why)) << why;
    // The side limit is inclusive: 4096 decodes, while 4097 was refused above.
    EXPECT_EQ(w, kb::window::kMaxPictureSide);
}

} // namespace
