#pragma once
// PatrolShift: the free patrol's shift, run by the gameplay scene's
// GameManager when the patrol mode is chosen (frontend/PatrolMode.hpp). It
// sits on GameManager's object and owns what a shift adds to a level's run:
//
//   - the opening: a few seconds circling the patrol vehicle, then the
//     instruction pop-up; its OK starts the countdown (the shift's length
//     from the settings) with the levels' HUD and the driving controls;
//   - the reports: when a witness reports an offence in the traffic, its
//     words show where the levels' captions show, and the offender gets a
//     marker on the minimap;
//   - the catch: once the offender has stopped for the siren (or for the
//     inspector walking up), the vehicle is brought to a stop, a short talk
//     runs in the dialogue box with its voices, and the ticket button writes
//     the fine, which counts towards the shift's score;
//   - the end: when the countdown runs out, the report panel (offences
//     seen, caught, missed, the fines, the shift's score and the best shift
//     so far) with Again and Home. The score goes into "TotalScore" at once,
//     saturating as a level's reward does, and the best shift is kept under
//     a key of its own.
//
// Trace: "patrol caught <kind>" when a ticket is written, "patrol end
// <score>" when the shift ends. Analytics: "Patrol Start" (the instruction
// confirmed), "Patrol Caught<Kind>", "Patrol End".

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Sequence.hpp"
#include "platform/ui/Ui.hpp"

#include <cstdint>
#include <string>
#include <vector>

class GameManager;
class Offences;

namespace kb {
class Rigidbody;
} // namespace kb

class PatrolShift : public kb::Component {
public:
    // The kinds of offence, in the order the traffic's offences list them.
    static constexpr int kKinds = 6;
    static const char* kindWord(int kind);   // "speeding", as the trace writes it
    static const char* kindSuffix(int kind); // "Speeding", as the analytics event ends
    static int fine(int kind);               // what the ticket costs

    // One line of a patrol talk: the text the box shows and its voice.
    struct TalkLine {
        const char* text;
        const char* clip; // in the audio folder
    };
    // The talk of a kind's variant (0 to kVariants - 1).
    static constexpr int kVariants = 3;
    static const std::vector<TalkLine>& talk(int kind, int variant);

    kb::Ref<GameManager> GM;
    kb::Ref<kb::GameObject> reportBand; // the report in the captions' place
    kb::Ref<kb::Text> reportText;
    kb::Ref<kb::GameObject> panel; // the end-of-shift report
    kb::Ref<kb::Text> seenText, caughtText, missedText, finesText, scoreText, bestText;
    kb::Ref<kb::Text> titleText;
    kb::Ref<Offences> offences; // the offences in the traffic (switched on for the shift)
    float reportSeconds = 6.0f; // how long a report stays up
    // Within this distance of a stopped offender the inspector pulls up
    // and the talk begins.
    float talkDistance = 14.0f;

    void update() override;

    // GameManager's hooks in a shift.
    void begin();         // the level start: the opening view; returns at once
    void instructionOk(); // the instruction confirmed: the countdown runs
    void endShift();      // the countdown ran out (or the shift was given up)
    bool talkOpen() const { return talking_ >= 0; }
    void talkNext(); // the dialogue box's button during a patrol talk
    void ticket();   // the ticket button during a shift
    bool ended() const { return ended_; }

    // The report panel's buttons.
    void Again();
    void Home();

    // What the witnesses and the traffic tell the shift (the Offences feed
    // calls these; the tests may too).
    void reported(int id, int kind, kb::GameObject* offender, const std::string& message);
    void stopped(int id);   // the offender stands for the inspector
    void missedOne(int id); // it got away, or left before being caught

    // The shift's figures so far.
    int seen() const { return seen_; }
    int caught() const { return caught_; }
    int missed() const { return missed_; }
    int fines() const { return fines_; }
    int score() const { return fines_; }
    // The offender the shift is after (its marker shows), nullptr when none.
    kb::GameObject* wanted() const;
    // The report's words while they show ("" when none).
    std::string reportShown() const;

private:
    struct Case {
        int id = -1;
        int kind = 0;
        kb::Ref<kb::GameObject> offender;
        bool stopped = false;
        bool done = false;
    };
    Case* find(int id);
    void feed();
    void tryToTalk();
    void openTalk(Case& c);
    void takeTheControls(bool driving);
    void closeCase(Case& c);
    void markOffender(kb::GameObject& go, bool on);
    void caughtNotice(int id); // the traffic lets the caught one go
    kb::Sequence Opening();

    std::vector<Case> cases_;
    int seen_ = 0, caught_ = 0, missed_ = 0, fines_ = 0;
    int talking_ = -1; // the case being talked to, -1 none
    int line_ = 0;     // the talk's line now shown
    int variant_ = 0;  // the talk's variant
    bool ticketDue_ = false;
    bool ended_ = false;
    double reportUntil_ = -1.0;
    float dragBefore_ = 0.0f;
};
