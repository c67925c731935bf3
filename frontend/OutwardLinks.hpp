#pragma once
// Opening an address (the store page, the maker's other games) from the
// front end's screens.

#include <string>

namespace kb {
class Engine;
}

namespace kelbrook {

// Writes the address to the log ("url to open : <address>") and hands it to
// the desktop's opener (platform/services/AddressOpener.hpp).
void openAddress(kb::Engine& engine, const std::string& address);

} // namespace kelbrook
