/*
 * Settles which folder a run uses, by falling through the command line, the environment and a
 * local default, then claims a folder by locking a file in it. The lock hangs on the open
 * descriptor, so the constructor keeps the descriptor when the lock is gained and the destructor
 * gives the folder up by closing it. The process number in the file is for the message alone; the
 * lock decides who holds the folder.
 */
#include "platform/core/DataDir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kb {

std::string resolveDataDir(const std::string& fromCommandLine)
{
    if (!fromCommandLine.empty()) return fromCommandLine;
    // A variable set to nothing counts as unset, so both fall through to the next choice.
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (auto d = env("KELBROOK_DATA_DIR"); !d.empty()) return d;
    if (auto x = env("XDG_DATA_HOME"); !x.empty()) return x + "/kelbrook";
    if (auto h = env("HOME"); !h.empty()) return h + "/.local/share/kelbrook";
    return "./kelbrook-data";
}

namespace {

// The process number the holder wrote into the lock file, or "" when there is none.
std::string holderOf(int fd)
{
    // Reads at most 23 bytes and stops at the first non-digit: "4711\n" gives "4711".
    char buf[24] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return {};
    std::string pid;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid += buf[i];
    return pid;
}

} // namespace

DataDirLock::DataDirLock(const std::string& dir)
{
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    const std::string path = (std::filesystem::path(dir.empty() ? "." : dir) / kFileName).string();
    // Never through a link: the lock file is the folder's own.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool writable = fd_ >= 0;
    // flock needs no write access, so a lock file already in a read-only folder still serves.
    // Without O_CREAT a missing one fails here and ends as Unavailable.
    if (fd_ < 0 && (errno == EROFS || errno == EACCES)) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        message_ = "cannot make the lock file " + path + " (" + std::strerror(errno) + ")";
        state_ = State::Unavailable;
        return;
    }
    int rc = 0;
    do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Kept at once, since the calls below may change errno.
        const int err = errno;
        if (err == EWOULDBLOCK) {
            const std::string pid = holderOf(fd_);
            message_ = "the data folder " + dir + " is in use by another game" +
                (pid.empty() ? std::string() : " (process " + pid + ")") +
                "; give this one its own folder with --data-dir";
            state_ = State::InUse;
        } else {
            message_ = "cannot lock " + path + " (" + std::strerror(err) + ")";
            state_ = State::Unavailable;
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::Held;
    if (writable) {
        // Who holds it, for the message of a second game.
        const std::string pid = std::to_string(::getpid()) + "\n";
        // A failure here leaves the state at Held. A second game that reads between the truncation
        // and the write finds no number and leaves it out of its message.
        if (::ftruncate(fd_, 0) == 0) { [[maybe_unused]] const ssize_t n = ::pwrite(fd_, pid.data(), pid.size(), 0); }
    }
}

DataDirLock::~DataDirLock()
{
    if (fd_ >= 0) ::close(fd_);
}

} // namespace kb
