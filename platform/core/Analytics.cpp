/*
 * Keeps events in memory, writes each as a JSON line when the file is open, then tells the
 * listener.
 */
#include "platform/core/Analytics.hpp"

#include <nlohmann/json.hpp>


namespace kb {

bool Analytics::openFile(const std::string& path, AppendFile::Report report)
{
    return file_.open(path, "the analytics file", std::move(report));
}

void Analytics::customEvent(const std::string& name, double gameTime)
{
    events_.push_back({gameTime, name});
    if (file_.isOpen()) file_.writeLine(nlohmann::json{{"time", gameTime}, {"name", name}}.dump());
    // The listener gets a reference into the vector, good only until another event is added.
    if (onEvent) onEvent(events_.back());
}

bool Analytics::sent(const std::string& name) const
{
    for (auto& e : events_)
        if (e.name == name) return true;
    return false;
}

} // namespace kb
