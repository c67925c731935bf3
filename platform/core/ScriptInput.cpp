/*
 * Turns a script's text into a list of timed steps and plays them into the engine as its clock
 * reaches them. fromFile reads a bounded regular file and passes its text to fromText, which
 * checks a line at a time and throws ScriptError at the first bad one, so a script with an error
 * yields no steps at all. poll then walks the list with one cursor that only moves forward, which
 * works because fromText refuses steps that go back in time. Keys tapped in one poll are
 * remembered and let go at the start of the next.
 */
#include "platform/core/ScriptInput.hpp"

#include "platform/core/Engine.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/render/ViewOverride.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kb {

namespace {

// A finite number written out whole ("2.5", "1e3"); false for anything else,
// "nan" and "inf" included.
double parseNumber(std::string_view s, bool& ok)
{
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be used up, so "2.5x" fails although 2.5 was read from it. Callers must
    // look at ok before using the result.
    ok = r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
    return v;
}

// What an error message quotes of a word: its first few characters, bytes
// that do not print written as \xNN.
std::string excerpt(std::string_view s)
{
    constexpr std::size_t kShown = 24;
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        // Unsigned, so that a byte of 0x80 or above gives hex digits from 0 to 15 and not a
        // negative index.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (s.size() > kShown) out += "...";
    return out;
}

// The words are views into the line, so the text behind it must outlive them. Counting '\r' as
// space lets files with CRLF line ends parse the same.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> w;
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        std::size_t from = i;
        while (i < line.size() && !space(line[i])) ++i;
        if (i > from) w.push_back(line.substr(from, i - from));
    }
    return w;
}

} // namespace

ScriptInput ScriptInput::fromFile(const std::string& path, double fps)
{
    // Opened without waiting (a FIFO or a device would block or never end)
    // and read only when it is a regular file of a script's size.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw ScriptError(path + ": cannot open the script (" + std::strerror(errno) + ")");
    struct stat st {};
    std::string text;
    std::string problem;
    // Asks the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "is not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxBytes) {
        problem = "is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
    } else {
        // Room for the file as it is; it may grow while it is read, but
        // never past the limit.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        for (;;) {
            // A full buffer must grow before the next read, since a read of zero bytes returns 0
            // and would pass for the end of the file. Growth stops at kMaxBytes + 1, as one byte
            // over the limit is enough to know the file is too large.
            if (got == text.size()) {
                if (text.size() > kMaxBytes) break;
                text.resize(std::min(text.size() * 2, kMaxBytes + 1));
            }
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = std::string("cannot be read (") + std::strerror(errno) + ")";
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        if (problem.empty() && got > kMaxBytes) problem = "is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
    }
    ::close(fd);
    // Thrown only after the descriptor is closed; the branches above just note the problem.
    if (!problem.empty()) throw ScriptError(path + ": the script " + problem);
    return fromText(text, path, fps);
}

ScriptInput ScriptInput::fromText(const std::string& text, const std::string& origin, double fps)
{
    // Frame steps are divided by fps below, so it must be finite and above zero.
    if (!std::isfinite(fps) || fps <= 0) fps = 60.0;
    ScriptInput script;
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3); // a UTF-8 byte-order mark
    int number = 0;
    double lastSeconds = 0;
    std::string lastTime;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Counts blank and comment lines too, so errors name the line an editor shows.
        ++number;
        // Cuts at the first '#' even inside a word, so no name can contain one.
        if (auto hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
        const auto w = wordsOf(raw);
        if (w.empty()) continue;
        auto bad = [&](const std::string& why) {
            return ScriptError(origin + ":" + std::to_string(number) + ": " + why);
        };
        Step st;
        st.line = number;
        std::string_view when = w[0];
        bool ok = false;
        // A fraction is accepted here: f1.5 falls due at frame 2, the first count not below it.
        if (!when.empty() && when[0] == 'f') {
            st.byFrame = true;
            st.at = parseNumber(when.substr(1), ok);
        } else {
            if (!when.empty() && when.back() == 's') when.remove_suffix(1);
            st.at = parseNumber(when, ok);
        }
        if (!ok || st.at < 0)
            throw bad("'" + excerpt(w[0]) + "' is not a time (seconds like 2.5, or a frame like f150)");
        if (w.size() < 2) throw bad("a step needs a verb after its time");
        // One clock for both forms: frame n is at n / fps seconds.
        const double seconds = st.byFrame ? st.at / fps : st.at;
        // The slack absorbs rounding when the two forms meet: at 60 fps, f150 is 2.5 s and may
        // stand beside a step at 2.5.
        if (!lastTime.empty() && seconds < lastSeconds - 1e-9)
            throw bad("steps must not go back in time ('" + excerpt(w[0]) + "' comes before '" + lastTime + "')");
        // Keeps the latest time seen, so steps that each fall back within the slack cannot add up
        // to a real step back.
        lastSeconds = std::max(lastSeconds, seconds);
        lastTime = excerpt(w[0]);
        const std::string_view verb = w[1];
        auto needArgs = [&](std::size_t n, const std::string& form) {
            // The two extra words are the time and the verb: "1.0 tap C" has three words for one
            // argument.
            if (w.size() != n + 2) throw bad("expected: <time> " + form);
        };
        auto nameOf = [&](std::string_view n) {
            if (n.size() > 128) throw bad("the name '" + excerpt(n) + "' is longer than 128 characters");
            return std::string(n);
        };
        auto key = [&](std::string_view word) {
            Key k;
            if (word.size() > 32 || !keyFromName(std::string(word), k))
                throw bad("unknown key '" + excerpt(word) + "'");
            return k;
        };
        if (verb == "down" || verb == "up" || verb == "tap") {
            needArgs(1, std::string(verb) + " <key>");
            st.verb = verb == "down" ? Verb::Down : verb == "up" ? Verb::Up : Verb::Tap;
            st.key = key(w[2]);
        } else if (verb == "press") {
            needArgs(1, "press <operation>");
            st.verb = Verb::Press;
            st.name = nameOf(w[2]);
        } else if (verb == "axis") {
            needArgs(3, "axis <name> <x> <y>");
            st.verb = Verb::Axis;
            st.name = nameOf(w[2]);
            bool okx = false, oky = false;
            const double x = parseNumber(w[3], okx), y = parseNumber(w[4], oky);
            // The bounds are checked as doubles, before the narrowing to float.
            if (!okx || !oky || std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
                throw bad("axis values must be numbers (from -1000000 to 1000000)");
            st.axis = {static_cast<float>(x), static_cast<float>(y)};
        } else if (verb == "capture") {
            needArgs(1, "capture <file>");
            st.verb = Verb::Capture;
            st.name = nameOf(w[2]);
        } else if (verb == "view") {
            st.verb = Verb::View;
            if (w.size() == 3 && w[2] == "off") {
                st.release = true;
            } else {
                if (w.size() != 8) throw bad("expected: <time> view <x> <y> <z> <x> <y> <z> (or view off)");
                float v[6];
                for (int i = 0; i < 6; ++i) {
                    bool valid = false;
                    const double x = parseNumber(w[static_cast<std::size_t>(i) + 2], valid);
                    if (!valid || std::fabs(x) > 1e5) throw bad("view points must be numbers (from -100000 to 100000)");
                    v[i] = static_cast<float>(x);
                }
                // The first point is where the view stands, the second what it looks at.
                st.eye = {v[0], v[1], v[2]};
                st.target = {v[3], v[4], v[5]};
            }
        } else if (verb == "quit") {
            needArgs(0, "quit");
            st.verb = Verb::Quit;
        } else {
            throw bad("unknown verb '" + excerpt(verb) + "' (down, up, tap, press, axis, capture, view, quit)");
        }
        script.steps_.push_back(std::move(st));
    }
    return script;
}

void ScriptInput::poll(Engine& engine)
{
    // Runs before any new step, so a key tapped again in this poll goes up before it goes down.
    for (Key k : releases_) engine.input().keyUp(k);
    releases_.clear();
    const auto& t = engine.time();
    while (next_ < steps_.size()) {
        const Step& st = steps_[next_];
        bool due = st.byFrame ? t.frameCount >= st.at : t.unscaledTime + 1e-9 >= st.at;
        // Later steps are not due before this one, so the walk can stop here. Several due steps
        // run in one poll, in script order.
        if (!due) break;
        // Moves on before acting, so a step whose action throws is not run again.
        ++next_;
        switch (st.verb) {
        case Verb::Down: engine.input().keyDown(st.key); break;
        case Verb::Up: engine.input().keyUp(st.key); break;
        case Verb::Tap:
            engine.input().keyDown(st.key);
            // finished() stays false until this release has been sent, even after the last step.
            releases_.push_back(st.key);
            break;
        case Verb::Press: engine.pressButton(st.name); break;
        case Verb::Axis: engine.input().setAxis(st.name, st.axis); break;
        case Verb::Capture: ScreenCapture::of(engine).capture(st.name); break;
        case Verb::View:
            if (st.release)
                ViewOverride::of(engine).release();
            else
                ViewOverride::of(engine).hold(st.eye, st.target);
            break;
        case Verb::Quit: engine.quit(); break;
        }
        // A tap is traced as "down" only; its release in the next poll leaves no trace line here.
        if (st.verb == Verb::Down || st.verb == Verb::Up || st.verb == Verb::Tap)
            engine.trace("key", std::string(st.verb == Verb::Up ? "up " : "down ") + keyName(st.key));
        else if (st.verb == Verb::Axis)
            engine.trace("axis", st.name + " " + std::to_string(st.axis.x) + " " + std::to_string(st.axis.y));
    }
}

} // namespace kb
