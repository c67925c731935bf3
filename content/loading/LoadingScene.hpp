#pragma once
// The loading scene ("Loading"): a bar while it adds the gameplay scene, and
// it stays loaded underneath.

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kLoadingScene = "Loading";

void buildLoadingScene(kb::Scene& scene);

} // namespace kelbrook
