/*
 * Turns plain file names into paths, queues them as capture requests and writes picture bytes to
 * disk. capture() queues a path, and takePending() hands the queue to the window.
 * writeCaptureFile() checks the name again and goes through a temporary file. With no window
 * attached, afterLateUpdate() logs the queued requests and drops them.
 */
#include "platform/render/ScreenCapture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kb {

namespace fs = std::filesystem;

ScreenCapture& ScreenCapture::of(Engine& engine) { return engine.systemOrAdd<ScreenCapture>(); }

namespace {

// One file name: no folder, nothing hidden, printable.
bool plainName(const std::string& name)
{
    // The limit leaves room for the temporary name: with a seven-digit process id, 200 bytes
    // become 213, under the usual 255 for a file name.
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative there and
    // count as control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

} // namespace

std::string screenshotPath(const Engine& engine, const std::string& name)
{
    if (!plainName(name)) return {};
    const std::string& dir = engine.config().dataDir;
    return dir.empty() ? name : (fs::path(dir) / name).string();
}

bool fileExists(const Engine& engine, const std::string& name)
{
    std::string path = screenshotPath(engine, name);
    if (path.empty()) return false;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a regular file gives false, as does an
    // error.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool nameTaken(const Engine& engine, const std::string& name)
{
    std::string path = screenshotPath(engine, name);
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool writeCaptureFile(const std::string& path, const void* bytes, std::size_t size, std::string& error)
{
    const fs::path p(path);
    const std::string name = p.filename().string();
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    if (!plainName(name)) {
        error = "not a plain file name";
        return false;
    }
    // The calls below work relative to this descriptor, so they stay in the same folder even if
    // its path is renamed meanwhile.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = std::string("the folder cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeDir{dirFd};

    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = "the name is taken by " + kindOf(st.st_mode);
            return false;
        }
        if (st.st_nlink > 1) {
            error = "the name is taken by a file with other names (a hard link)";
            return false;
        }
    } else if (errno != ENOENT) {
        error = std::string("cannot look at the name (") + std::strerror(errno) + ")";
        return false;
    }

    // In the same folder, so the rename stays on one file system: "shot.png" in process 42 goes
    // through ".shot.png.42.tmp". O_EXCL makes the open fail if that name exists.
    const std::string tmp = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::string("cannot create the file (") + std::strerror(errno) + ")";
        return false;
    }
    const auto* at = static_cast<const char*>(bytes);
    std::size_t left = size;
    bool ok = true;
    // write() may take only part: of 10 bytes it may take 6, and the next pass offers the other 4.
    // An interrupted call is repeated from the same place.
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            error = std::string("cannot write (") + std::strerror(errno) + ")";
            break;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // Closing can report a delayed write error; an earlier error keeps its own message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::string("cannot write (") + std::strerror(errno) + ")";
    }
    // The rename replaces a link of that name rather than following it, and
    // fails on a folder.
    if (ok && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        error = std::string("cannot put the file in place (") + std::strerror(errno) + ")";
    }
    // On failure only the temporary file goes; an earlier capture of that name keeps its contents.
    if (!ok) ::unlinkat(dirFd, tmp.c_str(), 0);
    return ok;
}

bool ScreenCapture::capture(const std::string& name)
{
    std::string path = screenshotPath(*engine_, name);
    if (path.empty()) {
        std::string shown = name.substr(0, 64);
        // Control characters such as line breaks would otherwise split the log line.
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        engine_->log().warning("Screen capture: '" + shown + "' is not a plain file name in the game's folder");
        return false;
    }
    pending_.push_back(path);
    requested_.push_back(path);
    if (requested_.size() > kKept) requested_.pop_front();
    engine_->trace("capture", path);
    return true;
}

std::vector<std::string> ScreenCapture::takePending()
{
    std::vector<std::string> out;
    // The swap empties the queue, so each request is handed out once.
    out.swap(pending_);
    return out;
}

void ScreenCapture::afterLateUpdate()
{
    // With a window attached the requests stay queued until takePending().
    if (windowAttached_ || pending_.empty()) return;
    for (auto& path : pending_) engine_->log().info("Screen capture: no window, nothing written to " + path);
    pending_.clear();
}

} // namespace kb
