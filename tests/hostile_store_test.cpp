// A prefs.sqlite that is a valid database but not one the game wrote:
// triggers that hang or empty the store, columns and constraints that make
// every write fail, values that are not 32-bit integers, a file that takes
// too long to check.

#include "platform/core/Log.hpp"
#include "platform/core/Prefs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Collects the error lines of one log so that a test can count them. The sink holds a pointer to
// this object, so a Lines must stay where it was built. Declare it before the Prefs that logs to
// it: locals are destroyed in reverse order, so the log then outlives the store.
struct Lines {
    kb::Log log;
    std::vector<std::string> errors;
    Lines()
    {
        log.setStderr(false);
        log.addSink([this](kb::LogLevel l, const std::string& s) {
            if (l == kb::LogLevel::Error) errors.push_back(s);
        });
    }
    // Counts matching lines, not matches: each comparison adds 0 or 1, so a line holding the text
    // twice still counts once.
    int count(const std::string& what) const
    {
        int n = 0;
        for (const auto& e : errors) n += e.find(what) != std::string::npos;
        return n;
    }
};

struct HostileStore : ::testing::Test {
    // The process id keeps test processes running side by side out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("kb-hostile-store-" + std::to_string(::getpid()));
    fs::path file = dir / "prefs.sqlite";
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs SQL on the file as another program would.
    void sql(const std::string& text)
    {
        sqlite3* db = nullptr;
        // An ASSERT returns from this helper alone, so the calling test carries on after a failed
        // open.
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        // An EXPECT rather than an ASSERT, so that a failing statement still reaches the free and
        // close below.
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n"
                                                                                     << text;
        sqlite3_free(err);
        sqlite3_close(db);
    }
    // A store the game wrote, with the level to play at 5.
    void gameStore()
    {
        // Both objects end with this function, so the store is closed before a test changes the
        // file through its own connection.
        Lines l;
        kb::Prefs p(file.string(), &l.log);
        p.setInt("Quest", 5);
    }
    int asideCopies() const
    {
        int n = 0;
        // Write-ahead log and shared-memory companions are left out, so a store set aside together
        // with its -wal and -shm files counts as one copy.
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind("prefs.sqlite.corrupt-", 0) == 0 &&
                e.path().extension() != ".sqlite-wal" && e.path().string().find("-wal") == std::string::npos &&
                e.path().string().find("-shm") == std::string::npos;
        return n;
    }
};

TEST_F(HostileStore, AStoreWhoseSchemaIsNotTheGamesIsMovedAsideAndWritesWork)
{
    struct Case {
        const char* what;
        const char* sql;
    };
    // Four of the cases (both triggers, the extra table and the extra index) leave the prefs table
    // itself as the game made it, so looking at that table's columns alone would not catch them.
    const Case cases[] = {
        {"a trigger that never ends",
            "CREATE TRIGGER spin BEFORE UPDATE ON prefs BEGIN SELECT count(*) FROM (WITH RECURSIVE c(x) AS "
            "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;"},
        {"a trigger that empties the store", "CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END;"},
        {"an extra NOT NULL column",
            "DROP TABLE prefs; CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL, owner TEXT NOT NULL);"},
        {"a CHECK constraint",
            "DROP TABLE prefs; CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL CHECK(value < 0));"},
        {"a view in its place",
            "DROP TABLE prefs; CREATE TABLE t(key TEXT, value INTEGER); CREATE VIEW prefs AS SELECT * FROM t;"},
        {"another table", "CREATE TABLE other(x);"},
        {"another index", "CREATE INDEX byValue ON prefs(value);"},
        {"no prefs table", "DROP TABLE prefs; CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory, otherwise copies left by earlier cases would
        // add to the count of one expected below.
        fs::remove_all(dir);
        fs::create_directories(dir);
        gameStore();
        sql(c.sql);
        Lines l;
        {
            kb::Prefs p(file.string(), &l.log);
            EXPECT_FALSE(p.quarantined().empty());
            EXPECT_EQ(l.count("is damaged (a schema that is not the game's"), 1);
            // The old level, 5, is not carried over: the replacement store starts empty.
            EXPECT_FALSE(p.hasKey("Quest"));
            p.setInt("Quest", 7);
            p.setInt("Score", 120);
            EXPECT_EQ(p.getInt("Quest"), 7);
        }
        EXPECT_EQ(asideCopies(), 1);
        // The first Prefs has ended with its block, so these values come from a new opening of the
        // file. It logs to the same Lines, so the last check of the loop covers both openings.
        kb::Prefs again(file.string(), &l.log);
        EXPECT_EQ(again.getInt("Quest"), 7);
        EXPECT_EQ(again.getInt("Score"), 120);
        EXPECT_TRUE(again.quarantined().empty());
        EXPECT_EQ(l.count("failed"), 0);
    }
}

TEST_F(HostileStore, TriggersAddedWhileTheGameRunsDoNothing)
{
    gameStore();
    Lines l;
    kb::Prefs p(file.string(), &l.log);
    // Reading the level first shows the store was opened with its proper schema. The triggers
    // arrive afterwards over a second connection, so the check made at opening cannot have seen
    // them.
    ASSERT_EQ(p.getInt("Quest"), 5);
    sql("CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END;"
        "CREATE TRIGGER spin BEFORE UPDATE ON prefs BEGIN SELECT count(*) FROM (WITH RECURSIVE c(x) AS "
        "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;");
    p.setInt("Score", 10); // an insert: the wipe would empty the store
    p.setInt("Quest", 6);  // an update: the spin would never end
    EXPECT_EQ(p.getInt("Quest"), 6);
    EXPECT_EQ(p.getInt("Score"), 10);
    // The streamed part is evaluated just when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(l.errors.empty()) << l.errors[0];
}

TEST_F(HostileStore, AValueThatIsNotA32BitIntegerIsLoggedOnceAndReadsAsAbsent)
{
    gameStore();
    // 4294967301 is 2^32 + 5: cut down to 32 bits it would read as a believable 5. In the same way
    // -2147483649, one below the range, would wrap to 2147483647.
    sql("INSERT INTO prefs VALUES('text', 'abc'), ('real', 3.9), ('wide', 4294967301), ('huge', 1e300),"
        "('below', -2147483649), ('blob', x'0001'), ('top', 2147483647), ('bottom', -2147483648),"
        "('digits', '12');");
    Lines l;
    kb::Prefs p(file.string(), &l.log);
    EXPECT_TRUE(p.quarantined().empty());
    // Six keys, three rounds and two calls make 36 lookups, yet each key may give one line in
    // total.
    for (int round = 0; round < 3; ++round)
        for (const char* key : {"text", "real", "wide", "huge", "below", "blob"}) {
            EXPECT_EQ(p.getInt(key), 0) << key;
            EXPECT_FALSE(p.hasKey(key)) << key;
        }
    for (const auto& [key, said] : std::vector<std::pair<const char*, const char*>>{{"text", "holds 'abc'"},
             {"real", "holds 3.9"}, {"wide", "holds 4294967301"}, {"huge", "holds 1e+300"},
             {"below", "holds -2147483649"}, {"blob", "holds a blob of 2 bytes"}})
        EXPECT_EQ(l.count(std::string("key '") + key + "' " + said + ", not a 32-bit integer; read as absent"), 1)
            << key;
    // Counts every error so far, so a line about a key outside these six would fail here.
    EXPECT_EQ(l.errors.size(), 6u);
    // The edges of the range, and text SQLite stored as a number, are values.
    EXPECT_EQ(p.getInt("top"), 2147483647);
    EXPECT_EQ(p.getInt("bottom"), -2147483648);
    EXPECT_EQ(p.getInt("digits"), 12);
    EXPECT_EQ(p.getInt("Quest"), 5);
    // A write replaces an odd value with a good one.
    p.setInt("text", 3);
    EXPECT_EQ(p.getInt("text"), 3);
}

TEST_F(HostileStore, OpeningThatRunsPastTheLimitIsInterruptedWithAnErrorLine)
{
    gameStore();
    // Enough rows that checking the file takes well over a millisecond.
    std::string rows = "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                       "INSERT INTO prefs SELECT 'k' || i, i FROM n; COMMIT;";
    sql(rows);
    Lines l;
    {
        // The third argument is the time limit for opening; the other tests leave it at its
        // default.
        kb::Prefs p(file.string(), &l.log, std::chrono::milliseconds(1));
        EXPECT_EQ(l.count("took longer than 1 ms, interrupted"), 1) << (l.errors.empty() ? "" : l.errors[0]);
        EXPECT_TRUE(p.quarantined().empty()) << "a slow check is no reason to put the file aside";
        p.setInt("Quest", 9); // in memory this run
    }
    Lines again;
    // The same file opens without an error under the default limit, so the interrupted check did
    // it no harm. Quest is 5, not 9, because the write made after the interruption never reached
    // the file.
    kb::Prefs p(file.string(), &again.log);
    EXPECT_TRUE(again.errors.empty()) << again.errors[0];
    EXPECT_EQ(p.getInt("Quest"), 5);
    // The recursion stops at i = 200000, so this is the last row inserted, under the key 'k'
    // joined to 200000.
    EXPECT_EQ(p.getInt("k200000"), 200000);
}

} // namespace
