#pragma once
// Timed input for the headless runner, read from a text file.
//
// One step a line: a time, a verb and its arguments; '#' starts a comment.
//   <time> down <key>            hold a key (Escape, C, F9, W, A, S, D, Up, ...)
//   <time> up <key>              release it
//   <time> tap <key>             down now, up in the next frame
//   <time> press <operation>     click the button bound to it ("Play", "Menu.Play")
//   <time> axis <name> <x> <y>   set a two-axis input (a joystick) until changed
//   <time> capture <file>        a screenshot of that frame (PNG; relative to the data folder)
//   <time> view <x y z> <x y z>  hold the view at a point looking at another (ViewOverride.hpp)
//   <time> view off              let it go: the scenes' cameras are seen again
//   <time> quit                  stop the run
// A time is seconds of the runner's clock (unscaled: pauses don't stop it),
// "2.5" or "2.5s", or a frame number, "f150". Steps must not go back in time:
// frame steps and second steps are ordered on one clock, a frame n being at
// n / fps seconds. A script is a regular file of at most kMaxBytes; a UTF-8
// byte-order mark is skipped; errors quote at most a short excerpt.

#include "platform/core/Input.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptInput : public InputSource {
public:
    enum class Verb { Down, Up, Tap, Press, Axis, Capture, View, Quit };
    struct Step {
        int line = 0;
        bool byFrame = false;
        double at = 0; // seconds, or a frame number when byFrame
        Verb verb = Verb::Down;
        Key key = Key::Escape;
        std::string name;
        glm::vec2 axis{0.0f};
        bool release = false; // view off
        glm::vec3 eye{0.0f}, target{0.0f};
    };

    static constexpr std::size_t kMaxBytes = 4u << 20;

    // Throws ScriptError naming the file and line of the first bad step.
    // fps: the runner's frames per second, which places frame steps on the
    // clock of the second steps.
    static ScriptInput fromFile(const std::string& path, double fps = 60.0);
    static ScriptInput fromText(const std::string& text, const std::string& origin = "script", double fps = 60.0);

    void poll(Engine& engine) override;
    bool finished() const { return next_ >= steps_.size() && releases_.empty(); }
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<Key> releases_;
};

} // namespace kb
