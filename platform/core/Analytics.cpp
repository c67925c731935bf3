#include "platform/core/Analytics.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace kb {

Analytics::~Analytics()
{
    if (file_) std::fclose(file_);
}

bool Analytics::openFile(const std::string& path)
{
    std::error_code ec;
    auto dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    if (file_) std::fclose(file_);
    file_ = f;
    return true;
}

void Analytics::customEvent(const std::string& name, double gameTime)
{
    events_.push_back({gameTime, name});
    if (file_) {
        nlohmann::json j{{"time", gameTime}, {"name", name}};
        std::string line = j.dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
    if (onEvent) onEvent(events_.back());
}

bool Analytics::sent(const std::string& name) const
{
    for (auto& e : events_)
        if (e.name == name) return true;
    return false;
}

} // namespace kb
