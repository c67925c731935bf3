#pragma once
// The preference store: 32-bit integers under string keys, on SQLite.
//
// Every write is committed before the call returns (WAL journal, full
// sync), so a process killed at any moment keeps every write that returned.
// A file that is not a database, fails SQLite's full integrity check (which
// also compares the index with the table), ends inside a page, or holds
// anything but the game's own table (other tables, triggers, views, other
// columns or constraints) is moved aside (never deleted) and the store
// starts empty, with an error line in the log.
//
// Every write carries the store's own number (the header's user version),
// so a -wal journal beside the file that came from another database is
// recognised before SQLite would replay it: it is moved aside with its
// -shm and the store keeps its own progress. The file is opened by path
// (a name like "file:abc" is never read as a URI) and never through a
// symbolic link.
//
// A file that cannot be written (a read-only folder or file, a full disk,
// a lock another program holds) is read into memory: the player sees the
// stored progress, the run goes on in memory, one error line says that
// nothing will be saved, and the file is never written or replaced.
//
// The file may come from anywhere, so the connection runs in SQLite's
// defensive mode with triggers and views off, and a statement that runs
// longer than the statement limit is interrupted with an error line. A
// stored value that is not a 32-bit integer is logged once and reads as
// absent.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

class Log;

class Prefs {
public:
    static constexpr std::chrono::milliseconds kStatementLimit{2000};

    // Opens (or creates) the store at path; ":memory:" for a store that
    // lives only as long as this object. statementLimit: how long one
    // statement may run (opening checks included) before it is interrupted.
    Prefs(const std::string& path, Log* log, std::chrono::milliseconds statementLimit = kStatementLimit);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // The stored value, or 0 when the key is absent.
    std::int32_t getInt(const std::string& key);
    void setInt(const std::string& key, std::int32_t value);
    bool hasKey(const std::string& key);
    void deleteKey(const std::string& key);

    const std::string& path() const { return path_; }
    // Where a damaged file was moved, when one was.
    const std::string& quarantined() const { return quarantined_; }
    // Whether writes reach the file (false for ":memory:", a copy in memory
    // of a file that cannot be written, or an empty store in memory).
    bool saving() const { return saving_; }

private:
    enum class OpenResult;
    enum class Source { File, Memory, Copy };
    OpenResult openAt(Source source, std::string* copy = nullptr);
    OpenResult openPatiently();
    OpenResult setupFailed(int rc);
    bool setAsideForeignJournal();
    void closeDb();
    void recoverFromDamage();
    void fallBackToMemory(const std::string& reason);
    void useCopy(const std::string& reason, std::optional<std::string> bytes);
    void switchToCopy(const std::string& reason);
    int run(sqlite3_stmt* Prefs::*which, const char* op, const std::string& key, std::int32_t in, std::int32_t* value);
    std::string schemaProblem();
    static int progress(void* self);
    static int busy(void* self, int count);

    std::string path_, quarantined_;
    std::string lastError_;
    Log* log_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *get_ = nullptr, *set_ = nullptr, *has_ = nullptr, *del_ = nullptr;
    bool inMemory_ = false;
    bool saving_ = true;
    std::int32_t mark_ = 0; // the store's number, in every write
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_{}, busySince_{};
    bool interrupted_ = false;
    std::set<std::string> badValues_; // keys whose odd value was logged
};

} // namespace kb
