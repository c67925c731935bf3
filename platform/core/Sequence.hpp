#pragma once
// Timed sequences: C++20 coroutines that a script starts and the engine
// resumes between frames.
//
//   kb::Sequence Panel::ShowLater() {
//       co_await kb::waitSeconds(4.0f);   // scaled game time
//       panel->setActive(true);
//   }
//   startSequence("ShowLater", ShowLater());
//
// The first step runs at once, inside startSequence. A sequence belongs to
// the component that started it: it runs to its last step unless its owner
// is destroyed or its scene unloaded, which end it at its current wait.
// A sequence that is made and dropped never runs, so the compiler refuses
// to let one be dropped unnoticed.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace kb {

class Scheduler;
class Component;

class [[nodiscard]] Sequence {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        std::uint32_t record = 0;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h)
        : h_(h)
    {
    }
    Sequence(Sequence&& o) noexcept
        : h_(o.h_)
    {
        o.h_ = {};
    }
    Sequence& operator=(Sequence&& o) noexcept
    {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    ~Sequence()
    {
        if (h_) h_.destroy();
    }
    Handle release()
    {
        auto h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

// Something a sequence can wait for: a scene load, for instance.
class AsyncOperation {
public:
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : progress_; }
    void setProgress(float p) { progress_ = p; }
    void complete();

private:
    friend struct WaitOperation;
    friend class Scheduler;
    bool done_ = false;
    float progress_ = 0.0f;
    Scheduler* scheduler_ = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiters_; // record, generation
};
using AsyncHandle = std::shared_ptr<AsyncOperation>;

struct WaitSeconds {
    float seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitOperation {
    AsyncHandle op;
    bool await_ready() const noexcept { return !op || op->isDone(); }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// Resume once this many seconds of scaled game time have passed (never while
// the time scale is 0).
inline WaitSeconds waitSeconds(float s) { return {s, false}; }
// Resume once this many seconds of unscaled time have passed.
inline WaitSeconds waitRealtime(float s) { return {s, true}; }
// Resume in the next frame.
inline WaitFrame nextFrame() { return {}; }
// Resume in the frame after the operation completes.
inline WaitOperation waitFor(AsyncHandle op) { return {std::move(op)}; }

} // namespace kb
