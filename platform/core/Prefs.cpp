#include "platform/core/Prefs.hpp"

#include "platform/core/Log.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
// A store (or a journal) larger than this is not one the game wrote: its
// few keys take a few pages.
constexpr std::uintmax_t kMaxCopyBytes = 64u << 20;

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Failures that say the file cannot take a write now (a read-only folder or
// file, a full disk, a lock another program holds), not that it is damaged.
bool isUnwritable(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOLFS: return true;
    default: return false;
    }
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

bool isLink(const std::string& p)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec));
}

// A name SQLite takes as a path whatever it looks like: a relative name that
// starts with "file:" would otherwise be read as a URI.
std::string asPath(const std::string& p) { return p.empty() || p.front() == '/' ? p : "./" + p; }

constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::uint32_t bigEndian32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
        static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The page size a database header gives (0 when it gives none).
std::uint32_t pageSizeOf(const unsigned char* header)
{
    const std::uint32_t v = static_cast<std::uint32_t>(header[16]) << 8 | header[17];
    const std::uint32_t size = v == 1 ? 65536u : v;
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

// The first bytes of a file, as many as there are up to n.
std::string head(const std::string& p, std::size_t n)
{
    std::string out(n, '\0');
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

// A whole file, when it is a regular one of at most kMaxCopyBytes.
bool readWhole(const std::string& p, std::string& out, std::string& why)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(p, ec);
    if (ec || !std::filesystem::exists(status)) {
        out.clear();
        return true; // nothing stored yet
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxCopyBytes) {
        why = ec ? ec.message() : "larger than any store the game writes";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    out.assign(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// SQLite takes some short files that are not databases for empty ones and
// writes over them; anything non-empty without the database header is kept
// aside instead. An empty or missing file is a new store.
bool hasDatabaseHeader(const std::string& bytes)
{
    return bytes.empty() || (bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0);
}

// ---- whose journal is it
//
// A write-ahead journal (-wal) is replayed into whatever database it lies
// beside. The store marks every change it writes with its own number (the
// header's user version, on page 1, written in every transaction), so a
// journal whose changes do not carry the number of the file beside it came
// from another database and is never replayed. A file written before stores
// had a number (or a new one) has none yet: its journal is taken as its own.

struct WalHeader {
    bool bigEndianSums = false;
    std::uint32_t pageSize = 0, salt1 = 0, salt2 = 0, sum1 = 0, sum2 = 0;
};

// SQLite's journal checksum: words in the journal's byte order, summed in pairs.
void walChecksum(bool bigEndianSums, const unsigned char* bytes, std::size_t size, std::uint32_t& s1, std::uint32_t& s2)
{
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t x0 = 0, x1 = 0;
        if (bigEndianSums) {
            x0 = bigEndian32(bytes + i);
            x1 = bigEndian32(bytes + i + 4);
        } else {
            std::memcpy(&x0, bytes + i, 4);
            std::memcpy(&x1, bytes + i + 4, 4);
        }
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
}

// "" when the journal may be replayed into a store whose header is dbHeader
// (empty when there is no store yet), else why not.
std::string journalProblem(const std::string& wal, const std::string& dbHeader)
{
    const auto* w = reinterpret_cast<const unsigned char*>(wal.data());
    if (wal.size() < 32) return {}; // SQLite takes it for an empty journal
    const std::uint32_t magic = bigEndian32(w);
    if ((magic & 0xfffffffe) != 0x377f0682 || bigEndian32(w + 4) != 3007000) return {}; // not a journal: ignored
    WalHeader h;
    h.bigEndianSums = (magic & 1) != 0;
    h.pageSize = bigEndian32(w + 8);
    h.salt1 = bigEndian32(w + 16);
    h.salt2 = bigEndian32(w + 20);
    std::uint32_t s1 = 0, s2 = 0;
    walChecksum(h.bigEndianSums, w, 24, s1, s2);
    if (s1 != bigEndian32(w + 24) || s2 != bigEndian32(w + 28)) return {}; // a broken header: ignored
    if (h.pageSize < 512 || h.pageSize > 65536 || (h.pageSize & (h.pageSize - 1)) != 0) return {};

    // The frames SQLite would replay: each with the header's salts and a
    // running checksum, up to the last one that ends a transaction.
    std::uint32_t mark = 0;
    bool haveMark = false;
    if (dbHeader.size() >= 100) {
        const auto* d = reinterpret_cast<const unsigned char*>(dbHeader.data());
        mark = bigEndian32(d + 60);
        haveMark = mark != 0;
        if (pageSizeOf(d) != h.pageSize) return "its pages are not the size of the store's";
    }
    const std::size_t frame = 24 + static_cast<std::size_t>(h.pageSize);
    bool transactionMarked = false, transactionForeign = false;
    std::string problem;
    for (std::size_t at = 32; at + frame <= wal.size(); at += frame) {
        const unsigned char* f = w + at;
        if (bigEndian32(f + 8) != h.salt1 || bigEndian32(f + 12) != h.salt2) break;
        walChecksum(h.bigEndianSums, f, 8, s1, s2);
        walChecksum(h.bigEndianSums, f + 24, h.pageSize, s1, s2);
        if (s1 != bigEndian32(f + 16) || s2 != bigEndian32(f + 20)) break;
        if (bigEndian32(f) == 1) {
            const std::uint32_t frameMark = bigEndian32(f + 24 + 60);
            if (frameMark == mark)
                transactionMarked = true;
            else
                transactionForeign = true;
        }
        if (bigEndian32(f + 4) != 0) { // the last frame of a transaction
            if (haveMark && transactionForeign) return "its changes carry another store's number";
            if (haveMark && !transactionMarked) problem = "a change in it does not carry the store's number";
            transactionMarked = transactionForeign = false;
        }
    }
    return problem;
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

// A name beside path that no file has yet: path + suffix + "-<time>", with a
// counter when that second's name is taken.
std::string freeName(const std::string& path, const std::string& suffix)
{
    const std::string base = path + suffix + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = base;
    for (int n = 1; exists(target) || exists(target + "-wal") || exists(target + "-shm"); ++n)
        target = base + "-" + std::to_string(n);
    return target;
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
        if (openAt(Source::Memory) != OpenResult::Ok) fallBackToMemory("could not create an in-memory store");
        return;
    }

    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);

    // The store is the data folder's own file: a link could point anywhere.
    if (isLink(path_)) {
        fallBackToMemory("it is a symbolic link, which is not followed");
        return;
    }
    if (!setAsideForeignJournal()) return;

    switch (openPatiently()) {
    case OpenResult::Ok: return;
    case OpenResult::Damaged: recoverFromDamage(); return;
    case OpenResult::Busy:
    case OpenResult::Unusable:
        // A check that ran out of time says nothing about the file; anything
        // else (a read-only folder, a full disk, another program's lock)
        // still lets the game show what is stored.
        if (interrupted_)
            fallBackToMemory(lastError_);
        else
            useCopy(lastError_, std::nullopt);
        return;
    }
}

// A journal beside the store that is not the store's own (or a journal file
// that is a link or not a file at all) goes aside before SQLite can replay
// it. False when it cannot be moved: the store is then read without it, as a
// copy in memory, and nothing is saved.
bool Prefs::setAsideForeignJournal()
{
    const std::string wal = path_ + "-wal", shm = path_ + "-shm";
    std::error_code ec;
    const auto walStatus = std::filesystem::symlink_status(wal, ec);
    const auto shmStatus = std::filesystem::symlink_status(shm, ec);
    std::string why;
    if (std::filesystem::exists(shmStatus) && !std::filesystem::is_regular_file(shmStatus))
        why = shm + " is not a regular file";
    else if (std::filesystem::exists(walStatus) && !std::filesystem::is_regular_file(walStatus))
        why = wal + " is not a regular file";
    else if (std::filesystem::exists(walStatus)) {
        std::string bytes, unreadable;
        if (!readWhole(wal, bytes, unreadable))
            why = wal + " cannot be read (" + unreadable + ")";
        else if (std::string problem = journalProblem(bytes, head(path_, 100)); !problem.empty())
            why = wal + " is not the store's own journal (" + problem + ")";
    }
    if (why.empty()) return true;

    const std::string target = freeName(path_, ".foreign-");
    for (const char* side : {"-wal", "-shm"}) {
        const std::string from = path_ + side;
        if (exists(from) && std::rename(from.c_str(), (target + side).c_str()) != 0) {
            const int err = errno;
            useCopy(
                why + "; it could not be moved aside (" + std::strerror(err) + ") and is not replayed", std::nullopt);
            return false;
        }
    }
    if (log_)
        log_->error("Prefs: " + why + "; moved it to " + target + "-wal, it is not replayed and " + path_ +
            " keeps its own progress");
    return true;
}

// Opening takes locks that SQLite may refuse at once rather than wait for
// (two instances switching a new file to WAL at the same moment), so a busy
// answer is retried here until the busy timeout has passed.
Prefs::OpenResult Prefs::openPatiently()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    OpenResult r = openAt(Source::File);
    while (r == OpenResult::Busy && std::chrono::steady_clock::now() < deadline) {
        closeDb();
        std::this_thread::sleep_for(kBusyRetryPause);
        r = openAt(Source::File);
    }
    return r;
}

Prefs::~Prefs() { closeDb(); }

Prefs::OpenResult Prefs::openAt(Source source, std::string* copy)
{
    closeDb();
    lastError_.clear();
    const bool file = source == Source::File;
    if (file) {
        const std::string header = head(path_, 100);
        if (!hasDatabaseHeader(header)) {
            lastError_ = "file is not a database";
            return OpenResult::Damaged;
        }
        // A database is whole pages: a file that ends inside one was cut.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path_, ec);
        const std::uint32_t page =
            header.size() >= 100 ? pageSizeOf(reinterpret_cast<const unsigned char*>(header.data())) : 0;
        if (!ec && page > 0 && size % page != 0) {
            lastError_ = "the file ends inside a page (" + std::to_string(size) + " bytes, pages of " +
                std::to_string(page) + ")";
            return OpenResult::Damaged;
        }
    }
    int rc = sqlite3_open_v2(file ? asPath(path_).c_str() : ":memory:", &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | (file ? SQLITE_OPEN_NOFOLLOW : 0), nullptr);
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

    if (source == Source::Copy) {
        // A copy of a file in memory: a store in WAL mode is read as a plain one.
        const auto size = static_cast<sqlite3_int64>(copy->size());
        auto* bytes = static_cast<unsigned char*>(
            sqlite3_malloc64(static_cast<sqlite3_uint64>(std::max<sqlite3_int64>(size, 1))));
        if (!bytes) return setupFailed(SQLITE_NOMEM);
        std::memcpy(bytes, copy->data(), copy->size());
        if (size >= 20 && bytes[18] == 2 && bytes[19] == 2) bytes[18] = bytes[19] = 1;
        rc = sqlite3_deserialize(
            db_, "main", bytes, size, size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK) return setupFailed(rc);
    }

    if (source != Source::Memory) {
        if (file) {
            if (sqlite3_db_readonly(db_, "main") == 1) {
                lastError_ = "the file is read-only";
                return OpenResult::Unusable;
            }
            std::string mode;
            rc = pragmaText(db_, "PRAGMA journal_mode=WAL", mode);
            if (rc != SQLITE_OK) return setupFailed(rc);
            if (mode != "wal" && log_)
                log_->warning("Prefs: " + path_ + " stays in journal mode '" + mode + "' (WAL not available)");
            if ((rc = exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return setupFailed(rc);
        }

        // The full check: the b-trees, and every index against its table (a
        // key whose index entry is lost would read as absent and be written
        // twice).
        std::string check;
        rc = pragmaText(db_, "PRAGMA integrity_check(20)", check);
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

    if (source == Source::File) {
        // The store's number, given once; every write carries it (see journalProblem).
        rc = exec(db_, "BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = exec(db_, ("CREATE TABLE IF NOT EXISTS " + std::string(kTable)).c_str());
        std::string version;
        if (rc == SQLITE_OK) rc = pragmaText(db_, "PRAGMA user_version", version);
        if (rc == SQLITE_OK) {
            mark_ = static_cast<std::int32_t>(std::strtol(version.c_str(), nullptr, 10));
            if (mark_ == 0) {
                std::int32_t fresh = 0;
                while (fresh <= 0) {
                    sqlite3_randomness(sizeof fresh, &fresh);
                    fresh &= 0x7fffffff;
                }
                mark_ = fresh;
                rc = exec(db_, ("PRAGMA user_version = " + std::to_string(mark_)).c_str());
            }
        }
        if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
        if (rc != SQLITE_OK) {
            exec(db_, "ROLLBACK");
            return setupFailed(rc);
        }
    } else {
        rc = exec(db_, ("CREATE TABLE IF NOT EXISTS " + std::string(kTable)).c_str());
        if (rc != SQLITE_OK) return setupFailed(rc);
    }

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
    inMemory_ = source != Source::File;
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
    const std::string target = freeName(path_, ".corrupt-");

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
    saving_ = false;
    if (openAt(Source::Memory) != OpenResult::Ok) {
        // Practically only when out of memory; every call then reads 0.
        closeDb();
        if (log_) log_->error("Prefs: could not create an in-memory store; settings are unavailable");
    }
}

// The file cannot be written (or not opened for writing): what it holds is
// read into memory and the run goes on there, so the player sees the
// progress; the file is never written or replaced. bytes: the store as the
// open connection sees it, when there is one; else the file is read.
void Prefs::useCopy(const std::string& reason, std::optional<std::string> bytes)
{
    closeDb();
    std::string why;
    if (!bytes) {
        bytes.emplace();
        if (!readWhole(path_, *bytes, why)) {
            fallBackToMemory(reason + "; it cannot be read either (" + why + ")");
            return;
        }
    }
    if (bytes->empty()) {
        fallBackToMemory(reason); // nothing stored yet
        return;
    }
    if (!hasDatabaseHeader(*bytes)) {
        fallBackToMemory(reason + "; what it holds is not a database, and it is left as it is");
        return;
    }
    if (openAt(Source::Copy, &*bytes) != OpenResult::Ok) {
        fallBackToMemory(reason + "; what it holds cannot be used (" + lastError_ + "), and it is left as it is");
        return;
    }
    saving_ = false;
    if (log_)
        log_->error("Prefs: " + path_ + " cannot be written (" + reason +
            "); the progress stored in it is shown from an in-memory copy, and progress will not be saved this run");
}

// The write failed for a reason of the file's (not damage): the run goes on
// with a copy in memory of what the store holds.
void Prefs::switchToCopy(const std::string& reason)
{
    std::optional<std::string> bytes;
    sqlite3_int64 size = 0;
    if (unsigned char* p = db_ ? sqlite3_serialize(db_, "main", &size, 0) : nullptr) {
        bytes.emplace(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size));
        sqlite3_free(p);
    }
    useCopy(reason, std::move(bytes));
}

// Runs one prepared statement with the key bound (and the value, for set).
// Returns the step result: SQLITE_ROW with a value in *value, SQLITE_DONE,
// or an error. A damaged file is replaced once and the call retried; a file
// that can no longer be written is left for a copy in memory, once.
int Prefs::run(
    sqlite3_stmt* Prefs::*which, const char* op, const std::string& key, std::int32_t in, std::int32_t* value)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    bool recovered = false;
    const bool write = which == &Prefs::set_ || which == &Prefs::del_;
    for (;;) {
        sqlite3_stmt* st = this->*which;
        if (!st) return SQLITE_MISUSE;
        // A write on the file is one transaction with the store's number in it.
        const bool marked = write && !inMemory_;
        int rc = marked ? exec(db_, "BEGIN IMMEDIATE") : SQLITE_OK;
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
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
        if (marked && sqlite3_get_autocommit(db_) == 0) {
            if (rc == SQLITE_DONE) rc = exec(db_, ("PRAGMA user_version = " + std::to_string(mark_)).c_str());
            if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
            if (rc == SQLITE_OK) rc = SQLITE_DONE;
        }
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
        const std::string failure = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (marked && sqlite3_get_autocommit(db_) == 0) exec(db_, "ROLLBACK");

        // A lock SQLite refused without waiting: wait here instead.
        if ((rc & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kBusyRetryPause);
            continue;
        }
        // A damaged file is replaced once, and the call is then retried.
        if (isDamage(rc) && !inMemory_ && !recovered) {
            lastError_ = failure;
            recoverFromDamage();
            recovered = true;
            continue;
        }
        // A file that cannot take the write (a full disk, a folder made
        // read-only, another program's lock): the run keeps its progress in
        // memory from here on, and the call is retried there.
        if (isUnwritable(rc) && !inMemory_) {
            switchToCopy(std::string(op) + " of key '" + key + "' failed: " + failure);
            continue;
        }
        if (log_) {
            if ((rc & 0xff) == SQLITE_INTERRUPT && interrupted_)
                log_->error(std::string("Prefs: ") + op + " of key '" + key + "' took longer than " +
                    std::to_string(limit_.count()) + " ms and was interrupted");
            else
                log_->error(std::string("Prefs: ") + op + " of key '" + key + "' failed: " + failure);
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
