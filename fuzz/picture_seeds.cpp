// Makes the picture corpus: small PNG and JPEG files of each colour kind
// (written with stb_image_write), and the same files edited the way hostile
// downloads are: a header claiming 8192 x 8192 pixels, a Huffman table
// whose counts add up to more than 256, a file cut short.
// Run: picture_seeds fuzz/corpus/picture

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void collect(void* to, void* data, int n)
{
    auto* out = static_cast<Bytes*>(to);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
}

Bytes pixels(int w, int h, int comp)
{
    Bytes px(static_cast<std::size_t>(w * h * comp));
    for (int i = 0; i < w * h * comp; ++i) px[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 37 + i / 7);
    return px;
}

Bytes png(int w, int h, int comp)
{
    Bytes out;
    auto px = pixels(w, h, comp);
    stbi_write_png_to_func(collect, &out, w, h, comp, px.data(), w * comp);
    return out;
}

Bytes jpeg(int w, int h, int comp)
{
    Bytes out;
    auto px = pixels(w, h, comp);
    stbi_write_jpg_to_func(collect, &out, w, h, comp, px.data(), 90);
    return out;
}

unsigned crc32(const unsigned char* p, std::size_t n)
{
    unsigned c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put32(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The PNG with its header's size changed (and its checksum made to fit).
Bytes pngClaiming(Bytes b, unsigned w, unsigned h)
{
    put32(&b[16], w);
    put32(&b[20], h);
    put32(&b[29], crc32(&b[12], 17));
    return b;
}

// The JPEG with its frame header's size changed.
Bytes jpegClaiming(Bytes b, unsigned w, unsigned h)
{
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<unsigned char>(h >> 8);
            b[i + 6] = static_cast<unsigned char>(h);
            b[i + 7] = static_cast<unsigned char>(w >> 8);
            b[i + 8] = static_cast<unsigned char>(w);
            break;
        }
    return b;
}

// The JPEG with its first Huffman table's counts summing past 256.
Bytes jpegHuffmanOverflow(Bytes b)
{
    for (std::size_t i = 2; i + 21 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC4) {
            for (int k = 0; k < 16; ++k) b[i + 5 + static_cast<std::size_t>(k)] = 0x20;
            break;
        }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_seeds <folder>\n");
        return 2;
    }
    auto write = [&](const std::string& name, const Bytes& b) {
        std::ofstream(std::filesystem::path(argv[1]) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("rgba.png", png(16, 16, 4));
    write("rgb.png", png(9, 7, 3));
    write("grey.png", png(8, 8, 1));
    write("grey-alpha.png", png(5, 3, 2));
    write("colour.jpg", jpeg(16, 16, 3));
    write("grey.jpg", jpeg(8, 8, 1));
    write("claims-8192.png", pngClaiming(png(16, 16, 4), 8192, 8192));
    write("claims-8192.jpg", jpegClaiming(jpeg(16, 16, 3), 8192, 8192));
    write("huffman-over-256.jpg", jpegHuffmanOverflow(jpeg(16, 16, 3)));
    Bytes cut = png(16, 16, 4);
    cut.resize(cut.size() / 2);
    write("cut.png", cut);
    cut = jpeg(16, 16, 3);
    cut.resize(cut.size() / 2);
    write("cut.jpg", cut);
    return 0;
}
