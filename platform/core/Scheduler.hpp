#pragma once
// The engine's queue of waiting timed sequences.
//
// Sequences waiting on scaled or unscaled time sit in timer wheels of
// 1/1024 s ticks (a wait beyond the wheel's four seconds waits in a heap
// until it comes within range), so a frame costs only the ticks it passes
// and the sequences it resumes; the tick that holds "now" is checked entry
// by entry, so a wait never ends early. Sequences waiting one frame sit in
// a list. Records are pooled, so a steady stream of waits allocates nothing.

#include "platform/core/Sequence.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kb {

class Component;

// Wake-ups by time; pops come in tick order, then in the order they were pushed.
class TimerWheel {
public:
    struct Entry {
        double wake;
        std::uint32_t rec, gen;
    };
    TimerWheel();
    void push(double wake, std::uint32_t rec, std::uint32_t gen);
    // Appends every entry due at `now` (wake <= now, within slack) to out.
    void popDue(double now, std::vector<Entry>& out);
    std::size_t size() const { return inWheel_ + far_.size(); }

private:
    static constexpr double kTicksPerSecond = 1024.0;
    static constexpr std::int64_t kSlots = 4096;
    static std::int64_t tickOf(double t);
    std::vector<Entry>& slot(std::int64_t tick) { return slots_[static_cast<std::size_t>(tick % kSlots)]; }
    void refill();
    std::vector<std::vector<Entry>> slots_;
    std::vector<Entry> far_; // min-heap on wake: beyond the wheel's span
    std::int64_t base_ = 0;  // the first tick not yet emptied
    std::size_t inWheel_ = 0;
};

class Scheduler {
public:
    // Reports a sequence that stopped at a missing object or an error.
    using ErrorSink = std::function<void(const Component* owner, const std::string& name, std::exception_ptr)>;

    explicit Scheduler(ErrorSink sink)
        : sink_(std::move(sink))
    {
    }
    ~Scheduler();

    // Runs the first step now; afterwards the sequence resumes from resume().
    void start(Component* owner, std::string name, Sequence seq);
    // Resume everything due at these clocks: frame waits first, then scaled
    // waits, then unscaled ones, each in the order they fall due.
    void resume(double gameTime, double realTime);
    // End every sequence whose owner is marked for removal.
    template <class Pred> void killWhere(Pred owned)
    {
        for (std::uint32_t i = 0; i < recs_.size(); ++i)
            if (recs_[i].handle && owned(recs_[i].owner)) finish(i);
    }
    std::size_t running() const { return live_; }
    // The engine's clocks at this frame; waits count from here.
    void setClock(double gameTime, double realTime) { gameNow_ = gameTime, realNow_ = realTime; }
    double now(bool realtime) const { return realtime ? realNow_ : gameNow_; }

private:
    friend struct WaitSeconds;
    friend struct WaitFrame;
    friend struct WaitOperation;
    friend class AsyncOperation;
    struct Rec {
        Sequence::Handle handle;
        Component* owner = nullptr;
        std::uint32_t gen = 0;
    };
    using Entry = TimerWheel::Entry;
    void run(std::uint32_t rec);
    void finish(std::uint32_t rec);
    void frameWait(std::uint32_t rec);
    void timedWait(bool realtime, double seconds, std::uint32_t rec);
    void wake(std::uint32_t rec, std::uint32_t gen);

    ErrorSink sink_;
    std::vector<Rec> recs_;
    std::vector<std::string> names_; // by record, for log lines
    std::vector<std::uint32_t> free_;
    TimerWheel game_, real_;
    std::vector<Entry> frame_, due_;
    std::size_t live_ = 0;
    double gameNow_ = 0, realNow_ = 0;
};

} // namespace kb
