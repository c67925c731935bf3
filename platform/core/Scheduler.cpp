/*
 * Runs coroutines step by step and decides when each goes on. Starting a sequence gives it a
 * record and runs it to its first suspension; the awaitable it stops at files its record and
 * generation in a timer wheel, in the frame list or with an operation. Once per call, resume()
 * gathers the due entries and steps them. A record's generation rises when its sequence ends, so
 * entries left behind no longer match and are passed over.
 */
#include "platform/core/Scheduler.hpp"

#include <algorithm>

namespace kb {

namespace {
// Floating sums of frame times land a hair short of round numbers.
constexpr double kSlack = 1e-6;
} // namespace

// ---------------------------------------------------------------- TimerWheel

TimerWheel::TimerWheel()
    : slots_(kSlots)
{
}

std::int64_t TimerWheel::tickOf(double t) { return t <= 0 ? 0 : static_cast<std::int64_t>(t * kTicksPerSecond); }

namespace {
// Reversed on purpose: the std heap functions keep the greatest element in front, which here is
// the earliest wake. Equal times go by the lower record number.
struct Later {
    bool operator()(const TimerWheel::Entry& a, const TimerWheel::Entry& b) const
    {
        return a.wake != b.wake ? a.wake > b.wake : a.rec > b.rec;
    }
};
} // namespace

void TimerWheel::push(double wake, std::uint32_t rec, std::uint32_t gen)
{
    // A wake already past moves up to base_, since the slots behind it now stand for ticks a whole
    // turn later. The wheel holds base_ to base_ + 4095, so no two ticks share a slot.
    std::int64_t tick = std::max(tickOf(wake), base_);
    if (tick >= base_ + kSlots) {
        far_.push_back({wake, rec, gen});
        std::push_heap(far_.begin(), far_.end(), Later{});
        return;
    }
    slot(tick).push_back({wake, rec, gen});
    ++inWheel_;
}

void TimerWheel::refill()
{
    while (!far_.empty() && tickOf(far_.front().wake) < base_ + kSlots) {
        std::pop_heap(far_.begin(), far_.end(), Later{});
        Entry e = far_.back();
        far_.pop_back();
        slot(std::max(tickOf(e.wake), base_)).push_back(e);
        ++inWheel_;
    }
}

void TimerWheel::popDue(double now, std::vector<Entry>& out)
{
    const std::int64_t nowTick = tickOf(now + kSlack);
    // Every tick before now's is wholly due.
    while (base_ < nowTick) {
        // With the wheel empty, base_ jumps to the earliest far entry or to now, so a long gap is
        // not walked tick by tick.
        if (inWheel_ == 0) {
            std::int64_t next = far_.empty() ? nowTick : std::min(nowTick, tickOf(far_.front().wake));
            if (next > base_) {
                base_ = next;
                refill();
                continue;
            }
        }
        auto& s = slot(base_);
        if (!s.empty()) {
            out.insert(out.end(), s.begin(), s.end());
            inWheel_ -= s.size();
            s.clear();
        }
        ++base_;
        refill();
    }
    // Now's own tick: only what has really come due.
    auto& s = slot(base_);
    if (s.empty()) return;
    std::size_t kept = 0;
    // At now = 1.0 the tick is 1024; a wake at 1.0005 falls in it too (1024.5) but is kept for a
    // later call. Kept entries close up in their old order.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].wake <= now + kSlack)
            out.push_back(s[i]);
        else
            s[kept++] = s[i];
    }
    inWheel_ -= s.size() - kept;
    s.resize(kept);
}

// ---------------------------------------------------------------- Scheduler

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
        names_.emplace_back();
    }
    recs_[r].handle = h;
    recs_[r].owner = owner;
    names_[r] = std::move(name);
    // Both must be set before the first step, whose co_await reads them.
    h.promise().scheduler = this;
    h.promise().record = r;
    ++live_;
    run(r);
}

void Scheduler::run(std::uint32_t r)
{
    // The handle is copied because the step may start other sequences, and that can reallocate
    // recs_.
    auto h = recs_[r].handle;
    h.resume();
    if (h.done()) {
        // Reported before finish(), which clears the owner and destroys the promise holding the
        // error.
        if (auto err = h.promise().error) sink_(recs_[r].owner, names_[r], err);
        finish(r);
    }
}

void Scheduler::finish(std::uint32_t r)
{
    Rec& rec = recs_[r];
    // A second call must not put the record in free_ twice, or two sequences would share it.
    if (!rec.handle) return;
    rec.handle.destroy();
    rec.handle = {};
    rec.owner = nullptr;
    ++rec.gen;
    free_.push_back(r);
    --live_;
}

void Scheduler::frameWait(std::uint32_t rec) { frame_.push_back({gameNow_, rec, recs_[rec].gen}); }

void Scheduler::timedWait(bool realtime, double seconds, std::uint32_t rec)
{
    (realtime ? real_ : game_).push(now(realtime) + seconds, rec, recs_[rec].gen);
}

void Scheduler::resume(double gameTime, double realTime)
{
    setClock(gameTime, realTime);
    // Frame waits first, then scaled waits, then unscaled ones, each in the
    // order they fall due. What these steps start waits for the next call.
    due_.clear();
    // The swap leaves frame_ empty, so waits filed by the steps below stay out of the list being
    // walked.
    due_.swap(frame_);
    game_.popDue(gameNow_, due_);
    real_.popDue(realNow_, due_);
    for (std::size_t i = 0; i < due_.size(); ++i) {
        const Entry t = due_[i];
        // An earlier step may have ended this sequence, and its record may even serve a new one;
        // the generation tells them apart.
        if (recs_[t.rec].gen == t.gen && recs_[t.rec].handle) run(t.rec);
    }
    due_.clear();
}

void Scheduler::wake(std::uint32_t rec, std::uint32_t gen)
{
    // Only queued here: the sequence goes on in the next resume(), not inside complete().
    if (rec < recs_.size() && recs_[rec].gen == gen && recs_[rec].handle) frame_.push_back({gameNow_, rec, gen});
}

// ---------------------------------------------------------------- awaitables

void WaitSeconds::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    p.scheduler->timedWait(realtime, seconds, p.record);
}

void WaitFrame::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    p.scheduler->frameWait(p.record);
}

void WaitOperation::await_suspend(Sequence::Handle h) const
{
    auto& p = h.promise();
    // op is not null here, as await_ready() lets a null or finished operation pass without
    // suspending.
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
