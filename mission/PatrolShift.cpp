/*
 * Runs a timed patrol shift from the opening camera view to the score panel. Each reported offence
 * becomes a case that is later stopped, talked through and fined, or counted as missed. The
 * per-frame update first takes in what the traffic's offences tell, then opens a talk if a stopped
 * offender is near the vehicle. A talk moves on one line per call until the ticket button comes
 * up, and writing the ticket closes the case and hands the controls back. The id of the case being
 * talked to and the ticket-due flag keep a second talk from starting meanwhile, and the ended flag
 * stops new cases and updates.
 */
#include "mission/PatrolShift.hpp"

#include "mission/Cues.hpp"
#include "mission/GameManager.hpp"

#include "actors/Offences.hpp"
#include "actors/PoliceLights.hpp"
#include "actors/VehicleCamera.hpp"
#include "frontend/ChosenVehicle.hpp"
#include "frontend/PatrolMode.hpp"
#include "frontend/SavedKeys.hpp"
#include "frontend/SavedProgress.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/Cameraaa.hpp"
#include "story/DiscussionManagr.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>

namespace {

constexpr float kVoiceVolume = 0.8f;
constexpr float kStoppedDrag = 50.0f; // brakes the patrol vehicle beside the offender
// The inspector keeps to his vehicle in a shift: a person (or an offender
// already standing) is come up to when the vehicle pulls up this close.
constexpr float kPullUpReach = 5.0f;

// Offence kinds are cast to int and back, and they index both tables below, so the counts must
// agree. The check covers the count, not the order. A new kind needs its own fine and talks as
// well: std::array fills absent entries with 0 and empty talks, and the compiler accepts that.
static_assert(PatrolShift::kKinds == kOffenceKinds);
// The fines, in the order of the traffic's offences (OffenceKind).
constexpr std::array<int, PatrolShift::kKinds> kFines = {100, 200, 50, 80, 60, 30};

using Lines = std::vector<PatrolShift::TalkLine>;
// Every kind, three talks of three lines: the inspector, the offender, the
// inspector with the fine. The voices are made at build time from
// assets/voices/lines.tsv, under the clip names given here.
const std::array<std::array<Lines, PatrolShift::kVariants>, PatrolShift::kKinds>& talks()
{
    // Indexed by kind, then variant, then line. Being a function-local static, the table is built
    // on the first call and lives until the program ends, which is why talk() can hand out
    // references into it. The amounts are spoken as well as written, so a changed entry in kFines
    // also needs its three texts and their voices changed: kind 0 says $100 in all three talks.
    static const std::array<std::array<Lines, PatrolShift::kVariants>, PatrolShift::kKinds> kTalks = {{
        {{
            {{"Inspector: You were well over the limit down there. Licence, please.", "voices/patrol_speeding_0_0"},
                {"Driver: I'm late for work, officer. I never looked at the speedometer.",
                    "voices/patrol_speeding_0_1"},
                {"Inspector: The street is no racetrack. That's a $100 fine.", "voices/patrol_speeding_0_2"}},
            {{"Inspector: Do you know how fast you were going?", "voices/patrol_speeding_1_0"},
                {"Driver: Not that fast, surely?", "voices/patrol_speeding_1_1"},
                {"Inspector: Fast enough for a ticket. $100, and slow down.", "voices/patrol_speeding_1_2"}},
            {{"Inspector: I had to chase you half way across town.", "voices/patrol_speeding_2_0"},
                {"Driver: Sorry sir, I didn't hear the siren over the music.", "voices/patrol_speeding_2_1"},
                {"Inspector: Turn it down and keep to the limit. $100.", "voices/patrol_speeding_2_2"}},
        }},
        {{
            {{"Inspector: That light was red when you crossed the line.", "voices/patrol_red_light_0_0"},
                {"Driver: It was amber, I'm sure it was amber!", "voices/patrol_red_light_0_1"},
                {"Inspector: It was red. The fine is $200.", "voices/patrol_red_light_0_2"}},
            {{"Inspector: You ran the red light at the junction.", "voices/patrol_red_light_1_0"},
                {"Driver: There was nobody coming, sir.", "voices/patrol_red_light_1_1"},
                {"Inspector: There could have been. $200, please.", "voices/patrol_red_light_1_2"}},
            {{"Inspector: Red means stop, even when you are in a hurry.", "voices/patrol_red_light_2_0"},
                {"Driver: I know, I know. I'm sorry.", "voices/patrol_red_light_2_1"},
                {"Inspector: Sorry doesn't cover it. $200.", "voices/patrol_red_light_2_2"}},
        }},
        {{
            {{"Inspector: Where is your seat belt?", "voices/patrol_seat_belt_0_0"},
                {"Driver: Oh! I forgot to put it on.", "voices/patrol_seat_belt_0_1"},
                {"Inspector: It saves lives. $50, and buckle up.", "voices/patrol_seat_belt_0_2"}},
            {{"Inspector: Belt on, please, before you drive another metre.", "voices/patrol_seat_belt_1_0"},
                {"Driver: It's only a short trip, sir.", "voices/patrol_seat_belt_1_1"},
                {"Inspector: Most accidents are. That's $50.", "voices/patrol_seat_belt_1_2"}},
            {{"Inspector: I could see from the kerb that you had no belt on.", "voices/patrol_seat_belt_2_0"},
                {"Driver: It's uncomfortable, officer.", "voices/patrol_seat_belt_2_1"},
                {"Inspector: Less than a hospital bed. $50.", "voices/patrol_seat_belt_2_2"}},
        }},
        {{
            {{"Inspector: You stopped right on the zebra crossing.", "voices/patrol_zebra_stop_0_0"},
                {"Driver: The traffic stopped, I had nowhere to go.", "voices/patrol_zebra_stop_0_1"},
                {"Inspector: Then wait behind the line. $80.", "voices/patrol_zebra_stop_0_2"}},
            {{"Inspector: People had to walk round your car to cross.", "voices/patrol_zebra_stop_1_0"},
                {"Driver: Sorry, I didn't see the stripes.", "voices/patrol_zebra_stop_1_1"},
                {"Inspector: Look next time. That's $80.", "voices/patrol_zebra_stop_1_2"}},
            {{"Inspector: A crossing is for people, not for cars.", "voices/patrol_zebra_stop_2_0"},
                {"Driver: I was only there for a moment!", "voices/patrol_zebra_stop_2_1"},
                {"Inspector: A moment too long. $80.", "voices/patrol_zebra_stop_2_2"}},
        }},
        {{
            {{"Inspector: You are parked in the bus stop.", "voices/patrol_bus_stop_0_0"},
                {"Driver: Just popping into the shop, two minutes.", "voices/patrol_bus_stop_0_1"},
                {"Inspector: The bus can't wait two minutes. $60.", "voices/patrol_bus_stop_0_2"}},
            {{"Inspector: This bay is for buses only.", "voices/patrol_bus_stop_1_0"},
                {"Driver: There was no bus coming, sir.", "voices/patrol_bus_stop_1_1"},
                {"Inspector: There is now. $60, and move along.", "voices/patrol_bus_stop_1_2"}},
            {{"Inspector: The bus had to stop in the road because of you.", "voices/patrol_bus_stop_2_0"},
                {"Driver: I didn't think it mattered.", "voices/patrol_bus_stop_2_1"},
                {"Inspector: It does. Your ticket: $60.", "voices/patrol_bus_stop_2_2"}},
        }},
        {{
            {{"Inspector: The crossing is just over there, you know.", "voices/patrol_jaywalking_0_0"},
                {"Citizen: It's so far away, sir.", "voices/patrol_jaywalking_0_1"},
                {"Inspector: Twenty steps. That's a $30 fine.", "voices/patrol_jaywalking_0_2"}},
            {{"Inspector: You walked out right in front of the traffic.", "voices/patrol_jaywalking_1_0"},
                {"Citizen: I thought they would stop for me.", "voices/patrol_jaywalking_1_1"},
                {"Inspector: Cross at the zebra next time. $30.", "voices/patrol_jaywalking_1_2"}},
            {{"Inspector: Excuse me, you can't cross the road here.", "voices/patrol_jaywalking_2_0"},
                {"Citizen: Sorry, I'm in a hurry to catch my bus.", "voices/patrol_jaywalking_2_1"},
                {"Inspector: Be safe. $30, please.", "voices/patrol_jaywalking_2_2"}},
        }},
    }};
    return kTalks;
}

// Keeps an out-of-range kind from indexing past the tables. With six kinds, -1 becomes 0 and 9
// becomes 5.
int clampKind(int kind) { return std::clamp(kind, 0, PatrolShift::kKinds - 1); }

} // namespace

const char* PatrolShift::kindWord(int kind) { return offenceWord(static_cast<OffenceKind>(clampKind(kind))); }
const char* PatrolShift::kindSuffix(int kind) { return offenceEventName(static_cast<OffenceKind>(clampKind(kind))); }
int PatrolShift::fine(int kind) { return kFines[static_cast<std::size_t>(clampKind(kind))]; }

// The variant is clamped like the kind, so a bad number gives the nearest talk rather than a read
// outside the table. The reference points into the static table and stays valid.
const std::vector<PatrolShift::TalkLine>& PatrolShift::talk(int kind, int variant)
{
    return talks()[static_cast<std::size_t>(clampKind(kind))]
                  [static_cast<std::size_t>(std::clamp(variant, 0, kVariants - 1))];
}

// ---------------------------------------------------------------- the opening

void PatrolShift::begin()
{
    GameManager& gm = *GM;
    // The timer counts in seconds while the chosen length is in minutes: a 5 minute shift sets
    // 300.
    gm.set_time = static_cast<float>(kelbrook::patrolMinutes(engine()) * 60);
    gm.mainCanvs->setEnabled(true);
    gm.player->setActive(false);
    gm.joystick->setActive(false);
    // The inspector's walking figure and the joystick stay hidden, as he does not leave his
    // vehicle in a shift; on the bike a separate rider figure stands in for him.
    gm.riderFigure().setActive(kelbrook::ridingTheBike());
    gm.Levels_Positions();
    gm.ScoreText->text = std::to_string(fines_); // the score bar counts the shift's fines
    engine().trace("patrol", "begin " + std::to_string(kelbrook::patrolMinutes(engine())) + " min");
    startSequence("Opening", Opening());
}

// The opening view: the camera circles the patrol vehicle where it waits,
// then the screen fades to the driving view and the instruction comes up.
kb::Sequence PatrolShift::Opening()
{
    GameManager& gm = *GM;
    const bool bike = kelbrook::ridingTheBike();
    kb::GameObject& cam = bike ? *gm.bikeCame : *gm.mainCam;
    gm.mainCam->setActive(!bike);
    gm.bikeCame->setActive(bike);
    // The follow component would go on steering the same camera and fight the orbit over its
    // transform, so it rests until the opening is over.
    if (bike)
        cam.component<kb::BikeFollowCamera>().setEnabled(false);
    else
        cam.component<VehicleCamera>().setEnabled(false);
    kb::Transform& vehicle = gm.chosenVehicle().transform();
    const glm::vec3 at = vehicle.position();
    // Starts 9 units behind the vehicle and 4 above it. For a vehicle at the origin facing +z that
    // is (0, 4, -9), and the camera looks along (0, -4, 9), normalised.
    const glm::vec3 from = at - vehicle.forward() * 9.0f + glm::vec3(0.0f, 4.0f, 0.0f);
    cam.transform().setPosition(from);
    cam.transform().setRotation(glm::quatLookAtLH(glm::normalize(at - from), glm::vec3(0.0f, 1.0f, 0.0f)));
    auto& orbit = cam.component<Cameraaa>();
    // The target is set before the orbit is switched on, so its first frame already turns about
    // the patrol vehicle.
    orbit.Target = &vehicle;
    orbit.setEnabled(true);

    co_await kb::waitSeconds(3.0f);
    gm.ImageFade();
    // Gives the fade a second to darken the screen, so that the jump from the orbit to the driving
    // view is not seen.
    co_await kb::waitSeconds(1.0f);
    orbit.setEnabled(false);
    if (bike) {
        cam.component<kb::BikeFollowCamera>().setEnabled(true);
    } else {
        cam.component<VehicleCamera>().setEnabled(true);
        // Sets the target, distance, height and angle of the car's camera. The bike has a follow
        // camera of its own and needs none of these.
        gm.changeCameV();
    }
    // Needed for the bike; for the car changeCameV() has just set the same target.
    gm.map->component<kb::Minimap>().target = &vehicle;
    engine().trace("patrol", "opening ended");
    gm.Instruction();
}

// The shift's offences start here and not in begin(), so nothing is reported during the opening
// view or while the instruction is up.
void PatrolShift::instructionOk()
{
    engine().customEvent("Patrol Start");
    // The siren waits for a chase: the traffic pulls over for it.
    if (auto* lights = GM->chosenVehicle().getComponent<PoliceLights>(); lights && lights->soundbtnon)
        lights->soundrountingof();
    if (!offences) return;
    // The reach is measured from the vehicle, since the inspector's own figure is inactive during
    // a shift. Both settings are made before beginShift() so that they hold from the start.
    offences->inspector = &GM->chosenVehicle();
    offences->walkUpReach = kPullUpReach;
    offences->beginShift();
}

// ---------------------------------------------------------------- reports

PatrolShift::Case* PatrolShift::find(int id)
{
    // Cases are never removed, so a finished one is still found here. Callers keep the id and look
    // it up again rather than holding the pointer, as a later push_back may move the entries.
    for (auto& c : cases_)
        if (c.id == id) return &c;
    return nullptr;
}

// The earliest reported case that is still open, not the nearest one. Cases whose offender no
// longer exists are passed over; null means there is nobody to go after.
kb::GameObject* PatrolShift::wanted() const
{
    for (const auto& c : cases_)
        if (!c.done && c.offender) return c.offender.get();
    return nullptr;
}

// Gives an empty string when the band is hidden, even though the text object still holds the last
// message.
std::string PatrolShift::reportShown() const
{
    return reportBand && reportBand->activeSelf() && reportText ? reportText->text : std::string();
}

// The marker is added the first time and reused afterwards. Switching off only disables it, and
// does nothing for an object that never had one.
void PatrolShift::markOffender(kb::GameObject& go, bool on)
{
    auto* marker = go.getComponent<kb::MinimapMarker>();
    if (on) {
        if (!marker) marker = &go.addComponent<kb::MinimapMarker>();
        marker->color = {1.0f, 0.2f, 0.15f, 1.0f};
        marker->size = 18.0f;
        marker->setEnabled(true);
    } else if (marker) {
        marker->setEnabled(false);
    }
}

// An id seen before is ignored even when its case is closed, which keeps seen_ at one per offence.
// The offender may be null: the case then counts and shows its message but gets no marker.
void PatrolShift::reported(int id, int kind, kb::GameObject* offender, const std::string& message)
{
    if (ended_ || find(id)) return; // one report an offence
    Case c;
    c.id = id;
    c.kind = clampKind(kind);
    c.offender = offender;
    cases_.push_back(c);
    ++seen_;
    if (offender) markOffender(*offender, true);
    if (reportText) reportText->text = message;
    if (reportBand) reportBand->setActive(true);
    // A newer report replaces the text and starts the time afresh. With reportSeconds at 4,
    // reports at 10 and 12 keep the band up until 16.
    reportUntil_ = engine().time().time + reportSeconds;
}

void PatrolShift::stopped(int id)
{
    if (Case* c = find(id); c && !c->done) c->stopped = true;
}

// Unknown and closed ids are ignored. A case is closed once, as caught or as missed, so when the
// shift has ended seen_ equals caught_ plus missed_.
void PatrolShift::missedOne(int id)
{
    Case* c = find(id);
    if (!c || c->done) return;
    if (talking_ == id) return; // he is being talked to: he stays
    c->done = true;
    ++missed_;
    if (c->offender) markOffender(*c->offender, false);
}

// Closes without counting; the caller adds to its own tally.
void PatrolShift::closeCase(Case& c)
{
    c.done = true;
    if (c.offender) markOffender(*c.offender, false);
}

// ---------------------------------------------------------------- per frame

void PatrolShift::update()
{
    if (!GM || !GM->patrol || ended_) return;
    // A negative time means that no band is waiting to be hidden.
    if (reportUntil_ >= 0 && engine().time().time >= reportUntil_) {
        reportUntil_ = -1;
        if (reportBand) reportBand->setActive(false);
    }
    // Fed first, so an offender who has just come to a stop can be talked to in the same frame.
    feed();
    tryToTalk();
}

// What the traffic's offences tell: new reports, the ones that got away,
// the ones now standing for the inspector.
void PatrolShift::feed()
{
    if (!offences) return;
    // Reports go in before the missed ids and the stops, because those look up an existing case: a
    // missed id without one would be dropped and its case, added afterwards, would stay open.
    for (const OffenceReport& r : offences->takeReports())
        reported(r.id, static_cast<int>(r.kind), r.offender.get(), r.message);
    for (int id : offences->takeMissed()) missedOne(id);
    // Once set, the stopped mark is not taken back, so offences is not asked about that case
    // again.
    for (auto& c : cases_)
        if (!c.done && !c.stopped && offences->stopped(c.id)) c.stopped = true;
}

void PatrolShift::caughtNotice(int id)
{
    if (offences) offences->caught(id);
}

// A stopped offender near the inspector's vehicle: the talk begins.
void PatrolShift::tryToTalk()
{
    // One talk at a time, and none while a ticket waits to be written or the shift's clock is not
    // running.
    if (talking_ >= 0 || ticketDue_ || !GM->stopTimer) return;
    const glm::vec3 me = GM->chosenVehicle().transform().position();
    for (auto& c : cases_) {
        if (c.done || !c.stopped || !c.offender) continue;
        // Measured on the ground plane, so a kerb or slope does not count: an offset of (3, 2, 4)
        // is 5 away. The first case within reach in report order is taken, not the closest.
        const glm::vec3 d = c.offender->transform().position() - me;
        if (glm::length(glm::vec2(d.x, d.z)) > talkDistance) continue;
        openTalk(c);
        return;
    }
}

// Called with false to hold the vehicle and with true to give it back. The drag found at the hold
// is kept in dragBefore_ and restored on release, so the release must follow a hold. Without a
// rigid body only the controls and the horn button change.
void PatrolShift::takeTheControls(bool driving)
{
    GameManager& gm = *GM;
    kb::GameObject& vehicle = gm.chosenVehicle();
    auto* body = vehicle.getComponent<kb::Rigidbody>();
    if (kelbrook::ridingTheBike()) {
        gm.bikeCanvas->setEnabled(driving);
        vehicle.component<kb::BikeController>().setEnabled(driving);
    } else {
        gm.RccCanvs->setEnabled(driving);
    }
    gm.hornon->setActive(driving);
    if (!body) return;
    if (!driving) {
        dragBefore_ = body->drag;
        body->drag = kStoppedDrag;
    } else {
        body->drag = dragBefore_;
    }
}

void PatrolShift::openTalk(Case& c)
{
    talking_ = c.id;
    line_ = 0;
    // Picks the talk from the id, so the same offence gets the same words: with three variants, id
    // 7 takes variant 1. The unsigned cast keeps a negative id from giving a negative index.
    variant_ = static_cast<int>(static_cast<unsigned>(c.id) % kVariants);
    takeTheControls(false);
    engine().trace("patrol", std::string("talk ") + kindWord(c.kind));
    talkNext();
}

// Called by openTalk() for the first line and then once for each further step. With three lines,
// the fourth call finds line_ at 3, closes the box and brings up the ticket button. Without a
// current case it does nothing.
void PatrolShift::talkNext()
{
    Case* c = find(talking_);
    if (!c) return;
    GameManager& gm = *GM;
    const auto& lines = talk(c->kind, variant_);
    auto& voice = gm.DM->gameObject().component<kb::AudioSource>();
    // Cuts off the line still being spoken, so that moving on early does not make two voices
    // overlap.
    voice.stop();
    if (line_ < static_cast<int>(lines.size())) {
        const TalkLine& l = lines[static_cast<std::size_t>(line_)];
        gm.DialogBox->setActive(true);
        gm.dialog_Text->text = l.text;
        voice.playOneShot(kb::AudioClips::of(engine()).load(l.clip), kVoiceVolume);
        ++line_;
        return;
    }
    // The talk is over: the ticket button writes the fine.
    gm.DialogBox->setActive(false);
    gm.chalanbutton->setActive(true);
    // Allows ticket() to act, and holds tryToTalk() back until it has.
    ticketDue_ = true;
}

void PatrolShift::ticket()
{
    if (!ticketDue_) return;
    Case* c = find(talking_);
    // Cleared before anything is charged, so a second press returns at once and the fine is not
    // added twice.
    ticketDue_ = false;
    GM->chalanbutton->setActive(false);
    talking_ = -1;
    // The controls come back before the case is checked; otherwise a case already closed would
    // leave the vehicle braked.
    takeTheControls(true);
    if (!c || c->done) return;
    closeCase(*c);
    ++caught_;
    fines_ = kelbrook::addToScore(fines_, fine(c->kind));
    GM->ScoreText->text = std::to_string(fines_);
    if (GM->cues) GM->cues->show(Cues::Kind::Ticket);
    engine().trace("patrol", std::string("caught ") + kindWord(c->kind));
    engine().customEvent(std::string("Patrol Caught") + kindSuffix(c->kind));
    // Tells the traffic's offences that this one has been dealt with, after the score and the case
    // are settled.
    caughtNotice(c->id);
}

// ---------------------------------------------------------------- the end

void PatrolShift::endShift()
{
    if (ended_) return;
    // Set first, so that update() and reported() do nothing from here on and the tallies below
    // stay final.
    ended_ = true;
    if (offences) offences->endShift();
    GameManager& gm = *GM;
    // Also keeps tryToTalk() from opening a talk.
    gm.stopTimer = false;
    // Whoever was left uncaught got away.
    for (auto& c : cases_)
        if (!c.done) {
            c.done = true;
            ++missed_;
            if (c.offender) markOffender(*c.offender, false);
        }
    // A talk cut short by the end brings no fine: its case was counted as missed above, and the
    // box and button are put away.
    talking_ = -1;
    ticketDue_ = false;
    gm.chalanbutton->setActive(false);
    gm.DialogBox->setActive(false);
    if (reportBand) reportBand->setActive(false);
    takeTheControls(false);
    gm.GUIOF();
    gm.joystick->setActive(false);

    auto& prefs = engine().prefs();
    // The shift's fines are added to the saved total here, once, under the guard of ended_; until
    // now they were held in fines_ alone.
    gm.Score = kelbrook::addToScore(prefs.getInt(kelbrook::kTotalScore), fines_);
    prefs.setInt(kelbrook::kTotalScore, gm.Score);
    const int best = std::max(prefs.getInt(kelbrook::kPatrolBestShift), fines_);
    // Compared with the stored best before it is overwritten below; afterwards the comparison
    // could never be true. An equal shift is no record: 300 against a stored 300 keeps the title
    // plain.
    const bool record = fines_ > prefs.getInt(kelbrook::kPatrolBestShift);
    prefs.setInt(kelbrook::kPatrolBestShift, best);

    engine().trace("patrol", "end " + std::to_string(fines_));
    engine().customEvent("Patrol End"); // (no win's cue: its word would cover the panel's title)

    if (titleText) titleText->text = record && fines_ > 0 ? "Shift over: a new best!" : "Shift over";
    if (seenText) seenText->text = "Offences seen: " + std::to_string(seen_);
    if (caughtText) caughtText->text = "Caught: " + std::to_string(caught_);
    if (missedText) missedText->text = "Missed: " + std::to_string(missed_);
    if (finesText) finesText->text = "Fines: $" + std::to_string(fines_);
    if (scoreText) scoreText->text = "Shift score: " + std::to_string(fines_);
    if (bestText) bestText->text = "Best shift: " + std::to_string(best);
    if (panel) panel->setActive(true);
}

void PatrolShift::Again()
{
    GM->Play_ButtonClickSound();
    // If the scene can't be loaded the panel stays and the time scale is left alone. The patrol
    // choice is not touched, so another shift follows.
    if (!engine().loadScene("Loading")) return;
    engine().setTimeScale(1);
}

void PatrolShift::Home()
{
    GM->Play_ButtonClickSound();
    if (!engine().loadScene("MainMenu")) return;
    // Patrol mode is dropped only after the load is accepted; on a failed load the player is still
    // in this shift's scene and the mode must still match it.
    kelbrook::choosePatrol(false);
    engine().setTimeScale(1);
}
