#pragma once
// The autoplay driver: plays one level the way a player does. Each frame it
// reads what is on screen (SceneView) and answers only with a player's
// inputs: it clicks the buttons that appear as the timed script's `press`
// does, walks the inspector with the joystick axis "Move_Turn_Joystick",
// and drives with the driving controls of the current control mode, along
// paths from the navigation mesh to the target the minimap shows. It
// teleports nothing, writes no field and calls no operation that no button
// on screen is bound to.
//
// It is an input source: the headless runner and the window both poll it at
// the start of a frame. The run ends (engine.quit) when the level is won
// (the level's "Level Success" event and the success panel), when the
// failure panel opens, or when the level takes longer than the limit.

#include "autoplay/SceneView.hpp"

#include "platform/core/Input.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace kb {
class Engine;
}

namespace autoplay {

enum class Outcome { Playing, Won, Failed, Stuck };
const char* outcomeName(Outcome o);

// Which buttons the autoplay presses, and before which others. Buttons that
// pause, restart, leave the level, skip it, open links or change settings
// are never pressed; a button the list does not know is left alone too.
// Lower ranks go first; -1: never.
int pressRank(const std::string& operation);

struct DriverSettings {
    int level = 0;   // the level to play (when no plan is given)
    int vehicle = 0; // with this vehicle
    // Through the front end: the levels in turn from the first screen, as a
    // player goes (the menu's Play, the vehicle in the showroom, bought or
    // unlocked if need be, Play, the level's button; after a win the success
    // panel's Next). Else the run starts in the level (--level N --vehicle V).
    bool frontEnd = false;
    struct Step {
        int level = 0;
        int vehicle = 0;
    };
    std::vector<Step> plan; // empty: {level, vehicle}
    // A free patrol shift (started as --patrol --vehicle V does) instead of
    // levels: played to the shift's end, then the run ends.
    bool patrol = false;
    std::uint32_t seed = 1;
    double limitSeconds = 420.0; // clock seconds (unscaled) a level, or a screen, may take before it counts as stuck
    double reaction = 0.35;      // clock seconds a button is on screen before it is pressed
    double shotEvery = 0.0;      // game seconds between screenshots (the F9 key) while playing; 0: none
};

// One level played: how it ended and, when it was not won, the report.
struct LevelResult {
    int level = 0;
    int vehicle = 0;
    Outcome outcome = Outcome::Playing;
    double playSeconds = -1.0;
    std::string countdownLeft; // "01:12" when won
    int countdownStart = -1;   // seconds
    int errors = 0;
    int missing = 0;
    std::string report; // when not won
    // A patrol shift: the offences reported, those ticketed, the shift's score.
    bool patrol = false;
    int seen = 0, caught = 0, score = -1;
};

class Driver : public kb::InputSource {
public:
    explicit Driver(DriverSettings settings);

    void poll(kb::Engine& engine) override;

    // Every trace line of the run passes through here (the runner's sink):
    // the countdown, the level's events, errors and the last lines kept for
    // the report.
    void traceLine(const std::string& line);

    // The levels played so far, in order; the run is over when quit.
    const std::vector<LevelResult>& results() const { return results_; }
    bool allWon() const;
    Outcome outcome() const { return outcome_; }
    const std::string& why() const { return why_; }
    // Game seconds from the confirmed instruction to the win, and the
    // countdown's text when it was won ("01:12"); -1 / "" when not won.
    double playSeconds() const { return playSeconds_; }
    const std::string& countdownLeft() const { return countdownAtWin_; }
    int countdownLeftSeconds() const;
    int countdownStartSeconds() const { return countdownStart_; }
    int errors() const { return errors_; }
    int missingObjects() const { return missing_; }
    const std::string& lastTarget() const { return targetName_; }
    const std::deque<std::string>& lastLines() const { return lines_; }

    // A few lines that tell where a level got stuck: the level, the
    // outcome, the last target and the last trace lines.
    std::string report() const;

private:
    struct Goal {
        bool has = false;
        std::string name;
        glm::vec3 position{0.0f};
        bool moving = false;
    };

    void finish(kb::Engine& engine, Outcome o, std::string why);
    // The phases of a poll, in order.
    void leaveAfterTheLastWin(kb::Engine& engine);
    void lookAtTheScreen(kb::Engine& engine);
    bool levelEnded(kb::Engine& engine, const SceneView& view);
    void noteWhereItStands(const SceneView& view);
    bool pressWhatTheScreenAsks(kb::Engine& engine, const SceneView& view);
    void takeTheNewControl(kb::Engine& engine, const SceneView& view);
    void takePictures(kb::Engine& engine);
    void headForTheTarget(kb::Engine& engine, const SceneView& view);
    void beginLevel(kb::Engine& engine);
    // The button the front end asks for now ("" when none, or not on a
    // front-end screen).
    std::string frontEndChoice(kb::Engine& engine, const SceneView& view);
    bool press(kb::Engine& engine, const std::string& operation, bool holdInputs);
    bool pressButtons(kb::Engine& engine, const SceneView& view);
    Goal chooseGoal(const SceneView& view);
    void walk(kb::Engine& engine, const SceneView& view, const Goal& goal);
    void drive(kb::Engine& engine, const SceneView& view, const Goal& goal);
    glm::vec3 steerPoint(kb::Engine& engine, const glm::vec3& from, const Goal& goal, float lookahead, bool driving);
    // Pressing on and not moving for a second and a half: back up (turn out
    // on the bike) for a while, the other way when stuck at the same spot
    // again. `where` ends the trace line.
    void watchForStuck(
        kb::Engine& engine, const SceneView& view, bool pressing, float speed, float steer, const std::string& where);
    // Driving: where on the road to be (keeping right, going round what
    // stands ahead) and how fast, for the way to `aim`.
    glm::vec3 keepToTheRoad(
        kb::Engine& engine, const SceneView& view, const Goal& goal, const glm::vec3& aim, float& wantedSpeed);
    void setAxis(kb::Engine& engine, const char* name, glm::vec2 value);
    void releaseAll(kb::Engine& engine);
    void say(kb::Engine& engine, const std::string& what);
    // The free patrol (PatrolPlay.cpp): the shift's end, and a frame of play.
    bool patrolEnded(kb::Engine& engine, const SceneView& view);
    void patrolStep(kb::Engine& engine, const SceneView& view);
    void chase(
        kb::Engine& engine, const SceneView& view, const glm::vec3& offender, const glm::vec3& heading, float speed);
    std::string wantedPath_;                                 // the offender chased
    glm::vec3 wantedLast_{0.0f};                             // where he was last frame
    float wantedSpeed_ = 0.0f;                               // m/s, smoothed
    double wantedSince_ = 0.0;                               // the clock when its mark showed up
    std::string reportNoticed_;                              // the last report read
    int patrolSeen_ = 0, patrolCaught_ = 0, patrolEnd_ = -1; // from the trace

    DriverSettings settings_;
    std::vector<LevelResult> results_;
    std::size_t step_ = 0;   // in the plan
    int chosenVehicle_ = -1; // the vehicle the showroom's Play took
    int levelPresses_ = 0;   // presses of the level's button at the level selection
    double stepClock_ = 0.0; // the clock when this step began
    SceneView view_;         // the last full read, refreshed in between
    int lastRead_ = -1000;
    std::mt19937 random_;
    Outcome outcome_ = Outcome::Playing;
    std::string why_;

    // Buttons: the one about to be pressed and since when it shows.
    std::string waiting_;
    double waitingSince_ = 0.0;
    double delay_ = 0.0;
    double lastPress_ = -1.0;

    // The target and the path to it.
    std::string targetName_;
    glm::vec3 targetAt_{0.0f};
    glm::vec3 lastGoalPos_{0.0f};
    bool lastGoalKnown_ = false;
    std::vector<glm::vec3> corners_;
    glm::vec3 plannedFor_{0.0f};
    glm::vec3 cornerFrom_{0.0f}; // where the leg to the first corner begins
    int plannedFrame_ = -1000;
    Control lastControl_ = Control::None;

    // Targets reached where nothing happened: a player tries the next one.
    std::vector<std::string> visited_;
    std::size_t eventsBefore_ = 0; // analytics events sent before this level began
    bool rightKeyDown_ = false;    // the Right arrow tapped in the showroom, up next frame
    double lastShot_ = 0.0;
    bool shotKeyDown_ = false;
    bool lastWin_ = false; // the plan's last level won: Next on its panel, then the run ends
    double lastWinAt_ = 0.0;
    bool boardFirst_ = false;            // on foot: to the patrol vehicle before the target
    std::vector<std::string> fruitless_; // reached on foot to no effect, since the last boarding or leaving
    double arrivedSeconds_ = 0.0;
    void arrived(kb::Engine& engine, bool there);
    std::string where_; // where it stood at the end, and what the map showed
    std::string markers_;
    std::string buttons_; // on screen at the end

    // Driving: stuck against something, backing out.
    double slowSeconds_ = 0.0;
    int reverseFrames_ = 0;
    float reverseSteer_ = 0.0f;
    // Where it last got stuck, and how many times running at that spot: a
    // second try there turns out the other way.
    glm::vec3 stuckAt_{1e9f};
    int stuckHere_ = 0;

    // On the road: how far right of the way to the next corner it keeps,
    // the road's span as last measured, and going round a vehicle ahead.
    float sideOffset_ = 0.0f;
    float wantedSide_ = 0.0f;
    int spanFrame_ = -1000;
    bool roadKnown_ = false; // the road's heading measured
    glm::vec3 roadAlong_{0.0f};
    float passing_ = 0.0f;        // metres further left while going round, 0 when not
    double passSeconds_ = 0.0;    // left of going round
    glm::vec3 passFrom_{0.0f};    // where it began to go round
    float passLength_ = 0.0f;     // and how far it goes beside the lane
    float passClear_ = 0.0f;      // how far ahead the vehicle stood then
    double blockedSeconds_ = 0.0; // stood behind a vehicle that does not move off

    // Axes as last set (a change is traced).
    std::vector<std::pair<std::string, glm::vec2>> axes_;

    // From the trace.
    std::deque<std::string> lines_;
    std::string countdown_;
    std::string countdownAtWin_;
    int countdownStart_ = -1;
    bool successSent_ = false;
    double successAt_ = -1.0;
    double playStart_ = -1.0;
    double playSeconds_ = -1.0;
    int errors_ = 0;
    int missing_ = 0;
    double now_ = 0.0; // game time of the last poll
    double lastReport_ = -10.0;
    glm::vec3 lastReportAt_{1e9f};
};

} // namespace autoplay
