/*
 * Keeps a sliding window of frame times with a running sum and works out percentiles from a sorted
 * copy on request; separately, writes one text row per frame to a file.
 */
#include "platform/window/FrameTimes.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kb::window {

void FrameTimes::add(double ms)
{
    if (!std::isfinite(ms) || ms < 0.0) return;
    times_.push_back(ms);
    sum_ += ms;
    // The oldest goes only while the rest still fill the span: with 5 seconds, a total of 5010 ms
    // and a 16 ms front stay, since 4994 is too little.
    while (times_.size() > 1 && sum_ - times_.front() >= seconds_ * 1000.0) {
        sum_ -= times_.front();
        times_.pop_front();
    }
}

FrameTimes::Summary FrameTimes::summary() const
{
    Summary s;
    if (times_.empty()) return s;
    // Sorted in a copy, because times_ must keep its order of arrival for add() to drop the
    // oldest.
    sorted_.assign(times_.begin(), times_.end());
    std::sort(sorted_.begin(), sorted_.end());
    const std::size_t n = sorted_.size();
    auto rank = [&](double p) {
        // Ranks count from 1: of 10 frames the median is rank 5 (index 4), and p95 gives 9.5,
        // rounded up to rank 10.
        auto r = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
        return sorted_[std::clamp<std::size_t>(r, 1, n) - 1];
    };
    s.frames = static_cast<int>(n);
    s.median = rank(0.5);
    s.p95 = rank(0.95);
    s.p99 = rank(0.99);
    s.worst = sorted_.back();
    return s;
}

void FrameTimes::clear()
{
    times_.clear();
    sum_ = 0.0;
}

FrameLog::~FrameLog() { close(); }

bool FrameLog::open(const std::string& path, std::string& error)
{
    close();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write the frame log " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    file_ = f;
    path_ = path;
    failed_ = false;
    std::fputs("frame\tms\trender_scale\tdraw_calls\ttriangles\n", file_);
    return true;
}

void FrameLog::write(long frame, double ms, double renderScale, int drawCalls, long triangles)
{
    // After one failed write the rest are dropped quietly until open() starts a new file.
    if (!file_ || failed_) return;
    if (std::fprintf(file_, "%ld\t%.3f\t%.3f\t%d\t%ld\n", frame, ms, renderScale, drawCalls, triangles) < 0)
        failed_ = true;
}

void FrameLog::close()
{
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace kb::window
