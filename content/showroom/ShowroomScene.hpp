#pragma once
// The vehicle showroom ("Inappurchase", also loaded as "inappurchase").

namespace kb {
class Scene;
}

namespace kelbrook {

inline constexpr const char* kShowroomScene = "Inappurchase";

void buildShowroomScene(kb::Scene& scene);

} // namespace kelbrook
