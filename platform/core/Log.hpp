#pragma once
// The game's log: plain lines at three levels, to stderr, to a file in the
// data directory, and to any sink a test or the trace adds.

#include "platform/core/AppendFile.hpp"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class LogLevel { Info, Warning, Error };
const char* levelName(LogLevel l);

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }
    void write(LogLevel level, std::string_view line);

    // Append to this file from now on (created with its folder when missing).
    // A file that cannot be opened or written is reported once, as an error.
    bool openFile(const std::string& path);
    void setStderr(bool on) { stderr_ = on; }
    int addSink(Sink s);
    void removeSink(int id);

    // The most recent lines (at most kKept), for tests and diagnostics.
    const std::deque<std::string>& recent() const { return recent_; }
    bool contains(std::string_view fragment) const;
    static constexpr std::size_t kKept = 4096;

private:
    AppendFile file_;
    bool stderr_ = true;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextSink_ = 1;
    std::deque<std::string> recent_;
};

} // namespace kb
