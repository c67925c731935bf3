// The talks on the real gameplay scene: every level's lines, voices and
// poses in order, which voice a press cuts, the talk camera, the closings
// and what follows them (the win two seconds later, or play going on).

#include "gameplay_fixture.hpp"

#include "actors/JoystickEvent.hpp"
#include "actors/Riding.hpp"
#include "content/city/Places.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/World.hpp"
#include "story/DiscussionManagr.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using gmtest::Gameplay;

// Hears what the controller's audio source does: each stop and each voice.
class RecordingAudio : public kb::AudioBackend {
public:
    // The voices come from several sources, but only those of the object named "GameManager" are
    // written here. A looping or plain play() would show up as "play <clip>". The tests clear the
    // list between steps, so its size counts what one press did.
    std::vector<std::string> events; // "stop", "once <clip> <volume>"
    // The source must have a clip set, since its name is read straight away.
    void play(kb::AudioSource& s) override { note(s, "play " + s.clip()->name); }
    void playOneShot(kb::AudioSource& s, const kb::AudioClip& c, float volume) override
    {
        // The volume is written as a whole percentage, so float rounding can't upset the
        // comparison: 0.8 gives 80.5, cut to 80.
        note(s, "once " + c.name + " " + std::to_string(static_cast<int>(volume * 100 + 0.5f)));
    }
    // A stop is noted even if nothing was sounding, so a needless one shows up in the event counts
    // too.
    void stop(kb::AudioSource& s) override
    {
        note(s, "stop");
        sounding.erase(&s);
    }
    // No voice runs out by itself here: a source counts as playing from its first clip until
    // stop() or release(), however much game time passes.
    bool isPlaying(const kb::AudioSource& s) const override { return sounding.count(&s) > 0; }
    // Drops the source's address without noting an event, so a source that has been released can't
    // be taken for one still sounding.
    void release(kb::AudioSource& s) override { sounding.erase(&s); }

private:
    std::set<const kb::AudioSource*> sounding; // each source its own (the world's sounds come and go beside it)
    void note(kb::AudioSource& s, std::string e)
    {
        // This runs for sources of the whole scene, before the name is looked at, so isPlaying()
        // answers for them too.
        if (e != "stop") sounding.insert(&s);
        // Without this filter the city's own sounds would get into the list and break exact checks
        // such as "two events for a press".
        if (s.gameObject().name() == "GameManager") events.push_back(std::move(e));
    }
};

// What expectPose() checks after a line. Talks and Idle concern the inspector, P1 and P2 say which
// of the two quarrelling persons speaks, and TalksPersonsSilent wants the inspector talking and
// both persons quiet. None checks nothing.
enum class Pose { None, Talks, Idle, P1, P2, TalksPersonsSilent };

// What one press of Next has to bring about. The text is compared whole, so even spaces at its end
// count.
struct Line {
    const char* text;
    // The bare clip name; the test puts "once " before it and " 80" after it to match the recorded
    // event.
    const char* clip;
    Pose pose;
    bool camera; // the talk camera is shown with it
};

// One press per line, then one more press for the closing. The line the talk opens with, and level
// 2's greeting, come before the table's first entry and are not in it.
struct Talk {
    int level;
    std::vector<Line> lines;
    bool wins; // the closing leads to Success
};

// Level 4 has no entry because it has no talk, and level 11 repeats the lines and voices of level
// 3. Adding or dropping a line here also changes how often the closings' test presses, through
// lineCount().
const std::vector<Talk> kTalks = {
    {0,
        {{"Citizen: I am Peter, sir!", "voices/Level0ound_1", Pose::Idle, true},
            {"Inspector: Mr. Peter! You are not supposed to be standing in mid of the road....", "voices/Level0ound_2",
                Pose::Talks, true},
            {"Citizen: I was just waiting for someone...", "voices/Level0ound_3", Pose::Idle, true},
            {"Inspector: Park your bike in the Parking area...", "voices/Level0ound_4", Pose::Talks, true},
            {"Citizen: Ok sir. I'll...", "voices/Level0ound_5", Pose::Idle, true}},
        false},
    {1,
        {{"Chief: Hello! Mr. Johnathan. How are you?", "voices/Level1ound_0", Pose::None, true},
            {"Inspector: I am Good, sir but you seem a bit worried", "voices/Level1ound_1", Pose::None, true},
            {"Chief: well, one of our traffic warden is Sick...", "voices/Level1ound_2", Pose::None, true},
            {"Inspector: what is the task for me? Sir! ....", "voices/Level1ound_3", Pose::None, true},
            {"Chief: You have to route the city today and maintain all the traffic...", "voices/Level1ound_4",
                Pose::None, true},
            {"Inspector: Ok sir. You don\u2019t have to be worried...", "voices/Level1ound_5", Pose::None, true}},
        false},
    {2,
        {{"Inspector: Why you not fastening Seat Belt While Driving?", "voices/Level2ound_0", Pose::Talks, true},
            {"Driver: Oops! I forgot to fasten...", "voices/Level2ound_1", Pose::Idle, true},
            {"Inspector: It's Quite Dangerous...", "voices/Level2ound_2", Pose::Talks, true},
            {"Driver: Sorry sir. I'll be careful...", "voices/Level2ound_3", Pose::Idle, true},
            {"Inspector: Here is your Challan sir, Deposit it in the nearest bank. Thank You", "voices/Level2ound_4",
                Pose::Talks, true}},
        true},
    {3,
        {{"Driver: No... Sir! I hadn't seen you....", "voices/Level3ound_0", Pose::Idle, true},
            {"Inspector: You are Lying Mr.", "voices/Level3ound_1", Pose::Talks, true},
            {"Driver: Sorry sir I was in a Hurry", "voices/Level3ound_2", Pose::Idle, true},
            {"Inspector: Ok....Now you have to pay the challan fee of $100...", "voices/Level3ound_3", Pose::Talks,
                true},
            {"Driver: Okay. Sir...", "voices/Level3ound_4", Pose::Idle, true}},
        true},
    {5,
        {{"Driver: sorry! I have to reach my office in time, that's why I ignored the signal...", "voices/Level4ound_0",
             Pose::Idle, false},
            {"Inspector: Look Mr. the traffic Rules are for your safety", "voices/Level4ound_1", Pose::Talks, false},
            {"Driver: Well. I know that but was in a Hurry", "voices/Level4ound_2", Pose::Idle, false},
            {"Inspector: Ok.... Now you have to pay the fine of $200 for risking others life...", "voices/Level4ound_3",
                Pose::Talks, false},
            {"Driver: Ok sir! I will pay for this...", "voices/Level4ound_4", Pose::Idle, false}},
        true},
    {6,
        {{"Citizen: sorry sir! My wife is in hospital...", "voices/Level5ound_0", Pose::Idle, true},
            {"Inspector: Ooh... but you can hurt yourself by doing this...", "voices/Level5ound_1", Pose::Talks, true},
            {"Citizen: sir! I will be more careful next time...", "voices/Level5ound_2", Pose::Idle, true},
            {"Inspector: Ok. Take Care of her & yourself...", "voices/Level5ound_3", Pose::Talks, true}},
        true},
    {7,
        {{"Kid: I had lost the way to my home...", "voices/Level6ound_0", Pose::Idle, true},
            {"Inspector: Don't worry kid. I will drop you to your home", "voices/Level6ound_1", Pose::Talks, true},
            {"Kid: will you really drop me?", "voices/Level6ound_2", Pose::Idle, true},
            {"Inspector: Yes I'll. Tell me your name and Father name...", "voices/Level6ound_3", Pose::Talks, true},
            {"Kid: My name is Jenny... and his name is Peter...", "voices/Level6ound_4", Pose::Idle, true},
            {"Inspector: let's find a way to your home...", "voices/Level6ound_5", Pose::Talks, true}},
        true},
    {8,
        {{"Peter: Yeah. She is my daughter. Where did you find her...?", "voices/Level7ound_0", Pose::Idle, true},
            {"Inspector: I found her near the police station and she was lost...  ", "voices/Level7ound_1", Pose::Talks,
                true},
            {"Peter: I was stuck in heavy traffic, that's why I was late to pick her from school...",
                "voices/Level7ound_2", Pose::Idle, true},
            {"Inspector: Be careful next time...", "voices/Level7ound_3", Pose::Talks, true},
            {"Peter: Ok. Thanks for this favor...", "voices/Level7ound_4", Pose::Idle, true},
            {"Inspector: that's my responsibility...", "voices/Level7ound_5", Pose::Talks, true}},
        true},
    {9,
        {{"Chief: How was your Day Mr. Jonathan?", "voices/Level8ound_0", Pose::None, true},
            {"Inspector: Sir. It was quite a busy day...", "voices/Level8ound_1", Pose::None, true},
            {"Chief: Duty time is over. You leave for home & have some rest.", "voices/Level8ound_2", Pose::None, true},
            {"Inspector: Ok sir, thanks a lot.", "voices/Level8ound_3", Pose::None, true}},
        true},
    {10,
        {{"Person1: This man just hit my car...", "voices/Level10Sound_0", Pose::P1, true},
            {"Person1:It was not my fault.he suddenly just stop the car...", "voices/Level10Sound_1", Pose::P2, true},
            {"Person1: You hit my car...", "voices/Level10Sound_2", Pose::P1, true},
            {"Inspector: Stop! we will go to police station to solve this matter...", "voices/Level10Sound_3",
                Pose::TalksPersonsSilent, true}},
        true},
    {11,
        {{"Driver: No... Sir! I hadn't seen you....", "voices/Level3ound_0", Pose::Idle, true},
            {"Inspector: You are Lying Mr.", "voices/Level3ound_1", Pose::Talks, true},
            {"Driver: Sorry sir I was in a Hurry", "voices/Level3ound_2", Pose::Idle, true},
            {"Inspector: Ok....Now you have to pay the challan fee of $100...", "voices/Level3ound_3", Pose::Talks,
                true},
            {"Driver: Okay. Sir...", "voices/Level3ound_4", Pose::Idle, true}},
        true},
};

int lineCount(int level)
{
    for (const Talk& t : kTalks)
        if (t.level == level) return static_cast<int>(t.lines.size());
    // A level without a talk has no lines to press through.
    return 0;
}

struct Talks : Gameplay {
    RecordingAudio* audio = nullptr;
    // Read before a test picks its vehicle, and put back by the destructor: the count is global
    // and would otherwise carry over into the next test in the same process.
    int savedVehicle = gameplay::count;

    Talks()
    {
        auto a = std::make_unique<RecordingAudio>();
        // The plain pointer is taken before the move, which leaves `a` empty. From then on the
        // engine owns the backend, so `audio` is good for as long as the engine lives.
        audio = a.get();
        engine.addSystem(std::move(a));
    }
    ~Talks() override { gameplay::count = savedVehicle; }

    DiscussionManagr& dm() const { return *gm->DM; }
    // The animator on the inspector himself, holding "talk" and "sit". The one that holds "Idel"
    // is reached through his JoystickEvent.
    kb::Animator& inspector() const { return gm->player->component<kb::Animator>(); }
    bool cameraShown() const { return dm().Camerasideview->gameObject().activeSelf(); }
    std::string text() const { return gm->dialog_Text->text; }
    double now() const { return engine.time().time; }

    // The level is being played and its talk has been opened, as the script
    // that opens it does: the box up with the opening line and its voice on
    // the dialogue controller's audio source.
    void openTalk(int level, int vehicle = 1)
    {
        // A fresh level for each talk, so counters, poses and characters moved by an earlier one
        // don't carry over.
        play(level, vehicle);
        ASSERT_TRUE(startPlaying());
        frames(2);
        gm->player->setActive(true); // on foot, as every talk finds him
        frames(1);
        gm->DialogBox->setActive(true);
        // A text no level uses, so a test can tell a press that showed a line from one that left
        // the box as it was.
        gm->dialog_Text->text = "opening";
        // Leaves a voice sounding on the controller's source, which gives a first press something
        // to cut.
        gm->DM->gameObject().component<kb::AudioSource>().playOneShot(dm().othersound[3], 0.8f);
        // The two talks with the chief are held sitting down; the closing is later checked to
        // stand him up.
        if (level == 1 || level == 9) inspector().setBool("sit", true);
        // Forgets the events of the opening but not that its voice is sounding: the source stays
        // in the backend's own set, so isPlaying() is still true.
        audio->events.clear();
    }
    // A press of the dialogue box's Next button, as a player makes it.
    void press()
    {
        ASSERT_TRUE(engine.pressButton("DialogOK")) << "the Next button is not on screen";
        // One frame for the press to take effect. Tests that time something from the press have to
        // allow for it.
        frames(1);
    }
    // Level 2's first press: the driver gets out and greets.
    void greet()
    {
        press();
        // Both conditions are needed. Right after the press the box is still up with the old text,
        // and then it is hidden for about two and a half seconds before the greeting.
        ASSERT_TRUE(runUntil([this] { return shown(gm->DialogBox) && text() == "Driver:Hello sir?"; }, 5));
        // The greeting's voice goes on sounding but leaves the list, so the next press is seen as
        // one "stop" and one new voice.
        audio->events.clear();
    }
    // Frames until the level's success event; the game time it came at, or -1.
    double winAt(double maxSeconds = 8)
    {
        // The level's number is followed by a 1: level 6 sends "Level Success61" and level 10
        // "Level Success101".
        const std::string event = "Level Success" + std::to_string(gm->Level) + "1";
        // Game time is never negative here, so callers take any result of 0 or more as a win.
        if (!runUntil([&] { return sent(event); }, maxSeconds)) return -1;
        return now();
    }
    void expectPose(Pose p, const std::string& where)
    {
        // This is the animator the joystick script drives. Its "Idel" is expected to be the
        // opposite of the inspector's "talk" in both poses checked below.
        auto& stick = *gm->player->component<JoystickEvent>().anim;
        switch (p) {
        case Pose::None: break;
        case Pose::Talks:
        case Pose::TalksPersonsSilent:
            EXPECT_TRUE(inspector().getBool("talk")) << where;
            EXPECT_FALSE(stick.getBool("Idel")) << where;
            break;
        case Pose::Idle:
            EXPECT_FALSE(inspector().getBool("talk")) << where;
            EXPECT_TRUE(stick.getBool("Idel")) << where;
            break;
        case Pose::P1:
        // While the two persons quarrel, nothing is asked of the inspector's own pose.
        case Pose::P2: break;
        }
        // Past this point are P1, P2 and TalksPersonsSilent, the poses of level 10, where Person1
        // and Person2 take part.
        if (p == Pose::None || p == Pose::Talks || p == Pose::Idle) return;
        auto& a = gm->Person1->component<kb::Animator>();
        auto& b = gm->Person2->component<kb::Animator>();
        // One comparison covers the three poses: P1 wants true and false, P2 false and true, and
        // TalksPersonsSilent false for both.
        EXPECT_EQ(a.getBool("talk"), p == Pose::P1) << where;
        EXPECT_EQ(b.getBool("talk"), p == Pose::P2) << where;
    }
};

// ---------------------------------------------------------------- every line in order

TEST_F(Talks, EveryLevelShowsItsLinesWithTheirVoicesPosesAndCameraInOrder)
{
    for (const Talk& talk : kTalks) {
        SCOPED_TRACE("level " + std::to_string(talk.level));
        openTalk(talk.level);
        // Level 2's first press shows no line of the table, so it is spent here before the lines
        // are counted.
        if (talk.level == 2) greet();
        for (std::size_t i = 0; i < talk.lines.size(); ++i) {
            const Line& line = talk.lines[i];
            const std::string where = "line " + std::to_string(i);
            press();
            EXPECT_EQ(text(), line.text) << where;
            // Stops here if nothing was heard, since back() and front() below need at least one
            // event.
            ASSERT_FALSE(audio->events.empty()) << where;
            EXPECT_EQ(audio->events.back(), std::string("once ") + line.clip + " 80") << where;
            // Each press but a talk's first cuts the voice before it; level 0's
            // first press cuts the opening line too.
            const bool cuts = i > 0 || talk.level == 0 || talk.level == 2;
            // With the checks of the last and first event this fixes the whole list. On level 3
            // the first press gives just "once voices/Level3ound_0 80"; the second gives "stop"
            // and then "once voices/Level3ound_1 80". Level 2 starts with a cut because its
            // greeting is still sounding.
            EXPECT_EQ(audio->events.size(), cuts ? 2u : 1u) << where;
            if (cuts) { EXPECT_EQ(audio->events.front(), "stop") << where; }
            EXPECT_EQ(cameraShown(), line.camera) << where;
            expectPose(line.pose, where);
            if (talk.level == 1 || talk.level == 9) { EXPECT_TRUE(inspector().getBool("sit")) << where << ": seated"; }
            // The next round counts the events of its own press alone.
            audio->events.clear();
        }
        EXPECT_TRUE(shown(gm->DialogBox)) << "the box stays up until the closing press";
        press();
        EXPECT_FALSE(shown(gm->DialogBox)) << "closing";
        ASSERT_FALSE(audio->events.empty());
        EXPECT_EQ(audio->events.front(), "stop") << "the closing cuts the last voice";
        // More than one stop would be accepted at the closing, but no one-shot voice.
        for (const auto& e : audio->events) EXPECT_EQ(e.find("once"), std::string::npos) << "the closing says nothing";
    }
}

TEST_F(Talks, LevelZeroCountsFromZeroToTwoAndNeverPlaysItsFirstClip)
{
    openTalk(0);
    gm->makeChalan(); // the ticket opens this talk
    EXPECT_EQ(audio->events, std::vector<std::string>{"once voices/othersound_7 80"});
    EXPECT_EQ(text(), "Inspector: Hello Mr. what's your name...");
    audio->events.clear();

    press();
    // One press takes the counter from 0 to 2; from then on it goes up by one a press, as the next
    // check shows.
    EXPECT_EQ(dm().counter(), 2);
    EXPECT_EQ((std::vector<std::string>{"stop", "once voices/Level0ound_1 80"}), audio->events)
        << "the ticket's line is cut, Peter speaks";
    press();
    EXPECT_EQ(dm().counter(), 3);
    EXPECT_EQ(text(), "Inspector: Mr. Peter! You are not supposed to be standing in mid of the road....");
    EXPECT_EQ(audio->events.front(), "stop") << "Peter's first line is cut by the next press";
    // Four more make six presses: the five lines and the closing. The whole talk has then been
    // gone through before the unused clip is looked for.
    for (int i = 0; i < 4; ++i) press();
    EXPECT_EQ(gm->DM->gameObject().component<kb::AudioSource>().timesPlayed("voices/Level0ound_0"), 0);
}

TEST_F(Talks, LevelTwoHidesTheBoxWhileTheDriverGetsOutAndGreetsAfterTwoPointSixSeconds)
{
    openTalk(2);
    auto& car = *gm->EnemyVehical[3];
    // Counted before the press, because the driver is a child of the car until he gets out.
    const int carChildren = car.transform().childCount();
    ASSERT_GT(carChildren, 0);
    // Taken before the press, so the times below include the frame that press() runs.
    const double t0 = now();
    press();
    EXPECT_EQ(text(), "opening") << "the first press shows no line";
    EXPECT_EQ(dm().counter(), 1);
    EXPECT_TRUE(audio->events.empty()) << "nor speaks";
    EXPECT_EQ(car.transform().childCount(), carChildren - 1) << "the driver left the car";

    ASSERT_TRUE(runUntil([&] { return !shown(gm->DialogBox); }, 1));
    // The tolerance is a little over two frames at 60 a second.
    EXPECT_NEAR(now() - t0, 0.1, 0.04);
    ASSERT_TRUE(runUntil([&] { return shown(gm->DialogBox); }, 4));
    // Counted from the press, not from the hiding, so the box is away for about 2.5 seconds.
    EXPECT_NEAR(now() - t0, 2.6, 0.04);
    EXPECT_EQ(text(), "Driver:Hello sir?");
    // The list was empty after the press, so this also shows that nothing was stopped or said
    // while the box was hidden.
    EXPECT_EQ(audio->events, std::vector<std::string>{"once voices/othersound_2 80"});
    EXPECT_TRUE(shown(gm->enemyPlayer[0]));
    // The first child of the driver's figure marks where the inspector has to stand.
    auto& spot = gm->enemyPlayer[0]->transform().child(0);
    EXPECT_LT(glm::length(gm->player->transform().position() - spot.position()), 1e-3f)
        << "the inspector stands at his talk position";
    EXPECT_FALSE(cameraShown());

    press();
    EXPECT_EQ(text(), "Inspector: Why you not fastening Seat Belt While Driving?");
    EXPECT_TRUE(cameraShown());
}

// ---------------------------------------------------------------- the closings

struct Closing {
    int level;
    const char* hidden; // the character final or wait1 hides, "" for none
};

TEST_F(Talks, WinningTalksSetSuccessTwoSecondsOfGameTimeAfterTheClosingPress)
{
    // The talks that end in a win. Levels 0 and 1 are missing because play goes on after them;
    // they have tests of their own.
    const Closing cases[] = {{2, "enemyPlayer0"}, {3, "enemyPlayer1"}, {5, "enemyPlayer3"}, {6, ""}, {7, ""}, {8, ""},
        {9, ""}, {10, ""}, {11, ""}};
    for (const Closing& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        openTalk(c.level);
        if (c.level == 2) greet();
        // All five are shown first, so one found hidden at the end was hidden by the closing, and
        // the others prove that they were left alone.
        for (int i = 0; i < 5; ++i) gm->enemyPlayer[i]->setActive(true);
        for (int i = 0; i < lineCount(c.level); ++i) press();
        ASSERT_TRUE(shown(gm->DialogBox));
        press();
        ASSERT_FALSE(shown(gm->DialogBox)) << dm().counter() << " " << text();
        // press() has already run one frame, so the moment of the press lies a sixtieth of a
        // second back.
        const double closed = now() - 1.0 / 60;
        if (c.level != 9) { // the chief's talk ends without a fade
            EXPECT_TRUE(runUntil([&] { return shown(gm->imageFade->gameObject()); }, 0.2)) << "the closing fades";
        }
        const double won = winAt();
        ASSERT_GE(won, 0) << "no win";
        // Allows three frames either way.
        EXPECT_NEAR(won - closed, 2.0, 0.05);
        for (int i = 0; i < 5; ++i) {
            // For level 5 the name matches at i = 3, so that figure must be hidden and the other
            // four shown. An empty name matches none, and all five must stay.
            const bool hide = std::string(c.hidden) == "enemyPlayer" + std::to_string(i);
            EXPECT_EQ(shown(gm->enemyPlayer[i]), !hide) << "enemyPlayer " << i;
        }
    }
}

TEST_F(Talks, TheWinAfterAClosingHaltsWithTheTimeScale)
{
    openTalk(6);
    // Four lines and the closing press, which starts the two-second wait.
    for (int i = 0; i < 5; ++i) press();
    ASSERT_FALSE(shown(gm->DialogBox));
    // Uses up half of the wait before time is halted.
    run(1.0);
    engine.setTimeScale(0);
    // Much longer than what is left of the wait, so a timer that ignored the time scale would have
    // fired.
    run(5.0);
    EXPECT_FALSE(sent("Level Success61")) << "halted while the time scale is 0";
    engine.setTimeScale(1);
    const double resumed = now();
    ASSERT_GE(winAt(), 0);
    // Two seconds less the one already run leaves one. A wait that began anew would give 2.0 and
    // fail.
    EXPECT_NEAR(now() - resumed, 1.0, 0.05) << "the rest of the wait";
}

TEST_F(Talks, LevelZeroLetsTheCitizenRideOffAndGivesPlayBackWithoutAWin)
{
    openTalk(0);
    // The five lines only; the closing comes further down, after the state before it has been
    // checked.
    for (int i = 0; i < 5; ++i) press();
    auto& bike = gm->EnemyVehical[0]->component<kb::PathMover>();
    EXPECT_FALSE(bike.enabled());
    // He stands beside his bike for the talk, and gets on as it sets off.
    kb::GameObject& citizen = gm->EnemyVehical[0]->transform().child(0).gameObject();
    auto& riding = citizen.component<Riding>();
    EXPECT_FALSE(riding.mounted());
    EXPECT_GT(glm::distance(citizen.transform().position(), riding.seat->transform().position()), 1.0f);
    // A Ref can be asked later whether its object still exists, where a plain pointer would be
    // left dangling once the view is removed.
    kb::Ref<kb::GameObject> view(&root().transform().child(1).gameObject());
    press(); // closing
    EXPECT_FALSE(shown(gm->DialogBox));
    EXPECT_TRUE(bike.enabled()) << "the citizen rides off";
    EXPECT_FALSE(shown(gm->mainCam));
    EXPECT_TRUE(view->activeSelf()) << "the ride-off view";
    EXPECT_TRUE(cameraShown()) << "the talk camera watches him go";
    // The half second run below is part of the four seconds measured from here.
    const double t0 = now();
    run(0.5);
    EXPECT_TRUE(riding.mounted());
    EXPECT_LT(glm::distance(citizen.transform().position(), riding.seat->transform().position()), 0.01f)
        << "on the saddle";
    EXPECT_GT(riding.crankAngle(), 0.1f) << "pedalling";
    ASSERT_TRUE(runUntil([&] { return shown(gm->mainCam); }, 6));
    EXPECT_NEAR(now() - t0, 4.0, 0.05);
    EXPECT_TRUE(shown(gm->VehicalPikups[gameplay::count])) << "the pick-up point of the chosen vehicle";
    EXPECT_TRUE(shown(gm->JoyStickSpedbtn));
    EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
    EXPECT_FALSE(cameraShown()) << "the talk camera gives the screen back to the driving camera";
    // One more frame, after which the removed view must no longer exist.
    frames(1);
    EXPECT_FALSE(view) << "the ride-off view is gone";
    // Longer than the two seconds a winning talk waits, so a win set off by mistake would have
    // shown by now.
    run(3);
    EXPECT_FALSE(sent("Level Success01"));
}

TEST_F(Talks, LevelsOneAndNineStandTheInspectorUpAtTheClosing)
{
    for (int level : {1, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        openTalk(level);
        // Both controls are switched off on purpose, so finding them on after the closing proves
        // that the closing gave them back.
        gm->JoyStickSpedbtn->setActive(false);
        gm->joystick->component<kb::VirtualJoystick>().inputEnabled = false;
        // All the lines without the closing: he must still be sitting after the last of them.
        const int lines = level == 1 ? 6 : 4;
        for (int i = 0; i < lines; ++i) press();
        EXPECT_TRUE(inspector().getBool("sit"));
        press();
        EXPECT_FALSE(inspector().getBool("sit"));
        EXPECT_TRUE(gm->player->component<JoystickEvent>().anim->getBool("Idel"));
        EXPECT_FALSE(cameraShown());
        EXPECT_TRUE(shown(gm->JoyStickSpedbtn));
        EXPECT_TRUE(gm->joystick->component<kb::VirtualJoystick>().inputEnabled);
        if (level == 1) {
            EXPECT_TRUE(shown(gm->joystick));
            EXPECT_TRUE(root().transform().child(0).child(0).gameObject().activeSelf()) << "the next objective";
            // A win would come two seconds after the closing, so three are enough to rule it out.
            run(3);
            EXPECT_FALSE(sent("Level Success11")) << "play goes on";
        } else {
            EXPECT_GE(winAt(), 0);
        }
    }
}

TEST_F(Talks, PressesAfterTheClosingCloseAgainAndLevelsWithoutATalkIgnorePresses)
{
    openTalk(6);
    for (int i = 0; i < 5; ++i) press();
    // The counter stays at the number of lines once the talk is closed, which is why a further
    // press closes again and starts nothing over.
    EXPECT_EQ(dm().counter(), 4);
    gm->DialogBox->setActive(true); // something shows the box again
    press();
    EXPECT_FALSE(shown(gm->DialogBox)) << "the closing again";
    EXPECT_EQ(dm().counter(), 4);

    for (int level : {4, 12, 40}) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Levels 12 and 40 are only numbers here: level 6 is loaded and its number changed
        // afterwards, before the first press.
        play(level == 4 ? 4 : 6);
        gm->Level = level;
        gm->DialogBox->setActive(true);
        gm->dialog_Text->text = "unchanged";
        audio->events.clear();
        for (int i = 0; i < 3; ++i) press();
        // Every round loads a scene anew, so the counter starts at 0 and must not move.
        EXPECT_EQ(dm().counter(), 0);
        EXPECT_EQ(text(), "unchanged");
        EXPECT_TRUE(shown(gm->DialogBox));
        EXPECT_TRUE(audio->events.empty());
    }
}

TEST_F(Talks, TheTalkCameraLooksFromTheSideWhereNothingStandsInTheWay)
{
    kb::installWorld(engine); // walls and vans block the view only through the physics
    openTalk(3);
    // In the middle of an empty junction, the driver beside the inspector.
    const glm::vec3 open = kelbrook::city::place(kelbrook::city::PlaceId::AccidentSite).anchor.position;
    // The two stand 1.5 m apart along x, so the sides the camera can look from lie along z, with
    // the middle 0.75 m from each.
    gm->player->transform().setPosition(open + glm::vec3(0.0f, 0.9f, 0.0f));
    auto& driver = *gm->enemyPlayer[1];
    driver.setActive(true);
    driver.transform().setPosition(open + glm::vec3(1.5f, 0.9f, 0.0f));
    const glm::vec3 middle = open + glm::vec3(0.75f, 0.9f, 0.0f);
    // A van parked right beside them on one side, then the other.
    auto& van = engine.activeScene()->create("ParkedVan");
    // A cube of 3 m whose middle is put 4 m away, so its near face is 2.5 m from the speakers'
    // middle.
    van.addComponent<kb::BoxCollider>().size = {3.0f, 3.0f, 3.0f};
    for (float sideOfVan : {1.0f, -1.0f}) {
        SCOPED_TRACE(sideOfVan > 0 ? "van on the left" : "van on the right");
        van.transform().setPosition(middle + glm::vec3(0.0f, 0.5f, 4.0f * sideOfVan));
        // Switched off and on again after the van has moved, so that the view is judged for its
        // new place and not left over from the round before.
        dm().Camerasideview->gameObject().setActive(false);
        frames(10);
        dm().Camerasideview->gameObject().setActive(true);
        frames(1);
        const glm::vec3 eye = dm().Camerasideview->transform().position();
        // Multiplying by the van's side lets one check serve both rounds: the product is negative
        // when camera and van are on opposite sides of the middle.
        EXPECT_LT((eye.z - middle.z) * sideOfVan, 0.0f) << "the camera looks from the other side";
        const glm::vec3 d = glm::normalize(eye - middle);
        // Starts 1.5 m out from the middle, beyond the speakers at 0.75 m, so they aren't taken
        // for something in the way.
        const glm::vec3 from = middle + d * 1.5f;
        const auto hit = kb::Physics::raycast(engine, from, d, glm::length(eye - from), kb::LayerMask::all());
        EXPECT_FALSE(hit.has_value()) << "in the way: " << (hit ? hit->collider->gameObject().name() : "");
    }
}

TEST_F(Talks, SciptOnSwitchesTheControllerBackOn)
{
    play(3);
    gm->setEnabled(false);
    // Called directly, with no talk opened, so nothing else in the talk can have switched the
    // controller on.
    dm().SciptOn();
    EXPECT_TRUE(gm->enabled());
}

} // namespace
