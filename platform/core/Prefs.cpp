#include "platform/core/Prefs.hpp"

#include "platform/core/Log.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace kb {

namespace {

// How long a call waits for another instance of the game holding the file.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(20);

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

} // namespace

// What went wrong while opening, so the constructor knows what to do next.
enum class Prefs::OpenResult { Ok, Damaged, Busy, Unusable };

Prefs::Prefs(const std::string& path, Log* log)
    : path_(path)
    , log_(log)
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
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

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
    }

    rc = exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    if (rc != SQLITE_OK) return setupFailed(rc);

    const struct {
        sqlite3_stmt** st;
        const char* sql;
    } statements[] = {
        {&get_, "SELECT value FROM prefs WHERE key = ?1"},
        {&set_, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&has_, "SELECT 1 FROM prefs WHERE key = ?1"},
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
    if (isDamage(rc)) return OpenResult::Damaged;
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED ? OpenResult::Busy : OpenResult::Unusable;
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
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW && value) *value = sqlite3_column_int(st, 0);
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
        if (log_)
            log_->error(std::string("Prefs: ") + op + " of key '" + key +
                "' failed: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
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
