#pragma once
// PoliceLights: the patrol vehicle's flashing lights and siren. The mission
// controller only enables it on the bike; the lights and the siren come with
// the traffic and props work.

#include "platform/core/GameObject.hpp"

class PoliceLights : public kb::Component {};
