#pragma once
// Opening an address (the store page, the maker's other games) from the
// front end's screens.

#include <string>

namespace kb {
class Engine;
}

namespace kelbrook {

// Hands the address to the system's opener; until the game has one, the
// address is only written to the log ("url to open : <address>").
void openAddress(kb::Engine& engine, const std::string& address);

} // namespace kelbrook
