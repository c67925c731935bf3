#pragma once
namespace kb {
class Scene;
}
namespace kelbrook {
// A small scene of its own that shows sequences, the time scale and destroy.
void buildDemoScene(kb::Scene& scene);
} // namespace kelbrook
