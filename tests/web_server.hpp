#pragma once
// A small web server for the tests, on 127.0.0.1 at a port the system picks:
// fixed bodies by path, and the failures a real server shows (a stall that
// only ends when the test ends, a body of any size with or without a
// length, redirect chains). Every request is counted by path.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace webtest {

class WebServer {
public:
    WebServer()
    {
        server_.Get(R"(/stall.*)", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            // Sends nothing until the test ends (or a minute has passed).
            for (int i = 0; i < 6000 && !closing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        server_.Get(R"(/bytes/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        // The same without a length: sent in pieces until the size is reached.
        server_.Get(R"(/chunked/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            const std::size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(
                "text/plain", [total, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                    if (sent >= total) {
                        sink.done();
                        return true;
                    }
                    std::string piece(std::min<std::size_t>(1024, total - sent), 'y');
                    sent += piece.size();
                    return sink.write(piece.data(), piece.size());
                });
        });
        // /hops/N redirects N times, then lands on /hops/0 ("landed").
        server_.Get(R"(/hops/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("landed", "text/plain");
            else
                res.set_redirect("/hops/" + std::to_string(n - 1));
        });
        server_.Get(R"(/to-file)", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_redirect("file:///etc/hostname");
        });
        server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            std::lock_guard lock(m_);
            auto it = bodies_.find(req.path);
            if (it == bodies_.end()) {
                res.status = 404;
                res.set_content("no such page", "text/plain");
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        // One request a connection: an idle kept-alive connection would hold
        // a server thread, and the server's stop, for seconds.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the server runs would be missed, and its thread never end.
        for (int i = 0; i < 1000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WebServer()
    {
        closing_ = true;
        server_.stop();
        thread_.join();
    }
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Serves body at path from now on.
    void serve(const std::string& path, std::string body)
    {
        std::lock_guard lock(m_);
        bodies_[path] = std::move(body);
    }
    void remove(const std::string& path)
    {
        std::lock_guard lock(m_);
        bodies_.erase(path);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int hits(const std::string& path)
    {
        std::lock_guard lock(m_);
        return hits_[path];
    }
    bool up() const { return port_ > 0; }

private:
    void count(const std::string& path)
    {
        std::lock_guard lock(m_);
        ++hits_[path];
    }

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> closing_{false};
    std::mutex m_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, int> hits_;
};

} // namespace webtest
