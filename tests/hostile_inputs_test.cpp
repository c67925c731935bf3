// Hostile input from outside the game: scripts that never end or lie about
// their times, command lines with values no option takes, and capture names
// that point out of the data folder or at something that is not a picture.

#include "platform/core/Engine.hpp"
#include "platform/core/ScriptInput.hpp"
#include "platform/render/ScreenCapture.hpp"

#include "run_game.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// Holds a folder under the system's temporary path for one test and removes it with its contents
// at the end. The process id keeps test processes running side by side apart. Within one process
// `what` must differ between folders that live at the same time, because the constructor clears
// whatever already has that name.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& what)
        : path(fs::temp_directory_path() / ("kb-" + what + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Parses the text and returns the error's message, or "accepted" when nothing was thrown. The name
// s.txt is made up for the messages, which is why expected errors begin with "s.txt:1:" or
// "s.txt:2:". An exception of another type isn't caught and fails the test.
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
    // In the two-line rows the steps use different clocks and are compared at 60 frames per
    // second: f1 is 1/60 second, before 10, and 9.9 comes before f600, which is 10 seconds. 1e999
    // is too large for a double.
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
    for (const auto& c : cases) {
        const std::string e = scriptError(c.text);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.text << " -> " << e;
    }
    // Frames and seconds that agree on the runner's clock are in order.
    EXPECT_EQ(scriptError("f600 tap C\n10 tap F9\nf601 quit"), "accepted");
    // The rate decides the order: at 30 frames per second f30 is exactly 1 second and may stand
    // before it, while f31 is about 1.033 and may not.
    EXPECT_EQ(scriptError("f30 tap C\n1 tap F9", 30.0), "accepted");
    EXPECT_NE(scriptError("f31 tap C\n1 tap F9", 30.0), "accepted");
}

TEST(HostileScripts, AByteOrderMarkIsSkippedAndMessagesQuoteAShortExcerpt)
{
    // The literal is split because a hex escape takes in all the hex digits that follow it;
    // joined, the 0 of 0.5 would become part of \xBF.
    auto script = ScriptInput::fromText("\xEF\xBB\xBF"
                                        "0.5 tap C\n1 quit\n");
    ASSERT_EQ(script.steps().size(), 2u);
    EXPECT_EQ(script.steps()[0].key, Key::C);

    const std::string huge(1 << 20, 'x');
    // The 1 MiB word stands in turn as the time, the action, and the argument of tap and of press;
    // the last row puts two unprintable bytes in front of it. A message that quoted the word whole
    // would break the 200-byte limit.
    for (const std::string& text :
        {huge + " tap C", "1 " + huge, "1 tap " + huge, "1 press " + huge, "1 tap \x01\xff" + huge}) {
        const std::string e = scriptError(text);
        EXPECT_NE(e, "accepted");
        EXPECT_LT(e.size(), 200u) << e.substr(0, 300);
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
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // resize_file() sets the length.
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
    // Without the variable there is no game binary to start, so the test is skipped and not
    // failed.
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("cli");
    const std::string data = " --data-dir " + (dir.path / "d").string();
    struct Case {
        const char* args;
        const char* says; // the option and its range
    };
    const Case cases[] = {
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
        // The data folder comes after the row's own arguments, so in the bare --fps row the next
        // word is --data-dir. That row therefore expects just the option's name in the message.
        EXPECT_EQ(runGame(std::string(c.args) + data, err), 2) << c.args << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
        // Exactly one newline: the message takes one line, with no usage text or log lines around
        // it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
    }
    // Values at the edges of their ranges run.
    std::string err;
    EXPECT_EQ(runGame("--frames 1 --fps 1000 --width 64 --height 16384 --level 11 --vehicle 3" + data, err), 0) << err;
    // 0.001 second is far less than the one-second frame of --fps 1, and the run must still end
    // normally.
    EXPECT_EQ(runGame("--seconds 0.001 --fps 1" + data, err), 0) << err;
}

TEST(HostileCommandLine, AScriptThatIsNotARegularFileStopsTheRun)
{
    if (!std::getenv("KELBROOK_BIN")) GTEST_SKIP() << "KELBROOK_BIN is not set";
    TempDir dir("cli-script");
    std::string err;
    EXPECT_EQ(runGame("--frames 1 --script /dev/zero --data-dir " + (dir.path / "d").string(), err), 2) << err;
    EXPECT_NE(err.find("/dev/zero: the script is not a regular file"), std::string::npos) << err;
}

TEST(HostileCaptures, OnlyPlainNamesInTheDataFolder)
{
    TempDir dir("capture-names");
    Engine engine{EngineConfig{.dataDir = dir.path.string(), .logToStderr = false}};
    // A slash is refused even where the path would end up inside the folder, as a/../b.png does. A
    // leading dot, a tab and a backslash are refused too.
    const char* refused[] = {"", "/etc/cron.d/evil.png", "//etc/passwd", "../up.png", "shots/a.png", "a/../b.png", ".",
        "..", ".hidden.png", "tab\there.png", "back\\slash.png"};
    for (const char* name : refused) {
        EXPECT_EQ(screenshotPath(engine, name), "") << name;
        EXPECT_FALSE(ScreenCapture::of(engine).capture(name)) << name;
    }
    // A refused name must not be left waiting for a later frame either.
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
    // The target doesn't exist, and a write that followed the link would create it; its absence is
    // checked below.
    fs::create_symlink(data / "nowhere", data / "dangling.png");
    // A hard link can't be told from a plain file by its type: it is outside.txt under a second
    // name, and writing in place would change that file.
    fs::create_hard_link(outside, data / "hard.png");
    // Opening a FIFO for writing normally blocks until a reader appears, and none does here.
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
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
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
    int entries = 0;
    // Counts names that begin with a dot by adding the comparison as 0 or 1. directory_iterator
    // leaves out . and .., and none of the files made here begins with a dot, so a hit is a
    // leftover.
    for (const auto& e : fs::directory_iterator(data)) entries += e.path().filename().string().front() == '.';
    EXPECT_EQ(entries, 0);
    Engine engine{EngineConfig{.dataDir = data.string(), .logToStderr = false}};
    EXPECT_TRUE(fileExists(engine, "shot.png"));
    EXPECT_FALSE(fileExists(engine, "link.png")) << "a link is not a capture";
}

} // namespace
