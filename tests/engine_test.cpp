// The engine core: lifecycle order, destroy, sequences, missing objects,
// scene loads and persistent objects; the log and analytics files.

#include "platform/core/AppendFile.hpp"
#include "platform/core/Engine.hpp"
#include "platform/ui/Button.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace kb;

namespace {

// Steps an engine by hand and checks what its components, sequences, scenes and data files did.
// Recorder components append to the list this pointer names, so the fixture has to aim it at its
// own list before a scene with a Recorder wakes. A typical test builds a scene through boot, moves
// on with frames and compares take(), which also empties the list, so each comparison covers only
// the calls since the one before. The tests at the end work on an engine with a data directory, or
// on AppendFile alone, and use temporary paths that carry the process id.
std::vector<std::string>* gCalls = nullptr;

// Records every callback as "<object>.<callback>".
class Recorder : public Component {
public:
    // Writes through gCalls without a check, so a Recorder can only be used under EngineTest,
    // which sets the pointer.
    void note(const char* what) { gCalls->push_back(gameObject().name() + "." + what); }
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
};

// Members are built in the order declared and destroyed in reverse: the list exists before the
// engine and outlives it, so a callback made while the engine is torn down still has a list to
// write to. Keep calls above engine.
struct EngineTest : ::testing::Test {
    std::vector<std::string> calls;
    // The flag's value is of no interest. Its initializer runs the assignment through the comma
    // operator, which hooks up the list before the engine below is built.
    bool hooked = (gCalls = &calls, true);
    Engine engine{EngineConfig{.logToStderr = false}};
    // Each step is 1/60 s, so 60 frames make one second of game time at time scale 1.
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60.0f);
    }
    // The scene is up when this returns: awake and onEnable are already recorded before the first
    // step, while start waits for that step.
    Scene& boot(SceneBuilder b, const std::string& name = "Test")
    {
        engine.registerScene(name, std::move(b));
        engine.bootScene(name);
        return *engine.activeScene();
    }
    std::vector<std::string> take()
    {
        auto out = calls;
        calls.clear();
        return out;
    }
};

using Calls = std::vector<std::string>;

// Calls go phase by phase across objects, not object by object: both starts come before the first
// update, and both updates before the first lateUpdate. Only awake and onEnable are paired per
// object.
TEST_F(EngineTest, SceneStartOrderIsAwakeEnableThenStartBeforeFirstUpdate)
{
    boot([](Scene& s) {
        s.create("A").addComponent<Recorder>();
        auto& b = s.create("B");
        b.addComponent<Recorder>();
        auto& hidden = s.create("Hidden");
        hidden.addComponent<Recorder>();
        // Switched off after its component was added but still inside the builder. That it gets no
        // awake shows that waking waits until the builder has finished.
        hidden.setActive(false);
    });
    EXPECT_EQ(take(), (Calls{"A.awake", "A.onEnable", "B.awake", "B.onEnable"}));
    frames();
    EXPECT_EQ(take(), (Calls{"A.start", "B.start", "A.update", "B.update", "A.lateUpdate", "B.lateUpdate"}));

    // The inactive object wakes and starts only once it is activated.
    engine.activeScene()->find("Hidden")->setActive(true);
    EXPECT_EQ(take(), (Calls{"Hidden.awake", "Hidden.onEnable"}));
    frames();
    // Hidden starts before A updates although it was created last, since pending starts run ahead
    // of the frame's updates.
    EXPECT_EQ(take(),
        (Calls{"Hidden.start", "A.update", "B.update", "Hidden.update", "A.lateUpdate", "B.lateUpdate",
            "Hidden.lateUpdate"}));
}

TEST_F(EngineTest, InactiveObjectsAndDisabledComponentsGetNoFrameCalls)
{
    auto& s = boot([](Scene& scene) {
        auto& parent = scene.create("P");
        scene.create("C", &parent).addComponent<Recorder>();
    });
    frames();
    take();
    auto* parent = s.find("P");
    auto* child = s.find("P/C");
    parent->setActive(false);
    // The parent's switch reaches the child only through the hierarchy. The child's own flag stays
    // true, which is why activating the parent alone brings it back.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    frames(2);
    EXPECT_EQ(take(), (Calls{"C.onDisable"}));
    parent->setActive(true);
    // Disabled before the next step: onEnable from the parent's activation and onDisable from this
    // line both get recorded, but the frame finds the component off and adds no update.
    child->getComponent<Recorder>()->setEnabled(false);
    frames();
    EXPECT_EQ(take(), (Calls{"C.onEnable", "C.onDisable"}));
    child->getComponent<Recorder>()->setEnabled(true);
    frames();
    EXPECT_EQ(take(), (Calls{"C.onEnable", "C.update", "C.lateUpdate"})); // started once only
}

TEST_F(EngineTest, StartIsDeferredWhileADisabledComponentWaits)
{
    auto& s = boot([](Scene& scene) { scene.create("A").addComponent<Recorder>().setEnabled(false); });
    EXPECT_EQ(take(), (Calls{"A.awake"})); // awake needs only an active object
    frames(3);
    EXPECT_TRUE(take().empty());
    // Enabling gives onEnable, and the start that was held back through three frames runs in the
    // next step, ahead of the first update.
    s.find("A")->getComponent<Recorder>()->setEnabled(true);
    frames();
    EXPECT_EQ(take(), (Calls{"A.onEnable", "A.start", "A.update", "A.lateUpdate"}));
}

TEST_F(EngineTest, DestroyTakesEffectAtTheEndOfTheFrame)
{
    auto& s = boot([](Scene& scene) {
        auto& root = scene.create("Root");
        for (int i = 0; i < 3; ++i) scene.create("K" + std::to_string(i), &root).addComponent<Recorder>();
    });
    frames();
    take();
    auto& root = s.find("Root")->transform();
    // A Ref notices when its object goes and then tests false. A plain pointer would dangle after
    // the sweep, so the checks below need the Ref.
    Ref<GameObject> k0 = &root.child(0).gameObject();
    engine.destroy(k0.get());
    engine.destroy(k0.get()); // twice is harmless
    // Within the same step the destroyed child still counts.
    EXPECT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.child(1).gameObject().name(), "K1");
    EXPECT_TRUE(k0);
    frames();
    // Only the ends of the list are compared: the first call shows that K0 still updated, the last
    // that its onDestroy came after every other call of that frame.
    auto c = take();
    EXPECT_EQ(c.front(), "K0.update"); // still stepped in the frame it was destroyed
    EXPECT_EQ(c.back(), "K0.onDestroy");
    // From the next step on the later children have moved up.
    EXPECT_EQ(root.childCount(), 2);
    EXPECT_EQ(root.child(0).gameObject().name(), "K1");
    EXPECT_FALSE(k0);
    engine.destroy(k0.get()); // already gone: harmless
    frames();
    EXPECT_EQ(take(), (Calls{"K1.update", "K2.update", "K1.lateUpdate", "K2.lateUpdate"}));
}

TEST_F(EngineTest, DestroyingAParentTakesItsChildrenAndTheirReferences)
{
    auto& s = boot([](Scene& scene) {
        auto& p = scene.create("P");
        scene.create("C", &p).addComponent<Recorder>();
    });
    Ref<Recorder> rec = s.find("P/C")->getComponent<Recorder>();
    // The child is queued twice, once by itself and once through its parent. The count of one
    // onDestroy below shows that the sweep doesn't destroy it a second time.
    engine.destroy(s.find("P/C")); // child first, then its parent in the same frame
    engine.destroy(s.find("P"));
    frames();
    EXPECT_FALSE(rec);
    EXPECT_EQ(s.objects().size(), 0u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "C.onDestroy"), 1);
}

// ---------------------------------------------------------------- sequences

class Stepper : public Component {
public:
    std::vector<std::string> log;
    bool finished = false;
    // Logs the frame number when it starts and after each wait, so a test can read from the log in
    // which frame the sequence resumed.
    Sequence Run()
    {
        log.push_back("t" + std::to_string(engine().time().frameCount));
        co_await waitSeconds(1.0f);
        log.push_back("t" + std::to_string(engine().time().frameCount));
        co_await nextFrame();
        log.push_back("t" + std::to_string(engine().time().frameCount));
        finished = true;
    }
    // The tests here leave this unset, so that Missing runs into a missing object.
    Ref<GameObject> target;
    Sequence Missing()
    {
        log.push_back("before");
        // The wait moves the failing access out of startSequence, where the first part runs, into
        // a later resume by the scheduler.
        co_await waitSeconds(0.1f);
        target->setActive(false); // unset: ends this sequence only
        log.push_back("after");
    }
};

TEST_F(EngineTest, SequenceWaitsCountScaledTimeAndFrames)
{
    auto& s = boot([](Scene& scene) { scene.create("S").addComponent<Stepper>(); });
    auto& st = *s.find("S")->getComponent<Stepper>();
    frames();
    st.startSequence("Run", st.Run());
    EXPECT_EQ(st.log, (std::vector<std::string>{"t1"})); // the first step runs at once
    // 59 frames are 59/60 s, just short of the wait. The 60th completes it, and as the sequence
    // started in frame 1 the entry reads t61; nextFrame then resumes in frame 62.
    frames(59);
    EXPECT_EQ(st.log.size(), 1u);
    frames();
    EXPECT_EQ(st.log.back(), "t61"); // one second of 1/60 frames later
    frames();
    EXPECT_EQ(st.log.back(), "t62");
    EXPECT_TRUE(st.finished);
    // A sequence that ran to its end is no longer counted by the scheduler.
    EXPECT_EQ(engine.scheduler().running(), 0u);
}

TEST_F(EngineTest, TimeScaleZeroHoldsScaledWaitsButNotFrameOrRealtimeWaits)
{
    auto& s = boot([](Scene& scene) { scene.create("S").addComponent<Stepper>(); });
    auto& st = *s.find("S")->getComponent<Stepper>();
    st.startSequence("Run", st.Run());
    engine.time().timeScale = 0.0f;
    // Ten seconds of real time at scale 0: the one-second wait makes no progress, so the log keeps
    // only the entry made at the start.
    frames(600);
    EXPECT_EQ(st.log.size(), 1u);
    EXPECT_DOUBLE_EQ(engine.time().time, 0.0);
    int realtimeSteps = 0;
    struct Rt : Component {
        // Has to point at the test's counter before Go resumes from its first wait, since each
        // later stage increments through it.
        int* n;
        Sequence Go()
        {
            co_await waitRealtime(0.5f);
            ++*n;
            co_await nextFrame();
            ++*n;
        }
    };
    auto& rt = s.create("R").addComponent<Rt>();
    rt.n = &realtimeSteps;
    rt.startSequence("Go", rt.Go());
    // 30 frames of 1/60 s make the half second of real time, which counts although the scale is
    // still 0. The frame after that ends the nextFrame wait.
    frames(30);
    EXPECT_EQ(realtimeSteps, 1);
    frames();
    EXPECT_EQ(realtimeSteps, 2);
    engine.time().timeScale = 1.0f;
    frames(60);
    // Two entries, not three: the 60 frames at scale 1 use up the held wait, and the nextFrame
    // after it is still pending.
    EXPECT_EQ(st.log.size(), 2u);
}

TEST_F(EngineTest, SequencesEndWithTheirOwnerOrTheirScene)
{
    engine.registerScene("Other", [](Scene&) {});
    auto& s = boot([](Scene& scene) {
        scene.create("A").addComponent<Stepper>();
        scene.create("B").addComponent<Stepper>();
    });
    auto* a = s.find("A")->getComponent<Stepper>();
    auto* b = s.find("B")->getComponent<Stepper>();
    a->startSequence("Run", a->Run());
    b->startSequence("Run", b->Run());
    EXPECT_EQ(engine.scheduler().running(), 2u);
    // Takes effect at the end of the next frame, and A's sequence goes with its owner while B's
    // stays.
    engine.destroy(&a->gameObject());
    frames();
    EXPECT_EQ(engine.scheduler().running(), 1u);
    ASSERT_TRUE(engine.loadScene("other"));
    frames();
    EXPECT_EQ(engine.activeScene()->name(), "Other");
    EXPECT_EQ(engine.scheduler().running(), 0u);
    // Two seconds, well past the one-second waits of both sequences, so one left behind would have
    // resumed by now.
    frames(120); // nothing dangling resumes
}

TEST_F(EngineTest, DeactivatingTheOwnerDoesNotStopItsSequence)
{
    auto& s = boot([](Scene& scene) { scene.create("S").addComponent<Stepper>(); });
    auto& st = *s.find("S")->getComponent<Stepper>();
    st.startSequence("Run", st.Run());
    s.find("S")->setActive(false);
    // 60 frames for the one-second wait and one more for nextFrame, all with the owner inactive.
    frames(61);
    EXPECT_TRUE(st.finished);
}

// ---------------------------------------------------------------- missing objects

class Fragile : public Component {
public:
    Ref<GameObject> target;
    Refs<GameObject> list;
    // updates counts the calls and steps the calls that got past the target, so the difference is
    // the number of calls cut short.
    int updates = 0, steps = 0;
    void update() override
    {
        ++updates;
        target->setActive(true);
        ++steps; // never reached while target is missing
    }
    // The tests leave the list empty, so index 3 is out of range and counts as a missing object,
    // logged as entry 3 of 0.
    void UseArray() { list[3]->setActive(false); }
};

TEST_F(EngineTest, AMissingObjectEndsOnlyTheCurrentOperation)
{
    auto& s = boot([](Scene& scene) {
        scene.create("F").addComponent<Fragile>();
        scene.create("R").addComponent<Recorder>();
    });
    auto& f = *s.find("F")->getComponent<Fragile>();
    frames(2);
    // A stopped update doesn't switch the component off: it is called again in the next frame and
    // stops there again.
    EXPECT_EQ(f.updates, 2);
    EXPECT_EQ(f.steps, 0);
    // The other script goes on.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "R.update"), 2);
    EXPECT_TRUE(engine.log().contains("Fragile.update stopped: missing object (unset reference)"));

    // A destroyed target and an array index out of range are missing too.
    auto& t = s.create("T");
    f.target = &t;
    engine.destroy(&t);
    frames(); // destroyed at the end of this frame: the access still works here
    EXPECT_EQ(f.steps, 1);
    // The target was swept at the end of the last frame, so from here on the Ref is missing and
    // steps stays at 1.
    frames();
    EXPECT_EQ(f.steps, 1);

    auto& button = s.create("Btn").addComponent<Button>();
    // The name given here is the one pressButton looks for and the one the log puts after the
    // component's type.
    button.bind(f, "UseArray", &Fragile::UseArray);
    // True even though the handler is cut short: the result doesn't tell whether the handler ran
    // to its end.
    EXPECT_TRUE(engine.pressButton("UseArray"));
    EXPECT_TRUE(engine.log().contains("Fragile.UseArray stopped: missing object (array entry 3 of 0)"));
}

TEST_F(EngineTest, AMissingChildIndexIsAMissingObject)
{
    auto& s = boot([](Scene& scene) { scene.create("Root"); });
    struct Kid : Component {
        void Touch() { transform().child(2).gameObject().setActive(true); }
    };
    auto& k = s.find("Root")->addComponent<Kid>();
    // Called from the test, Touch has no engine callback around it to catch the missing object, so
    // guard does it. It returns false when the operation was stopped, and takes the log's
    // "Kid.Touch" from the component and the name passed in.
    EXPECT_FALSE(engine.guard(&k, "Touch", [&] { k.Touch(); }));
    EXPECT_TRUE(engine.log().contains("Kid.Touch stopped: missing object (child 2 of Root, which has 0)"));
}

TEST_F(EngineTest, AMissingObjectInASequenceEndsThatSequenceOnly)
{
    auto& s = boot([](Scene& scene) { scene.create("S").addComponent<Stepper>(); });
    auto& st = *s.find("S")->getComponent<Stepper>();
    st.startSequence("Missing", st.Missing());
    st.startSequence("Run", st.Run());
    // Enough for both: Missing fails after about 6 frames, and Run needs 60 for its wait and one
    // for nextFrame. Run finishing shows that the failure didn't spread to a sequence of the same
    // owner.
    frames(70);
    EXPECT_EQ(st.log.front(), "before");
    EXPECT_EQ(std::count(st.log.begin(), st.log.end(), "after"), 0);
    EXPECT_TRUE(st.finished);
    EXPECT_TRUE(engine.log().contains("Stepper.Missing stopped: missing object"));
}

// ---------------------------------------------------------------- scenes

TEST_F(EngineTest, ScenesLoadByNameWithoutRegardToCaseAfterTheFrame)
{
    engine.registerScene("Inappurchase", [](Scene& s) { s.create("Shop").addComponent<Recorder>(); });
    boot([](Scene& s) { s.create("Menu").addComponent<Recorder>(); }, "MainMenu");
    frames();
    take();
    // Asks for the load in the middle of a frame. It goes away with the old scene, so it asks only
    // once.
    struct Loader : Component {
        void update() override { engine().loadScene("inappurchase"); }
    };
    engine.activeScene()->find("Menu")->addComponent<Loader>();
    frames();
    // The switch happened after the frame: the old scene finished its frame.
    auto c = take();
    // The old scene is disabled and destroyed before the new one wakes, all within one step.
    // Shop.start is absent because it belongs to the next step.
    EXPECT_EQ(c,
        (Calls{"Menu.update", "Menu.lateUpdate", "Menu.onDisable", "Menu.onDestroy", "Shop.awake", "Shop.onEnable"}));
    // The scene carries the name it was registered with, not the spelling used in the request.
    EXPECT_EQ(engine.activeScene()->name(), "Inappurchase");

    // An unknown name: a clear error and the current scene stays.
    EXPECT_FALSE(engine.loadScene("NoSuchScene"));
    frames();
    EXPECT_EQ(engine.activeScene()->name(), "Inappurchase");
    EXPECT_TRUE(engine.log().contains("Scene 'NoSuchScene' couldn't be loaded"));
}

TEST_F(EngineTest, AnAdditiveLoadIsAwaitableAndKeepsTheCurrentScene)
{
    engine.registerScene("Gameplay", [](Scene& s) { s.create("GM").addComponent<Recorder>(); });
    struct LoadingScreen : Component {
        bool resumed = false;
        float progressSeen = -1;
        Sequence Load()
        {
            auto op = engine().loadSceneAdditiveAsync("gameplay");
            progressSeen = op->progress();
            // Suspends until the operation is done. The load completes at the end of a frame,
            // after sequences had their turn, so the resume comes one frame later.
            co_await waitFor(op);
            resumed = op->isDone();
        }
    };
    auto& s = boot([](Scene& scene) { scene.create("Loader").addComponent<LoadingScreen>(); }, "Loading");
    auto& l = *s.find("Loader")->getComponent<LoadingScreen>();
    l.startSequence("Load", l.Load());
    frames();
    EXPECT_FALSE(l.resumed); // loaded at the end of this frame, resumed in the next
    ASSERT_NE(engine.findScene("Gameplay"), nullptr);
    frames();
    EXPECT_TRUE(l.resumed);
    EXPECT_EQ(engine.activeScene()->name(), "Loading");
    EXPECT_EQ(engine.scenes().size(), 2u);
}

// The usual single-instance script: the first to wake counts itself and moves out of reach of
// scene loads, and later ones queue their own object for destruction.
class Manager : public Component {
public:
    // Shared by the whole test program, so a test that uses Manager has to set it back to 0 first;
    // otherwise even the first instance would destroy itself.
    static int instances;
    void awake() override
    {
        // Keep the first; a copy that another scene brings is destroyed.
        if (instances > 0) {
            engine().destroy(&gameObject());
            return;
        }
        ++instances;
        engine().dontDestroyOnLoad(gameObject());
    }
    void onDestroy() override
    {
        if (!gameObject().destroyQueued()) return;
    }
};
int Manager::instances = 0;

TEST_F(EngineTest, APersistentSingleInstanceSurvivesLoads)
{
    Manager::instances = 0;
    auto withManager = [](Scene& s) {
        s.create("Ads").addComponent<Manager>();
        s.create("Other");
    };
    engine.registerScene("Second", withManager);
    boot(withManager, "First");
    Ref<Manager> first = engine.findObjectOfType<Manager>();
    engine.loadScene("Second");
    // The load happens at the end of this frame, and the second Manager wakes and queues its own
    // destruction. The frame after it leaves time for the sweep.
    frames();
    frames();
    EXPECT_TRUE(first);
    EXPECT_EQ(engine.findObjectsOfType<Manager>().size(), 1u);
    EXPECT_EQ(engine.findObjectOfType<Manager>(), first.get());
    // Being kept across loads means belonging to a scene of its own, which is why unloading First
    // doesn't take the object along.
    EXPECT_EQ(first->gameObject().scene().name(), "DontDestroyOnLoad");
}

// What caches of the tree rely on: the structure version moves on with
// every change of shape, the activity version with every switch on or off,
// the static flags' count with every flag changed, and each only then.
TEST_F(EngineTest, TheTreesVersionsMoveOnWithWhatTheyCountAndOnlyThen)
{
    auto& s = boot([](Scene& scene) {
        auto& a = scene.create("A");
        a.addComponent<Recorder>();
        scene.create("B", &a);
        scene.create("C");
    });
    frames();
    GameObject& a = *s.find("A");
    GameObject& b = *s.find("A/B");
    GameObject& c = *s.find("C");
    // Whether the structure version, the activity version and the static
    // flags' count move on.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool structure, activity, flags;
    };
    // The rows run in order on one scene and build on each other: "disabled again" expects no
    // change only because the row before disabled it, and D and C's Recorder must be added before
    // the rows that destroy them. Mind this when inserting or moving a row.
    const Case cases[] = {
        {"a frame with nothing new", [] {}, false, false, false},
        {"an object deactivated", [&] { a.setActive(false); }, false, true, false},
        {"... and activated", [&] { a.setActive(true); }, false, true, false},
        {"a component disabled", [&] { a.getComponent<Recorder>()->setEnabled(false); }, false, true, false},
        {"... disabled again", [&] { a.getComponent<Recorder>()->setEnabled(false); }, false, false, false},
        {"a pose changed",
            [&] {
                b.transform().setPosition({1, 2, 3});
            },
            false, false, false},
        {"a static flag set", [&] { c.isStatic = true; }, false, false, true},
        {"... set again", [&] { c.isStatic = true; }, false, false, false},
        {"... and cleared", [&] { c.isStatic = false; }, false, false, true},
        {"an object created", [&] { s.create("D"); }, true, true, false},
        {"a child created", [&] { s.create("E", &c); }, true, true, false},
        {"a component added", [&] { c.addComponent<Recorder>(); }, true, true, false},
        {"an object re-parented", [&] { b.transform().setParent(&c.transform()); }, true, false, false},
        {"a component destroyed", [&] { engine.destroy(c.getComponent<Recorder>()); }, true, true, false},
        {"an object destroyed", [&] { engine.destroy(s.find("D")); }, true, true, false},
        {"an object kept across loads", [&] { engine.dontDestroyOnLoad(a); }, true, false, false},
        {"another scene added",
            [&] {
                engine.registerScene("More", [](Scene& m) { m.create("F"); });
                engine.loadSceneAdditiveAsync("More");
            },
            true, true, false},
    };
    for (const Case& k : cases) {
        std::uint64_t structure = engine.sceneTree().structureVersion();
        std::uint64_t activity = engine.sceneTree().activityVersion();
        std::uint64_t flags = CountedFlag::changes();
        k.change();
        // Scene loads and destroys finish at the end of a frame, so the versions are compared
        // after one has run. The first row shows that the frame itself moves nothing.
        frames();
        EXPECT_EQ(engine.sceneTree().structureVersion() != structure, k.structure) << k.what;
        EXPECT_EQ(engine.sceneTree().activityVersion() != activity, k.activity) << k.what;
        EXPECT_EQ(CountedFlag::changes() != flags, k.flags) << k.what;
    }
    // Queued and swept: a destroy moves it on at once, and again when the
    // object goes at the end of the frame.
    std::uint64_t before = engine.sceneTree().structureVersion();
    engine.destroy(&c);
    std::uint64_t queued = engine.sceneTree().structureVersion();
    EXPECT_NE(queued, before);
    frames();
    EXPECT_NE(engine.sceneTree().structureVersion(), queued);

    // Another engine never hands out a value this one had.
    Engine other{EngineConfig{.logToStderr = false}};
    // Versions are unique across engines, so a cache that remembers only the number can't take one
    // engine's tree for another's.
    EXPECT_NE(other.sceneTree().structureVersion(), engine.sceneTree().structureVersion());
    EXPECT_NE(other.sceneTree().structureVersion(), before);
}

TEST_F(EngineTest, AnObjectDestroyedBeforeItsFirstFrameNeverStarts)
{
    auto& s = boot([](Scene& scene) { scene.create("A").addComponent<Recorder>(); });
    engine.destroy(s.find("A"));
    frames();
    // There is no start, yet onEnable is still matched by onDisable and awake by onDestroy.
    EXPECT_EQ(take(), (Calls{"A.awake", "A.onEnable", "A.onDisable", "A.onDestroy"}));
}

TEST_F(EngineTest, TracedObjectsPrintActivationWithTheGameTime)
{
    std::vector<std::string> lines;
    Engine traced{EngineConfig{.trace = true, .logToStderr = false}};
    // Set before the scene is booted, or the "scene T" line at frame 0 would be missed.
    traced.setTrace([&](const std::string& l) { lines.push_back(l); });
    traced.registerScene("T", [](Scene& s) {
        auto& p = s.create("Panel");
        // Only activation after the scene is up shows in the expected lines; switching the panel
        // off inside the builder prints nothing.
        p.traced = true;
        p.setActive(false);
    });
    traced.bootScene("T");
    traced.step(0.5f);
    traced.activeScene()->find("Panel")->setActive(true);
    traced.customEvent("Level Success 31");
    traced.log().info("hello");
    EXPECT_EQ(lines,
        (std::vector<std::string>{"t=0.000 f=0 scene T", "t=0.500 f=1 activate Panel",
            "t=0.500 f=1 analytics Level Success 31", "t=0.500 f=1 log info hello"}));
}


TEST_F(EngineTest, SystemOrAddInstallsASystemOnceAndHandsBackTheSameOne)
{
    // One that takes the engine first, and one made from its arguments only.
    struct WithEngine : System {
        // The test passes only the value: systemOrAdd puts the engine in front when the
        // constructor takes it.
        WithEngine(Engine& e, int v)
            : engine(&e)
            , value(v)
        {
        }
        Engine* engine;
        int value;
    };
    struct Plain : System {
        explicit Plain(int v = 7)
            : value(v)
        {
        }
        int value;
    };
    // A plain lookup installs nothing and returns null for a system that isn't there.
    EXPECT_EQ(engine.system<WithEngine>(), nullptr);
    auto& first = engine.systemOrAdd<WithEngine>(1);
    EXPECT_EQ(first.engine, &engine);
    auto& again = engine.systemOrAdd<WithEngine>(2); // already there: the arguments are not used
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.value, 1);
    EXPECT_EQ(engine.system<WithEngine>(), &first);
    EXPECT_EQ(engine.systemOrAdd<Plain>().value, 7);
    // Plain was installed one line earlier with 7, so the 9 is ignored and both calls give the
    // same object.
    EXPECT_EQ(&engine.systemOrAdd<Plain>(9), &engine.systemOrAdd<Plain>());
}

// ---------------------------------------------------------------- the data files

struct BlockedFileCase {
    const char* name; // the file in the data directory that cannot be opened
    // Only the beginning of the log line; what follows it isn't compared.
    const char* report;
};
const BlockedFileCase kBlockedFiles[] = {
    {"kelbrook.log", "Cannot open the log file "},
    {"analytics.jsonl", "Cannot open the analytics file "},
};

// Lets GoogleTest name the case by its file in messages instead of dumping the struct's bytes.
void PrintTo(const BlockedFileCase& c, std::ostream* os) { *os << c.name; }

class DataFiles : public ::testing::TestWithParam<BlockedFileCase> {};

TEST_P(DataFiles, AFileThatCannotBeOpenedIsReportedOnceAndTheRunGoesOn)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kb-datafiles-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A folder can't be opened for writing even by root, whereas a file made read-only by its
    // permissions could be.
    fs::create_directories(dir / GetParam().name); // a folder where the file should be
    std::vector<std::string> errors;
    {
        // The inner block ends the engine before the errors are compared and the folder is
        // removed. The errors list lies outside it because the sink holds a reference to it.
        Engine engine{EngineConfig{.dataDir = dir.string(), .logToStderr = false}};
        // Added after the engine has already tried to open its files, so the report from the start
        // doesn't reach this sink and has to be looked up in recent() below.
        engine.log().addSink([&](LogLevel level, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        for (int i = 0; i < 3; ++i) {
            engine.customEvent("Event" + std::to_string(i));
            engine.log().error("line " + std::to_string(i));
        }
        EXPECT_EQ(engine.analytics().events().size(), 3u); // kept in memory all the same
        int reports = 0;
        // rfind with position 0 tests whether the line begins with the text, and each match adds
        // 1.
        for (auto& l : engine.log().recent()) reports += l.rfind(GetParam().report, 0) == 0;
        EXPECT_EQ(reports, 1) << "reported once, at the start";
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"line 0", "line 1", "line 2"})) << "nothing more about it later";
    fs::remove_all(dir);
}

// Test names may hold only letters, digits and underscores, so the file names with their dots
// can't serve as suffixes.
INSTANTIATE_TEST_SUITE_P(Blocked, DataFiles, ::testing::ValuesIn(kBlockedFiles),
    [](const auto& tc) { return std::string(tc.param.name) == "kelbrook.log" ? "Log" : "Analytics"; });

TEST(AppendFileTest, AFailedWriteIsReportedOnceAndLaterLinesAreDropped)
{
    std::vector<std::string> reports;
    AppendFile file;
    // On Linux /dev/full opens normally but fails every write as if the disk were full, which
    // separates a failed write from a failed open.
    ASSERT_TRUE(file.open("/dev/full", "the test file", [&](const std::string& r) { reports.push_back(r); }));
    EXPECT_FALSE(file.writeLine("one"));
    EXPECT_FALSE(file.writeLine("two"));
    // The first failure closes the file, so the second line is refused without another report.
    EXPECT_FALSE(file.isOpen());
    ASSERT_EQ(reports.size(), 1u);
    // The comparison stops at the bracket, so the wording of the cause isn't pinned down.
    EXPECT_EQ(reports[0].rfind("Cannot write to the test file /dev/full (", 0), 0u) << reports[0];
}

TEST(AppendFileTest, LinesAreAppendedToWhatTheFileHeld)
{
    namespace fs = std::filesystem;
    // Neither the per-process folder nor "sub" exists yet, so open has to create the missing
    // folders.
    const fs::path path = fs::temp_directory_path() / ("kb-append-" + std::to_string(::getpid())) / "sub" / "f.txt";
    fs::remove_all(path.parent_path().parent_path());
    // A new AppendFile each time: the first is closed at the end of its pass, and the second has
    // to add to the existing file rather than empty it.
    for (const char* line : {"first", "second"}) {
        AppendFile file;
        ASSERT_TRUE(file.open(path.string(), "the test file", {}));
        EXPECT_TRUE(file.writeLine(line));
    }
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "first\nsecond\n");
    fs::remove_all(path.parent_path().parent_path());
}

TEST(AppendFileTest, TheFileIsNotLeftOpenInProgramsTheGameStarts)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::temp_directory_path() / ("kb-append-exec-" + std::to_string(::getpid()) + ".txt");
    AppendFile file;
    ASSERT_TRUE(file.open(path.string(), "the test file", {}));
    int found = 0;
    // On Linux this folder holds one link per open descriptor of the process, named by its number
    // and pointing at the open file.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error code keeps a link that can't be read from throwing; it gives an empty path,
        // which doesn't match and is skipped.
        if (fs::read_symlink(entry.path(), ec) != path) continue;
        ++found;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "an opener started now would inherit it";
    }
    // Without this the loop could pass by never finding the file and so never checking the flag.
    EXPECT_EQ(found, 1);
    fs::remove(path);
}

} // namespace
