#pragma once
#include <string>

namespace kb {

// Where the game keeps its store, log and analytics: the given folder, else
// $KELBROOK_DATA_DIR, else $XDG_DATA_HOME/kelbrook, else ~/.local/share/kelbrook.
std::string resolveDataDir(const std::string& fromCommandLine);

} // namespace kb
