// The lamps after dark, in the picture: at dusk a car's head lamps light the
// road ahead of it and a street lamp the pavement under it; at noon neither
// lights anything (the ground ahead looks as the ground beside).
//
// The test needs a display (the test command runs it on Xvfb); without one
// it skips with a message.

#include "content/city/StreetLights.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/prefabs/VehicleLamps.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

using namespace kb;
using kb::window::GameWindow;

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kDt = 1.0f / 60.0f;

struct NightLampsTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;
    Camera* camera = nullptr;
    Daylight* daylight = nullptr;
    kelbrook::prefabs::VehicleParts car;
    GameObject* lamp = nullptr;

    void SetUp() override
    {
        engine.registerScene("Night", [this](Scene& s) {
            auto& cam = s.create("Camera");
            cam.transform().setPosition({0.0f, 30.0f, 2.0f});
            cam.transform().setEulerAngles({90.0f, 0.0f, 0.0f}); // straight down, north up
            camera = &cam.addComponent<Camera>();
            auto& sun = s.create("Sun");
            sun.addComponent<Light>().type = Light::Type::Directional;
            // An evening's light, dim and low; only `dusk` differs between the cases.
            daylight = &sun.addComponent<Daylight>();
            daylight->sunDirection = {0.0f, -0.35f, -1.0f}; // from ahead: no shadows fall towards the camera
            daylight->sunColor = {0.35f, 0.3f, 0.25f, 1.0f};
            daylight->skyLight = {0.25f, 0.25f, 0.3f, 1.0f};
            daylight->groundLight = {0.1f, 0.1f, 0.1f, 1.0f};
            auto& road = s.create("Road");
            road.transform().setPosition({0.0f, -0.05f, 10.0f});
            auto& roadShape = road.addComponent<Shape>();
            roadShape.size = {40.0f, 0.1f, 40.0f};
            roadShape.color = {0.5f, 0.5f, 0.5f, 1.0f};
            // A car at the origin facing north (+z), a street lamp to its
            // left whose arm reaches east.
            auto& c = s.create("Car");
            car = kelbrook::prefabs::buildVehicle(s, c, kelbrook::prefabs::VehicleModel::Sedan);
            auto& l = s.create("StreetLamp");
            l.transform().setPosition({-9.0f, 0.0f, -2.0f});
            l.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
            kelbrook::city::lightStreetLamp(s, l);
            lamp = &l;
        });
        std::string error;
        window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("Night"));
    }

    void draw(float dusk)
    {
        daylight->dusk = dusk;
        for (int i = 0; i < 3; ++i) window->frame(kDt);
    }
    // The brightness (r + g + b) where a point of the world is drawn.
    int at(const glm::vec3& p) const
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
        return px[i] + px[i + 1] + px[i + 2];
    }
};

TEST_F(NightLampsTest, AtDuskTheLampsLightWhatIsInFrontOfThemAndAtNoonTheyDoNot)
{
    // Ahead of the car, and as far from it off to its right, out of the beam;
    // under the street lamp's head, and beyond its reach.
    const glm::vec3 ahead{0.0f, 0.0f, 8.0f}, aside{8.0f, 0.0f, 0.0f};
    const glm::vec3 head = lamp->transform().transformPoint(kelbrook::city::kStreetLampHead);
    const glm::vec3 under{head.x, 0.0f, head.z}, away{head.x, 0.0f, head.z + 16.0f};

    auto samples = [&] { return std::array<int, 4>{at(ahead), at(aside), at(under), at(away)}; };
    draw(0.0f);
    const auto noon = samples();
    // The same hour with the lamps taken away: the same picture.
    for (Light* l : engine.findObjectsOfType<Light>())
        if (l->afterDark) l->setEnabled(false);
    draw(0.0f);
    const auto none = samples();
    for (Light* l : engine.findObjectsOfType<Light>())
        if (l->afterDark) l->setEnabled(true);
    draw(1.0f);
    const auto dusk = samples();

    for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(noon[i] - none[i]), 2) << "by day, sample " << i;
    EXPECT_GT(dusk[0] - noon[0], 60) << "head lamps: ahead by day " << noon[0] << ", at dusk " << dusk[0];
    EXPECT_LE(std::abs(dusk[1] - noon[1]), 3) << "head lamps: aside by day " << noon[1] << ", at dusk " << dusk[1];
    EXPECT_GT(dusk[2] - noon[2], 60) << "street lamp: under by day " << noon[2] << ", at dusk " << dusk[2];
    EXPECT_LE(std::abs(dusk[3] - noon[3]), 3) << "street lamp: away by day " << noon[3] << ", at dusk " << dusk[3];
}

} // namespace
