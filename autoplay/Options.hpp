#pragma once
// The autoplay's command-line choices: which levels, which vehicles, the seed.

#include <string>
#include <vector>

namespace autoplay {

// "0-11", "3", "0,2,5-7": levels 0 to 11 in the order given, no repeats.
// "" on success, else why the text is not a list of levels.
std::string parseLevels(const std::string& text, std::vector<int>& out);
// "0" to "3", a list like "0,1" (in that order), or "all" (0, 1, 2, 3 in turn).
std::string parseVehicles(const std::string& text, std::vector<int>& out);

} // namespace autoplay
