#pragma once
// The engine's queue of waiting timed sequences.
//
// Sequences waiting on scaled or unscaled time sit in two heaps ordered by
// (wake time, start order), so a frame costs only the sequences it resumes;
// sequences waiting one frame sit in a list. Records are pooled, so a
// steady stream of waits allocates nothing.

#include "platform/Sequence.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kb {

class Component;

class Scheduler {
public:
    // Reports a sequence that stopped at a missing object or an error.
    using ErrorSink = std::function<void(const Component* owner, const std::string& name, std::exception_ptr)>;

    explicit Scheduler(ErrorSink sink) : sink_(std::move(sink)) {}
    ~Scheduler();

    // Runs the first step now; afterwards the sequence resumes from resume().
    void start(Component* owner, std::string name, Sequence seq);
    // Resume everything due at these clocks: frame waits first, then scaled
    // waits, then unscaled ones, each in the order they fall due.
    void resume(double gameTime, double realTime);
    // End every sequence whose owner is marked for removal.
    template <class Pred>
    void killWhere(Pred owned)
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
        std::uint32_t gen = 0;
        Component* owner = nullptr;
        std::string name;
    };
    struct Timed {
        double wake;
        std::uint64_t order;
        std::uint32_t rec, gen;
    };
    void run(std::uint32_t rec);
    void finish(std::uint32_t rec);
    void pushTimed(std::vector<Timed>& heap, double wake, std::uint32_t rec);
    void popDue(std::vector<Timed>& heap, double now);
    void frameWait(std::uint32_t rec);
    void wake(std::uint32_t rec, std::uint32_t gen);

    ErrorSink sink_;
    std::vector<Rec> recs_;
    std::vector<std::uint32_t> free_;
    std::vector<Timed> game_, real_;
    std::vector<Timed> frame_, due_;
    std::uint64_t order_ = 0;
    std::size_t live_ = 0;
    double gameNow_ = 0, realNow_ = 0;
};

} // namespace kb
