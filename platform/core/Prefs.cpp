#include "platform/core/Prefs.hpp"

#include "platform/core/Log.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>

namespace kb {

namespace {

// How long a call waits for another instance of the game holding the file.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(20);
// The one table of the store. It is made from this definition and a file is
// checked against it (SQLite keeps "CREATE TABLE " + the definition), so the
// two cannot drift apart and move every player's store aside.
constexpr std::string_view kTable = "prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
// SQLite asks the progress handler every this many virtual-machine steps.
constexpr int kProgressSteps = 1000;

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs one statement that returns no rows the caller needs.
int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a pragma returning one text row; the text goes to out.
int pragmaText(sqlite3* db, const char* sql, std::string& out)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out.clear();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

bool exists(const std::string& p)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// SQLite takes some short files that are not databases for empty ones and
// writes over them; anything non-empty without the database header is kept
// aside instead. An empty or missing file is a new store.
bool hasDatabaseHeader(const std::string& p)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size == 0) return true;
    static constexpr char kMagic[16] = {
        'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[sizeof kMagic] = {};
    std::ifstream in(p, std::ios::binary);
    if (!in) return true; // unreadable: let the open report why
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

// At most a few printable characters of something read from the file.
std::string excerpt(const unsigned char* text, int size)
{
    std::string out;
    for (int i = 0; i < size && i < 32; ++i)
        out += text[i] >= 0x20 && text[i] < 0x7f ? static_cast<char>(text[i]) : '?';
    if (size > 32) out += "...";
    return out;
}

// What a column holds, for a log line: "'abc'", "3.9", "4294967301", "a blob".
std::string describe(sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", sqlite3_column_double(st, column));
        return buf;
    }
    case SQLITE_TEXT: return "'" + excerpt(sqlite3_column_text(st, column), sqlite3_column_bytes(st, column)) + "'";
    case SQLITE_NULL: return "NULL";
    default: return "a blob of " + std::to_string(sqlite3_column_bytes(st, column)) + " bytes";
    }
}

} // namespace

// What went wrong while opening, so the constructor knows what to do next.
enum class Prefs::OpenResult { Ok, Damaged, Busy, Unusable };

Prefs::Prefs(const std::string& path, Log* log, std::chrono::milliseconds statementLimit)
    : path_(path)
    , log_(log)
    , limit_(statementLimit)
{
    if (path_ == ":memory:") {
        if (openAt(":memory:", true) != OpenResult::Ok) fallBackToMemory("could not create an in-memory store");
        return;
    }

    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);

    switch (openPatiently()) {
    case OpenResult::Ok: return;
    case OpenResult::Damaged: recoverFromDamage(); return;
    case OpenResult::Busy:
    case OpenResult::Unusable: fallBackToMemory(lastError_); return;
    }
}

// Opening takes locks that SQLite may refuse at once rather than wait for
// (two instances switching a new file to WAL at the same moment), so a busy
// answer is retried here until the busy timeout has passed.
Prefs::OpenResult Prefs::openPatiently()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    OpenResult r = openAt(path_, false);
    while (r == OpenResult::Busy && std::chrono::steady_clock::now() < deadline) {
        closeDb();
        std::this_thread::sleep_for(kBusyRetryPause);
        r = openAt(path_, false);
    }
    return r;
}

Prefs::~Prefs() { closeDb(); }

Prefs::OpenResult Prefs::openAt(const std::string& where, bool memory)
{
    closeDb();
    lastError_.clear();
    if (!memory && !hasDatabaseHeader(where)) {
        lastError_ = "file is not a database";
        return OpenResult::Damaged;
    }
    int rc =
        sqlite3_open_v2(where.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return setupFailed(rc);
    sqlite3_extended_result_codes(db_, 1);
    // Waiting for another instance of the game does not count towards the
    // statement limit: the handler waits, then gives the statement its time.
    sqlite3_busy_handler(db_, &Prefs::busy, this);
    // The file may come from anywhere: nothing in it runs (triggers, views,
    // functions named in the schema), the schema cannot be written to by
    // statements, and no statement runs longer than the limit.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_progress_handler(db_, kProgressSteps, &Prefs::progress, this);
    // The checks of opening share one limit.
    deadline_ = std::chrono::steady_clock::now() + limit_;
    interrupted_ = false;

    if (!memory) {
        std::string mode;
        rc = pragmaText(db_, "PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return setupFailed(rc);
        if (mode != "wal" && log_)
            log_->warning("Prefs: " + where + " stays in journal mode '" + mode + "' (WAL not available)");
        if ((rc = exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return setupFailed(rc);

        std::string check;
        rc = pragmaText(db_, "PRAGMA quick_check", check);
        if (rc != SQLITE_OK) return setupFailed(rc);
        if (check != "ok") {
            // The report runs over several lines; the log wants one.
            for (char& c : check)
                if (c == '\n' || c == '\r') c = ' ';
            if (check.size() > 200) check = check.substr(0, 200) + "...";
            lastError_ = "integrity check failed: " + check;
            return OpenResult::Damaged;
        }
        // Anything but the game's own table is not a store the game wrote.
        if (std::string problem = schemaProblem(); !problem.empty()) {
            lastError_ = problem;
            return interrupted_ ? OpenResult::Unusable : OpenResult::Damaged;
        }
    }

    rc = exec(db_, ("CREATE TABLE IF NOT EXISTS " + std::string(kTable)).c_str());
    if (rc != SQLITE_OK) return setupFailed(rc);

    const struct {
        sqlite3_stmt** st;
        const char* sql;
    } statements[] = {
        {&get_, "SELECT value FROM prefs WHERE key = ?1"},
        {&set_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&has_, "SELECT value FROM prefs WHERE key = ?1"},
        {&del_, "DELETE FROM prefs WHERE key = ?1"},
    };
    for (const auto& s : statements) {
        rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr);
        if (rc != SQLITE_OK) {
            // A database whose prefs table is not ours (a view, other columns) is
            // of no use to the game either: keep it aside and start over.
            const int primary = rc & 0xff;
            if (primary == SQLITE_ERROR) {
                lastError_ = std::string("unusable prefs table: ") + sqlite3_errmsg(db_);
                return OpenResult::Damaged;
            }
            return setupFailed(rc);
        }
    }
    inMemory_ = memory;
    return OpenResult::Ok;
}

Prefs::OpenResult Prefs::setupFailed(int rc)
{
    lastError_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (lastError_.empty()) lastError_ = sqlite3_errstr(rc);
    if (interrupted_)
        lastError_ = "checking the file took longer than " + std::to_string(limit_.count()) + " ms, interrupted";
    if (isDamage(rc)) return OpenResult::Damaged;
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? OpenResult::Busy : OpenResult::Unusable;
}

// The schema of an opened file: "" when it holds only the game's table (or
// nothing yet), else what is there that should not be.
std::string Prefs::schemaProblem()
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_schema", -1, &st, nullptr);
    if (rc != SQLITE_OK) return std::string("the schema cannot be read: ") + sqlite3_errmsg(db_);
    std::string problem;
    bool table = false;
    int rows = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        auto text = [&](int c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        const std::string type = text(0), name = text(1);
        const bool nullSql = sqlite3_column_type(st, 2) == SQLITE_NULL;
        if (type == "table" && name == "prefs" && text(2) == "CREATE TABLE " + std::string(kTable)) {
            table = true;
        } else if (!(type == "index" && name == "sqlite_autoindex_prefs_1" && nullSql)) {
            const auto* raw = sqlite3_column_text(st, 1);
            problem = "a schema that is not the game's (" +
                excerpt(raw ? raw : reinterpret_cast<const unsigned char*>(""), sqlite3_column_bytes(st, 1)) + ", a " +
                excerpt(reinterpret_cast<const unsigned char*>(type.data()), static_cast<int>(type.size())) + ")";
            break;
        }
    }
    if (problem.empty() && rc != SQLITE_DONE)
        problem = interrupted_
            ? "checking the file took longer than " + std::to_string(limit_.count()) + " ms, interrupted"
            : std::string("the schema cannot be read: ") + sqlite3_errmsg(db_);
    if (problem.empty() && rows > 0 && !table) problem = "a schema that is not the game's (no prefs table)";
    sqlite3_finalize(st);
    return problem;
}

int Prefs::busy(void* self, int count)
{
    auto* p = static_cast<Prefs*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) p->busySince_ = now;
    if (now - p->busySince_ >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(count, 5), 20)));
    p->deadline_ = std::chrono::steady_clock::now() + p->limit_;
    return 1;
}

int Prefs::progress(void* self)
{
    auto* p = static_cast<Prefs*>(self);
    if (std::chrono::steady_clock::now() < p->deadline_) return 0;
    p->interrupted_ = true;
    return 1;
}

void Prefs::closeDb()
{
    for (sqlite3_stmt** st : {&get_, &set_, &has_, &del_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Prefs::recoverFromDamage()
{
    const std::string reason = lastError_;
    closeDb();

    // Never overwrite an earlier quarantined copy: add a counter when the
    // name of this second is already taken.
    const std::string base = path_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = base;
    for (int n = 1; exists(target) || exists(target + "-wal") || exists(target + "-shm"); ++n)
        target = base + "-" + std::to_string(n);

    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (err == ENOENT && !exists(path_)) {
            // Another instance of the game moved it aside at the same moment.
            if (log_)
                log_->error("Prefs: " + path_ + " is damaged (" + reason +
                    "); another instance moved it aside, starting an empty store");
        } else {
            if (log_)
                log_->error("Prefs: " + path_ + " is damaged (" + reason + ") and could not be moved aside (" +
                    std::strerror(err) + "); using an in-memory store, settings will not be saved this run");
            fallBackToMemory(std::string());
            return;
        }
    } else {
        // The journal files go with it: left here they would be replayed
        // into the new store.
        for (const char* side : {"-wal", "-shm"}) {
            const std::string from = path_ + side;
            if (exists(from) && std::rename(from.c_str(), (target + side).c_str()) != 0) {
                const int err = errno;
                if (log_)
                    log_->error("Prefs: " + path_ + " is damaged (" + reason + "); moved it to " + target +
                        " but could not move " + from + " (" + std::strerror(err) +
                        "); using an in-memory store, settings will not be saved this run");
                quarantined_ = target;
                fallBackToMemory(std::string());
                return;
            }
        }
        quarantined_ = target;
        if (log_)
            log_->error("Prefs: " + path_ + " is damaged (" + reason + "); moved it to " + target +
                " and started an empty store");
    }

    switch (openPatiently()) {
    case OpenResult::Ok: return;
    case OpenResult::Damaged:
    case OpenResult::Busy:
    case OpenResult::Unusable: fallBackToMemory(lastError_); return;
    }
}

void Prefs::fallBackToMemory(const std::string& reason)
{
    if (!reason.empty() && log_)
        log_->error("Prefs: cannot open " + path_ + " (" + reason +
            "); using an in-memory store, settings will not be saved this run");
    if (openAt(":memory:", true) != OpenResult::Ok) {
        // Practically only when out of memory; every call then reads 0.
        closeDb();
        if (log_) log_->error("Prefs: could not create an in-memory store; settings are unavailable");
    }
}

// Runs one prepared statement with the key bound (and the value, for set).
// Returns the step result: SQLITE_ROW with a value in *value, SQLITE_DONE,
// or an error. A damaged file is replaced once and the call retried.
int Prefs::run(
    sqlite3_stmt* Prefs::*which, const char* op, const std::string& key, std::int32_t in, std::int32_t* value)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    bool recovered = false;
    for (;;) {
        sqlite3_stmt* st = this->*which;
        if (!st) return SQLITE_MISUSE;
        int rc = sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK && which == &Prefs::set_) rc = sqlite3_bind_int(st, 2, in);
        if (rc == SQLITE_OK) {
            interrupted_ = false;
            deadline_ = std::chrono::steady_clock::now() + limit_;
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                // Only a 32-bit integer is a value of the game's; anything else
                // (text, a real, a wider integer) reads as absent.
                const sqlite3_int64 v = sqlite3_column_int64(st, 0);
                if (sqlite3_column_type(st, 0) == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX) {
                    if (value) *value = static_cast<std::int32_t>(v);
                } else {
                    if (badValues_.insert(key).second && log_)
                        log_->error("Prefs: key '" + key + "' holds " + describe(st, 0) +
                            ", not a 32-bit integer; read as absent");
                    rc = SQLITE_DONE;
                }
            }
        }
        // Reset at once so no read snapshot or lock outlives the call.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;

        // A lock SQLite refused without waiting: wait here instead.
        if ((rc & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kBusyRetryPause);
            continue;
        }
        // A damaged file is replaced once, and the call is then retried.
        if (isDamage(rc) && !inMemory_ && !recovered) {
            lastError_ = sqlite3_errmsg(db_);
            recoverFromDamage();
            recovered = true;
            continue;
        }
        if (log_) {
            if ((rc & 0xff) == SQLITE_INTERRUPT && interrupted_)
                log_->error(std::string("Prefs: ") + op + " of key '" + key + "' took longer than " +
                    std::to_string(limit_.count()) + " ms and was interrupted");
            else
                log_->error(std::string("Prefs: ") + op + " of key '" + key +
                    "' failed: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
        }
        return rc;
    }
}

std::int32_t Prefs::getInt(const std::string& key)
{
    std::int32_t v = 0;
    return run(&Prefs::get_, "read", key, 0, &v) == SQLITE_ROW ? v : 0;
}

void Prefs::setInt(const std::string& key, std::int32_t value) { run(&Prefs::set_, "write", key, value, nullptr); }

bool Prefs::hasKey(const std::string& key) { return run(&Prefs::has_, "presence test", key, 0, nullptr) == SQLITE_ROW; }

void Prefs::deleteKey(const std::string& key) { run(&Prefs::del_, "delete", key, 0, nullptr); }

} // namespace kb
