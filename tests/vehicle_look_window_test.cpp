// What a player sees of the vehicles' shapes, in the picture and in their
// meshes: a wheel is round against the sky, the glass shows the sky it
// faces, each body fits the box the physics drives and faces its way.
//
// The window tests need a display (the test command runs them on Xvfb);
// without one they skip with a message.

#include "content/prefabs/Prefabs.hpp"
#include "content/prefabs/VehicleMeshes.hpp"
#include "content/SceneParts.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Mesh.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/GameWindow.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

using namespace kb;
using kb::window::GameWindow;
namespace prefabs = kelbrook::prefabs;

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kDt = 1.0f / 60.0f;

struct Rgb {
    int r, g, b;
    int brightest() const { return std::max({r, g, b}); }
};

struct VehicleLook : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;
    Camera* camera = nullptr;
    Daylight* daylight = nullptr;
    GameObject* cameraObject = nullptr;
    prefabs::VehicleParts parts;
    prefabs::VehicleModel model = prefabs::VehicleModel::Sedan;
    bool boxWheels = false; // the fault the roundness check must catch

    void open()
    {
        engine.registerScene("Look", [this](Scene& s) {
            cameraObject = &s.create("Camera");
            camera = &cameraObject->addComponent<Camera>();
            auto& sun = s.create("Sun");
            sun.transform().setEulerAngles({40.0f, 200.0f, 0.0f});
            sun.addComponent<Light>().type = Light::Type::Directional;
            daylight = &sun.addComponent<Daylight>();
            daylight->sunDirection = glm::normalize(glm::vec3(0.3f, -0.8f, -0.5f));
            auto& block = s.create("Block");
            block.transform().setPosition({1.8f, 0.5f, 3.0f});
            auto& grey = block.addComponent<Shape>();
            grey.color = {0.5f, 0.5f, 0.5f, 1.0f};
            auto& car = s.create("Car");
            prefabs::VehicleOptions o;
            o.rollingWheels = false;
            parts = prefabs::buildVehicle(s, car, model, o);
            if (boxWheels)
                for (GameObject* hub : parts.wheels) {
                    auto& tyre = hub->transform().child(0).gameObject().component<Shape>();
                    tyre.kind = Shape::Kind::Box;
                    tyre.color = {0.07f, 0.07f, 0.08f, 1.0f};
                    tyre.size = {
                        0.24f, 2.0f * prefabs::look(model).wheelRadius, 2.0f * prefabs::look(model).wheelRadius};
                }
        });
        std::string error;
        window = GameWindow::open(engine, kbtest::testWindowOptions(kW, kH), error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("Look"));
        window->frame(kDt);
    }
    void look(glm::vec3 from, glm::vec3 at)
    {
        cameraObject->transform().setPosition(from);
        kelbrook::aimAt(*cameraObject, at);
        for (int i = 0; i < 2; ++i) window->frame(kDt);
    }
    glm::vec2 screen(const glm::vec3& p) const
    {
        auto size = window->lastFrameSize();
        const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
        glm::vec4 c = camera->projectionMatrix(aspect) * camera->viewMatrix() * glm::vec4(p, 1.0f);
        return {(c.x / c.w * 0.5f + 0.5f) * static_cast<float>(size.x),
            (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(size.y)};
    }
    Rgb pixel(glm::vec2 at) const
    {
        auto size = window->lastFrameSize();
        const int x = std::clamp(static_cast<int>(at.x), 0, size.x - 1),
                  y = std::clamp(static_cast<int>(at.y), 0, size.y - 1);
        const auto& px = window->lastFrame();
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
    Rgb at(const glm::vec3& p) const { return pixel(screen(p)); }

    // How far the dark tyre reaches from the hub on the screen, in pixels,
    // along a screen direction: marching out from inside the tyre's rubber
    // to the first bright pixel (the sky behind).
    float reach(glm::vec2 hub, glm::vec2 dir, float radius) const
    {
        const glm::vec2 d = glm::normalize(dir);
        for (float r = 0.8f * radius; r < 2.0f * radius; r += 0.5f)
            if (pixel(hub + d * r).brightest() > 75) return r;
        return 2.0f * radius;
    }
};

// Seen side on against the sky, the lower half of a wheel (below the arch)
// is a half circle: as far from the hub straight down as along the
// diagonals. A square wheel reaches 1.4 times as far along a diagonal.
struct RoundnessCase {
    bool boxWheels;
    bool round;
};

class WheelRoundness : public VehicleLook, public ::testing::WithParamInterface<RoundnessCase> {};

TEST_P(WheelRoundness, AWheelsOutlineAgainstTheSkyIsACircle)
{
    boxWheels = GetParam().boxWheels;
    open();
    if (!window) return;
    const GameObject& hub = *parts.wheels.front();
    const glm::vec3 h = hub.transform().position();
    const float side = h.x < 0.0f ? -1.0f : 1.0f;
    look(h + glm::vec3(side * 2.2f, 0.0f, 0.0f), h);
    const float r = prefabs::look(model).wheelRadius;
    const glm::vec2 centre = screen(h);
    const float pixels = glm::length(screen(h - glm::vec3(0.0f, r, 0.0f)) - centre);
    ASSERT_GT(pixels, 40.0f) << "close enough to see its shape";
    ASSERT_LT(at(h - glm::vec3(0.0f, 0.9f * r, 0.0f)).brightest(), 75) << "the tyre is dark against the sky";
    const float down = reach(centre, {0.0f, -1.0f}, pixels);
    for (glm::vec2 diagonal : {glm::vec2(1.0f, -1.0f), glm::vec2(-1.0f, -1.0f)}) {
        const float ratio = reach(centre, diagonal, pixels) / down;
        if (GetParam().round)
            EXPECT_NEAR(ratio, 1.0f, 0.08f) << "down " << down << " px, diagonal ratio " << ratio;
        else
            EXPECT_GT(ratio, 1.25f) << "a square wheel reaches further along its diagonal";
    }
    EXPECT_NEAR(down, pixels, 0.1f * pixels) << "and its outline is the tyre's radius";
}

std::string roundnessName(const ::testing::TestParamInfo<RoundnessCase>& c)
{
    return c.param.boxWheels ? "BoxWheelIsSquare" : "TyreIsRound";
}

INSTANTIATE_TEST_SUITE_P(WheelsAndBoxes, WheelRoundness,
    ::testing::Values(RoundnessCase{false, true}, RoundnessCase{true, false}), roundnessName);

// The windscreen shows the sky above it: under a sky turned from blue to
// a red dusk (with the same light on everything), the glass goes red with
// it, while a plain grey block beside the car stays as it was.
TEST_F(VehicleLook, TheGlassReflectsTheSkyItFaces)
{
    open();
    if (!window) return;
    const float L = prefabs::look(model).size.z;
    const glm::vec3 screenGlass{0.0f, 1.2f, (0.68f - 0.5f) * L};
    const glm::vec3 bumper{1.8f, 1.0f, 3.0f}; // the block's top
    look({0.0f, 2.6f, 8.0f}, screenGlass);
    daylight->zenith = {0.2f, 0.35f, 0.8f, 1.0f};
    daylight->horizon = {0.6f, 0.7f, 0.85f, 1.0f};
    window->frame(kDt);
    const Rgb blueGlass = at(screenGlass), blueBumper = at(bumper);
    daylight->zenith = {0.85f, 0.3f, 0.15f, 1.0f};
    daylight->horizon = {0.95f, 0.55f, 0.3f, 1.0f};
    window->frame(kDt);
    const Rgb redGlass = at(screenGlass), redBumper = at(bumper);
    EXPECT_GT(redGlass.r - blueGlass.r, 25)
        << "glass red " << blueGlass.r << " under blue, " << redGlass.r << " under red";
    EXPECT_GT(blueGlass.b - redGlass.b, 15) << "and less blue";
    EXPECT_LE(std::abs(redBumper.r - blueBumper.r), 3) << "a matte block sees no sky";
}

// Every body made as a mesh: inside the box its physics drives (a hand's
// width over at the mirrors), on the ground and no higher than the model,
// its head lamps in front and its tail lamps behind.
TEST(VehicleMeshes, EachBodyFitsItsBoxAndFacesForward)
{
    using M = prefabs::VehicleModel;
    for (M model :
        {M::PatrolSedan, M::PatrolSuv, M::PatrolHatchback, M::Sedan, M::Hatchback, M::Estate, M::Van, M::Bus}) {
        const prefabs::VehicleLook lk = prefabs::look(model);
        const kb::Mesh& mesh = *prefabs::bodyMesh(model).mesh;
        SCOPED_TRACE(std::string(lk.name));
        EXPECT_GT(mesh.indices.size(), 3000u) << "a shaped body, not a few boxes";
        EXPECT_GE(mesh.lo().y, -0.01f);
        EXPECT_LE(mesh.hi().y, lk.size.y + 0.05f);
        EXPECT_LE(mesh.hi().z, 0.5f * lk.size.z + 0.1f);
        EXPECT_GE(mesh.lo().z, -0.5f * lk.size.z - 0.1f);
        EXPECT_LE(mesh.hi().x, 0.5f * lk.size.x + 0.3f);
        EXPECT_GT(mesh.hi().z - mesh.lo().z, 0.95f * lk.size.z) << "as long as its box";
        // Glowing vertices: the white ones (head lamps) at the front, the red (tail lamps) at the back.
        float whiteZ = 0, redZ = 0;
        int whites = 0, reds = 0;
        for (const kb::MeshVertex& v : mesh.vertices) {
            if (v.finish != kb::Finish::Glow) continue;
            if (v.color.b > 0.7f) {
                whiteZ += v.position.z;
                ++whites;
            } else if (v.color.r > 0.6f && v.color.g < 0.2f) {
                redZ += v.position.z;
                ++reds;
            }
        }
        ASSERT_GT(whites, 0);
        ASSERT_GT(reds, 0);
        EXPECT_GT(whiteZ / static_cast<float>(whites), 0.4f * lk.size.z) << "head lamps at the nose (+z)";
        EXPECT_LT(redZ / static_cast<float>(reds), -0.4f * lk.size.z) << "tail lamps at the tail";
        // Glass: some, above the belt.
        int glass = 0;
        for (const kb::MeshVertex& v : mesh.vertices) glass += v.finish == kb::Finish::Glass ? 1 : 0;
        EXPECT_GT(glass, 40) << "windows";
    }
}

} // namespace
