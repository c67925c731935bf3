#pragma once
// The world behind the components: physics (Bullet) and navigation
// (Recast/Detour). The game's engine and the tests install it the same way:
//
//   kb::Engine engine(config);
//   kb::installWorld(engine);
//
// Installing it twice is harmless.

namespace kb {

class Engine;

void installWorld(Engine& engine);

} // namespace kb
