/*
 * Takes the first choice that is not empty, so a variable set to an empty string counts as unset;
 * the last resort is relative to the working directory.
 */
#include "platform/core/DataDir.hpp"

#include <cstdlib>

namespace kb {

std::string resolveDataDir(const std::string& fromCommandLine)
{
    if (!fromCommandLine.empty()) return fromCommandLine;
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (auto d = env("KELBROOK_DATA_DIR"); !d.empty()) return d;
    if (auto x = env("XDG_DATA_HOME"); !x.empty()) return x + "/kelbrook";
    if (auto h = env("HOME"); !h.empty()) return h + "/.local/share/kelbrook";
    return "./kelbrook-data";
}

} // namespace kb
