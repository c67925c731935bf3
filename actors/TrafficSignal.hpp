#pragma once
// TrafficSignal: a junction's traffic lights on a cycle. Heads 0 and 1 (the
// north-south traffic) and heads 2 and 3 (east-west) take turns: green for
// `green` seconds, amber for `amber`, then red while the other pair runs.
// Each head's lamps are Lights, red, amber, green; a lit lamp is enabled.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Render.hpp"

#include <vector>

class TrafficSignal : public kb::Component {
public:
    struct Head {
        kb::Ref<kb::Light> red, amber, green;
    };
    std::vector<Head> heads; // 0, 1 one direction; 2, 3 the other
    float green = 8.0f;
    float amber = 2.0f;
    float offset = 0.0f; // seconds into the cycle at the start, so junctions differ

    void update() override;
    // Where the cycle is: 0 while heads 0 and 1 are green, 1 amber, 2 while
    // heads 2 and 3 are green, 3 amber.
    int phase() const { return phase_; }
    float cycle() const { return 2.0f * (green + amber); }

private:
    float t_ = -1.0f;
    int phase_ = -1;
};
