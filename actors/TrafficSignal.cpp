/*
 * Advances a junction's cycle by the frame time and switches the lamps of its heads just when the
 * phase changes.
 */
#include "actors/TrafficSignal.hpp"

#include "platform/core/Engine.hpp"

#include <algorithm>
#include <cmath>

void TrafficSignal::update()
{
    const float dt = engine().time().deltaTime;
    const float c = cycle();
    if (c <= 0.0f) return;
    // A negative t_ means not yet started. The offset is wrapped into the cycle: 25 s in a 20 s
    // cycle starts at 5 s.
    if (t_ < 0.0f) t_ = std::fmod(std::max(offset, 0.0f), c);
    t_ = std::fmod(t_ + dt, c);
    // With green 8 and amber 2 the phases end at 8, 10, 18 and 20 s.
    int phase = t_ < green ? 0 : t_ < green + amber ? 1 : t_ < 2.0f * green + amber ? 2 : 3;
    if (phase == phase_) return;
    phase_ = phase;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const bool first = i < 2;
        const bool go = first ? phase == 0 : phase == 2;
        const bool wait = first ? phase == 1 : phase == 3;
        auto set = [](kb::Ref<kb::Light>& l, bool on) {
            if (kb::Light* p = l.get()) p->setEnabled(on);
        };
        set(heads[i].green, go);
        set(heads[i].amber, wait);
        set(heads[i].red, !go && !wait);
    }
}
