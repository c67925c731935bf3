#pragma once
// Which folder a run keeps its files in (the preference store, the log, the
// analytics, the navigation meshes, the screenshots), chosen once at start.

#include <string>

namespace kb {

// Where the game keeps its store, log and analytics: the given folder, else
// $KELBROOK_DATA_DIR, else $XDG_DATA_HOME/kelbrook, else ~/.local/share/kelbrook.
std::string resolveDataDir(const std::string& fromCommandLine);

// One game a data directory: an exclusive flock on "kelbrook.lock" in the
// folder, held while this object lives. The kernel drops it however the
// process ends, so a killed game never leaves the folder locked. The lock
// file is closed on exec: a program the game starts (the desktop's opener)
// does not hold it on.
class DataDirLock {
public:
    enum class State {
        Held,       // this process has the folder to itself
        InUse,      // another process holds it
        Unavailable // no lock file can be made or opened (a read-only folder): nothing is locked
    };
    // The exit code of a game that finds its folder in use.
    static constexpr int kInUseExitCode = 3;
    static constexpr const char* kFileName = "kelbrook.lock";

    // Makes the folder when missing and tries the lock without waiting.
    explicit DataDirLock(const std::string& dir);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    State state() const { return state_; }
    // For InUse: the one line to print ("... is in use by another game (process 123) ...");
    // for Unavailable: why there is no lock.
    const std::string& message() const { return message_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string message_;
};

} // namespace kb
