#pragma once
// A row of people, one in each of the animator's poses, and a rider on the
// patrol bike, on a square of pavement in the noon light: the gallery's
// picture of the poses (tools/gallery.sh), and a place to look at a body.

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kPosesScene = "Poses";

// Along x from -6 to 6 at z = 0, facing the camera that looks north at them
// from z = -7: standing, "Idel", "walk", "run", "talk", "Fight", "stop",
// "sit" (on a bench), then the rider at x = 8.
void buildPosesScene(kb::Scene& scene);

} // namespace kelbrook
