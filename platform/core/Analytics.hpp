#pragma once
// Analytics custom events: a name each, appended as JSON lines
// {"time": <game seconds>, "name": "..."} to a file, and kept for tests.

#include <cstdio>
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
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    bool openFile(const std::string& path);
    void customEvent(const std::string& name, double gameTime);
    const std::vector<Event>& events() const { return events_; }
    bool sent(const std::string& name) const;
    std::function<void(const Event&)> onEvent; // the trace listens here

private:
    std::FILE* file_ = nullptr;
    std::vector<Event> events_;
};

} // namespace kb
