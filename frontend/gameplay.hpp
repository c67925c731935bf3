#pragma once
// gameplay: the vehicle showroom script. Here only the vehicle index it passes
// on to the gameplay scene; the showroom itself comes with the front-end work.

#include "platform/core/GameObject.hpp"

#include <cstdint>

class gameplay : public kb::Component {
public:
    // The chosen patrol vehicle: 0 the bike, 1 to 3 the cars. Outlives scene loads.
    static std::int32_t count;
};
