/*
 * Logs the address first, so the log names it even if the opener then fails.
 */
#include "frontend/OutwardLinks.hpp"

#include "platform/core/Engine.hpp"
#include "platform/services/AddressOpener.hpp"

namespace kelbrook {

void openAddress(kb::Engine& engine, const std::string& address)
{
    engine.log().info("url to open : " + address);
    kb::AddressOpener::of(engine).open(address);
}

} // namespace kelbrook
