// Hostile input from outside the game: scripts that never end or lie about
// their times, command lines with values no option takes, capture names
// that point out of the data folder or at something that is not a picture,
// and a second game started on a folder that is in use.

#include "platform/core/DataDir.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/window/PictureDecoder.hpp"

#include "run_game.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Drives the engine with bad scripts, option values, log text, pictures and capture names, and
// checks both the refusal and that good input at the edge of a rule still passes. Some tests call
// the engine's classes in process. Others start the program named by KELBROOK_BIN, judge it by its
// exit code and standard error, and are skipped when that variable is unset. The tests with two
// games depend on order: startGame launches the first, waitForLock holds back until that process
// has the folder, runGame tries the second, and exitOf collects the first. Started games receive
// this process's own environment through environ.
extern char** environ;

namespace fs = std::filesystem;
using namespace kb;

namespace {

// A folder of its own for one test, emptied on construction and removed with the object. The
// process number keeps test programs running side by side apart; within one process the `what`
// text has to differ between folders alive together. Declare it before whatever keeps files open
// inside it, because locals are destroyed in reverse order and the folder should go last.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& what)
        : path(fs::temp_directory_path() / ("kb-" + what + "-" + std::to_string(::getpid())))
    {
        // A run that was killed may have left a folder under the same process number; removing a
        // path that doesn't exist is not an error.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Turns the outcome of parsing into text that can be compared: the error's message, or "accepted"
// when nothing was thrown. Only ScriptError is caught, so an exception of another type still fails
// the test. The rate matters because steps written as fN are placed in time by it.
std::string scriptError(const std::string& text, double fps = 60.0)
{
    try {
        ScriptInput::fromText(text, "s.txt", fps);
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(HostileScripts, TimesThatAreNotFiniteOrGoBackOnTheOtherClockAreRefused)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"nan tap C", "s.txt:1: 'nan' is not a time"},
        {"inf tap C", "s.txt:1: 'inf' is not a time"},
        {"fnan tap C", "s.txt:1: 'fnan' is not a time"},
        {"f-inf tap C", "s.txt:1: 'f-inf' is not a time"},
        {"1e999 tap C", "s.txt:1: '1e999' is not a time"},
        // A frame step after a later second step, and the other way round.
        {"10 tap C\nf1 tap F9", "s.txt:2: steps must not go back in time"},
        {"f600 tap C\n9.9 tap F9", "s.txt:2: steps must not go back in time"},
        {"1 axis Stick nan 0", "s.txt:1: axis values must be numbers"},
        {"1 axis Stick 0 1e30", "s.txt:1: axis values must be numbers"},
    };
    // At 60 frames per second f1 is 1/60 s, which lies before 10 s, and f600 is 10 s, which lies
    // after 9.9 s; both pairs therefore run backwards although the written numbers use different
    // units.
    for (const auto& c : cases) {
        const std::string e = scriptError(c.text);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.text << " -> " << e;
    }
    // Frames and seconds that agree on the runner's clock are in order.
    EXPECT_EQ(scriptError("f600 tap C\n10 tap F9\nf601 quit"), "accepted");
    // At 30 frames per second f30 is exactly 1 s, and equal times count as in order. One frame
    // more, f31, is about 1.033 s, so the step at 1 s that follows it goes back.
    EXPECT_EQ(scriptError("f30 tap C\n1 tap F9", 30.0), "accepted");
    EXPECT_NE(scriptError("f31 tap C\n1 tap F9", 30.0), "accepted");
}

TEST(HostileScripts, AByteOrderMarkIsSkippedAndMessagesQuoteAShortExcerpt)
{
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows; joined up, the 0 of "0.5" would become part of \xBF.
    auto script = ScriptInput::fromText("\xEF\xBB\xBF"
                                        "0.5 tap C\n1 quit\n");
    ASSERT_EQ(script.steps().size(), 2u);
    EXPECT_EQ(script.steps()[0].key, Key::C);

    // A word of 1 MiB is tried as the time, as the action and as an argument, the last also behind
    // a control byte and a byte that is not ASCII. Every message has to stay under 200 bytes
    // wherever the word stood.
    const std::string huge(1 << 20, 'x');
    for (const std::string& text :
        {huge + " tap C", "1 " + huge, "1 tap " + huge, "1 press " + huge, "1 tap \x01\xff" + huge}) {
        const std::string e = scriptError(text);
        EXPECT_NE(e, "accepted");
        EXPECT_LT(e.size(), 200u) << e.substr(0, 300);
        // The accepted range is printable ASCII, from space to '~'. A raw 0xff fails it whether
        // char is signed (it is negative) or unsigned (it is above 0x7f).
        for (char c : e) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "unprintable byte in: " << e.substr(0, 200);
    }
}

TEST(HostileScripts, OnlyARegularFileOfAScriptsSizeIsRead)
{
    TempDir dir("scripts");
    const std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir.path / "big.txt").string();
    {
        // The unnamed stream is closed at the end of this statement, so its text is on disk before
        // the file is resized.
        std::ofstream(big) << "0 tap C\n";
    }
    fs::resize_file(big, ScriptInput::kMaxBytes + 1); // sparse: no disk used
    const std::string full = (dir.path / "full.txt").string();
    {
        std::ofstream(full) << "0 tap C\n";
    }
    fs::resize_file(full, ScriptInput::kMaxBytes); // at the limit: read, then refused for its NUL bytes
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {"/dev/zero", "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {fifo, "not a regular file"}, // no writer: opened without waiting for one
        {dir.path.string(), "not a regular file"},
        {big, "larger than"},
        {full, "full.txt:2: '\\x00\\x00"},
        {(dir.path / "missing.txt").string(), "cannot open the script"},
    };
    for (const auto& c : cases) {
        try {
            // Returning at all is the failure here, as every path in the table has to throw. A
            // reader that waited for a writer on the FIFO, or read /dev/zero to its end, would
            // hang instead.
            ScriptInput::fromFile(c.path);
            ADD_FAILURE() << "read " << c.path;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.path << ": " << e.what();
        }
    }
    const std::string good = (dir.path / "good.txt").string();
    {
        std::ofstream(good) << "\xEF\xBB\xBF# steps\nf2 tap C\n";
    }
    // Neither the byte order mark nor the comment line after it counts as a step, which leaves
    // only the tap.
    EXPECT_EQ(ScriptInput::fromFile(good).steps().size(), 1u);
}

// Runs the game headless with these options; returns its exit code and
// what it said on standard error.
int runGame(const std::string& args, std::string& err)
{
    const auto run = kbtest::runGameBinary("--headless " + args, kbtest::Printed::Err);
    err = run.text;
    return run.exitCode();
}

TEST(HostileCommandLine, EveryBadValueExitsTwoWithOneLineNamingTheOptionAndItsRange)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("cli");
    // The folder is added after each case's own options, so the bare "--fps" case is followed by
    // another option and not by the end of the line.
    const std::string data = " --data-dir " + (dir.path / "d").string();
    struct Case {
        const char* args;
        const char* says; // the option and its range
    };
    // Kept in a named string because the table stores only its c_str() pointer, which has to stay
    // valid until the loop is done.
    const std::string longScene = "--scene " + std::string(300, 'x');
    // The large numbers fail in different ways: 1e308 is a finite double far above the range,
    // 1e309 overflows a double, and 99999999999999999999 is more than 64 bits can hold. Values
    // such as 60abc and 1.5 check that the whole text has to be a number of the right kind, not
    // just its beginning.
    const Case cases[] = {
        {longScene.c_str(), "--scene: there is no scene named 'xxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {"--promo-list 'http://a\nb'", "--promo-list: 'http://a\\nb' is not an http or https address"},
        {"--promo-list 'http://a\033[31mb'", "--promo-list: 'http://a\\x1b[31mb' is not"},
        {"--fps nan", "--fps: 'nan' is not a number from 1 to 1000"},
        {"--fps inf", "--fps: 'inf' is not a number from 1 to 1000"},
        {"--fps -inf", "--fps: '-inf' is not a number"},
        {"--fps 0", "--fps: '0' is not a number from 1 to 1000"},
        {"--fps 1001", "--fps: '1001' is not a number"},
        {"--fps 0x10", "--fps: '0x10' is not a number"},
        {"--fps 60abc", "--fps: '60abc' is not a number"},
        {"--fps ''", "--fps: '' is not a number"},
        {"--fps", "--fps"},
        {"--frames -1", "--frames: '-1' is not a whole number from 1 to 1000000000"},
        {"--frames 0", "--frames: '0' is not a whole number"},
        {"--frames 1.5", "--frames: '1.5' is not a whole number"},
        {"--frames 99999999999999999999", "--frames: '99999999999999999999' is not a whole number"},
        {"--frames 1e3", "--frames: '1e3' is not a whole number"},
        {"--seconds nan", "--seconds: 'nan' is not a number from 0.001 to 10000000"},
        {"--seconds 1e308", "--seconds: '1e308' is not a number"},
        {"--seconds 1e309", "--seconds: '1e309' is not a number"},
        {"--seconds 99999999999999999999", "--seconds: '99999999999999999999' is not a number"},
        {"--seconds 1e-300", "--seconds: '1e-300' is not a number"},
        {"--seconds 0", "--seconds: '0' is not a number"},
        {"--seconds -5", "--seconds: '-5' is not a number"},
        {"--width 63", "--width: '63' is not a whole number from 64 to 16384"},
        {"--height abc", "--height: 'abc' is not a whole number from 64 to 16384"},
        {"--level 12", "--level: '12' is not a whole number from 0 to 11"},
        {"--level -1", "--level: '-1' is not a whole number"},
        {"--level 3 --vehicle 4", "--vehicle: '4' is not a whole number from 0 to 3"},
        {"--vehicle 1", "--vehicle requires --level"},
        {"--frames 1 --seconds 1", "--frames excludes --seconds"},
        {"--bogus", "--bogus"},
        {"--ad-fill sometimes", "--ad-fill: "},
        {"--ad-end later", "--ad-end: "},
        {"--promo-list ftp://127.0.0.1/list.json", "--promo-list: 'ftp://127.0.0.1/list.json' is not an http or https"},
        {"--promo-list file:///etc/passwd", "--promo-list: 'file:///etc/passwd' is not an http or https address"},
        {"--promo-list 'http://a b'", "--promo-list: 'http://a b' is not an http or https address"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(runGame(std::string(c.args) + data, err), 2) << c.args << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
    }
    // Values at the edges of their ranges run.
    std::string err;
    // Each value is an inclusive end of its range, so a comparison that wrongly left out the end
    // would show up here.
    EXPECT_EQ(runGame("--frames 1 --fps 1000 --width 64 --height 16384 --level 11 --vehicle 3" + data, err), 0) << err;
    // A thousandth of a second at one frame per second is far less than one frame, and the run
    // must still end normally.
    EXPECT_EQ(runGame("--seconds 0.001 --fps 1" + data, err), 0) << err;
}

TEST(HostileCommandLine, AScriptThatIsNotARegularFileStopsTheRun)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("cli-script");
    std::string err;
    EXPECT_EQ(runGame("--frames 1 --script /dev/zero --data-dir " + (dir.path / "d").string(), err), 2) << err;
    EXPECT_NE(err.find("/dev/zero: the script is not a regular file"), std::string::npos) << err;
    // A regular file whose reading fails.
    try {
        // The kernel reports this as a regular file and lets a process open its own, but reading
        // from offset 0 fails because nothing is mapped there. That reaches the read error after
        // the file type has been accepted; the expected text stops at the bracket, before the
        // reason.
        ScriptInput::fromFile("/proc/self/mem");
        ADD_FAILURE() << "read";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem: the script cannot be read ("), std::string::npos)
            << e.what();
    }
}

TEST(HostileCommandLine, AWindowLargerThanTheDisplayIsMadeToFitWithOneLine)
{
    if (!std::getenv("KELBROOK_BIN") || !std::getenv("DISPLAY")) GTEST_SKIP() << "no game program or no display";
    TempDir dir("cli-window");
    // The leak checker's stop of every thread at exit can fall over the
    // software renderer's threads; leaks of a window run are the window
    // tests' to find, in process.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied, because changing the variable may invalidate the pointer getenv returned. An earlier
    // value "a=1" becomes "a=1:detect_leaks=0"; an unset or empty one becomes just
    // "detect_leaks=0".
    const std::string kept = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (kept.empty() ? std::string() : kept + ":").append("detect_leaks=0").c_str(), 1);
    const auto run = kbtest::runGameBinary(
        "--frames 2 --width 16384 --height 16384 --data-dir " + (dir.path / "d").string(), kbtest::Printed::Err);
    // Puts the environment back for later tests in this process. The old pointer serves only to
    // tell a variable that was set from one that was not, which has to be unset again and not left
    // empty.
    if (asan)
        ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(run.exitCode(), 0) << run.text;
    EXPECT_NE(run.text.find("Window: 16384x16384 does not fit the display of "), std::string::npos) << run.text;
}

// ---------------------------------------------------------------------------
// Log lines that carry outside text.

TEST(HostileLogLines, ControlCharactersAreWrittenOutOnceAndTextStaysAsItIs)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text, 100% \\ fine", "plain text, 100% \\ fine"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b"
         "2J csi",
            "\\u009b2J csi"},
        {"K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x9a\x93", "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x9a\x93"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"lone \x9b", "lone \\x9b"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;

    TempDir dir("log-lines");
    Log log;
    log.setStderr(false);
    std::vector<std::string> sunk;
    // Sinks are given the escaped line without the "[error] " tag that the file carries, hence the
    // two different expectations below.
    log.addSink([&](LogLevel, const std::string& l) { sunk.push_back(l); });
    log.openFile((dir.path / "kelbrook.log").string());
    log.error("Couldn't open 'https://x/\n[error] forged'");
    // The log is still open while this reads, so the line must already have reached the file and
    // not wait in a buffer.
    std::ifstream in(dir.path / "kelbrook.log");
    std::string first, second;
    std::getline(in, first);
    EXPECT_EQ(first, "[error] Couldn't open 'https://x/\\n[error] forged'");
    // A second line would mean that the line feed in the message had started a forged entry.
    EXPECT_FALSE(std::getline(in, second)) << second;
    ASSERT_EQ(sunk.size(), 1u);
    EXPECT_EQ(sunk[0], "Couldn't open 'https://x/\\n[error] forged'");
}

TEST(HostileLogLines, TheLogFileIsRotatedAtItsSize)
{
    TempDir dir("log-rotate");
    const fs::path file = dir.path / "kelbrook.log";
    Log log;
    log.setStderr(false);
    log.openFile(file.string());
    const std::string line(1000, 'x');
    // Each line comes to a little over 1000 bytes with its tag, number and line end, about 3 MB in
    // all.
    for (int i = 0; i < 3000; ++i) log.info(std::to_string(i) + " " + line);
    EXPECT_LE(fs::file_size(file), Log::kRotateBytes);
    // file_size throws when the file is missing, so this also requires that a rotation took place.
    EXPECT_LE(fs::file_size(dir.path / "kelbrook.log.1"), Log::kRotateBytes);
    // A file is set aside only when the next line no longer fits. A line is well under 2000 bytes,
    // so the older file must end within that distance of the limit.
    EXPECT_GT(fs::file_size(dir.path / "kelbrook.log.1"), Log::kRotateBytes - 2 * line.size());
    EXPECT_FALSE(fs::exists(dir.path / "kelbrook.log.2"));
    // The newest line is the last of the current file; nothing is cut in two.
    std::ifstream in(file);
    std::string l, last;
    while (std::getline(in, l)) {
        // Compares the last 1000 characters with the x's that were logged. A piece of a split line
        // would be too short, give "" and fail.
        EXPECT_EQ(l.size() > 1000 ? l.substr(l.size() - 1000) : "", line);
        last = l;
    }
    EXPECT_EQ(last.rfind("[info] 2999 ", 0), 0u);
    // A run that opens a full file starts it anew at the first line.
    Log again;
    again.setStderr(false);
    again.openFile(file.string());
    again.info("one more " + line);
    again.info("and more " + line);
    EXPECT_LT(fs::file_size(file), Log::kRotateBytes);
}

// ---------------------------------------------------------------------------
// Pictures decoded at once.

void collectBytes(void* to, void* data, int n)
{
    // Appends, so the result is right however many pieces the picture writer delivers.
    auto* out = static_cast<std::vector<unsigned char>*>(to);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
}

TEST(HostilePictures, SmallFilesOfTheLargestSizeDecodedAtOnceShareOneBudget)
{
    // A "bomb": a file of some kilobytes that decodes to 64 MB.
    const int side = kb::window::kMaxPictureSide;
    std::vector<unsigned char> grey(static_cast<std::size_t>(side) * side, 0), png;
    stbi_write_png_to_func(collectBytes, &png, side, side, 1, grey.data(), side);
    // Makes sure the file really is small, as otherwise a limit on file size could be what stops
    // it and the pixel budget would go untested.
    ASSERT_LT(png.size(), 200u * 1024u);

    // Clears any peak left by earlier decoding, so the value read at the end belongs to these four
    // threads.
    kb::window::takePeakPixelsDecoding();
    std::atomic<int> decoded{0};
    {
        // The threads join when this inner block ends, so the counter and the peak are read only
        // after every decode has finished.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                std::vector<unsigned char> rgba;
                int w = 0, h = 0;
                if (kb::window::decodePicture(png.data(), png.size(), rgba, w, h) && w == side && h == side) ++decoded;
            });
    }
    EXPECT_EQ(decoded.load(), 4) << "each is decoded in its turn";
    EXPECT_EQ(kb::window::takePeakPixelsDecoding(), kb::window::kMaxPixelsAtOnce)
        << "never more than one largest picture at once";
}

// ---------------------------------------------------------------------------
// Two games on one data folder.

pid_t startGame(const std::string& args)
{
    // Arguments are split at single spaces with no quoting, so no value may contain a space.
    // KELBROOK_BIN must be set; the callers check it first.
    std::vector<std::string> all = {std::getenv("KELBROOK_BIN")};
    for (std::size_t at = 0; at < args.size();) {
        const auto space = args.find(' ', at);
        // Without a further space, `space - at` is a huge count, which substr cuts down to the
        // rest of the text.
        all.push_back(args.substr(at, space - at));
        at = space == std::string::npos ? args.size() : space + 1;
    }
    // These pointers refer to the strings in `all`, so they are taken only once that vector has
    // stopped growing. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns its error directly and searches no PATH. A failure becomes -1, which the
    // callers' check for a number above 0 catches.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits until the game has taken the folder (its number is in the lock file).
bool waitForLock(const fs::path& dir, pid_t pid)
{
    // 3000 tries with 10 ms between them give the game about 30 seconds. The file is opened afresh
    // each time, and while it doesn't exist `held` stays empty and matches nothing.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(dir / "kelbrook.lock");
        std::string held;
        in >> held;
        if (held == std::to_string(pid)) return true;
        usleep(10000);
    }
    return false;
}

// Blocks until the process ends and collects it, so it can be used once for each process. Death by
// a signal is reported as the shell does, as 128 plus its number: SIGKILL, 9, gives 137.
int exitOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TwoGames, TheSecondOnAFolderInUseSaysSoAndTheFirstKeepsItsProgress)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("two-games");
    const fs::path data = dir.path / "d";
    const pid_t first = startGame("--headless --autoplay --autoplay-levels 0 --data-dir " + data.string());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForLock(data, first));

    std::string err;
    // The first game must still be playing at this point, as the folder would otherwise be free
    // and the second game would run.
    EXPECT_EQ(runGame("--frames 5 --data-dir " + data.string(), err), DataDirLock::kInUseExitCode) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("kelbrook: the data folder " + data.string() + " is in use by another game (process " +
                  std::to_string(first) + ")"),
        std::string::npos)
        << err;

    // The first plays its level to the end and keeps its win.
    ASSERT_EQ(exitOf(first), 0);
    // Opened only after the first game has exited, so its writes are complete. The two values
    // below come from its win, which shows that the refused second game did not disturb them.
    Prefs prefs((data / "prefs.sqlite").string(), nullptr);
    EXPECT_EQ(prefs.getInt("TotalScore"), 500);
    EXPECT_EQ(prefs.getInt("SavedQuest"), 1);
    // With the first gone, the folder is free again.
    EXPECT_EQ(runGame("--frames 5 --data-dir " + data.string(), err), 0) << err;
}

TEST(TwoGames, AKilledGameLeavesNoLockBehind)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("killed-game");
    const fs::path data = dir.path / "d";
    // The huge frame count keeps the game running until it is killed.
    const pid_t first = startGame("--headless --frames 1000000000 --data-dir " + data.string());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForLock(data, first));
    ::kill(first, SIGKILL);
    // Waiting here matters as much as the value: once the process has been collected, the system
    // has closed its files and dropped its locks.
    EXPECT_EQ(exitOf(first), 128 + SIGKILL);
    std::string err;
    // A killed process has no chance to tidy up, so its lock file is still there with its number
    // in it. That leftover alone must not keep the folder shut.
    EXPECT_EQ(runGame("--frames 5 --data-dir " + data.string(), err), 0) << err;
}

TEST(TwoGames, TheLockIsOneFolderWideAndNotHandedToChildren)
{
    TempDir dir("lock");
    {
        DataDirLock a(dir.path.string());
        ASSERT_EQ(a.state(), DataDirLock::State::Held);
        DataDirLock b(dir.path.string()); // another open of the same file: refused as another game would be
        EXPECT_EQ(b.state(), DataDirLock::State::InUse);
        EXPECT_NE(b.message().find("(process " + std::to_string(::getpid()) + ")"), std::string::npos);
        // This folder doesn't exist yet, so it has to be created for the lock to be held. It also
        // shows that a lock covers one folder and not the whole machine.
        DataDirLock other((dir.path / "other").string());
        EXPECT_EQ(other.state(), DataDirLock::State::Held);
        // A program the game starts does not inherit it.
        int inherited = 0, open = 0;
        // Each entry is a link from one of this process's open descriptors to its file, which lets
        // the test find the lock's descriptor without help from the class.
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            // With an error code, a descriptor that has closed in the meantime gives an empty path
            // and is passed over, where the other overload would throw.
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec) != dir.path / "kelbrook.lock") continue;
            ++open;
            // Adds one when the close-on-exec flag is missing; such a descriptor would stay open
            // in a started program and keep the lock alive there.
            inherited += (::fcntl(std::atoi(e.path().filename().c_str()), F_GETFD) & FD_CLOEXEC) == 0;
        }
        // Exactly one, because the refused lock `b` must have closed its own descriptor; `other`
        // has a different path and isn't counted.
        EXPECT_EQ(open, 1);
        EXPECT_EQ(inherited, 0);
    }
    DataDirLock again(dir.path.string());
    EXPECT_EQ(again.state(), DataDirLock::State::Held) << "released with its object";

    // A lock file that is a link is not followed.
    TempDir linked("lock-link");
    // The link's target doesn't exist. Opening through the link with permission to create would
    // make it, which is what the last check rules out.
    fs::create_symlink(dir.path / "elsewhere", linked.path / "kelbrook.lock");
    DataDirLock viaLink(linked.path.string());
    EXPECT_EQ(viaLink.state(), DataDirLock::State::Unavailable);
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
}

TEST(HostileCaptures, OnlyPlainNamesInTheDataFolder)
{
    TempDir dir("capture-names");
    Engine engine{EngineConfig{.dataDir = dir.path.string(), .logToStderr = false}};
    const char* refused[] = {"", "/etc/cron.d/evil.png", "//etc/passwd", "../up.png", "shots/a.png", "a/../b.png", ".",
        "..", ".hidden.png", "tab\there.png", "back\\slash.png"};
    for (const char* name : refused) {
        EXPECT_EQ(screenshotPath(engine, name), "") << name;
        EXPECT_FALSE(ScreenCapture::of(engine).capture(name)) << name;
    }
    // A refused name must not stay queued for a later frame either.
    EXPECT_TRUE(ScreenCapture::of(engine).requested().empty());
    EXPECT_EQ(screenshotPath(engine, "Screenshot 1.png"), (dir.path / "Screenshot 1.png").string());
}

TEST(HostileCaptures, ACaptureNeverGoesThroughALinkOrOverAnotherKindOfFile)
{
    TempDir dir("capture-files");
    const fs::path outside = dir.path / "outside.txt";
    {
        std::ofstream(outside) << "keep";
    }
    const fs::path data = dir.path / "data";
    fs::create_directories(data / "folder.png");
    fs::create_symlink(outside, data / "link.png");
    fs::create_symlink(data / "nowhere", data / "dangling.png");
    // By type this is an ordinary file, and only its link count gives it away. Writing into it in
    // place would change outside.txt, as both names share the same contents.
    fs::create_hard_link(outside, data / "hard.png");
    // Opening a FIFO for writing normally waits for a reader, so a capture that didn't look at the
    // file's type first could hang here.
    ASSERT_EQ(::mkfifo((data / "fifo.png").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* why;
    };
    const Case cases[] = {{"folder.png", "a folder"}, {"link.png", "a link"}, {"dangling.png", "a link"},
        {"hard.png", "hard link"}, {"fifo.png", "a FIFO"}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(writeCaptureFile((data / c.name).string(), "PNG", 3, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    std::ifstream in(outside);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(data / "nowhere"));
    EXPECT_TRUE(fs::is_symlink(data / "link.png"));

    // A new name, then an earlier capture of that name, are written; no
    // temporary file is left beside them.
    for (const char* bytes : {"first", "second"}) {
        std::string why;
        EXPECT_TRUE(writeCaptureFile((data / "shot.png").string(), bytes, std::strlen(bytes), why)) << why;
        std::ifstream f(data / "shot.png");
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), bytes);
    }
    // Counts names that begin with a dot, the form a hidden temporary file would take; none of the
    // entries made above has one.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(data)) entries += e.path().filename().string().front() == '.';
    EXPECT_EQ(entries, 0);
    Engine engine{EngineConfig{.dataDir = data.string(), .logToStderr = false}};
    EXPECT_TRUE(fileExists(engine, "shot.png"));
    EXPECT_FALSE(fileExists(engine, "link.png")) << "a link is not a capture";
}

} // namespace
