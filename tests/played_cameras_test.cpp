// The cameras that follow the player, in the real game as the autoplay
// plays it: whatever it walks or rides past, nothing solid fills the
// picture (the camera keeps out of roofs, walls and props), and the key C
// goes through each vehicle's views. With KB_CAMERA_SHOTS set to a folder
// the worst moment of each run is left there (closest<level>.png) and
// each view of C (view<vehicle>-<n>.png).

#include "actors/VehicleCamera.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "PlayedLevel.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr float kDt = kbtest::PlayedLevel::kDt;

// The share of the picture of the camera on screen that something solid
// covers within `near` metres of the lens: rays through a grid of points
// across the picture.
float coveredClose(const kb::Engine& engine, const kb::Camera& cam, float near, float aspect = 16.0f / 9.0f)
{
    const kb::Transform& t = cam.transform();
    const float ty = std::tan(glm::radians(cam.fieldOfView) * 0.5f), tx = ty * aspect;
    constexpr int kCols = 24, kRows = 14;
    int close = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const float x = (2.0f * (static_cast<float>(c) + 0.5f) / kCols - 1.0f) * tx;
            const float y = (2.0f * (static_cast<float>(r) + 0.5f) / kRows - 1.0f) * ty;
            const glm::vec3 d = glm::normalize(t.forward() + t.right() * x + t.up() * y);
            if (kb::Physics::raycast(engine, t.position(), d, near, kb::LayerMask::all())) ++close;
        }
    return static_cast<float>(close) / (kCols * kRows);
}

// The autoplay at the controls, and the key C pressed when asked.
struct AndTheKeyC : kb::InputSource {
    kb::InputSource* under = nullptr;
    bool press = false;
    void poll(kb::Engine& engine) override
    {
        if (under) under->poll(engine);
        if (press)
            engine.input().keyDown(kb::Key::C);
        else if (engine.input().getKey(kb::Key::C))
            engine.input().keyUp(kb::Key::C);
        press = false;
    }
};

void capture(kbtest::PlayedLevel& play, const char* folder, const std::string& name)
{
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    play.window->frame(kDt);
    EXPECT_TRUE(kb::ScreenCapture::of(*play.engine).capture(name));
    play.window->frame(kDt);
    std::filesystem::current_path(here);
}

TEST(PlayedCameras, NothingSolidFillsThePictureFromTheStartToTheChase)
{
    // Level 3: he walks past the bus shelter to the bike, turns it and rides
    // off after the speeder.
    const char* shots = std::getenv("KB_CAMERA_SHOTS");
    const struct {
        int level, vehicle;
        double seconds; // of play after the instruction
    } runs[] = {{3, 0, 25}};
    for (const auto& run : runs) {
        SCOPED_TRACE("level " + std::to_string(run.level) + " vehicle " + std::to_string(run.vehicle));
        kbtest::PlayedLevel play;
        if (!play.start(run.level, run.vehicle)) {
            if (!play.window) GTEST_SKIP() << "No window can be opened here; run the tests under xvfb-run";
            FAIL() << "the level did not load";
        }
        ASSERT_TRUE(play.playUntil([&] { return play.traced("button GameManager.StartOk"); }, 120));
        float worst = 0.0f;
        double worstAt = 0.0;
        int frame = 0;
        play.playUntil([] { return false; }, run.seconds,
            [&] {
                if (++frame % 4) return;
                const kb::Camera* cam = kb::Camera::active(*play.engine);
                // Only the cameras that follow him: a cut or a win view is framed by hand.
                if (!cam ||
                    (&cam->gameObject() != play.gm->mainCam.get() && &cam->gameObject() != play.gm->bikeCame.get()))
                    return;
                if (!cam->gameObject().getComponent<VehicleCamera>() &&
                    !cam->gameObject().getComponent<kb::BikeFollowCamera>())
                    return;
                const float covered = coveredClose(*play.engine, *cam, 1.0f);
                if (covered > worst) {
                    worst = covered;
                    worstAt = play.engine->time().time;
                    if (shots) capture(play, shots, "closest" + std::to_string(run.level) + ".png");
                }
            });
        EXPECT_LT(worst, 1.0f / 3.0f) << "at t=" << worstAt << " something solid within a metre fills "
                                      << static_cast<int>(worst * 100.0f) << "% of the picture";
    }
}

TEST(PlayedCameras, TheKeyCGoesThroughEachVehiclesViewsAndBack)
{
    const char* shots = std::getenv("KB_CAMERA_SHOTS");
    for (int vehicle : {0, 2}) { // the bike's own camera, and a car's
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        kbtest::PlayedLevel play;
        if (!play.start(3, vehicle)) {
            if (!play.window) GTEST_SKIP() << "No window can be opened here; run the tests under xvfb-run";
            FAIL() << "the level did not load";
        }
        // Seated and off down the avenue.
        ASSERT_TRUE(play.playUntil([&] { return play.traced("board "); }, 120)) << play.driver->report();
        play.playUntil([] { return false; }, 3);
        AndTheKeyC keys;
        keys.under = play.driver.get();
        play.engine->setInputSource(&keys);
        const kb::Camera* before = kb::Camera::active(*play.engine);
        ASSERT_NE(before, nullptr);
        kb::Transform& vehicleAt = play.gm->chosenVehicle().transform();
        std::vector<glm::vec3> seen; // where the camera stands, relative to the vehicle, in each view
        for (int press = 0; press < 4; ++press) {
            const kb::Camera* cam = kb::Camera::active(*play.engine);
            ASSERT_EQ(cam, before) << "the same camera, in another view";
            const glm::vec3 local =
                glm::inverse(vehicleAt.rotation()) * (cam->transform().position() - vehicleAt.position());
            seen.push_back(local);
            // Looking the way the vehicle goes.
            glm::vec3 f = cam->transform().forward(), ahead = vehicleAt.forward();
            f.y = ahead.y = 0.0f;
            EXPECT_GT(glm::dot(glm::normalize(f), glm::normalize(ahead)), 0.8f) << "view " << press;
            if (shots) capture(play, shots, "view" + std::to_string(vehicle) + "-" + std::to_string(press) + ".png");
            keys.press = true;
            play.playUntil([] { return false; }, 1);
        }
        play.engine->setInputSource(play.driver.get());
        ASSERT_EQ(seen.size(), 4u);
        // Chase, near, the seat, and the chase again.
        EXPECT_LT(seen[0].z, -3.5f) << "the chase view stands well behind";
        EXPECT_LT(seen[1].z, -1.5f) << "the near view stands behind";
        EXPECT_GT(seen[1].z, seen[0].z + 1.0f) << "closer than the chase";
        EXPECT_GT(seen[2].z, -0.8f) << "the seat's view is over the vehicle";
        EXPECT_LT(std::abs(seen[2].x), 0.8f) << "and in it";
        EXPECT_LT(seen[3].z, -3.5f) << "back to the chase";
    }
}

} // namespace
