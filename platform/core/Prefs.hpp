#pragma once
// The preference store: 32-bit integers under string keys, on SQLite.
//
// Every write is committed before the call returns (WAL journal, full
// sync), so a process killed at any moment keeps every write that returned.
// A file that is not a database, or is damaged, is moved aside (never
// deleted) and the store starts empty, with an error line in the log.

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

class Log;

class Prefs {
public:
    // Opens (or creates) the store at path; ":memory:" for a store that
    // lives only as long as this object.
    Prefs(const std::string& path, Log* log);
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

private:
    enum class OpenResult;
    OpenResult openAt(const std::string& where, bool memory);
    OpenResult openPatiently();
    OpenResult setupFailed(int rc);
    void closeDb();
    void recoverFromDamage();
    void fallBackToMemory(const std::string& reason);
    int run(sqlite3_stmt* Prefs::*which, const char* op, const std::string& key, std::int32_t in, std::int32_t* value);

    std::string path_, quarantined_;
    std::string lastError_;
    Log* log_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *get_ = nullptr, *set_ = nullptr, *has_ = nullptr, *del_ = nullptr;
    bool inMemory_ = false;
};

} // namespace kb
