#pragma once
// Where the program finds what it ships (the clips, the front end's
// pictures): next to the program in a build folder (<bin>/assets), in an
// installed tree (<prefix>/bin/kelbrook with <prefix>/share/kelbrook), else
// in the working folder's assets/.

#include <string>
#include <vector>

namespace kelbrook {

// The folders that may hold the program's assets, most likely first: those
// beside the program's own location, then "assets".
std::vector<std::string> assetRoots();
// The first <root>/<kind> that is a folder ("audio", "sprites"), else
// "assets/<kind>".
std::string assetFolder(const std::string& kind);
// Every <root>/<kind> that is a folder, and "assets/<kind>" last.
std::vector<std::string> assetFolders(const std::string& kind);

} // namespace kelbrook
