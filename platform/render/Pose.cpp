/*
 * Keeps one process-wide set of switch names, with a version that starts at 0 and rises when a
 * different set replaces it.
 */
#include "platform/render/Pose.hpp"

#include "platform/render/Animator.hpp"

#include <algorithm>
#include <utility>

namespace kb {

namespace {
PoseSwitches& switches()
{
    static PoseSwitches s;
    return s;
}
std::uint64_t gVersion = 0;
} // namespace

void setPoseSwitches(PoseSwitches s)
{
    // An equal set leaves the version alone, so what readers worked out from it stays valid.
    if (s == switches()) return;
    switches() = std::move(s);
    ++gVersion;
}

std::uint64_t poseSwitchesVersion() { return gVersion; }

const PoseSwitches& poseSwitches() { return switches(); }

bool anySwitchOn(const Animator& anim, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return anim.getBool(n); });
}

} // namespace kb
