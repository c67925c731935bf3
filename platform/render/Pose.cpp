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
} // namespace

void setPoseSwitches(PoseSwitches s) { switches() = std::move(s); }

const PoseSwitches& poseSwitches() { return switches(); }

bool anySwitchOn(const Animator& anim, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return anim.getBool(n); });
}

} // namespace kb
