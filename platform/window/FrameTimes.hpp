#pragma once
// The frame times a player feels: each frame's time from one picture shown
// to the next, kept for the last few seconds, with their median, 95th and
// 99th percentiles and the worst of them (the overlay shows these), and a
// file that takes every frame's time as it comes (--frame-log), so that a
// benchmark and a player measure the same thing.
//
//   FrameTimes times;             // the last 5 seconds
//   times.add(16.9);              // once a frame, in milliseconds
//   FrameTimes::Summary s = times.summary();

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace kb::window {

class FrameTimes {
public:
    explicit FrameTimes(double seconds = 5.0)
        : seconds_(seconds)
    {
    }
    // A frame of `ms` milliseconds; the oldest go once the kept ones add up
    // to more than the span (the last one always stays).
    void add(double ms);
    struct Summary {
        int frames = 0;
        double median = 0.0, p95 = 0.0, p99 = 0.0, worst = 0.0; // milliseconds
    };
    // Over the frames kept: the nearest-rank percentiles (the p95 is a frame
    // that 95 % of the frames are no slower than). All 0 with no frames.
    Summary summary() const;
    void clear();

private:
    double seconds_;
    double sum_ = 0.0;
    std::deque<double> times_;
    mutable std::vector<double> sorted_;
};

// One line per frame: its number, its time in milliseconds, the render
// scale of the 3D view and the 3D view's draw calls and triangles (all its
// passes), tab-separated under a header line.
class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    // Creates (or empties) the file; false with `error` saying why.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    void write(long frame, double ms, double renderScale, int drawCalls, long triangles);
    // Writes out what is buffered; the destructor does too.
    void close();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

} // namespace kb::window
