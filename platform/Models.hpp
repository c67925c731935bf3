#pragma once
// The engine-wide parts of the component models: the clip registry, the
// sound settings, the joystick events and the driving settings. Each is found with its of()
// and made on first use; install them at boot, before the first frame, so
// that none is first made while the engine is stepping its systems (a
// physics contact handler, say).

#include <string>

namespace kb {

class Engine;

void installComponentModels(Engine& engine, const std::string& audioFolder = "assets/audio");

} // namespace kb
