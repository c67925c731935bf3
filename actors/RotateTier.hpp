#pragma once
// RotateTier: a tyre that spins for show. The mission controller only enables
// and disables it; the spinning comes with the traffic and props work.

#include "platform/core/GameObject.hpp"

class RotateTier : public kb::Component {};
