// Writes keys k0, k1, ... to the preference store given as argv[1] and prints
// "ok N" after write N has returned, so a test that kills this process at any
// moment knows which writes the store has acknowledged.
//
//   prefs_writer PATH [PREFIX] [COUNT] [SEED]
//
// PREFIX replaces "k", COUNT bounds the number of writes (default: until
// killed, at most a million), and SEED changes the values written:
// value of write i = uint32(SEED * 1000003 + i * 2654435761) as int32.
// Any error line of the store ends the process with status 3.

#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH [PREFIX] [COUNT] [SEED]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string prefix = argc > 2 ? argv[2] : "k";
    const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1000000;
    const std::uint32_t seed = argc > 4 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 0;

    kb::Log log;
    log.addSink([](kb::LogLevel level, const std::string& line) {
        if (level != kb::LogLevel::Error) return;
        std::fprintf(stderr, "prefs_writer: %s\n", line.c_str());
        std::_Exit(3);
    });
    kb::Prefs prefs(path, &log);
    for (long i = 0; i < count; ++i) {
        const auto value = static_cast<std::int32_t>(seed * 1000003u + static_cast<std::uint32_t>(i) * 2654435761u);
        prefs.setInt(prefix + std::to_string(i), value);
        std::printf("ok %ld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
