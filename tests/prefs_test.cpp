// The preference store: what the game reads back, what survives a restart,
// a crash or a damaged file, a journal that is not its own, a file that
// cannot be written, and two instances of the game on one file.

#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A log that keeps its lines for the checks and stays off the console.
struct CapturedLog {
    kb::Log log;
    std::vector<std::pair<kb::LogLevel, std::string>> lines;
    CapturedLog()
    {
        log.setStderr(false);
        log.addSink([this](kb::LogLevel l, const std::string& s) { lines.emplace_back(l, s); });
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto& [l, s] : lines)
            if (l == kb::LogLevel::Error) out.push_back(s);
        return out;
    }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens the file directly (not through the store) and runs the full check.
std::string integrityOf(const fs::path& p)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            result.clear();
            while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// Same formula as tests/helpers/prefs_writer.cpp.
std::int32_t writerValue(std::uint32_t seed, long i)
{
    return static_cast<std::int32_t>(seed * 1000003u + static_cast<std::uint32_t>(i) * 2654435761u);
}

class PrefsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("kb_prefs_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name = "prefs.db") const { return (dir_ / name).string(); }
    fs::path dir_;
};

// ---------------------------------------------------------------------------
// What the game reads back, on a file and in memory alike.

class PrefsSemantics : public PrefsFile, public ::testing::WithParamInterface<bool> {
protected:
    std::string where() const { return GetParam() ? std::string(":memory:") : file(); }
};

TEST_P(PrefsSemantics, ReadWritePresenceAndDelete)
{
    CapturedLog cl;
    kb::Prefs p(where(), &cl.log);

    // Absent keys read 0 and are not present.
    EXPECT_EQ(p.getInt("Quest"), 0);
    EXPECT_FALSE(p.hasKey("Quest"));

    // A stored 0 is present, unlike an absent key that also reads 0.
    p.setInt("move", 0);
    EXPECT_TRUE(p.hasKey("move"));
    EXPECT_EQ(p.getInt("move"), 0);

    // Overwrite keeps one value; delete removes the key; deleting again is harmless.
    p.setInt("TotalScore", 500);
    p.setInt("TotalScore", 1000);
    EXPECT_EQ(p.getInt("TotalScore"), 1000);
    p.deleteKey("TotalScore");
    EXPECT_FALSE(p.hasKey("TotalScore"));
    EXPECT_EQ(p.getInt("TotalScore"), 0);
    p.deleteKey("TotalScore");
    p.deleteKey("neverWritten");
    EXPECT_FALSE(p.hasKey("TotalScore"));

    // The whole 32-bit range, both ends and their neighbours.
    const std::vector<std::pair<std::string, std::int32_t>> extremes = {
        {"min", kMin}, {"min+1", kMin + 1}, {"minus1", -1}, {"one", 1}, {"max-1", kMax - 1}, {"max", kMax}};
    for (const auto& [k, v] : extremes) p.setInt(k, v);
    for (const auto& [k, v] : extremes) EXPECT_EQ(p.getInt(k), v) << k;

    // Keys are exact strings: letter case counts, and odd characters are data.
    p.setInt("Quest", 7);
    EXPECT_EQ(p.getInt("quest"), 0);
    EXPECT_FALSE(p.hasKey("QUEST"));
    const std::string odd[] = {
        "", " ", "'; DROP TABLE prefs; --", "a\"b", "%_*", "Ünïcødé", std::string("nul\0inside", 10)};
    int n = 0;
    for (const auto& k : odd) p.setInt(k, ++n);
    n = 0;
    for (const auto& k : odd) EXPECT_EQ(p.getInt(k), ++n) << k;
    EXPECT_EQ(p.getInt("nul"), 0) << "a key with a NUL must not match its prefix";
    EXPECT_EQ(p.getInt("Quest"), 7);

    EXPECT_TRUE(cl.errors().empty());
    EXPECT_TRUE(p.quarantined().empty());
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, PrefsSemantics, ::testing::Values(false, true),
    [](const auto& tc) { return tc.param ? "memory" : "file"; });

// ---------------------------------------------------------------------------
// Restarts.

TEST_F(PrefsFile, ValuesSurviveReopenAndTheFolderIsCreated)
{
    const std::string path = (dir_ / "saves" / "nested" / "prefs.db").string();
    {
        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        p.setInt("Quest", 3);
        p.setInt("SavedQuest", 11);
        p.setInt("zero", 0);
        p.setInt("min", kMin);
        p.setInt("max", kMax);
        p.setInt("gone", 9);
        p.deleteKey("gone");
        EXPECT_TRUE(cl.errors().empty());
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(integrityOf(path), "ok");

    CapturedLog cl;
    kb::Prefs p(path, &cl.log);
    EXPECT_EQ(p.getInt("Quest"), 3);
    EXPECT_EQ(p.getInt("SavedQuest"), 11);
    EXPECT_TRUE(p.hasKey("zero"));
    EXPECT_EQ(p.getInt("min"), kMin);
    EXPECT_EQ(p.getInt("max"), kMax);
    EXPECT_FALSE(p.hasKey("gone"));
    EXPECT_TRUE(cl.errors().empty());
    EXPECT_TRUE(p.quarantined().empty());
}

TEST_F(PrefsFile, MemoryStoreKeepsNothingBetweenInstances)
{
    {
        kb::Prefs p(":memory:", nullptr);
        p.setInt("Quest", 4);
    }
    kb::Prefs p(":memory:", nullptr);
    EXPECT_FALSE(p.hasKey("Quest"));
    EXPECT_FALSE(fs::exists(":memory:"));
}

// ---------------------------------------------------------------------------
// Damaged files: moved aside untouched, an error line, a fresh store that works.

// A real store of a few pages, as bytes.
std::string realStoreBytes(const std::string& path)
{
    {
        kb::Prefs p(path, nullptr);
        for (int i = 0; i < 400; ++i) p.setInt("some.longer.key.name." + std::to_string(i), i);
    }
    std::string bytes = readFile(path);
    fs::remove(path);
    return bytes;
}

TEST_F(PrefsFile, DamagedFileIsMovedAsideAndAnEmptyStoreStarts)
{
    const std::string real = realStoreBytes(file("real.db"));
    ASSERT_GT(real.size(), 8u * 4096u);
    std::mt19937 rng(1234);
    std::string garbage(4096, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    std::string headerThenGarbage = real.substr(0, 100) + garbage;
    std::string zeroedPage = real;
    std::fill_n(zeroedPage.begin() + 4 * 4096, 4096, '\0');

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one byte", "x"},
        {"short text", "hello, this is not a database\n"},
        {"random page", garbage},
        {"database header then garbage", headerThenGarbage},
        {"truncated inside the header", real.substr(0, 50)},
        {"truncated to the first page", real.substr(0, 4096)},
        {"truncated to half", real.substr(0, real.size() / 2)},
        {"last page missing", real.substr(0, real.size() - 4096)},
        {"a page in the middle zeroed", zeroedPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".db");
        writeFile(path, c.bytes);

        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        const std::string moved = p.quarantined();
        ASSERT_EQ(moved.rfind(path + ".corrupt-", 0), 0u) << moved;
        EXPECT_EQ(readFile(moved), c.bytes) << "the damaged file is kept as it was";
        const auto errors = cl.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(moved), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "one log line: " << errors[0];

        // The fresh store is empty, works, and is a sound file.
        EXPECT_FALSE(p.hasKey("some.longer.key.name.10"));
        p.setInt("Quest", 2);
        EXPECT_EQ(p.getInt("Quest"), 2);
        EXPECT_EQ(integrityOf(path), "ok");
    }
}

TEST_F(PrefsFile, RepeatedDamageNeverOverwritesAnEarlierCopy)
{
    const std::string path = file();
    std::vector<std::string> moved;
    for (int round = 0; round < 3; ++round) {
        writeFile(path, "garbage " + std::to_string(round));
        writeFile(path + "-wal", "wal " + std::to_string(round));
        kb::Prefs p(path, nullptr);
        moved.push_back(p.quarantined());
    }
    // All within the same second or not, three distinct copies with their
    // own contents and their -wal companions.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(readFile(moved[round]), "garbage " + std::to_string(round));
        EXPECT_EQ(readFile(moved[round] + "-wal"), "wal " + std::to_string(round));
    }
    EXPECT_NE(moved[0], moved[1]);
    EXPECT_NE(moved[1], moved[2]);
    EXPECT_NE(moved[0], moved[2]);
}

TEST_F(PrefsFile, DamageFoundAfterOpeningIsHandledTheSameWay)
{
    const std::string path = file();
    {
        kb::Prefs p(path, nullptr);
        for (int i = 0; i < 400; ++i) p.setInt("some.longer.key.name." + std::to_string(i), i);
    }
    CapturedLog cl;
    kb::Prefs p(path, &cl.log);
    ASSERT_EQ(p.getInt("some.longer.key.name.7"), 7);
    ASSERT_TRUE(cl.errors().empty());

    // Another connection changes the store and empties the journal, so this
    // store's page cache is dropped at its next read; then every page after
    // the first is overwritten on disk.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO prefs VALUES('other', 1)", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string damaged = bytes;

    // The read meets the damage: the file goes aside and the read answers
    // from the fresh, empty store.
    EXPECT_EQ(p.getInt("some.longer.key.name.300"), 0);
    const std::string moved = p.quarantined();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(readFile(moved), damaged);
    ASSERT_EQ(cl.errors().size(), 1u);
    EXPECT_NE(cl.errors()[0].find(moved), std::string::npos);

    p.setInt("Quest", 5);
    EXPECT_EQ(p.getInt("Quest"), 5);
    EXPECT_EQ(integrityOf(path), "ok");
}

TEST_F(PrefsFile, UnopenablePlaceFallsBackToMemory)
{
    // A folder that cannot be created: its parent is a regular file.
    writeFile(file("plain-file"), "x");
    const std::string path = file("plain-file") + "/sub/prefs.db";
    CapturedLog cl;
    kb::Prefs p(path, &cl.log);
    const auto errors = cl.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("in-memory"), std::string::npos) << errors[0];

    // The game still runs on the in-memory store.
    EXPECT_EQ(p.getInt("Quest"), 0);
    p.setInt("Quest", 6);
    EXPECT_EQ(p.getInt("Quest"), 6);
    EXPECT_TRUE(p.hasKey("Quest"));
    p.deleteKey("Quest");
    EXPECT_FALSE(p.hasKey("Quest"));
    EXPECT_TRUE(p.quarantined().empty());
    EXPECT_EQ(readFile(file("plain-file")), "x");

    // The path is a folder.
    CapturedLog cl2;
    kb::Prefs q(dir_.string(), &cl2.log);
    EXPECT_EQ(cl2.errors().size(), 1u);
    q.setInt("a", 1);
    EXPECT_EQ(q.getInt("a"), 1);
    EXPECT_TRUE(fs::is_directory(dir_));
}

// ---------------------------------------------------------------------------
// Two instances of the game on one file.

TEST_F(PrefsFile, TwoInstancesInterleavingWritesSeeEachOther)
{
    const std::string path = file();
    CapturedLog cl;
    {
        kb::Prefs a(path, &cl.log);
        kb::Prefs b(path, &cl.log);
        for (int i = 0; i < 50; ++i) {
            a.setInt("a" + std::to_string(i), i);
            EXPECT_EQ(b.getInt("a" + std::to_string(i)), i);
            b.setInt("b" + std::to_string(i), -i);
            EXPECT_EQ(a.getInt("b" + std::to_string(i)), -i);
            // Both write the same key; the later write wins for both.
            a.setInt("shared", i);
            b.setInt("shared", i + 1000);
            EXPECT_EQ(a.getInt("shared"), i + 1000);
        }
        b.deleteKey("a3");
        EXPECT_FALSE(a.hasKey("a3"));
        a.setInt("b3", 0);
        EXPECT_TRUE(b.hasKey("b3"));
        EXPECT_EQ(b.getInt("b3"), 0);
    }
    EXPECT_TRUE(cl.errors().empty());
    EXPECT_EQ(integrityOf(path), "ok");

    kb::Prefs p(path, &cl.log);
    EXPECT_FALSE(p.hasKey("a3"));
    EXPECT_EQ(p.getInt("a49"), 49);
    EXPECT_EQ(p.getInt("b49"), -49);
    EXPECT_EQ(p.getInt("shared"), 1049);
}

TEST_F(PrefsFile, WriteWaitsForAnotherInstanceHoldingTheFile)
{
    const std::string path = file();
    CapturedLog cl;
    kb::Prefs p(path, &cl.log);
    p.setInt("before", 1);

    // Another instance holds the write lock for a moment.
    std::promise<void> locked;
    std::thread other([&] {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 2)", nullptr, nullptr, nullptr);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    p.setInt("during", 3); // waits for the commit instead of failing
    other.join();

    EXPECT_TRUE(cl.errors().empty());
    EXPECT_EQ(p.getInt("during"), 3);
    EXPECT_EQ(p.getInt("other"), 2);
    EXPECT_EQ(p.getInt("before"), 1);
}

// ---------------------------------------------------------------------------
// Other processes: the writer helper.

struct Child {
    pid_t pid = -1;
    int out = -1; // read end of the child's stdout
};

Child startWriter(const std::vector<std::string>& args)
{
    const std::string exe = std::string(KB_TEST_HELPER_DIR) + "/prefs_writer";
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    Child c;
    const int rc = posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {};
    }
    c.out = fds[0];
    return c;
}

// Reads "ok N" lines; stops after `stopAfter` acknowledgements (or at the
// end of the output) and returns the last N seen, or -1.
class AckReader {
public:
    explicit AckReader(int fd)
        : fd_(fd)
    {
    }
    long readUntil(long stopAfter)
    {
        while (acks_ < stopAfter) {
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending_.append(buf, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1)) {
                long v = -1;
                if (std::sscanf(pending_.c_str(), "ok %ld", &v) == 1) {
                    EXPECT_EQ(v, last_ + 1) << "acknowledgements come in order";
                    last_ = v;
                    ++acks_;
                }
            }
        }
        return last_;
    }
    long readToEnd() { return readUntil(std::numeric_limits<long>::max()); }

private:
    int fd_;
    std::string pending_;
    long last_ = -1, acks_ = 0;
};

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

TEST_F(PrefsFile, EveryAcknowledgedWriteSurvivesAKill)
{
    const std::string path = file();
    std::mt19937 rng(20240611);
    // What the file must hold: key -> value, from earlier rounds.
    std::map<std::string, std::int32_t> expected;
    long longest = 0;

    for (std::uint32_t round = 1; round <= 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Kill at a random moment: after a random number of acknowledged
        // writes (sometimes none, so some kills land while the store opens),
        // plus a random extra delay.
        const long stopAfter = std::uniform_int_distribution<long>(0, 120)(rng) - 20;
        const auto extraDelay =
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, stopAfter > 0 ? 3000 : 10000)(rng));

        Child c = startWriter({path, "k", "1000000", std::to_string(round)});
        ASSERT_GT(c.pid, 0) << "cannot start " << KB_TEST_HELPER_DIR << "/prefs_writer";
        AckReader acks(c.out);
        if (stopAfter > 0) acks.readUntil(stopAfter);
        std::this_thread::sleep_for(extraDelay);
        ::kill(c.pid, SIGKILL);
        const long last = acks.readToEnd();
        ::close(c.out);
        const int status = waitFor(c.pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own: " << status;

        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        EXPECT_TRUE(cl.errors().empty()) << cl.errors().front();
        EXPECT_TRUE(p.quarantined().empty());
        // Every acknowledged write is there.
        for (long i = 0; i <= last; ++i) {
            const std::string k = "k" + std::to_string(i);
            ASSERT_TRUE(p.hasKey(k)) << k << " of " << last;
            ASSERT_EQ(p.getInt(k), writerValue(round, i)) << k;
            expected[k] = writerValue(round, i);
        }
        // The write in flight at the kill is either done or not done at all.
        const std::string inFlight = "k" + std::to_string(last + 1);
        if (p.getInt(inFlight) == writerValue(round, last + 1) && p.hasKey(inFlight)) {
            expected[inFlight] = writerValue(round, last + 1);
        } else if (expected.count(inFlight)) {
            EXPECT_EQ(p.getInt(inFlight), expected[inFlight]);
        } else {
            EXPECT_FALSE(p.hasKey(inFlight));
        }
        // Nothing beyond it changed.
        for (long i = last + 2; i <= longest + 1; ++i) {
            const std::string k = "k" + std::to_string(i);
            auto it = expected.find(k);
            if (it == expected.end())
                EXPECT_FALSE(p.hasKey(k)) << k;
            else
                EXPECT_EQ(p.getInt(k), it->second) << k;
        }
        longest = std::max(longest, last + 1);
    }
    EXPECT_EQ(integrityOf(path), "ok");
}

TEST_F(PrefsFile, TwoProcessesWritingAtOnceLoseNothing)
{
    const std::string path = file();
    constexpr long kCount = 300;
    Child a = startWriter({path, "a", std::to_string(kCount), "7"});
    Child b = startWriter({path, "b", std::to_string(kCount), "8"});
    ASSERT_GT(a.pid, 0);
    ASSERT_GT(b.pid, 0);
    // Drain both outputs so neither blocks on a full pipe.
    std::thread drainB([&] { AckReader(b.out).readToEnd(); });
    EXPECT_EQ(AckReader(a.out).readToEnd(), kCount - 1);
    drainB.join();
    ::close(a.out);
    ::close(b.out);
    const int sa = waitFor(a.pid), sb = waitFor(b.pid);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;

    EXPECT_EQ(integrityOf(path), "ok");
    kb::Prefs p(path, nullptr);
    for (long i = 0; i < kCount; ++i) {
        ASSERT_EQ(p.getInt("a" + std::to_string(i)), writerValue(7, i)) << i;
        ASSERT_EQ(p.getInt("b" + std::to_string(i)), writerValue(8, i)) << i;
    }
}

// ---------------------------------------------------------------------------
// Damaged stores, foreign journals, and files that cannot be written.

// A store as the game leaves it after some play, closed (so all of it is in
// the file, none in a journal).
void writeGameStore(const std::string& path)
{
    kb::Prefs p(path, nullptr);
    const std::pair<const char*, std::int32_t> keys[] = {{"Quest", 3}, {"SavedQuest", 11}, {"TotalScore", 7500},
        {"Toturial", 0}, {"car1", 1}, {"car2", 0}, {"OnBoardMm", 1}, {"OnBoardInAp", 1}, {"OnBoardCr", 1},
        {"PrivacyPolicy", 1}, {"move", 1}};
    for (const auto& [k, v] : keys) p.setInt(k, v);
    for (int i = 0; i < 150; ++i) p.setInt("played.level.note." + std::to_string(i), i);
}

// The page that holds the root of the key index of a store file.
long indexRootPage(const std::string& path)
{
    sqlite3* db = nullptr;
    long page = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'index'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            page = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return page;
}

// The journal of a connection that has run sql, taken while it is open
// (SQLite removes it when the last connection closes).
std::string liveJournalOf(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    const std::string bytes = readFile(path + "-wal");
    sqlite3_close(db);
    return bytes;
}

TEST_F(PrefsFile, EveryKindOfDamageIsMovedAsideWithOneErrorLineAndPlayStartsEmpty)
{
    const std::string real = file("real.sqlite");
    writeGameStore(real);
    const std::string good = readFile(real);
    ASSERT_EQ(integrityOf(real), "ok");

    // The key index no longer matches the table: one key's entry in the
    // index is renamed, the table keeps it.
    std::string badIndex = good;
    const long root = indexRootPage(real);
    ASSERT_GT(root, 1);
    bool renamed = false;
    for (long page = root; page * 4096 <= static_cast<long>(good.size()) && !renamed; ++page) {
        const std::size_t from = static_cast<std::size_t>(page - 1) * 4096;
        const auto at = badIndex.find("PrivacyPolicy", from);
        if (at != std::string::npos && at < from + 4096 && page != 2) {
            badIndex[at + 12] = 'x';
            renamed = true;
        }
    }
    ASSERT_TRUE(renamed);

    struct Case {
        std::string name, bytes;
    };
    std::vector<Case> cases = {
        {"the last byte cut", good.substr(0, good.size() - 1)},
        {"an index that no longer matches", badIndex},
    };
    // Single bit flips that SQLite's full check sees, wherever they land.
    std::mt19937 rng(250);
    int flips = 0;
    for (int tries = 0; tries < 400 && flips < 12; ++tries) {
        std::string flipped = good;
        const auto at = std::uniform_int_distribution<std::size_t>(100, good.size() - 1)(rng);
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
        const std::string probe = file("probe.sqlite");
        writeFile(probe, flipped);
        const std::string verdict = integrityOf(probe);
        fs::remove(probe);
        if (verdict == "ok" || verdict == "cannot open") continue;
        cases.push_back({"a bit flipped at " + std::to_string(at), flipped});
        ++flips;
    }
    ASSERT_GE(flips, 5);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("prefs.sqlite");
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("prefs.sqlite", 0) == 0) fs::remove(e.path());
        writeFile(path, c.bytes);
        {
            CapturedLog cl;
            kb::Prefs p(path, &cl.log);
            const std::string moved = p.quarantined();
            ASSERT_EQ(moved.rfind(path + ".corrupt-", 0), 0u) << moved;
            EXPECT_EQ(readFile(moved), c.bytes) << "kept as it was";
            const auto errors = cl.errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(moved), std::string::npos) << errors[0];
            // Play starts from empty progress, and a key is written once.
            EXPECT_EQ(p.getInt("SavedQuest"), 0);
            EXPECT_FALSE(p.hasKey("PrivacyPolicy"));
            p.setInt("PrivacyPolicy", 1);
            EXPECT_TRUE(p.saving());
        }
        EXPECT_EQ(integrityOf(path), "ok");
    }
}

TEST_F(PrefsFile, AJournalFromAnotherDatabaseIsMovedAsideAndNeverReplayed)
{
    const std::string path = file("prefs.sqlite");
    writeGameStore(path);
    const std::string store = readFile(path);

    // Journals of other stores: one the game wrote (another number), one
    // another program wrote (no number), both with "SavedQuest" at 0.
    const std::string other = file("other.sqlite");
    writeGameStore(other);
    std::string fromGame;
    {
        kb::Prefs o(other, nullptr);
        o.setInt("SavedQuest", 0);
        fromGame = readFile(other + "-wal");
    }
    const std::string plain = file("plain.sqlite");
    {
        sqlite3* db = nullptr;
        sqlite3_open(plain.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string fromProgram = liveJournalOf(plain, "INSERT INTO prefs VALUES('SavedQuest', 0)");

    for (const auto& [name, journal] : {std::pair{"the game's", fromGame}, std::pair{"a program's", fromProgram}}) {
        SCOPED_TRACE(name);
        ASSERT_GT(journal.size(), 32u);
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("prefs.sqlite", 0) == 0) fs::remove(e.path());
        writeFile(path, store);
        writeFile(path + "-wal", journal);
        writeFile(path + "-shm", std::string(32768, '\x01'));

        CapturedLog cl;
        {
            kb::Prefs p(path, &cl.log);
            EXPECT_EQ(p.getInt("SavedQuest"), 11) << "the store keeps its own progress";
            EXPECT_EQ(p.getInt("TotalScore"), 7500);
            EXPECT_TRUE(p.quarantined().empty());
            p.setInt("Quest", 4);
        }
        const auto errors = cl.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("is not the store's own journal"), std::string::npos) << errors[0];
        const auto at = errors[0].find(path + ".foreign-");
        ASSERT_NE(at, std::string::npos) << errors[0];
        const std::string moved = errors[0].substr(at, errors[0].find("-wal,", at) - at);
        EXPECT_EQ(readFile(moved + "-wal"), journal);
        EXPECT_EQ(readFile(moved + "-shm"), std::string(32768, '\x01'));
        kb::Prefs again(path, nullptr);
        EXPECT_EQ(again.getInt("Quest"), 4);
        EXPECT_EQ(again.getInt("SavedQuest"), 11);
    }

    // The store's own journal, left by a game that was killed, is replayed.
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("prefs.sqlite", 0) == 0) fs::remove(e.path());
    writeFile(path, store);
    std::string own;
    {
        kb::Prefs p(path, nullptr);
        p.setInt("SavedQuest", 12);
        own = readFile(path + "-wal");
        // The kill: the file as it was, the journal as written.
        writeFile(file("killed.sqlite"), readFile(path));
    }
    fs::remove(path);
    fs::rename(file("killed.sqlite"), path);
    writeFile(path + "-wal", own);
    CapturedLog cl;
    kb::Prefs p(path, &cl.log);
    EXPECT_EQ(p.getInt("SavedQuest"), 12);
    EXPECT_TRUE(cl.errors().empty()) << cl.errors().front();
}

TEST_F(PrefsFile, TheStoreIsOpenedByItsPathAndNeverThroughALink)
{
    // A name SQLite would take for a URI is a plain relative path.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    {
        kb::Prefs p("file:abc/prefs.sqlite", nullptr);
        p.setInt("Quest", 2);
        EXPECT_TRUE(p.saving());
    }
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(dir_ / "file:abc" / "prefs.sqlite"));
    EXPECT_FALSE(fs::exists(dir_ / "abc"));

    // A store that is a link, and journal files that are links: refused, and
    // what they point at is left alone.
    const std::string outside = file("outside.sqlite");
    writeGameStore(outside);
    const std::string kept = readFile(outside);
    fs::create_directories(dir_ / "data");
    const std::string path = (dir_ / "data" / "prefs.sqlite").string();
    fs::create_symlink(outside, path);
    {
        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        ASSERT_EQ(cl.errors().size(), 1u);
        EXPECT_NE(cl.errors()[0].find("symbolic link"), std::string::npos) << cl.errors()[0];
        EXPECT_EQ(p.getInt("SavedQuest"), 0);
        p.setInt("SavedQuest", 1);
        EXPECT_FALSE(p.saving());
    }
    EXPECT_EQ(readFile(outside), kept);
    EXPECT_TRUE(fs::is_symlink(path));

    fs::remove(path);
    writeGameStore(path);
    const std::string victim = file("victim");
    writeFile(victim, "keep");
    fs::create_symlink(victim, path + "-shm");
    {
        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        EXPECT_EQ(p.getInt("SavedQuest"), 11);
        p.setInt("Quest", 1);
        ASSERT_EQ(cl.errors().size(), 1u);
        EXPECT_NE(cl.errors()[0].find("-shm is not a regular file"), std::string::npos) << cl.errors()[0];
    }
    EXPECT_EQ(readFile(victim), "keep");
}

// Runs check in a child process as a user who may not write the test's
// files (when the tests run as root), and returns its exit code.
int inChild(const std::function<int()>& check, bool dropPrivileges)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (dropPrivileges && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(check());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a run on a store that cannot be written must do: show the progress,
// say once that nothing will be saved, and go on in memory. A bit a failure.
int showsProgressAndSavesNothing(kb::Prefs& p, CapturedLog& cl)
{
    int failed = 0;
    if (p.getInt("SavedQuest") != 11 || p.getInt("TotalScore") != 7500 || !p.hasKey("PrivacyPolicy")) failed |= 1;
    p.setInt("TotalScore", 8000);
    p.setInt("SavedQuest", 12);
    p.deleteKey("move");
    if (p.getInt("TotalScore") != 8000 || p.getInt("SavedQuest") != 12 || p.hasKey("move")) failed |= 2;
    // What was stored and not written this run is still there after the writes.
    if (p.getInt("Quest") != 3 || !p.hasKey("PrivacyPolicy")) failed |= 32;
    const auto errors = cl.errors();
    if (errors.size() != 1) failed |= 4;
    if (errors.empty() || errors[0].find("will not be saved") == std::string::npos) failed |= 8;
    if (p.saving()) failed |= 16;
    return failed;
}

TEST_F(PrefsFile, AStoreThatCannotBeWrittenShowsItsProgressAndIsNeverReplaced)
{
    const fs::path folder = dir_ / "data";
    fs::create_directories(folder);
    const std::string path = (folder / "prefs.sqlite").string();
    writeGameStore(path);
    const std::string before = readFile(path);
    auto unchanged = [&] {
        EXPECT_EQ(readFile(path), before);
        int others = 0;
        for (const auto& e : fs::directory_iterator(folder)) others += e.path() != path;
        EXPECT_EQ(others, 0) << "nothing moved aside or written beside it";
    };

    // A read-only folder.
    fs::permissions(folder,
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
            fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(inChild(
                  [&] {
                      CapturedLog cl;
                      kb::Prefs p(path, &cl.log);
                      return showsProgressAndSavesNothing(p, cl);
                  },
                  true),
        0);
    fs::permissions(folder,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
            fs::perms::others_exec);
    unchanged();

    // A full disk, at the opening and in the middle of a run.
    for (bool midRun : {false, true}) {
        SCOPED_TRACE(midRun ? "the disk fills during the run" : "the disk is full");
        EXPECT_EQ(inChild(
                      [&] {
                          std::signal(SIGXFSZ, SIG_IGN);
                          const rlimit full{0, 0};
                          if (!midRun) ::setrlimit(RLIMIT_FSIZE, &full);
                          CapturedLog cl;
                          kb::Prefs p(path, &cl.log);
                          if (midRun) {
                              if (p.getInt("SavedQuest") != 11 || !cl.errors().empty()) return 32;
                              ::setrlimit(RLIMIT_FSIZE, &full);
                          }
                          return showsProgressAndSavesNothing(p, cl);
                      },
                      false),
            0);
        for (const char* side : {"-wal", "-shm"}) fs::remove(path + side);
        unchanged();
    }

    // Another program holds the file's lock for the whole run.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        CapturedLog cl;
        kb::Prefs p(path, &cl.log);
        EXPECT_EQ(showsProgressAndSavesNothing(p, cl), 0) << (cl.errors().empty() ? "" : cl.errors()[0]);
    }
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    for (const char* side : {"-wal", "-shm"}) fs::remove(path + side);
    unchanged();
    kb::Prefs p(path, nullptr);
    EXPECT_EQ(p.getInt("TotalScore"), 7500);
}

} // namespace
