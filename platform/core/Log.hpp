#pragma once
// The game's log: plain lines at three levels, to stderr, to a file in the
// data directory, and to any sink a test or the trace adds.
//
// Lines often carry outside text (a downloaded link, a server's status line,
// a name from a file), so every line has its control characters escaped
// here, once, before it goes anywhere: a newline cannot forge a second line
// and an escape sequence never reaches a terminal. Callers pass text as it is.
//
// The file is rotated at kRotateBytes: the full one becomes "<name>.1"
// (replacing the one before) and a new one starts.

#include "platform/core/AppendFile.hpp"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class LogLevel { Info, Warning, Error };
const char* levelName(LogLevel l);

// text with control characters written out: "\n", "\r", "\t", "\x1b", C1
// controls as "\u009b", and bytes that are not UTF-8 as "\xff". Printable
// text, UTF-8 letters and backslashes stay as they are.
std::string escapeControls(std::string_view text);

// What a player typed, shown in an error line: in single quotes, at most
// `keep` bytes of it, anything unprintable as '?', and "..." where it was cut,
// so a long or hostile value never swamps the line it is quoted in.
std::string quotedExcerpt(std::string_view text, std::size_t keep = 24);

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
    static constexpr std::size_t kRotateBytes = 1u << 20;

private:
    AppendFile file_;
    bool stderr_ = true;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextSink_ = 1;
    std::deque<std::string> recent_;
};

} // namespace kb
