/*
 * Lists the places where shipped files may lie, worked out from the running program's own path,
 * and narrows them to the folders that exist.
 */
#include "app/AssetFolders.hpp"

#include <algorithm>
#include <filesystem>

namespace kelbrook {

namespace fs = std::filesystem;

std::vector<std::string> assetRoots()
{
    std::vector<std::string> roots;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // A program at /opt/k/bin/kelbrook gives /opt/k/bin/assets, then /opt/k/share/kelbrook.
        const fs::path bin = exe.parent_path();
        roots.push_back((bin / "assets").string());
        roots.push_back((bin.parent_path() / "share" / "kelbrook").lexically_normal().string());
    }
    roots.emplace_back("assets");
    return roots;
}

std::vector<std::string> assetFolders(const std::string& kind)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& root : assetRoots()) {
        const std::string dir = (fs::path(root) / kind).string();
        if (fs::is_directory(dir, ec) && std::find(found.begin(), found.end(), dir) == found.end())
            found.push_back(dir);
    }
    // Added even if it doesn't exist, so the list is never empty and assetFolder can take its
    // front.
    const std::string local = "assets/" + kind;
    if (std::find(found.begin(), found.end(), local) == found.end()) found.push_back(local);
    return found;
}

std::string assetFolder(const std::string& kind) { return assetFolders(kind).front(); }

} // namespace kelbrook
