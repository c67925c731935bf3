#include "autoplay/Driver.hpp"

#include "autoplay/RoadSense.hpp"

#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/Vehicles.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace autoplay {

namespace {

constexpr const char* kJoystickAxis = "Move_Turn_Joystick";
constexpr std::size_t kLinesKept = 30;
constexpr int kReadEvery = 6; // frames between full reads of the screen

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// "Class.Operation" -> "Operation"
std::string opName(const std::string& operation)
{
    auto dot = operation.rfind('.');
    return dot == std::string::npos ? operation : operation.substr(dot + 1);
}

std::string fmt(const glm::vec3& p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %.1f", static_cast<double>(p.x), static_cast<double>(p.z));
    return buf;
}

int mmss(const std::string& text)
{
    int m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &m, &s) == 2 && m >= 0 && s >= 0) return m * 60 + s;
    return -1;
}

// Right-hand traffic: how far right of a point on a road its lane is, going
// `forward` (the middle of the right-hand half; on a divided road, twice a
// street's width with its median in the middle, the lane beside the
// median). NaN where the road's edges are not both in reach.
float keptSide(const kb::Engine& engine, const glm::vec3& p, const glm::vec3& forward)
{
    const RoadSpan span = roadAcross(engine, p, forward);
    if (!span.found || span.width() < 6.0f) return std::nanf("");
    const float fromKerb = span.width() >= 15.0f ? 0.34f * span.width() : 0.25f * span.width();
    return std::clamp(span.right - fromKerb, -9.0f, 9.0f);
}

// The same for a way that may cross the road at a slant: the road runs
// where it is narrowest across, within 45 degrees of the way; the answer
// is along the way's right-hand side, as far as its lane lies over there.
float keptSideSlanted(const kb::Engine& engine, const glm::vec3& p, const glm::vec3& way)
{
    float best = 1e9f;
    glm::vec3 road = way;
    for (float deg : {0.0f, -15.0f, 15.0f, -30.0f, 30.0f, -45.0f, 45.0f}) {
        const float a = glm::radians(deg), c = std::cos(a), s = std::sin(a);
        const glm::vec3 d{way.x * c - way.z * s, 0.0f, way.x * s + way.z * c};
        const RoadSpan span = roadAcross(engine, p, d);
        if (span.found && span.width() < best) {
            best = span.width();
            road = d;
        }
    }
    if (best > 1e8f) return std::nanf("");
    const float side = keptSide(engine, p, road);
    // Sideways to the road, measured along the way's right.
    const float across = glm::dot(rightOf(road), rightOf(way));
    return std::isnan(side) || across < 0.5f ? side : side / across;
}

} // namespace

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Playing: return "playing";
    case Outcome::Won: return "won";
    case Outcome::Failed: return "failed";
    case Outcome::Stuck: return "stuck";
    }
    return "?";
}

int pressRank(const std::string& operation)
{
    const std::string op = opName(operation);
    // Never: pause, info, run, restart, home, skip, rating, links, videos,
    // the driving settings and gears, horn and siren.
    static const char* const never[] = {"PauseMenue", "InfoInstruction", "fast", "ReStart", "Home", "HomeSuccess",
        "skip", "openrateus", "RateUs", "WatchVideo", "Settingbtn", "pointerDown", "pointerUp"};
    for (const char* n : never)
        if (op == n) return -1;
    if (contains(operation, "ControlTypeFull.") || contains(operation, "VehicleController.")) return -1;
    if (contains(op, "horn") || contains(op, "Horn") || contains(op, "siren") || contains(op, "Siren")) return -1;
    // The pop-ups' confirmations first: they pause the game.
    static const char* const confirm[] = {"StartOk", "InfoOk", "SIOk", "okTutorial", "closerateus", "Resume"};
    for (int i = 0; i < static_cast<int>(std::size(confirm)); ++i)
        if (op == confirm[i]) return i;
    // What the mission asks for when it shows up: get in, get out, the
    // ticket, clearing the traffic, sitting down, the talk's button.
    static const char* const mission[] = {"sitOnCar", "LeavtheCar", "makeChalan", "clearTrafic", "Sit"};
    for (int i = 0; i < static_cast<int>(std::size(mission)); ++i)
        if (op == mission[i]) return 10 + i;
    if (contains(operation, "DiscussionManagr.")) return 20;
    return -1;
}

Driver::Driver(DriverSettings settings)
    : settings_(std::move(settings))
    , random_(settings_.seed)
{
    if (settings_.plan.empty()) settings_.plan.push_back({settings_.level, settings_.vehicle});
    settings_.level = settings_.plan.front().level;
    settings_.vehicle = settings_.plan.front().vehicle;
    std::uniform_real_distribution<double> jitter(0.0, 0.15);
    delay_ = settings_.reaction + jitter(random_);
}

int Driver::countdownLeftSeconds() const { return countdownAtWin_.empty() ? -1 : mmss(countdownAtWin_); }

void Driver::traceLine(const std::string& line)
{
    // "t=1.000 f=60 <kind> <text>"
    auto k = line.find(' ', line.find(' ') + 1);
    if (k == std::string::npos) return;
    std::string rest = line.substr(k + 1);
    // The report keeps what changed on screen and what the autoplay did,
    // not the ticking countdown or the sounds.
    if (rest.rfind("countdown ", 0) != 0 && rest.rfind("audio.", 0) != 0 && rest.rfind("anim ", 0) != 0) {
        lines_.push_back(line);
        if (lines_.size() > kLinesKept) lines_.pop_front();
    }
    if (rest.rfind("countdown ", 0) == 0) {
        countdown_ = rest.substr(10);
        // The countdown starts when the instruction is confirmed.
        // (its first lines may round the full time down a second)
        if (playStart_ >= 0 && (countdownStart_ < 0 || now_ - playStart_ < 1.5))
            countdownStart_ = std::max(countdownStart_, mmss(countdown_));
    } else if (rest.rfind("log error ", 0) == 0) {
        ++errors_;
    } else if (rest.rfind("patrol offence ", 0) == 0) {
        ++patrolSeen_;
    } else if (rest.rfind("patrol caught ", 0) == 0) {
        ++patrolCaught_;
    } else if (rest.rfind("patrol end ", 0) == 0) {
        patrolEnd_ = std::atoi(rest.c_str() + 11);
    }
    if (contains(rest, "missing object")) ++missing_;
}

void Driver::say(kb::Engine& engine, const std::string& what) { engine.trace("autoplay", what); }

bool Driver::allWon() const
{
    return results_.size() == settings_.plan.size() &&
        std::all_of(results_.begin(), results_.end(), [](const LevelResult& r) { return r.outcome == Outcome::Won; });
}

void Driver::finish(kb::Engine& engine, Outcome o, std::string why)
{
    if (outcome_ != Outcome::Playing) return;
    outcome_ = o;
    why_ = std::move(why);
    releaseAll(engine);
    say(engine, std::string(outcomeName(o)) + " level " + std::to_string(settings_.level) + ": " + why_);
    LevelResult r;
    r.level = settings_.level;
    r.vehicle = settings_.vehicle;
    r.outcome = o;
    r.playSeconds = playSeconds_;
    r.countdownLeft = o == Outcome::Won ? countdownAtWin_ : "";
    r.countdownStart = countdownStart_;
    r.patrol = settings_.patrol;
    r.seen = patrolSeen_;
    r.caught = patrolCaught_;
    r.score = patrolEnd_;
    r.errors = errors_;
    r.missing = missing_;
    if (o != Outcome::Won) r.report = report();
    results_.push_back(std::move(r));
    // Through the front end a win goes on to the next level of the plan;
    // anything else ends the run (the later levels are locked anyway).
    if (settings_.frontEnd && o == Outcome::Won && step_ + 1 < settings_.plan.size()) {
        ++step_;
        beginLevel(engine);
        return;
    }
    // The last win through the front end: Next on its panel still counts it
    // (the score, the next level unlocked); then the run ends.
    if (settings_.frontEnd && o == Outcome::Won) {
        lastWin_ = true;
        lastWinAt_ = engine.time().unscaledTime;
        successSent_ = false;
        return;
    }
    engine.quit();
}

void Driver::beginLevel(kb::Engine& engine)
{
    settings_.level = settings_.plan[step_].level;
    settings_.vehicle = settings_.plan[step_].vehicle;
    outcome_ = Outcome::Playing;
    why_.clear();
    successSent_ = false;
    successAt_ = playStart_ = playSeconds_ = -1.0;
    countdown_.clear();
    countdownAtWin_.clear();
    countdownStart_ = -1;
    errors_ = missing_ = 0;
    levelPresses_ = 0;
    visited_.clear();
    fruitless_.clear();
    boardFirst_ = false;
    targetName_.clear();
    lastGoalKnown_ = false;
    stepClock_ = engine.time().unscaledTime;
    eventsBefore_ = engine.analytics().events().size();
    say(engine, "next: level " + std::to_string(settings_.level) + " vehicle " + std::to_string(settings_.vehicle));
}

void Driver::setAxis(kb::Engine& engine, const char* name, glm::vec2 value)
{
    // Quantised so that tiny float noise does not fill the trace.
    value = glm::round(value * 100.0f) / 100.0f;
    engine.input().setAxis(name, value);
    for (auto& [n, v] : axes_)
        if (n == name) {
            v = value;
            return;
        }
    axes_.emplace_back(name, value);
}

void Driver::releaseAll(kb::Engine& engine)
{
    for (auto& [n, v] : axes_)
        if (v != glm::vec2(0.0f)) {
            v = glm::vec2(0.0f);
            engine.input().setAxis(n, v);
        }
}

// A frame of the autoplay, in phases: after the plan's last win only the
// success panel's Next is left; otherwise it looks at the screen, tells
// whether the level has ended, keeps what the report needs, presses what
// the screen asks for, and else walks or drives on to the target.
void Driver::poll(kb::Engine& engine)
{
    if (lastWin_) {
        leaveAfterTheLastWin(engine);
        return;
    }
    if (outcome_ != Outcome::Playing) return;
    if (rightKeyDown_) {
        engine.input().keyUp(kb::Key::Right);
        rightKeyDown_ = false;
    }
    lookAtTheScreen(engine);
    const SceneView& view = view_;
    if (levelEnded(engine, view)) return;
    noteWhereItStands(view);
    if (pressWhatTheScreenAsks(engine, view)) return;
    if (view.control != lastControl_) takeTheNewControl(engine, view);
    if (view.timeScale == 0.0f || view.control == Control::None) {
        releaseAll(engine);
        return;
    }
    takePictures(engine);
    headForTheTarget(engine, view);
}

void Driver::leaveAfterTheLastWin(kb::Engine& engine)
{
    SceneView view = SceneView::read(engine);
    if (!view.panelShown("SuccessPanel") || engine.time().unscaledTime - lastWinAt_ > 20.0) {
        engine.quit();
        return;
    }
    if (auto c = frontEndChoice(engine, view); !c.empty()) press(engine, c, true);
}

void Driver::lookAtTheScreen(kb::Engine& engine)
{
    const auto& t = engine.time();
    now_ = t.time;
    // A full look at the screen every few frames, and at once after a
    // press or a new scene; the bodies and markers are followed every frame.
    if (t.frameCount - lastRead_ >= kReadEvery || engine.scenes().size() != view_.scenes.size()) {
        view_ = SceneView::read(engine);
        lastRead_ = t.frameCount;
    } else {
        view_.refresh(engine);
    }
}

bool Driver::levelEnded(kb::Engine& engine, const SceneView& view)
{
    if (settings_.patrol) return patrolEnded(engine, view);
    const auto& t = engine.time();
    const std::string success = "Level Success" + std::to_string(settings_.level) + "1";
    // This level's success: an event sent since it began (the same level
    // won before with another vehicle does not count).
    const auto& events = engine.analytics().events();
    bool sentNow = false;
    for (std::size_t i = eventsBefore_; i < events.size() && !sentNow; ++i) sentNow = events[i].name == success;
    if (!successSent_ && sentNow) {
        successSent_ = true;
        successAt_ = t.time;
        countdownAtWin_ = countdown_;
        if (playStart_ >= 0) playSeconds_ = successAt_ - playStart_;
        say(engine, "saw " + success);
    }
    if (successSent_ && view.panelShown("SuccessPanel")) {
        finish(engine, Outcome::Won, "the success panel is shown, " + countdownAtWin_ + " of the countdown left");
        return true;
    }
    if (view.panelShown("FailPanel")) {
        finish(engine, Outcome::Failed, "the failure panel opened");
        return true;
    }
    if (t.unscaledTime - stepClock_ > settings_.limitSeconds) {
        finish(engine, Outcome::Stuck,
            "not won after " + std::to_string(static_cast<int>(settings_.limitSeconds)) + " s of the clock");
        return true;
    }
    return false;
}

// What the report tells of the end: where the player stood, what the
// minimap showed.
void Driver::noteWhereItStands(const SceneView& view)
{
    const BodyView& me = view.control == Control::Drive ? view.vehicle : view.inspector;
    static const char* const names[] = {"nothing to control", "on foot", "driving"};
    where_ = std::string(names[static_cast<int>(view.control)]) +
        (me.present ? " at " + fmt(me.position) + (view.control == Control::Drive ? " in " + me.path : "") : "");
    buttons_.clear();
    for (const auto& b : view.buttons) {
        if (!buttons_.empty()) buttons_ += ", ";
        buttons_ += b.operation;
    }
    if (view.showroomVehicle >= 0)
        buttons_ += " (the showroom shows vehicle " + std::to_string(view.showroomVehicle) + ")";
    markers_.clear();
    for (const auto& m : view.markers)
        if (!m.onFollowed) {
            if (!markers_.empty()) markers_ += ", ";
            markers_ += m.path + " at " + fmt(m.position);
        }
}

// On the front end's screens (and on the success panel after a win there)
// the front end decides what to press; in the level, the buttons on screen
// by their rank. True when this frame is spent.
bool Driver::pressWhatTheScreenAsks(kb::Engine& engine, const SceneView& view)
{
    if (settings_.frontEnd) {
        std::string choice = frontEndChoice(engine, view);
        if (outcome_ != Outcome::Playing) return true;
        if (!choice.empty()) {
            press(engine, choice, true);
            return true;
        }
    }
    return pressButtons(engine, view);
}

// From walking to driving or back: the path and the habits of the old way
// of moving go.
void Driver::takeTheNewControl(kb::Engine& engine, const SceneView& view)
{
    releaseAll(engine);
    corners_.clear();
    plannedFrame_ = -1000;
    slowSeconds_ = 0.0;
    reverseFrames_ = 0;
    fruitless_.clear();
    boardFirst_ = false;
    static const char* const names[] = {"none", "walk", "drive"};
    say(engine, std::string("control ") + names[static_cast<int>(view.control)]);
    lastControl_ = view.control;
}

// Pictures of the play, as a player takes them: the F9 key.
void Driver::takePictures(kb::Engine& engine)
{
    if (shotKeyDown_) {
        engine.input().keyUp(kb::Key::F9);
        shotKeyDown_ = false;
    } else if (settings_.shotEvery > 0.0 && now_ - lastShot_ >= settings_.shotEvery) {
        lastShot_ = now_;
        engine.input().keyDown(kb::Key::F9);
        shotKeyDown_ = true;
        say(engine, "screenshot");
    }
}

void Driver::headForTheTarget(kb::Engine& engine, const SceneView& view)
{
    if (settings_.patrol) {
        patrolStep(engine, view);
        return;
    }
    Goal goal = chooseGoal(view);
    if (!goal.has) {
        if (!targetName_.empty()) say(engine, "target none");
        targetName_.clear();
        releaseAll(engine);
        return;
    }
    if (goal.name != targetName_) {
        targetName_ = goal.name;
        say(engine, "target " + goal.name + " at " + fmt(goal.position));
        plannedFrame_ = -1000;
    }
    targetAt_ = goal.position;
    // Where it stands, every two seconds of play, for the reader of a trace.
    const BodyView& here = view.control == Control::Walk ? view.inspector : view.vehicle;
    if (now_ - lastReport_ >= 2.0 && flatDistance(here.position, lastReportAt_) > 0.5f) {
        lastReport_ = now_;
        lastReportAt_ = here.position;
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s at %s, %.1f m to the target, %.0f km/h",
            view.control == Control::Walk ? "walking" : "driving", fmt(here.position).c_str(),
            static_cast<double>(flatDistance(here.position, goal.position)), static_cast<double>(here.speed));
        say(engine, buf);
    }
    if (view.control == Control::Walk)
        walk(engine, view, goal);
    else
        drive(engine, view, goal);
}

bool Driver::pressButtons(kb::Engine& engine, const SceneView& view)
{
    const ButtonView* best = nullptr;
    int bestRank = 1 << 30;
    for (const auto& b : view.buttons) {
        int r = pressRank(b.operation);
        if (r >= 0 && r < bestRank) best = &b, bestRank = r;
    }
    if (!best) {
        waiting_.clear();
        return false;
    }
    // While a pop-up waits for its OK nothing else moves.
    return press(engine, best->operation, bestRank < 10);
}

bool Driver::press(kb::Engine& engine, const std::string& operation, bool holdInputs)
{
    const double clock = engine.time().unscaledTime;
    if (operation != waiting_) {
        waiting_ = operation;
        waitingSince_ = clock;
    }
    // A player's reaction: the button has been there a moment, and presses
    // come no faster than one in a reaction time.
    if (clock - waitingSince_ < delay_ || (lastPress_ >= 0 && clock - lastPress_ < delay_)) return holdInputs;
    releaseAll(engine);
    say(engine, "press " + operation);
    if (engine.pressButton(operation)) {
        lastPress_ = clock;
        lastRead_ = -1000; // look again at once
        const std::string op = opName(operation);
        if (op == "StartOk" && playStart_ < 0) playStart_ = engine.time().time;
        if (op == "playlevel") chosenVehicle_ = settings_.vehicle;
        if (op.rfind("setLevel(", 0) == 0) ++levelPresses_;
        std::uniform_real_distribution<double> jitter(0.0, 0.15);
        delay_ = settings_.reaction + jitter(random_);
    }
    waiting_.clear();
    return true;
}

std::string Driver::frontEndChoice(kb::Engine& engine, const SceneView& view)
{
    auto shown = [&](std::string_view op) {
        for (const auto& b : view.buttons)
            if (opName(b.operation) == op) return b.operation;
        return std::string();
    };
    // First-run prompts and hints.
    for (const char* op : {"AcceptPolicy", "hideOnbm", "hidethis", "hideOnbCr", "popupok"})
        if (auto b = shown(op); !b.empty()) return b;
    // The success panel of the level just won (its result counted, the plan
    // moved on): Next, as the panel offers; it adds the score and unlocks
    // the next level.
    if (!successSent_ && !results_.empty() && results_.back().outcome == Outcome::Won &&
        view.panelShown("SuccessPanel"))
        if (auto b = shown("nextLevel"); !b.empty()) return b;
    // The level selection: the level's button, once the vehicle is the one
    // chosen; else back to the showroom.
    const std::string levelButton = "setLevel(" + std::to_string(settings_.level) + ")";
    if (auto b = shown(levelButton); !b.empty()) {
        if (chosenVehicle_ != settings_.vehicle)
            if (auto back = shown("Back"); !back.empty()) return back;
        if (levelPresses_ >= 3) {
            finish(engine, Outcome::Stuck,
                "level " + std::to_string(settings_.level) + " does not open from the level selection (locked?)");
            return "";
        }
        return b;
    }
    // The showroom: browse to the vehicle, then play it, buying it or
    // unlocking it with a video when it is not owned yet.
    if (view.showroomVehicle >= 0) {
        if (view.showroomVehicle != settings_.vehicle) {
            if (auto b = shown("nextteam"); !b.empty()) return b;
            // The last car has no arrow to it: the Right arrow key browses on.
            const double clock = engine.time().unscaledTime;
            if (!rightKeyDown_ && (lastPress_ < 0 || clock - lastPress_ >= delay_)) {
                releaseAll(engine);
                say(engine, "key Right");
                engine.input().keyDown(kb::Key::Right);
                rightKeyDown_ = true;
                lastPress_ = clock;
                lastRead_ = -1000;
            }
            return "";
        }
        for (const char* op : {"playlevel", "BUYCAR", "watchVideo", "bikeselect", "Unlock"})
            if (auto b = shown(op); !b.empty()) return b;
        return "";
    }
    // The main menu: Play.
    if (auto b = shown("PlayLevel"); !b.empty()) return b;
    return "";
}

Driver::Goal Driver::chooseGoal(const SceneView& view)
{
    const BodyView& me = view.control == Control::Drive ? view.vehicle : view.inspector;
    Goal g;
    float best = 1e30f;
    auto candidate = [&](const MarkerView& m) {
        return !m.onFollowed && m.path != me.path && m.path.rfind(me.path + "/", 0) != 0;
    };
    // Every target tried: try them all again.
    if (std::none_of(view.markers.begin(), view.markers.end(), [&](const MarkerView& m) {
            return candidate(m) && std::find(visited_.begin(), visited_.end(), m.path) == visited_.end();
        })) {
        // ... but not the one just left, while there is another.
        visited_.clear();
        if (std::count_if(view.markers.begin(), view.markers.end(), candidate) > 1) visited_.push_back(targetName_);
    }
    for (const auto& m : view.markers) {
        if (!candidate(m) || std::find(visited_.begin(), visited_.end(), m.path) != visited_.end()) continue;
        float d = flatDistance(me.position, m.position);
        if (d < best) {
            best = d;
            g.has = true;
            g.name = m.path;
            g.position = m.position;
        }
    }
    // On foot, when the target drives off, lies far away or every target
    // was tried, the patrol vehicle standing by is where to go: get in.
    const bool chasing =
        g.has && lastGoalKnown_ && g.name == targetName_ && flatDistance(g.position, lastGoalPos_) > 0.02f;
    const bool far = g.has && best > 60.0f;
    const bool triedOne = g.has && std::find(fruitless_.begin(), fruitless_.end(), g.name) != fruitless_.end();
    if (view.control == Control::Walk && (chasing || far || triedOne)) boardFirst_ = true;
    if (view.control == Control::Walk && boardFirst_) {
        float nearest = 1e30f;
        for (const auto& p : view.parked) {
            float d = flatDistance(me.position, p.position);
            if (d < nearest && std::find(visited_.begin(), visited_.end(), p.path) == visited_.end()) {
                nearest = d;
                g.has = true;
                g.name = p.path;
                g.position = p.position;
            }
        }
    }
    if (g.has) {
        g.moving = lastGoalKnown_ && g.name == targetName_ && flatDistance(g.position, lastGoalPos_) > 0.02f;
        lastGoalPos_ = g.position;
        lastGoalKnown_ = true;
    } else {
        lastGoalKnown_ = false;
    }
    return g;
}

glm::vec3 Driver::steerPoint(kb::Engine& engine, const glm::vec3& from, const Goal& goal, float lookahead, bool driving)
{
    const int frame = engine.time().frameCount;
    // Plan again every half second, or at once when the target moved away
    // from where the path ends.
    if (frame - plannedFrame_ >= 30 || flatDistance(plannedFor_, goal.position) > 3.0f) {
        plannedFrame_ = frame;
        plannedFor_ = goal.position;
        corners_.clear();
        auto* nav = engine.system<kb::Navigation>();
        // A driver keeps to the roads while they lead there; on foot, or to
        // a spot off the road (a yard, a car park), any way will do.
        // (the last stretch, from where the roads end, by any way).
        bool planned = false;
        if (nav && driving) {
            planned = nav->findPath(from, goal.position, corners_, kb::kVehicleNavAreas) && !corners_.empty();
            if (planned && flatDistance(corners_.back(), goal.position) > 1.0f) {
                std::vector<glm::vec3> rest;
                if (nav->findPath(corners_.back(), goal.position, rest) && !rest.empty())
                    corners_.insert(corners_.end(), rest.begin(), rest.end());
                else
                    planned = false;
            }
            if (!planned) corners_.clear();
        }
        if (!planned && (!nav || !nav->findPath(from, goal.position, corners_) || corners_.empty()))
            corners_ = {goal.position};
        cornerFrom_ = from;
        // The path hugs the inside of every corner; a vehicle turns where
        // its lane on the road it leaves meets its lane on the road it
        // takes (round the corner a lane's width out turning right, wide
        // across the junction turning left).
        if (driving && planned)
            for (std::size_t i = 0; i + 1 < corners_.size(); ++i) {
                const glm::vec3 before = i == 0 ? from : corners_[i - 1];
                glm::vec3 in = corners_[i] - before, out = corners_[i + 1] - corners_[i];
                in.y = out.y = 0.0f;
                if (glm::length(in) < 0.5f || glm::length(out) < 0.5f) continue;
                in = glm::normalize(in);
                out = glm::normalize(out);
                if (glm::length(in - out) < 0.3f) continue; // nearly straight on
                const glm::vec3 corner = corners_[i];
                const float sideIn = keptSideSlanted(engine, corner - in * 10.0f, in);
                const float sideOut = keptSideSlanted(engine, corner + out * 10.0f, out);
                const glm::vec3 turn = corner + rightOf(in) * sideIn + rightOf(out) * sideOut;
                if (!std::isnan(sideIn) && !std::isnan(sideOut) && onRoad(engine, turn)) {
                    corners_[i] = turn;
                    continue;
                }
                const glm::vec3 away = glm::normalize(in - out);
                for (float d : {3.0f, 2.0f, 1.2f})
                    if (onRoad(engine, corner + away * d)) {
                        corners_[i] += away * d;
                        break;
                    }
            }
    }
    // The first corner farther than the lookahead, along the way to it (one
    // driven past off to the side counts as passed); the goal itself at the
    // end.
    while (corners_.size() > 1) {
        glm::vec3 leg = corners_.front() - cornerFrom_;
        leg.y = 0.0f;
        const float legLength = glm::length(leg);
        glm::vec3 toCorner = corners_.front() - from;
        toCorner.y = 0.0f;
        const float ahead = legLength > 0.1f ? glm::dot(toCorner, leg / legLength) : 0.0f;
        if (flatDistance(from, corners_.front()) >= lookahead && ahead >= lookahead) break;
        cornerFrom_ = corners_.front();
        corners_.erase(corners_.begin());
    }
    return corners_.front();
}

void Driver::arrived(kb::Engine& engine, bool there)
{
    // Three seconds of game time at a target and nothing came of it: on to
    // the next. (While an advert covers the game its clock stands still.)
    if (!there) arrivedSeconds_ = 0.0;
    arrivedSeconds_ += engine.time().deltaTime;
    if (arrivedSeconds_ < 3.0) return;
    arrivedSeconds_ = 0.0;
    say(engine, "nothing at " + targetName_ + ", trying another target");
    visited_.push_back(targetName_);
    if (lastControl_ == Control::Walk) fruitless_.push_back(targetName_);
}

void Driver::walk(kb::Engine& engine, const SceneView& view, const Goal& goal)
{
    const BodyView& me = view.inspector;
    setAxis(engine, kb::kDriveAxis, {0.0f, 0.0f});
    float dist = flatDistance(me.position, goal.position);
    arrived(engine, dist < 0.6f && !goal.moving);
    if (dist < 0.4f && !goal.moving) {
        setAxis(engine, kJoystickAxis, {0.0f, 0.0f});
        return;
    }
    glm::vec3 aim = steerPoint(engine, me.position, goal, 0.6f, false);
    float err = bearingTo(me.position, me.forward, aim);
    // The joystick turns while pushed sideways and walks while pushed
    // forward: turn on the spot when the way lies behind, walk on when it
    // lies ahead.
    float x = std::clamp(err / 30.0f, -1.0f, 1.0f);
    float y = std::abs(err) < 35.0f ? 1.0f : std::abs(err) < 80.0f ? 0.6f : 0.0f;
    if (y == 0.0f && std::abs(x) < 0.5f) x = std::copysign(0.5f, err);
    setAxis(engine, kJoystickAxis, {x, y});
}

void Driver::watchForStuck(
    kb::Engine& engine, const SceneView& view, bool pressing, float speed, float steer, const std::string& where)
{
    if (pressing && speed < 2.0f)
        slowSeconds_ += engine.time().deltaTime;
    else
        slowSeconds_ = 0.0;
    if (slowSeconds_ <= 1.5) return;
    slowSeconds_ = 0.0;
    reverseFrames_ = 70;
    reverseSteer_ = steer > 0.0f ? -1.0f : 1.0f;
    // Stuck at the same spot again: that way did not get it out.
    const glm::vec3 at = view.vehicle.position;
    stuckHere_ = flatDistance(at, stuckAt_) < 1.0f ? stuckHere_ + 1 : 0;
    stuckAt_ = at;
    if (stuckHere_ % 2 == 1) reverseSteer_ = -reverseSteer_;
    say(engine, std::string(view.bike ? "turning out" : "backing up") + " " + where);
}

void Driver::drive(kb::Engine& engine, const SceneView& view, const Goal& goal)
{
    const BodyView& me = view.vehicle;
    setAxis(engine, kJoystickAxis, {0.0f, 0.0f});
    const float speed = std::abs(me.speed);
    float dist = flatDistance(me.position, goal.position);
    // Chasing a car the driver goes where it goes; else he keeps to the
    // roads, to the right, and behind or round what stands in his way. The
    // bike (it has no reverse to get out from behind a car) still rides
    // the shortest way.
    const bool byTheRoad = !goal.moving && !view.bike;
    glm::vec3 aim = steerPoint(engine, me.position, goal, 6.0f, byTheRoad);
    float roadSpeed = 1e9f;
    if (reverseFrames_ <= 0 && byTheRoad) aim = keepToTheRoad(engine, view, goal, aim, roadSpeed);
    // Alongside a moving target: straight at it, as a driver closes in on
    // the car he chases (the path may keep to the other side of a median).
    if (goal.moving && dist < 12.0f) aim = goal.position;
    float err = bearingTo(me.position, me.forward, aim);
    float steer = std::clamp(err / 35.0f, -1.0f, 1.0f);
    float forward = 0.0f;
    float handbrake = 0.0f;

    if (reverseFrames_ > 0) {
        // Backing out of a wall: reverse with the wheel the other way. The
        // bike has no reverse: it pulls away with the bars turned hard.
        if (engine.time().deltaTime > 0.0f) --reverseFrames_;
        forward = view.bike ? 0.6f : -1.0f;
        steer = view.bike ? -reverseSteer_ : reverseSteer_;
    } else {
        float wanted = goal.moving ? 70.0f : std::clamp(dist * 1.5f, 6.0f, 45.0f);
        if (std::abs(err) > 50.0f) wanted = std::min(wanted, 14.0f);
        // Slow before a sharp corner of the path, as a driver does.
        if (corners_.size() > 1) {
            glm::vec3 a = corners_[0] - me.position, b = corners_[1] - corners_[0];
            a.y = b.y = 0.0f;
            if (glm::length(a) > 0.1f && glm::length(b) > 0.1f) {
                float turn =
                    glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
                if (turn > 30.0f) wanted = std::min(wanted, 16.0f + glm::length(a) * 1.2f);
            }
        }
        wanted = std::min(wanted, roadSpeed);
        arrived(engine, !goal.moving && dist < 3.0f && speed < 2.0f);
        if (roadSpeed < 3.0f && !(!goal.moving && dist < 2.5f)) {
            // Held up behind a vehicle: stand and wait.
            forward = speed > 1.0f ? -1.0f : 0.0f;
        } else if (!goal.moving && dist < 2.5f) {
            // There: stop on the spot.
            forward = speed > 1.0f ? -1.0f : 0.0f;
            handbrake = 1.0f;
            steer = 0.0f;
        } else if (speed > roadSpeed + 2.0f) {
            forward = -1.0f; // braking for what is ahead
        } else if (speed < wanted - 2.0f) {
            forward = 1.0f;
        } else if (speed > wanted + 6.0f) {
            forward = -1.0f;
        } else {
            forward = 0.3f;
        }
        watchForStuck(engine, view, forward > 0.0f, speed, steer, "at " + fmt(me.position));
    }
    const char* steerAxis = kb::kDriveAxis;
    if (view.mode == kb::MobileControl::Tilt) steerAxis = kb::kTiltAxis;
    if (view.mode == kb::MobileControl::SteeringWheel) steerAxis = kb::kSteeringWheelAxis;
    if (steerAxis == kb::kDriveAxis) {
        setAxis(engine, kb::kDriveAxis, {steer, forward});
    } else {
        setAxis(engine, kb::kDriveAxis, {0.0f, forward});
        setAxis(engine, steerAxis, {steer, 0.0f});
    }
    setAxis(engine, kb::kHandbrakeAxis, {handbrake, 0.0f});
}

glm::vec3 Driver::keepToTheRoad(
    kb::Engine& engine, const SceneView& view, const Goal& goal, const glm::vec3& aim, float& wantedSpeed)
{
    const BodyView& me = view.vehicle;
    const float dt = engine.time().deltaTime;
    glm::vec3 way = aim - me.position;
    way.y = 0.0f;
    const float wayLength = glm::length(way);
    if (wayLength < 0.5f) return aim;
    way /= wayLength;
    const glm::vec3 right = rightOf(way);
    const float dist = flatDistance(me.position, goal.position);
    const float v = std::abs(me.speed) / 3.6f;

    // Keep right: the middle of the right-hand half of the road, on a
    // divided road (twice a street's width, its median in the middle) the
    // lane next to the median. Near a target that stands still it goes
    // straight there; the road is measured again every few frames.
    const int frame = engine.time().frameCount;
    if (frame - spanFrame_ >= 5) {
        spanFrame_ = frame;
        wantedSide_ = 0.0f;
        roadKnown_ = false;
        const RoadSpan span = roadAcross(engine, me.position, way);
        if (span.found && span.width() > 6.0f) {
            // The road's own heading, from its right-hand edge here and a
            // little ahead (the path may run across it at a slant).
            glm::vec3 along = way;
            const RoadSpan further = roadAcross(engine, me.position + way * 8.0f, way);
            if (further.found && std::abs(further.width() - span.width()) < 1.5f) {
                glm::vec3 edge =
                    (me.position + way * 8.0f + right * further.right) - (me.position + right * span.right);
                edge.y = 0.0f;
                if (glm::length(edge) > 4.0f) along = glm::normalize(edge);
            }
            if (glm::dot(along, way) > 0.7f) {
                if (const float kept = keptSide(engine, me.position, along); !std::isnan(kept)) {
                    wantedSide_ = kept;
                    roadAlong_ = along;
                    roadKnown_ = true;
                }
            }
        }
    }
    float side = dist > 20.0f ? wantedSide_ : 0.0f;
    // Where it heads for now: along the road (while the way still runs
    // along it) out to its side of it, else along the way.
    const glm::vec3 along = roadKnown_ && glm::dot(roadAlong_, way) > 0.7f ? roadAlong_ : way;
    auto pointFor = [&](float sideNow, float look) {
        if (std::abs(sideNow) < 0.3f) return aim;
        return me.position + along * look + rightOf(along) * sideNow;
    };
    const float look0 = std::min(std::max(10.0f, v * 1.5f), std::max(wayLength, 6.0f));
    glm::vec3 heading = pointFor(side, look0) - me.position;
    heading.y = 0.0f;
    heading = glm::length(heading) > 0.5f ? glm::normalize(heading) : me.forward;

    // A vehicle standing or slower ahead in the strip it is about to drive
    // through: round it where the road beside is clear, else brake and
    // wait behind it. Not the car it chases, nor the one it drives up to.
    const float halfWidth = view.bike ? 0.5f : 1.05f;
    const float reach = 6.0f + v * v / 8.0f + v * 0.8f;
    const kb::Transform* self = me.transform.get();
    float clear = reach;
    if (dist >= 8.0f) clear = clearAhead(engine, me.position, heading, halfWidth, reach, self);
    if (clear < reach) {
        const glm::vec3 blocker = me.position + heading * clear;
        if (flatDistance(blocker, goal.position) < 6.0f) clear = reach;
    }
    if (clear < reach) {
        // Stop short of it, as a driver does, following it when it goes on.
        // (room enough behind it to pull out round it)
        const float room = std::max(0.0f, clear - 10.0f);
        if (passing_ == 0.0f && blockedSeconds_ >= 0.0) wantedSpeed = std::sqrt(2.0f * 2.5f * room) * 3.6f;
        // Stood behind it a while: round it where the road beside is clear.
        if (v < 2.0f && clear < 16.0f && blockedSeconds_ >= 0.0) blockedSeconds_ += dt;
        // Not into a junction: a queue waits there for its light or its turn.
        const bool roadGoesOn = roadAcross(engine, me.position + me.forward * (clear + 10.0f), me.forward).found;
        if (passing_ == 0.0f && blockedSeconds_ > 1.5 && roadGoesOn) {
            const glm::vec3 meRight = rightOf(me.forward);
            // On the left only, as traffic overtakes: on the right lie the
            // kerb, or the way of the oncoming traffic.
            // (or on the right where that is its own side of the road).
            for (float shift : {4.0f, -4.0f}) {
                const glm::vec3 beside = me.position - meRight * shift;
                const float need = clear + 12.0f;
                const RoadSpan there = roadAcross(engine, beside, me.forward);
                // (on the right only while that stays on the right-hand half)
                if (shift < 0.0f && (!there.found || there.right > 0.5f * there.width())) continue;
                if (there.found && there.left > halfWidth + 0.3f && there.right > halfWidth + 0.3f &&
                    onRoad(engine, beside + me.forward * (clear + 4.0f)) &&
                    clearAhead(engine, beside, me.forward, halfWidth, need, self) >= need) {
                    passing_ = shift;
                    passSeconds_ = 6.0;
                    passFrom_ = me.position;
                    passLength_ = clear + 10.0f;
                    passClear_ = clear;
                    blockedSeconds_ = 0.0;
                    say(engine,
                        std::string("going round on the ") + (shift > 0.0f ? "left" : "right") + " at " +
                            fmt(me.position));
                    break;
                }
            }
        }
        // Nowhere to go round after a long wait: the usual way out (back
        // up, turn) takes over for a while.
        if (blockedSeconds_ > 4.0) blockedSeconds_ = -4.0;
    } else if (blockedSeconds_ > 0.0) {
        blockedSeconds_ = 0.0;
    }
    if (blockedSeconds_ < 0.0) blockedSeconds_ = std::min(0.0, blockedSeconds_ + dt);
    if (passing_ != 0.0f) {
        passSeconds_ -= dt;
        if (passSeconds_ <= 0.0 || flatDistance(me.position, passFrom_) > passLength_) passing_ = 0.0f;
        side -= passing_;
        wantedSpeed = std::min(wantedSpeed, 25.0f);
    }
    float look = look0;
    // Pulling out round a vehicle: out beside it before reaching it.
    if (passing_ != 0.0f) look = std::min(look, std::max(4.0f, passClear_ - 4.0f));
    return pointFor(side, look);
}

std::string Driver::report() const
{
    std::ostringstream out;
    out << "autoplay: level " << settings_.level << " vehicle " << settings_.vehicle << " " << outcomeName(outcome_)
        << ": " << why_ << "\n";
    out << "  last target: " << (targetName_.empty() ? "(none on the minimap)" : targetName_ + " at " + fmt(targetAt_))
        << "\n";
    out << "  at the end: " << (where_.empty() ? "-" : where_) << "\n";
    out << "  minimap markers: " << (markers_.empty() ? "none" : markers_) << "\n";
    out << "  buttons on screen: " << (buttons_.empty() ? "none" : buttons_) << "\n";
    out << "  errors logged: " << errors_ << ", missing-object lines: " << missing_ << "\n";
    out << "  last trace lines:\n";
    for (const auto& l : lines_) out << "    " << l << "\n";
    return out.str();
}

} // namespace autoplay
