// The preference store's opening: any bytes as prefs.sqlite (and, after a
// 4-byte length, as its -wal journal) are either used, moved aside or read
// into memory; never a crash, a hang past the statement limit, or a store
// whose writes do not read back.
//
// Input: a little-endian 32-bit length n, then n bytes of the store file,
// then the journal (none when nothing is left). Shorter inputs are the store
// file alone.

#include "platform/core/Prefs.hpp"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void put(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kb-prefs-fuzz-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const std::filesystem::path store = dir / "prefs.sqlite";

    std::size_t storeSize = size;
    const std::uint8_t* storeBytes = data;
    if (size >= 4) {
        std::uint32_t n = 0;
        std::memcpy(&n, data, 4);
        storeBytes = data + 4;
        storeSize = std::min<std::size_t>(n, size - 4);
        const std::size_t rest = size - 4 - storeSize;
        if (rest > 0) put(dir / "prefs.sqlite-wal", storeBytes + storeSize, rest);
    }
    put(store, storeBytes, storeSize);

    {
        kb::Prefs prefs(store.string(), nullptr, std::chrono::milliseconds(500));
        // Whatever the file held, the store answers, and what is written reads back.
        for (const char* key : {"Quest", "SavedQuest", "TotalScore", "PrivacyPolicy"}) {
            (void)prefs.getInt(key);
            (void)prefs.hasKey(key);
        }
        prefs.setInt("SavedQuest", 7);
        prefs.deleteKey("move");
        if (prefs.getInt("SavedQuest") != 7 || prefs.hasKey("move")) std::abort();
    }
    std::filesystem::remove_all(dir, ec);
    return 0;
}
