// The autoplay in a free patrol shift: it waits at its post until a witness
// reports an offence (the report where the captions show, the offender's
// red mark on the minimap), switches the siren on and drives up close
// behind the offender until he stops; the talk's button and the ticket are
// pressed as any level's buttons are. The shift ends with its report panel.

#include "autoplay/Driver.hpp"

#include "platform/core/Engine.hpp"
#include "platform/ui/Minimap.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace autoplay {

namespace {

constexpr const char* kSirenOn = "PoliceLights.soundrountingon";
constexpr const char* kSirenOff = "PoliceLights.soundrountingof";
constexpr float kBehind = 7.0f;      // metres behind a moving offender the chase aims at
constexpr float kStandBehind = 6.0f; // and behind one standing

// The shift marks the one it is after in red on the minimap.
bool wantedMark(const MarkerView& m)
{
    const kb::MinimapMarker* marker = m.marker.get();
    return !m.onFollowed && marker && marker->color.r > 0.9f && marker->color.g < 0.4f && marker->color.b < 0.4f;
}

} // namespace

bool Driver::patrolEnded(kb::Engine& engine, const SceneView& view)
{
    const auto& t = engine.time();
    if (patrolEnd_ >= 0 && view.panelShown("PatrolReportPanel")) {
        char why[160];
        std::snprintf(why, sizeof why, "the shift is over: %d offences seen, %d caught, score %d", patrolSeen_,
            patrolCaught_, patrolEnd_);
        finish(engine, Outcome::Won, why);
        return true;
    }
    if (view.panelShown("FailPanel")) {
        finish(engine, Outcome::Failed, "the failure panel opened in a shift");
        return true;
    }
    if (t.unscaledTime - stepClock_ > settings_.limitSeconds) {
        finish(engine, Outcome::Stuck,
            "the shift did not end after " + std::to_string(static_cast<int>(settings_.limitSeconds)) +
                " s of the clock");
        return true;
    }
    return false;
}

void Driver::patrolStep(kb::Engine& engine, const SceneView& view)
{
    const BodyView& me = view.vehicle;
    const MarkerView* wanted = nullptr;
    float nearest = 1e30f;
    for (const auto& m : view.markers)
        if (wantedMark(m))
            if (float d = flatDistance(me.position, m.position); d < nearest) {
                nearest = d;
                wanted = &m;
            }
    // What the report said, once for each offence it reports.
    for (const auto& text : view.texts)
        if (view.panelShown("PatrolReport") && text != reportNoticed_ && text.find(" on ") != std::string::npos &&
            text.find(':') == std::string::npos) {
            reportNoticed_ = text;
            say(engine, "noticed " + text);
        }
    if (!wanted) {
        if (!wantedPath_.empty()) say(engine, "target none");
        wantedPath_.clear();
        // The chase over, the siren off again: the traffic no longer pulls
        // over for it.
        if (view.hasButton(kSirenOff) && engine.time().unscaledTime - lastPress_ >= delay_) {
            say(engine, std::string("press ") + kSirenOff);
            engine.pressButton(kSirenOff);
            lastPress_ = engine.time().unscaledTime;
            lastRead_ = -1000;
        }
        // At the post: stand still, watching the traffic.
        setAxis(engine, kb::kDriveAxis, {0.0f, std::abs(me.speed) > 1.0f ? -1.0f : 0.0f});
        setAxis(engine, kb::kHandbrakeAxis, {1.0f, 0.0f});
        return;
    }
    if (wanted->path != wantedPath_) {
        wantedPath_ = wanted->path;
        wantedLast_ = wanted->position;
        wantedSpeed_ = 0.0f;
        wantedSince_ = engine.time().unscaledTime;
        say(engine,
            "target " + wanted->path + " at " + std::to_string(static_cast<int>(wanted->position.x)) + " " +
                std::to_string(static_cast<int>(wanted->position.z)));
    }
    // The siren, as a player switches it on for the chase.
    // (A player's reaction after the mark shows up; the buttons' own wait is
    // for the buttons a mission asks for.)
    if (view.hasButton(kSirenOn) && engine.time().unscaledTime - wantedSince_ >= delay_) {
        say(engine, std::string("press ") + kSirenOn);
        engine.pressButton(kSirenOn);
        lastRead_ = -1000;
    }
    const float dt = engine.time().deltaTime;
    if (dt > 0.0f) {
        const float now = flatDistance(wanted->position, wantedLast_) / dt;
        wantedSpeed_ += (now - wantedSpeed_) * std::min(1.0f, dt * 4.0f);
    }
    wantedLast_ = wanted->position;
    glm::vec3 heading = wanted->marker->transform().forward();
    heading.y = 0.0f;
    if (glm::length(heading) < 1e-3f) heading = {0.0f, 0.0f, 1.0f};
    heading = glm::normalize(heading);
    chase(engine, view, wanted->position, heading, wantedSpeed_);
}

// Up close behind the offender and along with him, then stopped behind him
// once he stands.
void Driver::chase(
    kb::Engine& engine, const SceneView& view, const glm::vec3& offender, const glm::vec3& heading, float speed)
{
    const BodyView& me = view.vehicle;
    const float mySpeed = std::abs(me.speed); // km/h
    const float hisSpeed = speed * 3.6f;
    // A standing offender is come up to closer: near enough for the
    // inspector to speak to him from his seat.
    const bool standing = hisSpeed <= 3.0f;
    const glm::vec3 behind = offender - heading * (standing ? kStandBehind : kBehind);
    const float toBehind = flatDistance(me.position, behind);
    const float toHim = flatDistance(me.position, offender);
    Goal goal;
    goal.has = true;
    goal.name = wantedPath_;
    goal.position = behind;
    goal.moving = !standing;
    glm::vec3 aim = steerPoint(engine, me.position, goal, 6.0f, false); // a chase goes where he goes
    if (toBehind < 14.0f) aim = behind;
    // Close and to his side: aim past his tail, not into it.
    if (toHim < kBehind && bearingTo(me.position, me.forward, offender) < 60.0f &&
        bearingTo(me.position, me.forward, offender) > -60.0f)
        aim = behind - heading * 3.0f;
    if (now_ - lastReport_ >= 2.0) {
        lastReport_ = now_;
        char buf[128];
        std::snprintf(buf, sizeof buf, "chasing at %.1f %.1f, %.1f m behind him, %.0f km/h, he %.0f km/h",
            static_cast<double>(me.position.x), static_cast<double>(me.position.z), static_cast<double>(toHim),
            static_cast<double>(mySpeed), static_cast<double>(hisSpeed));
        say(engine, buf);
    }
    const float err = bearingTo(me.position, me.forward, aim);
    float steer = std::clamp(err / 35.0f, -1.0f, 1.0f);
    float forward = 0.0f, handbrake = 0.0f;

    if (reverseFrames_ > 0) {
        if (engine.time().deltaTime > 0.0f) --reverseFrames_;
        forward = view.bike ? 0.6f : -1.0f;
        steer = view.bike ? -reverseSteer_ : reverseSteer_;
    } else {
        // Closing in: faster the farther behind, gently on the bike.
        float wanted = hisSpeed + std::clamp(toBehind * (view.bike ? 1.2f : 2.0f), 0.0f, view.bike ? 30.0f : 45.0f);
        if (std::abs(err) > 50.0f) wanted = std::min(wanted, 16.0f);
        // Never faster than him when right behind him.
        if (toHim < kBehind + 2.0f && std::abs(bearingTo(me.position, me.forward, offender)) < 40.0f)
            wanted = std::min(wanted, hisSpeed);
        if (standing) wanted = std::min(wanted, std::clamp(toHim * 1.5f, 4.0f, 40.0f));
        if (standing && (toHim < kStandBehind + 0.5f || toBehind < 1.0f)) {
            forward = mySpeed > 1.0f ? -1.0f : 0.0f;
            handbrake = 1.0f;
            steer = 0.0f;
        } else if (mySpeed < wanted - 2.0f) {
            forward = 1.0f;
        } else if (mySpeed > wanted + 4.0f) {
            forward = -1.0f;
        } else {
            forward = 0.3f;
        }
        watchForStuck(engine, view, forward > 0.0f, mySpeed, steer, "in the chase");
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

} // namespace autoplay
