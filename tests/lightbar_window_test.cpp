// A patrol car's light bar in daylight, in the picture: a lit lamp stands out
// from an unlit one.
//
// The test needs a display (the test command runs it on Xvfb); without one
// it skips with a message.

#include "content/prefabs/Prefabs.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

using namespace kb;
using kb::window::GameWindow;

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kDt = 1.0f / 60.0f;

struct Rgb {
    int r, g, b;
};

struct LightBarTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;
    Camera* camera = nullptr;
    kelbrook::prefabs::VehicleParts parts;

    void SetUp() override
    {
        engine.registerScene("LightBar", [this](Scene& s) {
            auto& cam = s.create("Camera");
            cam.transform().setPosition({-3.0f, 3.2f, -6.5f});
            cam.transform().setEulerAngles({17.0f, 24.8f, 0.0f}); // at the car
            camera = &cam.addComponent<Camera>();
            auto& sun = s.create("Sun");
            sun.transform().setEulerAngles({50.0f, 30.0f, 0.0f});
            sun.addComponent<Light>().type = Light::Type::Directional;
            auto& road = s.create("Road");
            road.transform().setPosition({0.0f, -0.05f, 0.0f});
            auto& roadShape = road.addComponent<Shape>();
            roadShape.size = {30.0f, 0.1f, 30.0f};
            roadShape.color = {0.45f, 0.45f, 0.45f, 1.0f};
            auto& car = s.create("PatrolCar");
            parts = kelbrook::prefabs::buildVehicle(s, car, kelbrook::prefabs::VehicleModel::PatrolSedan);
        });
        std::string error;
        window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("LightBar"));
        window->frame(kDt);
    }

    void light(bool red, bool blue)
    {
        for (auto& l : parts.redLamps) l->setEnabled(red);
        for (auto& l : parts.blueLamps) l->setEnabled(blue);
        for (int i = 0; i < 3; ++i) window->frame(kDt);
    }
    // The pixel where a point of the world is drawn.
    Rgb at(const glm::vec3& p) const
    {
        auto size = window->lastFrameSize();
        const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
        glm::vec4 c = camera->projectionMatrix(aspect) * camera->viewMatrix() * glm::vec4(p, 1.0f);
        const int x = static_cast<int>((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(size.x));
        const int y = static_cast<int>((c.y / c.w * 0.5f + 0.5f) * static_cast<float>(size.y));
        EXPECT_TRUE(x >= 0 && x < size.x && y >= 0 && y < size.y) << "off the picture";
        const auto& px = window->lastFrame();
        std::size_t i = (static_cast<std::size_t>(std::clamp(y, 0, size.y - 1)) * static_cast<std::size_t>(size.x) +
                            static_cast<std::size_t>(std::clamp(x, 0, size.x - 1))) *
            3;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

TEST_F(LightBarTest, ALitLampStandsOutInDaylight)
{
    ASSERT_GT(parts.redLamps.length(), 0);
    ASSERT_GT(parts.blueLamps.length(), 0);
    const glm::vec3 redLamp = parts.redLamps[0]->transform().position();
    const glm::vec3 blueLamp = parts.blueLamps[0]->transform().position();

    light(false, false);
    const Rgb darkRed = at(redLamp), darkBlue = at(blueLamp);
    light(true, false);
    const Rgb litRed = at(redLamp);
    light(false, true);
    const Rgb litBlue = at(blueLamp);

    EXPECT_GT(litRed.r - darkRed.r, 90) << "red lamp dark " << darkRed.r << " lit " << litRed.r;
    EXPECT_GT(litRed.r, 230);
    EXPECT_GT(litBlue.b - darkBlue.b, 90) << "blue lamp dark " << darkBlue.b << " lit " << litBlue.b;
    EXPECT_GT(litBlue.b, 230);
}

} // namespace
