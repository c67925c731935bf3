/*
 * Runs coroutines in steps, each as a record in a reused slot. A step ends by waiting, and the
 * awaitable files the record in a time heap, the frame list or an operation's waiters. resume()
 * collects what is due and runs it, and a finished sequence gives its slot back. Each wait carries
 * the slot's generation, so one left over from an ended sequence is ignored.
 */
#include "platform/Scheduler.hpp"

#include <algorithm>

namespace kb {

namespace {
// The standard heap keeps the greatest element in front, so the reversed test brings the earliest
// wake there; equal times go by order.
struct Later {
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return a.wake != b.wake ? a.wake > b.wake : a.order > b.order;
    }
};
// Floating sums of frame times land a hair short of round numbers.
constexpr double kSlack = 1e-6;
} // namespace

Scheduler::~Scheduler()
{
    for (auto& r : recs_)
        if (r.handle) r.handle.destroy();
}

void Scheduler::start(Component* owner, std::string name, Sequence seq)
{
    auto h = seq.release();
    if (!h) return;
    std::uint32_t r;
    if (!free_.empty()) {
        r = free_.back();
        free_.pop_back();
    } else {
        r = static_cast<std::uint32_t>(recs_.size());
        recs_.emplace_back();
    }
    recs_[r].handle = h;
    recs_[r].owner = owner;
    recs_[r].name = std::move(name);
    // Must be set before run(), because the first step may already wait, and waiting reads both.
    h.promise().scheduler = this;
    h.promise().record = r;
    ++live_;
    run(r);
}

void Scheduler::run(std::uint32_t r)
{
    // Copied out, since a step that starts another sequence can make recs_ grow and move.
    auto h = recs_[r].handle;
    h.resume();
    if (h.done()) {
        // Reported before finish(), which clears the owner.
        if (auto err = h.promise().error) sink_(recs_[r].owner, recs_[r].name, err);
        finish(r);
    }
}

void Scheduler::finish(std::uint32_t r)
{
    Rec& rec = recs_[r];
    if (!rec.handle) return;
    rec.handle.destroy();
    rec.handle = {};
    rec.owner = nullptr;
    // Invalidates waits still queued for this slot, so the heaps needn't be searched.
    ++rec.gen;
    free_.push_back(r);
    --live_;
}

void Scheduler::pushTimed(std::vector<Timed>& heap, double wake, std::uint32_t rec)
{
    heap.push_back({wake, order_++, rec, recs_[rec].gen});
    std::push_heap(heap.begin(), heap.end(), Later{});
}

void Scheduler::popDue(std::vector<Timed>& heap, double now)
{
    // With the slack, a wake at 2.0 is due when the clock reads 1.9999995.
    while (!heap.empty() && heap.front().wake <= now + kSlack) {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        due_.push_back(heap.back());
        heap.pop_back();
    }
}

void Scheduler::frameWait(std::uint32_t rec) { frame_.push_back({gameNow_, order_++, rec, recs_[rec].gen}); }

void Scheduler::resume(double gameTime, double realTime)
{
    setClock(gameTime, realTime);
    // Frame waits first, then scaled waits, then unscaled ones, each in the
    // order they fall due. What these steps start waits for the next call.
    due_.clear();
    due_.swap(frame_);
    popDue(game_, gameNow_);
    popDue(real_, realNow_);
    for (std::size_t i = 0; i < due_.size(); ++i) {
        const Timed t = due_[i];
        // An earlier step in this loop may have ended this sequence.
        if (t.rec < recs_.size() && recs_[t.rec].gen == t.gen && recs_[t.rec].handle) run(t.rec);
    }
    due_.clear();
}

void Scheduler::wake(std::uint32_t rec, std::uint32_t gen)
{
    // Only queues the sequence; it continues at a later resume(), not inside complete().
    if (rec < recs_.size() && recs_[rec].gen == gen && recs_[rec].handle)
        frame_.push_back({gameNow_, order_++, rec, gen});
}

// ---------------------------------------------------------------- awaitables

void WaitSeconds::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    Scheduler& s = *p.scheduler;
    s.pushTimed(realtime ? s.real_ : s.game_, s.now(realtime) + seconds, p.record);
}

void WaitFrame::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    p.scheduler->frameWait(p.record);
}

void WaitOperation::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    op->scheduler_ = p.scheduler;
    op->waiters_.push_back({p.record, p.scheduler->recs_[p.record].gen});
}

void AsyncOperation::complete()
{
    if (done_) return;
    done_ = true;
    if (scheduler_)
        for (auto [rec, gen] : waiters_) scheduler_->wake(rec, gen);
    waiters_.clear();
}

} // namespace kb
