#include "frontend/OutwardLinks.hpp"

#include "platform/core/Engine.hpp"

namespace kelbrook {

void openAddress(kb::Engine& engine, const std::string& address) { engine.log().info("url to open : " + address); }

} // namespace kelbrook
