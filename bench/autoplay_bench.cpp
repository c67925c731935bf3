// The autoplay's figures: wall time of the headless autoplay over every level
// with the bike and with a car (24 level runs), and per level the game
// seconds it played against the level's countdown (how much was left at the
// win). Run it on the release build:
//   build/release/bench/autoplay_bench [levels] [vehicles...]   (default 0-11, vehicles 0 1)

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Times the game binary as a child process and turns the text it prints into a table. For each
// vehicle, main runs the levels once, reads the child's whole output through a pipe and parses the
// result lines into Result records. A further run takes all vehicles through the front end and is
// judged by its exit status alone. The runs share one scratch directory, emptied before each of
// them, so nothing saved by one run reaches the next.
struct Result {
    int level = -1, vehicle = -1;
    std::string outcome;
    double play = -1;
    std::string left;
    int countdown = -1;
};

// Turns "1:05" into 65; text without two numbers around a colon gives -1, which the table takes as
// no time left to show.
int seconds(const std::string& mmss)
{
    int m = 0, s = 0;
    return std::sscanf(mmss.c_str(), "%d:%d", &m, &s) == 2 ? m * 60 + s : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string levels = argc > 1 ? argv[1] : "0-11";
    std::vector<std::string> vehicles;
    for (int i = 2; i < argc; ++i) vehicles.emplace_back(argv[i]);
    if (vehicles.empty()) vehicles = {"0", "1"};

    // The process id keeps benches running at the same time out of each other's directories.
    auto dir = std::filesystem::temp_directory_path() / ("kelbrook-autoplay-bench-" + std::to_string(::getpid()));
    std::vector<Result> results;
    double wallTotal = 0.0;
    for (const auto& v : vehicles) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string cmd = std::string(KELBROOK_BIN) +
            " --headless --autoplay --autoplay-start level --autoplay-levels " + levels + " --autoplay-vehicle " + v +
            " --data-dir " + dir.string() + " 2>/dev/null";
        auto start = std::chrono::steady_clock::now();
        // The deleter closes the pipe if reading throws, for instance when the string cannot grow.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 4096> buf;
        while (auto n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
        // release() gives up ownership first, so the pipe is closed only once; pclose waits for
        // the child to exit, so the wall time covers its shutdown too.
        pclose(pipe.release());
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wallTotal += wall;
        std::printf("vehicle %s: %s levels in %.2f s of wall time\n", v.c_str(), levels.c_str(), wall);
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            Result r;
            char outcome[16] = {}, left[16] = {};
            // Only lines that fill all six fields count, and other output is skipped. The width 15
            // leaves room for the terminating zero in the 16-byte buffers.
            if (std::sscanf(l.c_str(), "autoplay result level %d vehicle %d %15s play %lf s countdown %15s of %d s",
                    &r.level, &r.vehicle, outcome, &r.play, left, &r.countdown) == 6) {
                r.outcome = outcome;
                r.left = left;
                results.push_back(r);
            }
        }
    }
    // The same levels through the front end, as a player goes: one run from
    // an empty data directory, the vehicles in turn.
    std::string all;
    // Vehicles "0" and "1" become "0,1".
    for (const auto& v : vehicles) all += (all.empty() ? "" : ",") + v;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        std::string cmd = std::string(KELBROOK_BIN) + " --headless --autoplay --autoplay-levels " + levels +
            " --autoplay-vehicle " + all + " --data-dir " + dir.string() + " >/dev/null 2>&1";
        auto start = std::chrono::steady_clock::now();
        int status = std::system(cmd.c_str());
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("through the front end, vehicles %s: %.2f s of wall time (%s)\n", all.c_str(), wall,
            status == 0 ? "every level won" : "not every level won");
    }
    std::filesystem::remove_all(dir);

    std::printf("\n%-6s %-8s %-8s %10s %10s %10s %8s\n", "level", "vehicle", "outcome", "played s", "left s",
        "countdown", "left");
    for (const auto& r : results) {
        int left = seconds(r.left);
        // Needing a countdown above zero also guards the division below: 45 s left of 180 prints
        // as 25%.
        if (r.outcome == "won" && left >= 0 && r.countdown > 0)
            std::printf("%-6d %-8d %-8s %10.1f %10d %10d %7.0f%%\n", r.level, r.vehicle, r.outcome.c_str(), r.play,
                left, r.countdown, 100.0 * left / r.countdown);
        else
            std::printf("%-6d %-8d %-8s %10s %10s %10d %8s\n", r.level, r.vehicle, r.outcome.c_str(), "-", "-",
                r.countdown, "-");
    }
    std::printf("\nwall time of all runs: %.2f s\n", wallTotal);
    return 0;
}
