#pragma once
// Character animation as the scripts see it: named parameters (switches,
// numbers, triggers) that the animation controller reads, a playback speed
// and the component's enabled flag.
//
//   anim.setBool("walk", true);
//   anim.speed = 1.5f;
//
// The parameters are plain state: the scripts write them and the window's
// poser (Pose.hpp) reads them each frame to pose the parts it draws, so a
// headless run, where nothing reads them, behaves the same. Nothing consumes
// triggers yet; they stay set until a script resets them. Any name may be
// set; a name never set reads as false / 0. Values are kept while the
// animator is disabled, so a switch set on a disabled animator is there when
// it is enabled again. Every write is also recorded (the most recent kKept),
// for tests.

#include "platform/core/GameObject.hpp"
#include "platform/core/RecentLog.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class Animator : public Component {
public:
    enum class Kind : std::uint8_t { Bool, Float, Int, Trigger };

    float speed = 1.0f;     // playback speed; 1 is normal
    std::string controller; // the animation controller's name in the game's art

    void setBool(std::string_view name, bool v);
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int v);
    int getInteger(std::string_view name) const;
    // A trigger stays set until the controller consumes it or it is reset.
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool triggerSet(std::string_view name) const;
    // For the backend: true, and clears it, when the trigger was set.
    bool consumeTrigger(std::string_view name);

    // A parameter: its name, kind and value (bools and triggers as 0 or 1).
    struct Parameter {
        std::string name;
        Kind kind;
        float value;
    };
    const std::vector<Parameter>& parameters() const { return params_; }

    // One write: which parameter, the value written and whether it changed.
    struct Write {
        std::uint32_t parameter; // index into parameters()
        float value;
        bool changed;
        double gameTime;
    };
    static constexpr std::size_t kKept = 128;
    // The most recent writes, oldest first, and all writes ever.
    std::vector<Write> writes() const;
    std::uint64_t writeCount() const { return log_.total(); }
    // How many of the kept writes went to this parameter.
    int writesTo(std::string_view name) const;

private:
    Parameter* find(std::string_view name);
    const Parameter* find(std::string_view name) const;
    void write(std::string_view name, Kind kind, float v);

    std::vector<Parameter> params_;
    RecentLog<Write, kKept> log_;
};

} // namespace kb
