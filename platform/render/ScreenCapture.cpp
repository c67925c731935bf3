#include "platform/render/ScreenCapture.hpp"

#include <filesystem>
#include <memory>

namespace kb {

namespace fs = std::filesystem;

ScreenCapture& ScreenCapture::of(Engine& engine)
{
    if (auto* s = engine.system<ScreenCapture>()) return *s;
    auto owned = std::make_unique<ScreenCapture>(engine);
    ScreenCapture& ref = *owned;
    engine.addSystem(std::move(owned));
    return ref;
}

std::string screenshotPath(const Engine& engine, const std::string& name)
{
    if (name.empty()) return {};
    fs::path p(name);
    for (const auto& part : p)
        if (part == "..") return {};
    if (p.is_absolute()) return p.string();
    const std::string& dir = engine.config().dataDir;
    return dir.empty() ? p.string() : (fs::path(dir) / p).string();
}

bool fileExists(const Engine& engine, const std::string& name)
{
    std::string path = screenshotPath(engine, name);
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool ScreenCapture::capture(const std::string& name)
{
    std::string path = screenshotPath(*engine_, name);
    if (path.empty()) {
        engine_->log().warning("Screen capture: '" + name + "' is not a file name in the game's folder");
        return false;
    }
    pending_.push_back(path);
    requested_.push_back(path);
    if (requested_.size() > kKept) requested_.pop_front();
    engine_->trace("capture", path);
    return true;
}

std::vector<std::string> ScreenCapture::takePending()
{
    std::vector<std::string> out;
    out.swap(pending_);
    return out;
}

void ScreenCapture::afterLateUpdate()
{
    if (windowAttached_ || pending_.empty()) return;
    for (auto& path : pending_) engine_->log().info("Screen capture: no window, nothing written to " + path);
    pending_.clear();
}

} // namespace kb
