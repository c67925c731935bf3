#pragma once
// Every scene of the game, registered by name.

namespace kb {
class Engine;
}

namespace kelbrook {

// Registers every scene the game can load.
void registerScenes(kb::Engine& engine);
// The scene a run starts in when none is asked for.
const char* firstScene();

} // namespace kelbrook
