// The opening cut scene of every level, on the real gameplay scene: its
// length, the shots on screen, the groups it uses up, the view it hands
// back, what it sets moving, and the typed captions.

#include "actors/RotateTier.hpp"
#include "actors/VehicleCamera.hpp"
#include "actors/walkingPlayer.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Minimap.hpp"
#include "story/bikeLook.hpp"
#include "story/CutSceenManager.hpp"
#include "story/CutSceneCameras.hpp"
#include "story/showText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kb;

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct CutSceneTest : ::testing::Test {
    std::vector<std::string> traceLines;
    std::vector<std::string> errors;
    Engine engine{EngineConfig{.trace = true, .logToStderr = false}}; // after what its trace writes to
    GameManager* gm = nullptr;
    CutSceenManager* director = nullptr;
    std::vector<Ref<GameObject>> groups; // the level root's children at the start
    int savedVehicle = gameplay::count;

    CutSceneTest()
    {
        engine.setTrace([this](const std::string& line) {
            traceLines.push_back(line);
            if (line.find(" log Error ") != std::string::npos) errors.push_back(line);
        });
        kelbrook::registerScenes(engine);
    }
    ~CutSceneTest() override { gameplay::count = savedVehicle; }

    void play(int level, int vehicle)
    {
        ASSERT_TRUE(kelbrook::chooseLevel(engine, level, vehicle));
        ASSERT_TRUE(engine.bootScene(kelbrook::kGameplayScene));
        gm = engine.findObjectOfType<GameManager>();
        ASSERT_NE(gm, nullptr);
        director = gm->gameObject().getComponent<CutSceenManager>();
        ASSERT_NE(director, nullptr);
        for (auto* t : gm->levels[level]->transform().children()) groups.emplace_back(&t->gameObject());
    }
    double now() const { return engine.time().time; }
    std::function<void()> everyFrame; // a test's watcher, after each frame
    void frame()
    {
        engine.step(kDt);
        if (everyFrame) everyFrame();
    }
    // Frames until the game clock reaches t (scaled seconds).
    void until(double t)
    {
        while (now() + kDt / 2 < t) frame();
    }
    // Frames until pred holds; false after maxFrames.
    bool until(const std::function<bool()>& pred, int maxFrames)
    {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }
    // The game time of the first trace line containing text, or -1.
    double tracedAt(const std::string& text) const
    {
        for (const auto& l : traceLines)
            if (l.find(text) != std::string::npos) {
                double t = -1;
                std::sscanf(l.c_str(), "t=%lf", &t);
                return t;
            }
        return -1;
    }
    bool ended() const { return tracedAt("cutscene " + std::to_string(gm->Level) + " ended") >= 0; }
    GameObject& root() const { return *gm->levels[gm->Level]; }
    GameObject& rootChild(int i) const { return root().transform().child(i).gameObject(); }
    // Whether o is g or lies under it.
    static bool under(const GameObject& o, const GameObject& g)
    {
        for (const Transform* t = &o.transform(); t; t = t->parent())
            if (&t->gameObject() == &g) return true;
        return false;
    }
    const GameObject* onScreen() const
    {
        auto* c = Camera::active(engine);
        return c ? &c->gameObject() : nullptr;
    }
};

// ---------------------------------------------------------------- length, shots, groups

// What is on screen during a cut scene: from `from` seconds on, the camera
// of group `group` (as the groups stood at the start; -1 mainCam, -2
// bikeCame).
struct OnScreen {
    double from;
    int group;
};

// The view a cut scene hands back at its last step.
enum class View {
    Vehicle, // the bike's camera for the bike; for a car the driving camera, retargeted to it
    Main,    // the driving camera as it was
    None,    // no camera switched: what the level's next group shows
};

// Something the cut scene shows, and when.
struct Shown {
    const char* what; // "VehicalPlayer" or "PersonModel"
    double at;
};

constexpr double kGoneBefore = -1; // Env: the level start already removed it

struct LevelCase {
    int level;
    const char* sequence;
    double seconds;
    std::vector<OnScreen> shots;
    std::vector<int> removed; // groups gone afterwards
    int frontAfter;           // the group that is the level root->0 afterwards
    bool frontShown;          // shown already, or left for the instruction's confirmation
    View view;
    std::vector<double> fades;  // when the fade is started
    double envGone;             // when Env is removed
    std::vector<double> lights; // when lights[0], [1], [2] start, in turn (none: they stay off)
    std::vector<Shown> shows;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level << " " << c.sequence; }

constexpr int kMain = -1;
constexpr int kBike = -2;

const LevelCase kLevels[] = {
    {0, "L1CutS", 16, {{0, 0}, {7, 0}, {11, 0}}, {0}, 1, true, View::Vehicle, {6, 10, 15}, 11, {},
        {{"VehicalPlayer", 11}}},
    {1, "L2CutS", 20, {{0, 0}, {6, 1}, {15, 2}}, {0, 1, 2}, 3, false, View::Main, {5, 14, 19}, 19, {}, {}},
    {2, "L3CutS", 12, {{0, 0}, {6, 1}}, {0, 1}, 2, false, View::Vehicle, {5, 11}, 11, {}, {}},
    {3, "L4CutS", 11, {{0, 0}, {5, 1}}, {0, 1}, 2, false, View::Main, {4, 10}, 11, {}, {}},
    {4, "L5CutS", 22, {{0, 0}, {4, 1}, {14, 2}, {18, 3}}, {0, 1, 2}, 3, true, View::Main, {3, 13, 17, 21}, kGoneBefore,
        {6, 8, 10}, {}},
    {5, "L6CutS", 14, {{0, 0}, {4, 1}, {11, 2}}, {0, 1, 2}, 3, false, View::Main, {3, 10, 13}, kGoneBefore, {5, 6, 8},
        {}},
    {6, "L7CutS", 6.5, {{0, 0}}, {0}, 1, true, View::None, {5.5}, kGoneBefore, {0.5, 1.0, 1.5}, {}},
    {7, "L8CutS", 5, {{0, 0}}, {0}, 1, false, View::Vehicle, {4}, kGoneBefore, {}, {}},
    {8, "L9CutS", 5, {{0, 0}}, {0}, 1, false, View::Vehicle, {4}, kGoneBefore, {}, {}},
    {9, "L2CutS", 20, {{0, 0}, {6, 1}, {15, 2}}, {0, 1, 2}, 3, false, View::Main, {5, 14, 19}, kGoneBefore, {}, {}},
    {10, "L10CutS", 9, {{0, 0}, {5, 1}}, {0, 1}, 2, false, View::Vehicle, {4, 9}, kGoneBefore, {},
        {{"PersonModel", 5}}},
    {11, "L11CutS", 6.5, {{0, 0}}, {0}, 1, true, View::None, {5.5}, kGoneBefore, {0.5, 1.0, 1.5}, {}},
};

// A level with the bike (0) or a car (2).
struct CutSceneOfEveryLevel : CutSceneTest, ::testing::WithParamInterface<std::tuple<LevelCase, int>> {};

// Steps are quantised to frames: a wait ends at the first frame at or after
// its time, and the fade's image comes up in the frame after the call.
constexpr double kStepTolerance = 2.5 * kDt;

std::string listed(const std::vector<double>& v)
{
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return "{" + s + "}";
}

TEST_P(CutSceneOfEveryLevel, PlaysItsShotsForItsLengthUsesUpItsGroupsAndAsksForTheInstruction)
{
    const auto& [c, vehicle] = GetParam();
    play(c.level, vehicle);
    frame(); // the level starts: its cut scene with it
    const double start = tracedAt("cutscene " + std::to_string(c.level) + " " + c.sequence + " started");
    ASSERT_GE(start, 0) << "no cut scene started";

    // Watched every frame from here on: when each change happens, relative to the start.
    auto& follow = gm->mainCam->component<VehicleCamera>();
    auto& minimap = gm->map->component<Minimap>();
    const Transform* followedBefore = follow.target.get();
    const Transform* mappedBefore = minimap.target.get();
    EXPECT_FALSE(gm->mainCam->activeSelf()) << "the level start hides the driving camera";
    EXPECT_FALSE(gm->bikeCame->activeSelf());
    EXPECT_EQ(static_cast<bool>(gm->Env), c.envGone != kGoneBefore);
    auto shownObject = [&](const char* what) -> GameObject* {
        return std::string(what) == "VehicalPlayer" ? gm->VehicalPlayer.get() : director->PersonModel.get();
    };
    for (const Shown& s : c.shows) EXPECT_FALSE(shownObject(s.what)->activeSelf()) << s.what;
    std::vector<double> fades, lightsOn(3, -1), showsAt(c.shows.size(), -1);
    double envGone = -1, mainCamOn = -1, bikeCameOn = -1;
    bool fadeWasOn = gm->imageFade->gameObject().activeSelf();
    // The gameplay HUD's canvas is on, but none of its controls may show
    // until the player has read the instruction: not a button, the timer,
    // the minimap or the joystick (a volume the level's traffic crosses in
    // the cut scene must not hand them out early).
    const std::pair<const char*, GameObject*> hud[] = {{"PauseButton", gm->pausebutton.get()},
        {"InfoButton", gm->Infobutton.get()}, {"TimerBar", gm->TimerBar.get()}, {"Minimap", gm->map.get()},
        {"ScoreBar", gm->ScoreBar.get()}, {"RunButton", gm->JoyStickSpedbtn.get()},
        {"WalkButton", gm->JoyStickSpedbtnOff.get()}, {"HornOn", gm->hornon.get()}, {"Joystick", gm->joystick.get()}};
    std::vector<std::string> hudShown;
    everyFrame = [&] {
        const double t = now() - start;
        if (!gm->instructionPopUp->activeSelf())
            for (const auto& [name, control] : hud)
                if (control->activeSelf() && hudShown.size() < 4)
                    hudShown.push_back(std::string(name) + " at " + std::to_string(t) + " s");
        const bool fadeOn = gm->imageFade->gameObject().activeSelf();
        if (fadeOn && !fadeWasOn) fades.push_back(t);
        fadeWasOn = fadeOn;
        if (envGone < 0 && c.envGone != kGoneBefore && !gm->Env) envGone = t;
        for (int i = 0; i < 3; ++i)
            if (lightsOn[i] < 0 && director->lights[i]->component<Animator>().enabled()) lightsOn[i] = t;
        if (mainCamOn < 0 && gm->mainCam->activeSelf()) mainCamOn = t;
        if (bikeCameOn < 0 && gm->bikeCame->activeSelf()) bikeCameOn = t;
        for (std::size_t i = 0; i < c.shows.size(); ++i)
            if (showsAt[i] < 0 && shownObject(c.shows[i].what)->activeSelf()) showsAt[i] = t;
    };

    auto cameraOf = [&](int g) -> const GameObject* {
        if (g == kMain) return gm->mainCam.get();
        if (g == kBike) return gm->bikeCame.get();
        return groups.at(static_cast<std::size_t>(g)).get();
    };
    for (std::size_t i = 0; i < c.shots.size(); ++i) {
        const double to = i + 1 < c.shots.size() ? c.shots[i + 1].from : c.seconds;
        // A little after the shot comes on, and a little before it goes.
        for (double t : {c.shots[i].from + 0.1, to - 0.1}) {
            until(start + t);
            SCOPED_TRACE("at " + std::to_string(t) + " s");
            const GameObject* shown = onScreen();
            const GameObject* expected = cameraOf(c.shots[i].group);
            ASSERT_NE(shown, nullptr) << "no camera on screen";
            ASSERT_NE(expected, nullptr);
            EXPECT_TRUE(under(*shown, *expected)) << shown->path() << " is on screen, not " << expected->path();
            EXPECT_FALSE(ended());
        }
    }
    until(start + c.seconds + kDt);
    EXPECT_NEAR(tracedAt("cutscene " + std::to_string(c.level) + " ended") - start, c.seconds, 1e-3);

    frame(); // the removals of the last step are done
    for (int g : c.removed) EXPECT_FALSE(groups[static_cast<std::size_t>(g)]) << "group " << g << " is still there";
    ASSERT_GE(root().transform().childCount(), 1);
    EXPECT_EQ(&rootChild(0), groups[static_cast<std::size_t>(c.frontAfter)].get());
    EXPECT_EQ(rootChild(0).activeSelf(), c.frontShown);

    // Every fade at its step, and no other.
    ASSERT_EQ(fades.size(), c.fades.size()) << "fades at " << listed(fades) << ", expected " << listed(c.fades);
    for (std::size_t i = 0; i < fades.size(); ++i)
        EXPECT_NEAR(fades[i], c.fades[i] + kDt, kStepTolerance) << "fade " << i;
    if (c.envGone != kGoneBefore) { EXPECT_NEAR(envGone, c.envGone + kDt, kStepTolerance) << "Env removed"; }
    for (std::size_t i = 0; i < 3; ++i) {
        if (c.lights.empty()) {
            EXPECT_LT(lightsOn[i], 0) << "lights[" << i << "] started";
        } else {
            EXPECT_NEAR(lightsOn[i], c.lights[i], kStepTolerance) << "lights[" << i << "]";
        }
    }
    for (std::size_t i = 0; i < c.shows.size(); ++i)
        EXPECT_NEAR(showsAt[i], c.shows[i].at, kStepTolerance) << c.shows[i].what << " shown";

    // The view handed back, at the last step and not before.
    const bool bikeView = c.view == View::Vehicle && vehicle == 0;
    const bool mainView = c.view == View::Main || (c.view == View::Vehicle && vehicle != 0);
    EXPECT_EQ(gm->mainCam->activeSelf(), mainView);
    EXPECT_EQ(gm->bikeCame->activeSelf(), bikeView);
    if (mainView) {
        EXPECT_NEAR(mainCamOn, c.seconds, kStepTolerance) << "the driving camera shown";
    } else {
        EXPECT_LT(mainCamOn, 0) << "the driving camera was shown";
    }
    if (bikeView) {
        EXPECT_NEAR(bikeCameOn, c.seconds, kStepTolerance) << "the bike's camera shown";
    } else {
        EXPECT_LT(bikeCameOn, 0) << "the bike's camera was shown";
    }
    const Transform* followed = followedBefore;
    const Transform* mapped = mappedBefore;
    if (c.view == View::Vehicle && vehicle != 0) followed = mapped = &gm->Vehical[vehicle]->transform();
    if (c.level == 4) followed = mapped = &director->L5Vehicals[0]->transform(); // CameAngele
    EXPECT_EQ(follow.target.get(), followed) << "the driving camera follows the wrong object";
    EXPECT_EQ(minimap.target.get(), mapped) << "the minimap follows the wrong object";
    const GameObject* shown = onScreen();
    ASSERT_NE(shown, nullptr);
    const int viewAfter = c.view == View::None ? 1 : bikeView ? kBike : kMain;
    EXPECT_TRUE(under(*shown, *cameraOf(viewAfter))) << shown->path() << " is on screen";

    // The instruction follows 2 seconds after the last step.
    EXPECT_FALSE(gm->instructionPopUp->activeSelf());
    until(start + c.seconds + 2.0 + kDt);
    EXPECT_TRUE(gm->instructionPopUp->activeSelf());
    std::string shownEarly;
    for (const auto& h : hudShown) shownEarly += " " + h;
    EXPECT_TRUE(hudShown.empty()) << "HUD shown before the instruction:" << shownEarly;
    EXPECT_EQ(gm->inst_Text->text, GameManager::instructionText(c.level));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Levels, CutSceneOfEveryLevel,
    ::testing::Combine(::testing::ValuesIn(kLevels), ::testing::Values(0, 2)), [](const auto& tc) {
        return "Level" + std::to_string(std::get<0>(tc.param).level) + (std::get<1>(tc.param) == 0 ? "Bike" : "Car");
    });

TEST_F(CutSceneTest, ALevelWithoutACutSceneStartsNothing)
{
    play(7, 1);
    frame();
    const auto running = engine.scheduler().running();
    const auto lines = traceLines.size();
    for (int level : {12, 13, -1}) {
        gm->Level = level;
        director->cutSceen();
        EXPECT_EQ(engine.scheduler().running(), running) << level;
    }
    for (std::size_t i = lines; i < traceLines.size(); ++i)
        EXPECT_EQ(traceLines[i].find("cutscene"), std::string::npos) << traceLines[i];
    EXPECT_STREQ(CutSceenManager::sequenceFor(12), "");
}

TEST_F(CutSceneTest, PairedLevelsPlayTheSameSteps)
{
    // The same camera changes at the same frames, into the same groups of
    // the level root: 1 and 9, 6 and 11, 7 and 8.
    for (auto [a, b] : {std::pair{1, 9}, std::pair{6, 11}, std::pair{7, 8}}) {
        std::vector<std::string> runs[2];
        for (int k = 0; k < 2; ++k) {
            const int level = k == 0 ? a : b;
            Engine e{EngineConfig{.trace = true, .logToStderr = false}};
            bool done = false;
            e.setTrace([&](const std::string& line) {
                if (line.find(" cutscene ") != std::string::npos && line.find(" ended") != std::string::npos)
                    done = true;
            });
            kelbrook::registerScenes(e);
            ASSERT_TRUE(kelbrook::chooseLevel(e, level, 1));
            ASSERT_TRUE(e.bootScene(kelbrook::kGameplayScene));
            auto* g = e.findObjectOfType<GameManager>();
            const Camera* last = nullptr;
            for (int f = 0; f < 60 * 25 && !done; ++f) {
                e.step(kDt);
                const Camera* cam = Camera::active(e);
                if (cam == last) continue;
                last = cam;
                int group = -1;
                for (int i = 0; cam && i < g->levels[level]->transform().childCount(); ++i)
                    if (under(cam->gameObject(), g->levels[level]->transform().child(i).gameObject())) group = i;
                runs[k].push_back("frame " + std::to_string(e.time().frameCount) + ": group " + std::to_string(group));
            }
            runs[k].push_back("ended at frame " + std::to_string(e.time().frameCount));
            EXPECT_TRUE(done) << level;
        }
        EXPECT_EQ(runs[0], runs[1]) << "levels " << a << " and " << b;
        EXPECT_GE(runs[0].size(), 2u);
    }
}

// ---------------------------------------------------------------- the view handed back

TEST_F(CutSceneTest, VehicleViewTakesTheBikeCameraForTheBikeAndTheDrivingCameraForACar)
{
    struct Case {
        int level, vehicle;
        bool bikeCamera;
    };
    // Level 2 ends in the vehicle view, level 3 in the main view.
    for (Case c : {Case{2, 0, true}, Case{2, 1, false}, Case{2, 3, false}, Case{3, 0, false}}) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " vehicle " + std::to_string(c.vehicle));
        Engine e{EngineConfig{.logToStderr = false}};
        kelbrook::registerScenes(e);
        ASSERT_TRUE(kelbrook::chooseLevel(e, c.level, c.vehicle));
        ASSERT_TRUE(e.bootScene(kelbrook::kGameplayScene));
        auto* g = e.findObjectOfType<GameManager>();
        auto& follow = g->mainCam->component<VehicleCamera>();
        e.step(kDt);
        const Transform* before = follow.target.get();
        for (int f = 0; f < 60 * 13; ++f) e.step(kDt);
        EXPECT_EQ(g->bikeCame->activeSelf(), c.bikeCamera);
        EXPECT_EQ(g->mainCam->activeSelf(), !c.bikeCamera);
        auto& chosen = g->Vehical[c.vehicle]->transform();
        if (c.level == 2 && !c.bikeCamera) {
            // changeCameV: the driving camera and the minimap follow the car.
            EXPECT_EQ(follow.target.get(), &chosen);
            EXPECT_EQ(g->map->component<Minimap>().target.get(), &chosen);
        } else {
            EXPECT_EQ(follow.target.get(), before); // nobody retargeted it
        }
    }
}

// ---------------------------------------------------------------- what the cut scenes set moving

TEST_F(CutSceneTest, Level4HandsTheDrivingCameraAndTheMapToTheConvoyLead)
{
    play(4, 1);
    frame();
    auto& stop = gm->enemyPlayer[2]->component<Animator>();
    until(3.0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(director->lights[i]->component<Animator>().enabled());
    // The signals change one after another, 2 seconds apart, from 6 s on.
    for (int i = 0; i < 3; ++i) {
        until(6.0 + 2.0 * i + 0.1);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(director->lights[j]->component<Animator>().enabled(), j <= i) << i;
    }
    // The look from inside the convoy group, with the driver stopping.
    until(18.1);
    auto& convoyView = groups[3]->transform().child(1).gameObject();
    EXPECT_TRUE(convoyView.activeInHierarchy());
    ASSERT_NE(onScreen(), nullptr) << "no camera on screen";
    EXPECT_TRUE(under(*onScreen(), convoyView));
    EXPECT_TRUE(stop.getBool("stop"));
    until(22.0 + kDt);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(stop.getBool("stop"));
    EXPECT_FALSE(convoyView.activeSelf()); // the same object, hidden again
    auto& follow = gm->mainCam->component<VehicleCamera>();
    auto& lead = director->L5Vehicals[0]->transform();
    EXPECT_EQ(follow.target.get(), &lead);
    EXPECT_EQ(gm->map->component<Minimap>().target.get(), &lead);
    EXPECT_FLOAT_EQ(follow.distance, 6.5f);
    EXPECT_FLOAT_EQ(follow.Angle, 1.0f);
    EXPECT_FLOAT_EQ(follow.height, 2.0f);
    EXPECT_TRUE(gm->mainCam->activeSelf());
}

TEST_F(CutSceneTest, Level5SendsTheOffenderOffThenTheWaitingTrafficButNotTheFirstOrLast)
{
    play(5, 1);
    frame();
    auto drives = [&](int i) {
        auto& car = *gm->EnemyVehical[i];
        return car.component<NavMeshAgent>().enabled() && car.component<walkingPlayer>().enabled();
    };
    Ref<GameObject> prop = &gm->player->transform().child(0).gameObject();
    auto& inspector = gm->player->component<Animator>();
    until(4.9);
    EXPECT_FALSE(drives(4));
    EXPECT_FALSE(gm->tires[0]->component<RotateTier>().enabled());
    until(5.1);
    EXPECT_TRUE(drives(4));
    EXPECT_FLOAT_EQ(gm->EnemyVehical[4]->component<NavMeshAgent>().speed, 15.0f);
    EXPECT_TRUE(director->lights[0]->component<Animator>().enabled());
    for (int i = 0; i + 1 < gm->tires.length(); ++i) EXPECT_TRUE(gm->tires[i]->component<RotateTier>().enabled()) << i;
    until(6.1);
    EXPECT_TRUE(prop->activeSelf()); // the inspector signals
    EXPECT_TRUE(inspector.getBool("stop"));
    until(8.1);
    EXPECT_FALSE(inspector.getBool("stop"));
    EXPECT_FALSE(prop); // removed
    EXPECT_TRUE(director->lights[2]->component<Animator>().enabled());
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(drives(i)) << i;
    until(11.1);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(drives(i)) << i;
    EXPECT_FALSE(drives(0)); // the first and the last entry are left out
    until(14.0 + kDt);
    EXPECT_TRUE(ended());
}

TEST_F(CutSceneTest, Levels6And11LetTheSignalShotDriftForFourSeconds)
{
    for (int level : {6, 11}) {
        SCOPED_TRACE(level);
        Engine e{EngineConfig{.logToStderr = false}};
        kelbrook::registerScenes(e);
        ASSERT_TRUE(kelbrook::chooseLevel(e, level, 1));
        ASSERT_TRUE(e.bootScene(kelbrook::kGameplayScene));
        auto* g = e.findObjectOfType<GameManager>();
        auto& shot = g->levels[level]->transform().child(0).gameObject();
        auto& drift = shot.component<L3CUt>();
        auto run = [&](double t) {
            while (e.time().time + kDt / 2 < t) e.step(kDt);
        };
        run(2.4);
        EXPECT_FALSE(drift.enabled());
        const glm::vec3 target = drift.Target->position();
        const float d0 = glm::distance(shot.transform().position(), target);
        const glm::vec3 p0 = shot.transform().position();
        run(2.6);
        EXPECT_TRUE(drift.enabled());
        Ref<GameObject> gone = &shot;
        run(6.5); // its last frame: the cut takes it away at the end of this one
        ASSERT_TRUE(gone) << "the shot was cut early";
        const glm::vec3 p = shot.transform().position();
        const float d = glm::distance(p, target);
        EXPECT_NEAR(d - d0, 0.8f, 0.02f); // 0.2 units a second back for 4 seconds
        // Up at 1 a second, bending round the target: 4 units of arc.
        const float turned = std::acos(glm::dot(glm::normalize(p0 - target), glm::normalize(p - target)));
        EXPECT_NEAR(turned * (d0 + d) / 2, 4.0f, 0.05f);
        EXPECT_GT(p.y, p0.y + 3.0f);
        e.step(kDt);
        EXPECT_FALSE(gone);
    }
}

TEST_F(CutSceneTest, Level0sVehicleShotDriftsBackAndUpWhileLookingAtTheChosenVehicle)
{
    for (int vehicle : {0, 3}) {
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        Engine e{EngineConfig{.logToStderr = false}};
        kelbrook::registerScenes(e);
        ASSERT_TRUE(kelbrook::chooseLevel(e, 0, vehicle));
        ASSERT_TRUE(e.bootScene(kelbrook::kGameplayScene));
        auto* g = e.findObjectOfType<GameManager>();
        bikeLook* look = nullptr; // on the third shot's camera
        for (auto& o : e.activeScene()->objects())
            if (auto* b = o->getComponent<bikeLook>(); b && under(*o, *g->levels[0])) look = b;
        ASSERT_NE(look, nullptr);
        auto run = [&](double t) {
            while (e.time().time + kDt / 2 < t) e.step(kDt);
        };
        run(11.1); // the third shot is on
        ASSERT_TRUE(look->gameObject().activeInHierarchy());
        ASSERT_EQ(look->target().get(), &g->Vehical[vehicle]->transform());
        gameplay::count = vehicle == 0 ? 1 : 0; // taken once, at its start
        auto& t = look->transform();
        for (int f = 0; f < 60; ++f) {
            const glm::vec3 p0 = t.position();
            const glm::quat r0 = t.rotation();
            e.step(kDt);
            const glm::vec3 step = glm::inverse(r0) * (t.position() - p0) / kDt;
            ASSERT_NEAR(glm::distance(step, glm::vec3(0.0f, 0.3f, -0.2f)), 0.0f, 2e-3f)
                << "frame " << f << ": moved (" << step.x << ", " << step.y << ", " << step.z << ") a second";
            const glm::vec3 to = glm::normalize(g->Vehical[vehicle]->transform().position() - t.position());
            ASSERT_NEAR(glm::dot(t.forward(), to), 1.0f, 1e-5f) << f;
        }
        EXPECT_EQ(look->target().get(), &g->Vehical[vehicle]->transform());
    }
}

TEST_F(CutSceneTest, RemovingEnvTwiceIsHarmless)
{
    // Levels 4 to 11 remove Env at their start; level 7's cut scene removes it again.
    play(7, 1);
    frame();
    frame();
    EXPECT_FALSE(gm->Env);
    until(5.0 + kDt);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CutSceneTest, AStoppedClockHoldsTheCutSceneAndItResumesWithIt)
{
    play(8, 1);
    frame();
    until(2.0);
    engine.setTimeScale(0.0f);
    for (int i = 0; i < 600; ++i) frame(); // ten seconds of wall clock
    EXPECT_FALSE(ended());
    EXPECT_TRUE(groups[0]);
    engine.setTimeScale(1.0f);
    until(5.0 + kDt);
    EXPECT_TRUE(ended());
    EXPECT_NEAR(tracedAt("cutscene 8 ended"), 5.0 + kDt, 1e-3);
}

// ---------------------------------------------------------------- captions

struct CaptionCase {
    int level;
    const char* caption;
    bool afterConfirming; // the caption sits in the objective group
};

constexpr const char* kSeatBelt = "The person in the car dont wear the Seat belt go and Guide him...";
constexpr const char* kChase = "sit on your vehicle and chase the overspeed person...";
constexpr const char* kGuide =
    "Follow the map to Giude the person who cross the road a while ago about traffic Rules...";

TEST_F(CutSceneTest, CaptionsTypeOneCharacterEvery013SecondsWithAClickEach)
{
    // A wait ends at the first frame at or after its time, so at 60 frames a
    // second each character would take 8 frames (0.1333 s). On a clock of
    // 300 frames a second 0.13 s is a whole number of frames: the typing
    // takes the caption's length times 0.13 s to within a frame.
    const float dt = 1.0f / 300.0f;
    const CaptionCase cases[] = {{2, kSeatBelt, true}, {3, kChase, true}, {11, kChase, false}, {6, kGuide, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        Engine e{EngineConfig{.logToStderr = false}};
        kelbrook::registerScenes(e);
        ASSERT_TRUE(kelbrook::chooseLevel(e, c.level, 1));
        ASSERT_TRUE(e.bootScene(kelbrook::kGameplayScene));
        auto* g = e.findObjectOfType<GameManager>();
        showText* caption = nullptr; // in the level's content, hidden until its group shows
        for (auto& o : e.activeScene()->objects())
            if (auto* s = o->getComponent<showText>(); s && under(*o, *g->levels[c.level])) caption = s;
        ASSERT_NE(caption, nullptr);
        Ref<showText> typing = caption;
        auto& clicks = g->AudioPlayer->component<AudioSource>();
        const auto clicksBefore = clicks.playCount();
        // Run, confirming the instruction when it shows, until the typing starts.
        double typingFrom = -1;
        for (int f = 0; f < 300 * 40 && typingFrom < 0; ++f) {
            e.step(dt);
            if (g->instructionPopUp->activeSelf() && c.afterConfirming) {
                e.pressButton("StartOk");
                g->GUIOF(); // so that only the caption can show the HUD again
            }
            if (!typing->Result->text.empty()) typingFrom = e.time().time;
        }
        ASSERT_GE(typingFrom, 0) << "the caption never started";
        const std::string expected = c.caption;
        EXPECT_EQ(typing->statement, expected);
        EXPECT_EQ(showText::captionFor(c.level), expected);
        EXPECT_EQ(typing->Result->text, expected.substr(0, 1));
        EXPECT_EQ(clicks.playCount(), clicksBefore) << "the first character's click comes 0.13 s after it";
        // Level 2's shows at once, before the typing, the second objective and the HUD.
        EXPECT_EQ(g->levels[c.level]->transform().child(0).child(1).gameObject().activeSelf(), c.level == 2);
        EXPECT_EQ(g->pausebutton->activeSelf(), c.level == 2);
        auto& done = typing->transform().child(0).gameObject();
        EXPECT_FALSE(done.activeSelf());
        double doneAt = -1;
        std::size_t clickLate = 0; // frames in which the clicks were not one behind the characters
        for (int f = 0; f < 300 * 20 && doneAt < 0; ++f) {
            if (g->instructionPopUp->activeSelf()) e.pressButton("StartOk"); // keep the game going
            e.step(dt);
            if (done.activeSelf()) doneAt = e.time().time;
            // Each character clicks 0.13 s after it shows, as the next one comes.
            const std::size_t typed = typing->Result->text.size(), clicked = clicks.playCount() - clicksBefore;
            if (doneAt < 0 && clicked + 1 != typed) ++clickLate;
            ASSERT_EQ(typing->Result->text, expected.substr(0, typed)) << "typed out of order";
        }
        ASSERT_GE(doneAt, 0) << "the caption never finished";
        EXPECT_EQ(clickLate, 0u) << "the clicks do not come 0.13 s after their characters";
        EXPECT_NEAR(doneAt - typingFrom, 0.13 * static_cast<double>(expected.size()), 1.5 * dt);
        EXPECT_EQ(typing->Result->text, expected);
        EXPECT_EQ(clicks.playCount() - clicksBefore, expected.size()); // the last one with child 0
        // Read, it goes: 4 seconds after the last letter, not before.
        GameObject& line = typing->gameObject();
        double goneAt = -1;
        for (int f = 0; f < 300 * 10 && goneAt < 0; ++f) {
            if (g->instructionPopUp->activeSelf()) e.pressButton("StartOk");
            e.step(dt);
            if (!line.activeInHierarchy()) goneAt = e.time().time;
        }
        ASSERT_GE(goneAt, 0) << "the caption stays up";
        EXPECT_NEAR(goneAt - doneAt, 4.0, 2.5 * dt);
        EXPECT_EQ(typing->Result->text, expected) << "nothing more is typed";
    }
}

} // namespace
