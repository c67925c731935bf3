#pragma once
// Running the game program the build made ($KELBROOK_BIN) from a test, as a
// player's shell would: what it printed and how it ended. The arguments are
// the test's own (its options and temporary paths).
//
//   auto r = kbtest::runGameBinary("--headless --trace --frames 30");
//   EXPECT_EQ(r.status, 0);

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace kbtest {

// What a run's text holds: standard output, standard error, or both.
enum class Printed { Out, Err, Both };

struct GameOutput {
    std::string text;
    int status = -1; // as the shell reports it (0 for exit code 0); -1 without a program
    // The exit code, or 128 + the signal that ended the run.
    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};

// Nothing runs (status -1) when KELBROOK_BIN is not set.
inline GameOutput runGameBinary(const std::string& args, Printed keep = Printed::Out)
{
    GameOutput r;
    const char* bin = std::getenv("KELBROOK_BIN");
    if (!bin) return r;
    const char* streams = keep == Printed::Out ? " 2>/dev/null" : keep == Printed::Err ? " 2>&1 >/dev/null" : " 2>&1";
    const std::string cmd = std::string(bin) + " " + args + streams;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return r;
    std::array<char, 4096> buf;
    while (auto n = std::fread(buf.data(), 1, buf.size(), pipe.get())) r.text.append(buf.data(), n);
    r.status = pclose(pipe.release());
    return r;
}

} // namespace kbtest
