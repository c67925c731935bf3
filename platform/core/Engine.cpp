/*
 * Wires the log, analytics, preference store and scheduler together and drives them, the scene
 * tree and the systems through each frame. A step moves the clock first, because the fixed steps,
 * the sequences and the trace all take their times from it. Scaled time not yet used by fixed
 * steps is carried to the next frame in fixedAccumulator_. Errors thrown by guarded calls and by
 * sequences meet in reportFailure and go to the log, whose lines are echoed to the trace when that
 * is on.
 */
#include "platform/core/Engine.hpp"

#include "platform/ui/Button.hpp"

#include <cstdio>
#include <filesystem>

namespace kb {

namespace {
constexpr int kMaxFixedSteps = 8; // a slow frame drops the rest of its physics backlog
} // namespace

Engine::Engine(EngineConfig config)
    : config_(std::move(config))
    , scheduler_([this](const Component* owner, const std::string& name, std::exception_ptr e) {
        reportFailure(owner, name, e);
    })
{
    log_.setStderr(config_.logToStderr);
    traceOut_ = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // Hooked up before the files are opened, so a failure to open them is traced too. traceOut_ is
    // set first because trace() drops lines while it is empty.
    if (config_.trace) {
        log_.addSink([this](LogLevel level, const std::string& line) {
            trace("log", std::string(levelName(level)) + " " + line);
        });
        analytics_.onEvent = [this](const Analytics::Event& e) { trace("analytics", e.name); };
    }
    if (!config_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config_.dataDir, ec);
        if (ec) log_.error("Cannot create the data directory " + config_.dataDir + ": " + ec.message());
        log_.openFile(config_.dataDir + "/kelbrook.log");
        // The log is opened before the analytics, which report their file errors through it.
        analytics_.openFile(config_.dataDir + "/analytics.jsonl", [this](const std::string& why) { log_.error(why); });
        prefs_ = std::make_unique<Prefs>(config_.dataDir + "/prefs.sqlite", &log_);
    } else {
        prefs_ = std::make_unique<Prefs>(":memory:", &log_);
    }
}

// Unloads while every member is still alive, so what the scenes call on their way out finds the
// systems and the log in place.
Engine::~Engine() { tree_.unloadAll(); }

void Engine::step(float unscaledDt)
{
    // The steps are numbered as in Engine.hpp.
    // 1. clock
    time_.unscaledDeltaTime = unscaledDt;
    time_.deltaTime = suspended_ ? 0.0f : unscaledDt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += unscaledDt;
    ++time_.frameCount;
    scheduler_.setClock(time_.time, time_.unscaledTime);

    // 2. input
    input_.beginFrame();
    if (source_) source_->poll(*this);

    // 3. starts
    tree_.runStarts();

    // 4. fixed steps
    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01; the next such frame
    // has 0.06 and runs three. The 1e-7 keeps rounding from putting off a step that is due.
    while (fixedAccumulator_ + 1e-7 >= time_.fixedDeltaTime && time_.fixedDeltaTime > 0) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        tree_.run(FrameList::FixedUpdate);
        forEachSystem([&](System& sys) { sys.fixedStep(time_.fixedDeltaTime); });
        // A frame of 1 s owes 50 steps of 0.02; eight run and the other 0.84 s are dropped, so a
        // slow frame does not load the next one.
        if (++steps == kMaxFixedSteps) {
            fixedAccumulator_ = 0;
            break;
        }
    }

    // 5. update, 6. sequences, 7. late update and the systems' frame hooks
    tree_.run(FrameList::Update);
    scheduler_.resume(time_.time, time_.unscaledTime);
    tree_.run(FrameList::LateUpdate);
    forEachSystem([](System& sys) { sys.afterLateUpdate(); });

    // 8. end of frame
    tree_.endOfFrame();
}

void Engine::setTimeScale(float scale)
{
    // Clamped before the comparison, so a negative scale while already at 0 changes and traces
    // nothing.
    if (scale < 0) scale = 0;
    if (scale == time_.timeScale) return;
    time_.timeScale = scale;
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
    trace("timescale", text);
}

void Engine::setSuspended(bool on)
{
    if (on == suspended_) return;
    suspended_ = on;
    trace("app", on ? "suspended" : "resumed");
}

void Engine::addSystem(std::unique_ptr<System> s) { systems_.push_back(std::move(s)); }

// ---------------------------------------------------------------- guards, trace, buttons

void Engine::reportFailure(const Component* who, std::string_view op, std::exception_ptr e)
{
    // Gives "Type.op", or the bare op when no component is to blame. The pointer must hold an
    // exception: rethrowing it is how its type and message are reached.
    std::string where = who ? who->typeName() + "." + std::string(op) : std::string(op);
    try {
        std::rethrow_exception(e);
    } catch (const MissingObject& m) {
        log_.error(where + " stopped: " + m.what());
    } catch (const std::exception& x) {
        log_.error(where + " stopped: " + x.what());
    } catch (...) {
        log_.error(where + " stopped: unknown error");
    }
}

void Engine::trace(std::string_view kind, std::string_view text)
{
    // Writes to traceOut_ and not to the log: log lines arrive here through the sink and would go
    // round for ever.
    if (!config_.trace || !traceOut_) return;
    char head[64];
    std::snprintf(head, sizeof head, "t=%.3f f=%d ", time_.time, time_.frameCount);
    std::string line = head;
    line += kind;
    line += ' ';
    line += text;
    traceOut_(line);
}

bool Engine::pressButton(const std::string& operation)
{
    for (auto& s : tree_.scenes())
        for (std::size_t i = 0; i < s->objects().size(); ++i) {
            auto& o = s->objects()[i];
            // A destroyed object stays in its scene until the end of the frame, so it is passed
            // over here.
            if (!o->activeInHierarchy() || o->destroyQueued()) continue;
            // click() stands last, so it runs once the other tests have passed. The first click to
            // return true ends the search; one that returns false lets it go on.
            for (auto& c : o->components())
                if (auto* b = dynamic_cast<Button*>(c.get()))
                    if (b->boundTo(operation) && b->isActiveAndEnabled() && b->interactable && b->click()) return true;
        }
    log_.warning("No button bound to " + operation + " is on screen");
    return false;
}

} // namespace kb
