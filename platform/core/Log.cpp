/*
 * Passes each line to stderr, the open file and the sinks, in that order. The newest kKept lines
 * stay in memory without their level prefix, and contains searches those.
 */
#include "platform/core/Log.hpp"

#include <string>

namespace kb {

const char* levelName(LogLevel l)
{
    switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

Log::Log() = default;

Log::~Log() = default;

bool Log::openFile(const std::string& path)
{
    // A reported failure re-enters write through error, so it also reaches the sinks.
    return file_.open(path, "the log file", [this](const std::string& why) { error(why); });
}

void Log::write(LogLevel level, std::string_view line)
{
    std::string text(line);
    if (stderr_) std::fprintf(stderr, "[%s] %s\n", levelName(level), text.c_str());
    if (file_.isOpen()) {
        std::string out;
        // The longest prefix, "[warning] ", takes 10 of the 12 extra bytes.
        out.reserve(text.size() + 12);
        out.append(1, '[').append(levelName(level)).append("] ").append(text);
        file_.writeLine(out);
    }
    recent_.push_back(text);
    if (recent_.size() > kKept) recent_.pop_front();
    // A sink must not add or remove sinks during this loop, which would invalidate its iterators.
    for (auto& [id, sink] : sinks_) sink(level, text);
}

int Log::addSink(Sink s)
{
    sinks_.emplace_back(nextSink_, std::move(s));
    return nextSink_++;
}

void Log::removeSink(int id)
{
    std::erase_if(sinks_, [id](auto& p) { return p.first == id; });
}

bool Log::contains(std::string_view fragment) const
{
    for (auto& l : recent_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace kb
