// Makes the store corpus: a store the game wrote, and the same store damaged
// the ways players' files are found: cut at the end, a page zeroed, the key
// index out of step with its table, single bits flipped, and a journal from
// another store beside it. Each file is the fuzz input format of
// prefs_fuzz.cpp (a length, the store, the journal).
// Run: prefs_seeds fuzz/corpus/prefs

#include "platform/core/Prefs.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeSeed(const fs::path& out, const std::string& name, const std::string& store, const std::string& wal = "")
{
    const auto n = static_cast<std::uint32_t>(store.size());
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
    bytes += store + wal;
    std::ofstream(out / name, std::ios::binary) << bytes;
}

// A store with the game's keys, closed; with keep, also the journal of one
// more write taken while it is open.
std::string makeStore(const fs::path& dir, const std::string& name, int savedQuest, std::string* wal = nullptr)
{
    const fs::path p = dir / name;
    {
        kb::Prefs prefs(p.string(), nullptr);
        for (const char* k : {"Quest", "Toturial", "car1", "OnBoardMm", "OnBoardInAp", "OnBoardCr", "PrivacyPolicy"})
            prefs.setInt(k, 1);
        prefs.setInt("SavedQuest", savedQuest);
        prefs.setInt("TotalScore", 500 * savedQuest);
        for (int i = 0; i < 20; ++i) prefs.setInt("note." + std::to_string(i), i);
    }
    const std::string closed = slurp(p);
    if (wal) {
        kb::Prefs prefs(p.string(), nullptr);
        prefs.setInt("SavedQuest", 0);
        *wal = slurp(p.string() + "-wal");
    }
    return closed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const fs::path work = fs::temp_directory_path() / ("kb-prefs-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::string otherWal;
    const std::string good = makeStore(work, "a.sqlite", 11);
    makeStore(work, "b.sqlite", 3, &otherWal);

    writeSeed(out, "intact", good);
    writeSeed(out, "empty", "");
    writeSeed(out, "last-byte-cut", good.substr(0, good.size() - 1));
    writeSeed(out, "last-page-cut", good.substr(0, good.size() - 4096));
    std::string zeroed = good;
    std::fill_n(zeroed.begin() + 4096, 4096, '\0');
    writeSeed(out, "second-page-zeroed", zeroed);
    std::string index = good;
    if (auto at = index.rfind("PrivacyPolicy"); at != std::string::npos) index[at + 12] = 'x';
    writeSeed(out, "index-renamed", index);
    writeSeed(out, "foreign-wal", good, otherWal);
    writeSeed(out, "wal-without-store", "", otherWal);
    std::mt19937 rng(7);
    for (int i = 0; i < 4; ++i) {
        std::string flipped = good;
        const auto at = std::uniform_int_distribution<std::size_t>(0, good.size() - 1)(rng);
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (i % 8)));
        writeSeed(out, "bit-flip-" + std::to_string(i), flipped);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
