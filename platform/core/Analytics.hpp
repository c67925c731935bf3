#pragma once
// Analytics custom events: a name each, appended as JSON lines
// {"time": <game seconds>, "name": "..."} to a file, and kept for tests.

#include "platform/core/AppendFile.hpp"

#include <functional>
#include <string>
#include <vector>

namespace kb {

class Analytics {
public:
    struct Event {
        double time;
        std::string name;
    };
    Analytics() = default;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Append the events to this file from now on; a file that cannot be
    // opened or written is reported once through `report` (the log).
    bool openFile(const std::string& path, AppendFile::Report report = {});
    void customEvent(const std::string& name, double gameTime);
    const std::vector<Event>& events() const { return events_; }
    bool sent(const std::string& name) const;
    std::function<void(const Event&)> onEvent; // the trace listens here

private:
    AppendFile file_;
    std::vector<Event> events_;
};

} // namespace kb
