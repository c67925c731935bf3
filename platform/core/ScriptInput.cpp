#include "platform/core/ScriptInput.hpp"

#include "platform/core/Engine.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace kb {

namespace {
double parseNumber(const std::string& s, bool& ok)
{
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
    return v;
}
} // namespace

ScriptInput ScriptInput::fromFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw ScriptError(path + ": cannot open the script");
    std::stringstream ss;
    ss << in.rdbuf();
    return fromText(ss.str(), path);
}

ScriptInput ScriptInput::fromText(const std::string& text, const std::string& origin)
{
    ScriptInput script;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    double last = -1;
    bool lastByFrame = false;
    while (std::getline(lines, raw)) {
        ++number;
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto bad = [&](const std::string& why) {
            return ScriptError(origin + ":" + std::to_string(number) + ": " + why);
        };
        Step st;
        st.line = number;
        std::string when = w[0];
        bool ok = false;
        if (!when.empty() && when[0] == 'f') {
            st.byFrame = true;
            st.at = parseNumber(when.substr(1), ok);
        } else {
            if (!when.empty() && when.back() == 's') when.pop_back();
            st.at = parseNumber(when, ok);
        }
        if (!ok || st.at < 0) throw bad("'" + w[0] + "' is not a time (seconds like 2.5, or a frame like f150)");
        if (w.size() < 2) throw bad("a step needs a verb after its time");
        if (last >= 0 && st.byFrame == lastByFrame && st.at < last) throw bad("steps must not go back in time");
        last = st.at;
        lastByFrame = st.byFrame;
        const std::string& verb = w[1];
        auto needArgs = [&](std::size_t n, const char* form) {
            if (w.size() != n + 2) throw bad(std::string("expected: <time> ") + form);
        };
        auto key = [&](const std::string& name) {
            Key k;
            if (!keyFromName(name, k)) throw bad("unknown key '" + name + "'");
            return k;
        };
        if (verb == "down" || verb == "up" || verb == "tap") {
            needArgs(1, (verb + " <key>").c_str());
            st.verb = verb == "down" ? Verb::Down : verb == "up" ? Verb::Up : Verb::Tap;
            st.key = key(w[2]);
        } else if (verb == "press") {
            needArgs(1, "press <operation>");
            st.verb = Verb::Press;
            st.name = w[2];
        } else if (verb == "axis") {
            needArgs(3, "axis <name> <x> <y>");
            st.verb = Verb::Axis;
            st.name = w[2];
            bool okx = false, oky = false;
            st.axis = {static_cast<float>(parseNumber(w[3], okx)), static_cast<float>(parseNumber(w[4], oky))};
            if (!okx || !oky) throw bad("axis values must be numbers");
        } else if (verb == "quit") {
            needArgs(0, "quit");
            st.verb = Verb::Quit;
        } else {
            throw bad("unknown verb '" + verb + "' (down, up, tap, press, axis, quit)");
        }
        script.steps_.push_back(std::move(st));
    }
    return script;
}

void ScriptInput::poll(Engine& engine)
{
    for (Key k : releases_) engine.input().keyUp(k);
    releases_.clear();
    const auto& t = engine.time();
    while (next_ < steps_.size()) {
        const Step& st = steps_[next_];
        bool due = st.byFrame ? t.frameCount >= st.at : t.unscaledTime + 1e-9 >= st.at;
        if (!due) break;
        ++next_;
        switch (st.verb) {
        case Verb::Down: engine.input().keyDown(st.key); break;
        case Verb::Up: engine.input().keyUp(st.key); break;
        case Verb::Tap:
            engine.input().keyDown(st.key);
            releases_.push_back(st.key);
            break;
        case Verb::Press: engine.pressButton(st.name); break;
        case Verb::Axis: engine.input().setAxis(st.name, st.axis); break;
        case Verb::Quit: engine.quit(); break;
        }
        if (st.verb == Verb::Down || st.verb == Verb::Up || st.verb == Verb::Tap)
            engine.trace("key", std::string(st.verb == Verb::Up ? "up " : "down ") + keyName(st.key));
        else if (st.verb == Verb::Axis)
            engine.trace("axis", st.name + " " + std::to_string(st.axis.x) + " " + std::to_string(st.axis.y));
    }
}

} // namespace kb
