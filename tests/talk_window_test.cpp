// The talks in the window, on the real gameplay scene: once a talk has
// begun, the talk camera is the one on screen, both speakers stand in its
// picture facing each other, and the dialogue box with the line and its
// Next button is drawn at the bottom. With KB_TALK_SHOTS set to a folder,
// each case also leaves its picture there (talk<level>.png).

#include "actors/Player.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/Scenes.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/GameWindow.hpp"
#include "PlayedLevel.hpp"
#include "story/DiscussionManagr.hpp"
#include "story/TalkStage.hpp"
#include "WindowTestKit.hpp"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kDt = 1.0f / 60.0f;

struct TalkCase {
    int level;
    std::function<void(GameManager&)> stage; // what the talk's opener does
    std::function<kb::GameObject&(GameManager&)> partner;
};


struct TalkWindow : ::testing::Test {
    kb::Engine engine{kb::EngineConfig{.logToStderr = false}};
    std::unique_ptr<kb::window::GameWindow> window;
    GameManager* gm = nullptr;
    int savedVehicle = gameplay::count;

    void SetUp() override
    {
        kelbrook::registerScenes(engine);
        const kb::window::WindowOptions o = kbtest::testWindowOptions(kW, kH);
        std::string error;
        window = kb::window::GameWindow::open(engine, o, error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
    }
    void TearDown() override { gameplay::count = savedVehicle; }

    void play(int level)
    {
        ASSERT_TRUE(kelbrook::chooseLevel(engine, level, 1));
        ASSERT_TRUE(engine.bootScene(kelbrook::kGameplayScene));
        gm = engine.findObjectOfType<GameManager>();
        ASSERT_NE(gm, nullptr);
        // The cut scene without drawing it, then the level as the player starts it.
        // (In long frames: every frame is drawn.)
        for (int i = 0; i < 5 * 40 && !gm->instructionPopUp->activeSelf(); ++i) engine.step(0.2f);
        ASSERT_TRUE(engine.pressButton("StartOk"));
        for (int i = 0; i < 10; ++i) engine.step(0.1f);
        gm->smallIns->setActive(false); // the player has read the next objective
    }
    // Where p falls on the picture of camera c, from -1 to 1 across and up
    // (z > 1 or < -1: out of its depth).
    static glm::vec3 onPicture(const kb::Camera& c, const glm::vec3& p)
    {
        const glm::vec4 clip = c.projectionMatrix(static_cast<float>(kW) / kH) * c.viewMatrix() * glm::vec4(p, 1.0f);
        return glm::vec3(clip) / clip.w;
    }
    kb::GameObject& talkCamera() const { return gm->DM->Camerasideview->gameObject(); }
};

const TalkCase kCases[] = {
    {0,
        [](GameManager& gm) {
            // He walked up to the citizen standing in the road with his bike and asked for his name.
            auto& bike = gm.EnemyVehical[0]->transform();
            gm.RccCanvs->setEnabled(false); // on foot
            gm.player->transform().setPosition(bike.position() - bike.right() * 3.5f);
            gm.chalanbutton->setActive(true);
            gm.makeChalan();
        },
        [](GameManager& gm) -> kb::GameObject& { return gm.EnemyVehical[0]->transform().child(0).gameObject(); }},
    {1,
        [](GameManager& gm) {
            gm.player->transform().placeAt(gm.player->component<Player>().sitPostion->transform());
            gm.player->component<kb::Animator>().setBool("sit", true);
        },
        [](GameManager& gm) -> kb::GameObject& {
            for (const auto& o : gm.scene().objects())
                if (o->name() == "Chief") return *o;
            throw kb::MissingObject("Chief");
        }},
    {3,
        [](GameManager& gm) {
            auto& car = kelbrook::speeder(gm);
            gm.player->transform().placeAt(car.child(kelbrook::kStop.inspectorChase).transform());
            gm.enemyPlayer[1]->setActive(true);
            gm.enemyPlayer[1]->transform().setPosition(car.child(kelbrook::kStop.inspectorSpot).transform().position());
            gm.enemyPlayer[1]->transform().setRotation(car.child(kelbrook::kStop.inspectorSpot).transform().rotation());
        },
        [](GameManager& gm) -> kb::GameObject& { return *gm.enemyPlayer[1]; }},
    {7,
        [](GameManager& gm) {
            // Out of the car by the police station, where the child waits.
            gm.RccCanvs->setEnabled(false);
            gm.player->transform().placeAt(gm.newLeave[0]->transform());
            gm.startSequence("waitL8", gm.waitL8());
        },
        [](GameManager& gm) -> kb::GameObject& {
            for (const auto& o : gm.scene().objects())
                if (o->name() == "LostChildFigure") return *o;
            throw kb::MissingObject("LostChildFigure");
        }},
    {8,
        [](GameManager& gm) {
            // Out of the car at the child's home.
            gm.RccCanvs->setEnabled(false);
            gm.player->transform().placeAt(gm.newLeave[1]->transform());
            gm.startSequence("waitL8", gm.waitL8());
        },
        [](GameManager& gm) -> kb::GameObject& {
            for (const auto& o : gm.scene().objects())
                if (o->name() == "Peter") return *o;
            throw kb::MissingObject("Peter");
        }},
    {10,
        [](GameManager& gm) {
            // Out of the car where the level lets him out, its controls gone.
            gm.RccCanvs->setEnabled(false);
            gm.player->transform().placeAt(gm.newLeave[2]->transform());
            gm.startSequence("waitL10", gm.waitL10());
        },
        [](GameManager& gm) -> kb::GameObject& { return *gm.Person1; }},
};

TEST_F(TalkWindow, TheTalkCameraShowsBothSpeakersFacingEachOtherUnderTheDialogueBox)
{
    const char* shots = std::getenv("KB_TALK_SHOTS");
    for (const TalkCase& c : kCases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        play(c.level);
        gm->player->setActive(true);
        engine.step(kDt);
        c.stage(*gm);
        for (int i = 0; i < 40 && !gm->DialogBox->activeSelf(); ++i) engine.step(0.1f);
        gm->DialogBox->setActive(true);
        ASSERT_TRUE(engine.pressButton("DialogOK"));
        for (int i = 0; i < 3; ++i) window->frame(kDt);

        const kb::Camera* onScreen = kb::Camera::active(engine);
        ASSERT_NE(onScreen, nullptr);
        EXPECT_EQ(&onScreen->gameObject(), &talkCamera()) << "the talk camera is on screen";
        kb::GameObject& inspector = *gm->player;
        kb::GameObject& partner = c.partner(*gm);
        for (kb::GameObject* who : {&inspector, &partner}) {
            const glm::vec3 p = onPicture(*onScreen, who->transform().position());
            EXPECT_LT(std::abs(p.x), 0.9f) << who->name() << " is in the picture";
            EXPECT_LT(std::abs(p.y), 0.9f) << who->name() << " is in the picture";
            EXPECT_LT(std::abs(p.z), 1.0f) << who->name() << " is in front of the camera";
            const glm::vec3 head = onPicture(*onScreen, who->transform().position() + glm::vec3(0.0f, 0.8f, 0.0f));
            EXPECT_GT(head.y - p.y, 0.12f) << who->name() << " is big enough to be seen";
        }
        glm::vec3 between = partner.transform().position() - inspector.transform().position();
        between.y = 0;
        between = glm::normalize(between);
        EXPECT_GT(glm::dot(inspector.transform().forward(), between), 0.9f) << "the inspector faces his partner";
        EXPECT_GT(glm::dot(partner.transform().forward(), -between), 0.9f) << "who faces him";

        // The box: dark, across the bottom, the Next button at its right end.
        const auto& px = window->lastFrame();
        auto lum = [&](int x, int yUp) {
            const std::size_t i = (static_cast<std::size_t>(yUp) * kW + static_cast<std::size_t>(x)) * 3;
            return px[i] + px[i + 1] + px[i + 2];
        };
        EXPECT_LT(lum(kW / 2 - 300, 167), 200) << "the dialogue box";
        EXPECT_GT(lum(kW / 2 + 350, 105), 300) << "its Next button";
        // Both speakers stand above the box.
        for (kb::GameObject* who : {&inspector, &partner}) {
            const glm::vec3 feet = onPicture(*onScreen, who->transform().position() - glm::vec3(0.0f, 0.8f, 0.0f));
            EXPECT_GT((feet.y + 1.0f) * 0.5f * kH, 175.0f) << who->name() << " stands clear of the box";
        }
        if (shots) {
            const auto here = std::filesystem::current_path();
            std::filesystem::current_path(shots);
            EXPECT_TRUE(kb::ScreenCapture::of(engine).capture("talk" + std::to_string(c.level) + ".png"));
            window->frame(kDt);
            if (c.level == 0) {
                // To the end of the talk, and the citizen riding off.
                for (int i = 0; i < 8 && gm->DialogBox->activeSelf(); ++i) {
                    engine.pressButton("DialogOK");
                    for (int k = 0; k < 3; ++k) window->frame(kDt);
                }
                for (int k = 0; k < 6; ++k) {
                    for (int i = 0; i < 20; ++i) window->frame(kDt);
                    EXPECT_TRUE(kb::ScreenCapture::of(engine).capture("rideoff" + std::to_string(k) + ".png"));
                    window->frame(kDt);
                }
            }
            std::filesystem::current_path(here);
        }
    }
}

// Every talk as the autoplay plays up to it (the speakers where the level
// really puts them, not where a test would): at every line the camera on
// screen sees each speaker's head, with nothing solid in between, above the
// dialogue box. With KB_TALK_SHOTS set, the first line of each is left there
// too (played<level>.png).
TEST(PlayedTalk, EverySpeakersHeadIsSeenAboveTheDialogueBoxAtEveryLine)
{
    const char* shots = std::getenv("KB_TALK_SHOTS");
    constexpr float kHead = 0.75f;    // a person's head above his origin
    constexpr float kBoxTop = 170.0f; // the dialogue box's top, pixels from the bottom at 1280x720
    const struct {
        int level, vehicle;
    } talks[] = {{0, 0}, {3, 1}, {5, 2}, {10, 0}}; // the street talks: a lamp post, the avenue, three people
    for (const auto& t : talks) {
        SCOPED_TRACE("level " + std::to_string(t.level) + " vehicle " + std::to_string(t.vehicle));
        kbtest::PlayedLevel play;
        if (!play.start(t.level, t.vehicle)) {
            if (!play.window) GTEST_SKIP() << "No window can be opened here; run the tests under xvfb-run";
            FAIL() << "the level did not load";
        }
        GameManager* gm = play.gm;
        auto& engine = play.engine;
        auto& window = play.window;
        play.playUntil([&] { return gm->DialogBox->activeInHierarchy() && !gm->dialog_Text->text.empty(); }, 200);
        play.takeTheControls();
        ASSERT_TRUE(gm->DialogBox->activeInHierarchy()) << play.driver->report();
        auto& stage = gm->DM->Camerasideview->gameObject().component<TalkStage>();
        for (int line = 0; line < 8 && gm->DialogBox->activeInHierarchy(); ++line) {
            SCOPED_TRACE("line " + std::to_string(line) + ": " + gm->dialog_Text->text);
            for (int i = 0; i < 3; ++i) window->frame(kDt);
            const kb::Camera* cam = kb::Camera::active(*engine);
            ASSERT_NE(cam, nullptr);
            kb::GameObject* who[3];
            const int n = stage.speakers(who);
            EXPECT_GE(n, line == 0 ? 1 : 2) << "the speakers are there (a partner may come out after the first line)";
            for (int i = 0; i < n; ++i) {
                const glm::vec3 head = who[i]->transform().position() + glm::vec3(0.0f, kHead, 0.0f);
                const glm::vec3 p = TalkWindow::onPicture(*cam, head);
                EXPECT_LT(std::abs(p.x), 0.95f) << who[i]->name() << "'s head is in the picture";
                EXPECT_LT(p.y, 0.95f) << who[i]->name() << "'s head is in the picture";
                EXPECT_LT(std::abs(p.z), 1.0f) << who[i]->name() << " is in front of the camera";
                EXPECT_GT((p.y + 1.0f) * 0.5f * kH, kBoxTop + 20.0f) << who[i]->name() << "'s head is above the box";
                const glm::vec3 eye = cam->transform().position();
                const float d = glm::length(eye - head);
                const auto hit = kb::Physics::spherecast(*engine, head, (eye - head) / d, 0.05f, d,
                    kb::LayerMask::all(), kb::TriggerHits::Ignore, &who[i]->transform());
                EXPECT_FALSE(hit.has_value())
                    << who[i]->name() << "'s head is hidden by " << (hit ? hit->collider->gameObject().name() : "");
            }
            if (shots && line == 0) {
                const auto here = std::filesystem::current_path();
                std::filesystem::current_path(shots);
                EXPECT_TRUE(kb::ScreenCapture::of(*engine).capture("played" + std::to_string(t.level) + ".png"));
                window->frame(kDt);
                std::filesystem::current_path(here);
            }
            const std::string shown = gm->dialog_Text->text;
            ASSERT_TRUE(engine->pressButton("DialogOK"));
            // The next line (level 2's greeting comes after a fade, the box hidden meanwhile).
            for (int i = 0; i < 5 * 60; ++i) {
                engine->step(kDt);
                if (gm->DialogBox->activeInHierarchy() && gm->dialog_Text->text != shown) break;
            }
        }
    }
}

} // namespace
