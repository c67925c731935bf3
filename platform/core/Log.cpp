/*
 * Sends each line down one path: write escapes it, then hands the same text to stderr, the file,
 * the recent lines and the sinks, in that order. Control characters are spelled out once at the
 * start, so no output has to do it again. Trouble with the file comes back through error() and
 * takes the same path.
 */
#include "platform/core/Log.hpp"

#include <cstdio>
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

std::string quotedExcerpt(std::string_view text, std::size_t keep)
{
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < keep; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Judged byte by byte, so a two-byte UTF-8 letter shows as two question marks.
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (text.size() > keep) out += "...";
    return out + "'";
}

std::string escapeControls(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    auto hex = [](std::string& out, const char* prefix, unsigned v, int digits) {
        out += prefix;
        // Highest digit first: 0x1b with two digits gives '1', then 'b'.
        for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 0xf];
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else
                hex(out, "\\x", c, 2);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence is kept, except the C1 controls (U+0080 to
        // U+009F), which some terminals take as escape sequences.
        const std::size_t len = c >= 0xc2 && c <= 0xdf ? 2
            : c >= 0xe0 && c <= 0xef                   ? 3
            : c >= 0xf0 && c <= 0xf4                   ? 4
                                                       : 0;
        // A lead byte too near the end has no whole sequence: e2 82 at the end wants three bytes,
        // so they come out as \xe2 and \x82.
        bool whole = len > 0 && i + len <= text.size();
        for (std::size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (!whole) {
            // Only this byte is consumed, so a good character after it survives: c3 41 becomes
            // \xc3 followed by A.
            hex(out, "\\x", c, 2);
            ++i;
            continue;
        }
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (c == 0xc2 && second < 0xa0)
            hex(out, "\\u", second, 4);
        else
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

Log::Log() = default;

Log::~Log() = default;

bool Log::openFile(const std::string& path)
{
    const bool ok = file_.open(path, "the log file", [this](const std::string& why) { error(why); });
    file_.setRotateAt(kRotateBytes);
    return ok;
}

void Log::write(LogLevel level, std::string_view line)
{
    const std::string text = escapeControls(line);
    if (stderr_) std::fprintf(stderr, "[%s] %s\n", levelName(level), text.c_str());
    if (file_.isOpen()) {
        std::string out;
        out.reserve(text.size() + 12);
        out.append(1, '[').append(levelName(level)).append("] ").append(text);
        file_.writeLine(out);
    }
    recent_.push_back(text);
    if (recent_.size() > kKept) recent_.pop_front();
    // The line is already in recent_, so a sink can find it there; a sink must not add or remove
    // sinks, which would change the list being walked.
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
    // Kept lines are in escaped form, so a fragment holding a real newline never matches.
    for (auto& l : recent_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace kb
