// The window: what it draws (the scene through the active camera, the UI at
// its anchors at any window size), what the mouse does (buttons, the
// joystick, adverts), screen capture, poses that only change the picture,
// and the sound held while the window has no focus.
//
// The drawing tests need a display (the test command runs them on Xvfb);
// without one they skip with a message.

#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/openal/OpenAlAudio.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Pose.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/Pictures.hpp"
#include "platform/window/SceneRenderer.hpp"
#include "platform/window/World.hpp"
#include "WindowTestKit.hpp"

#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace kb;
using kb::window::GameWindow;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kDt = 1.0f / 60.0f;

struct Rgb {
    int r, g, b;
};

// A small world: a red box straight ahead, a green one to its right, the sun,
// and a canvas with a yellow image at the top-left corner, a text at the
// bottom-right and a button at the bottom centre.
struct WindowTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    std::unique_ptr<GameWindow> window;
    GameObject *redBox = nullptr, *corner = nullptr, *label = nullptr, *buttonObj = nullptr;
    Camera* camera = nullptr;
    int clicks = 0;

    void SetUp() override
    {
        engine.registerScene("WindowTest", [this](Scene& s) { build(s); });
        kb::window::WindowOptions o = kbtest::testWindowOptions(kW, kH);
        o.resizable = true;
        std::string error;
        window = GameWindow::open(engine, o, error);
        if (!window) GTEST_SKIP() << "No window can be opened here (" << error << "); run the tests under xvfb-run";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("WindowTest"));
        frames(3);
    }

    void build(Scene& s)
    {
        auto& cam = s.create("Camera");
        cam.transform().setPosition({0.0f, 1.0f, -6.0f});
        camera = &cam.addComponent<Camera>();
        camera->backgroundColor = {0.1f, 0.2f, 0.8f, 1.0f};

        auto& sun = s.create("Sun");
        sun.transform().setEulerAngles({50.0f, 30.0f, 0.0f});
        sun.addComponent<Light>().type = Light::Type::Directional;

        redBox = &s.create("RedBox");
        redBox->transform().setPosition({0.0f, 1.0f, 0.0f});
        redBox->addComponent<Shape>().color = {0.9f, 0.1f, 0.1f, 1.0f};
        auto& green = s.create("GreenBox");
        green.transform().setPosition({2.0f, 1.0f, 0.0f});
        green.addComponent<Shape>().color = {0.1f, 0.9f, 0.1f, 1.0f};

        auto& canvasObj = s.create("Canvas");
        canvasObj.addComponent<Canvas>();

        corner = &s.create("Corner", &canvasObj);
        auto& rt = corner->addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = {0.0f, 1.0f};
        rt.offsetMin = {10.0f, -110.0f};
        rt.offsetMax = {210.0f, -10.0f};
        corner->addComponent<Image>().color = {1.0f, 0.9f, 0.0f, 1.0f};

        label = &s.create("Label", &canvasObj);
        auto& lt = label->addComponent<RectTransform>();
        lt.anchorMin = lt.anchorMax = {1.0f, 0.0f};
        lt.offsetMin = {-310.0f, 10.0f};
        lt.offsetMax = {-10.0f, 90.0f};
        auto& text = label->addComponent<Text>();
        text.text = "HELLO";
        text.fontSize = 60;
        text.alignment = TextAnchor::MiddleCenter;

        buttonObj = &s.create("Button", &canvasObj);
        auto& bt = buttonObj->addComponent<RectTransform>();
        bt.anchorMin = bt.anchorMax = {0.5f, 0.0f};
        bt.offsetMin = {-100.0f, 120.0f};
        bt.offsetMax = {100.0f, 200.0f};
        buttonObj->addComponent<Image>().color = {0.2f, 0.9f, 0.9f, 1.0f};
        buttonObj->addComponent<Button>().bind("Test.Click", [this] { ++clicks; });
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) window->frame(kDt);
    }
    // The last frame's pixel at (x, y), y up from the bottom.
    Rgb at(int x, int y) const
    {
        auto size = window->lastFrameSize();
        const auto& px = window->lastFrame();
        std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // The sky: bluest, from the camera's background overhead to a pale haze at the horizon.
    bool isBackground(Rgb c) const { return c.b > 150 && c.b > c.r + 20 && c.b >= c.g; }
    // Pushes a mouse event at (x, y) in window pixels, y up.
    void mouse(Uint32 type, int x, int y) { kbtest::pushMouse(*window, type, x, y); }
    void click(int x, int y)
    {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        frames(1);
        mouse(SDL_MOUSEBUTTONUP, x, y);
        frames(1);
    }
};

TEST_F(WindowTest, TheCameraShowsTheBoxesWhereTheyStandWithRightOnTheRight)
{
    // Straight ahead: the red box in the middle, the sky around it.
    Rgb mid = at(kW / 2, kH / 2);
    EXPECT_GT(mid.r, 100);
    EXPECT_GT(mid.r, mid.g + 50);
    EXPECT_GT(mid.r, mid.b + 50);
    // Two units to the right (+x) is the green box: on the right of the picture.
    Rgb right = at(kW / 2 + 104, kH / 2);
    EXPECT_GT(right.g, right.r + 50);
    EXPECT_GT(right.g, right.b + 30);
    EXPECT_TRUE(isBackground(at(kW / 2 - 104, kH / 2)));
    EXPECT_TRUE(isBackground(at(40, kH / 2)));
}

// Every kind of shape goes to the renderer in one upload a pass; each is
// drawn with its own place and colour, turned over or not, in the shadow
// map, the view and the see-through pass alike, frame after frame. A white
// box turned over (mirrored) is as bright in the sun as its plain twin
// beside it, on the side they both turn to the camera.
TEST_F(WindowTest, ShapesOfEveryKindAreDrawnWithTheirOwnPlaceAndColour)
{
    struct Case {
        const char* what;
        Shape::Kind kind;
        glm::vec2 at; // x and height
        glm::vec3 scale;
        glm::vec4 color;
        std::function<bool(Rgb)> looks;
    };
    const auto whiteInTheSun = [](Rgb c) { return c.r > 150 && std::abs(c.r - c.g) < 30 && std::abs(c.r - c.b) < 40; };
    const Case cases[] = {
        {"a sphere", Shape::Kind::Sphere, {-2.0f, 1.0f}, glm::vec3(1.0f), {0.9f, 0.1f, 0.9f, 1.0f},
            [](Rgb c) { return c.r > c.g + 50 && c.b > c.g + 50; }},
        {"a cylinder", Shape::Kind::Cylinder, {-4.0f, 1.0f}, glm::vec3(1.0f), {0.9f, 0.9f, 0.1f, 1.0f},
            [](Rgb c) { return c.r > c.b + 50 && c.g > c.b + 50; }},
        {"a capsule", Shape::Kind::Capsule, {4.0f, 1.0f}, glm::vec3(1.0f), {0.1f, 0.9f, 0.9f, 1.0f},
            [](Rgb c) { return c.g > c.r + 50 && c.b > c.r + 50; }},
        {"a white box", Shape::Kind::Box, {-1.5f, 2.6f}, glm::vec3(1.0f), {0.95f, 0.95f, 0.95f, 1.0f}, whiteInTheSun},
        {"a box turned over", Shape::Kind::Box, {1.5f, 2.6f}, glm::vec3(-1.0f, 1.0f, 1.0f), {0.95f, 0.95f, 0.95f, 1.0f},
            whiteInTheSun},
        {"a see-through box", Shape::Kind::Box, {6.0f, 1.0f}, glm::vec3(1.0f), {1.0f, 0.0f, 0.0f, 0.6f},
            [](Rgb c) { return c.r > c.g + 40; }},
    };
    for (const Case& k : cases) {
        auto& go = engine.activeScene()->create(k.what);
        go.transform().setPosition({k.at.x, k.at.y, 0.0f});
        go.transform().setLocalScale(k.scale);
        auto& shape = go.addComponent<Shape>();
        shape.kind = k.kind;
        shape.color = k.color;
    }
    auto sample = [&](const Case& k) {
        return at(kW / 2 + static_cast<int>(std::lround(k.at.x * 52.0f)),
            kH / 2 + static_cast<int>(std::lround((k.at.y - 1.0f) * 52.0f)));
    };
    for (int round = 0; round < 3; ++round) {
        frames(1);
        for (const Case& k : cases) {
            Rgb c = sample(k);
            EXPECT_TRUE(k.looks(c)) << k.what << " in frame " << round << ": " << c.r << "," << c.g << "," << c.b;
        }
        const Rgb plain = sample(cases[3]), turned = sample(cases[4]);
        EXPECT_NEAR(turned.r, plain.r, 6) << "frame " << round;
        EXPECT_NEAR(turned.g, plain.g, 6) << "frame " << round;
        EXPECT_NEAR(turned.b, plain.b, 6) << "frame " << round;
        Rgb red = at(kW / 2, kH / 2);
        EXPECT_GT(red.r, red.g + 50) << "the red box in frame " << round;
    }
}

// A shape mirrored along any axis, or along all three, looks exactly like
// the same shape unmirrored (the shapes are symmetric): its outside faces
// the camera and the sun, whether it is drawn alone or from a static batch.
TEST_F(WindowTest, AMirroredShapeLooksLikeItsPlainTwinDrawnAloneOrBatched)
{
    redBox->setActive(false);
    const glm::vec3 mirrors[] = {{-1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}};
    // Turned and squashed, so every face a camera or the sun sees is told apart.
    auto picture = [&](bool batched, Shape::Kind kind, glm::vec3 mirror) {
        auto& root = engine.activeScene()->create("Twin");
        root.isStatic = batched;
        root.transform().setPosition({-1.2f, 1.3f, 0.0f});
        root.transform().setEulerAngles({15.0f, 35.0f, 0.0f});
        auto& go = engine.activeScene()->create("Shape", &root);
        go.transform().setLocalScale(glm::vec3(1.4f, 0.9f, 1.1f) * mirror);
        auto& shape = go.addComponent<Shape>();
        shape.kind = kind;
        shape.color = {0.95f, 0.95f, 0.95f, 1.0f};
        frames(2);
        std::vector<std::uint8_t> px = window->lastFrame();
        root.setActive(false);
        return px;
    };
    for (bool batched : {false, true})
        for (Shape::Kind kind : {Shape::Kind::Box, Shape::Kind::Cylinder}) {
            const std::vector<std::uint8_t> plain = picture(batched, kind, glm::vec3(1.0f));
            for (glm::vec3 m : mirrors) {
                SCOPED_TRACE(std::string(batched ? "batched" : "alone") +
                    (kind == Shape::Kind::Box ? " box" : " cylinder") + " mirrored " + std::to_string(m.x) + "," +
                    std::to_string(m.y) + "," + std::to_string(m.z));
                const std::vector<std::uint8_t> turned = picture(batched, kind, m);
                ASSERT_EQ(turned.size(), plain.size());
                std::size_t differ = 0;
                for (std::size_t i = 0; i < plain.size(); ++i)
                    if (std::abs(static_cast<int>(plain[i]) - static_cast<int>(turned[i])) > 8) ++differ;
                EXPECT_LT(differ, 30u) << "of " << plain.size() / 3 << " pixels";
            }
        }
}

// A shape whose middle lies in an Indoors box is out of the sun, drawn alone
// or from a static batch, and back in it when the room moves off; what
// stands outside the box keeps its sunlight.
TEST_F(WindowTest, AShapeIndoorsIsOutOfTheSunDrawnAloneOrBatched)
{
    auto front = [&] { return at(kW / 2 - 130, kH / 2); }; // the white box's face towards the camera
    auto& room = engine.activeScene()->create("Room");
    room.transform().setPosition({-2.5f, 1.0f, 50.0f}); // far behind the camera's view at first
    room.addComponent<Indoors>().size = {2.0f, 2.0f, 2.0f};
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "alone");
        auto& root = engine.activeScene()->create("House");
        root.isStatic = batched;
        auto& box = engine.activeScene()->create("Box", &root);
        box.transform().setPosition({-2.5f, 1.0f, 0.0f});
        box.addComponent<Shape>().color = {0.95f, 0.95f, 0.95f, 1.0f};
        frames(2);
        const Rgb sunlit = front(), red = at(kW / 2, kH / 2);
        EXPECT_GT(sunlit.r, 150);
        room.transform().setPosition({-2.5f, 1.0f, 0.0f});
        frames(2);
        const Rgb inside = front();
        EXPECT_LT(inside.r, sunlit.r * 4 / 5) << inside.r << " in the room, " << sunlit.r << " in the sun";
        EXPECT_GT(inside.r, 60) << "lit by the room's daylight";
        EXPECT_EQ(at(kW / 2, kH / 2).r, red.r) << "the red box outside the room";
        room.transform().setPosition({-2.5f, 1.0f, 50.0f});
        frames(2);
        EXPECT_EQ(front().r, sunlit.r) << "back in the sun";
        root.setActive(false);
    }
}

TEST_F(WindowTest, TheCameraWithTheHighestDepthTakesOverWhileItsShotIsShown)
{
    auto& shotObj = engine.activeScene()->create("Shot");
    shotObj.transform().setPosition({0.0f, 50.0f, 0.0f});
    shotObj.transform().setEulerAngles({-80.0f, 0.0f, 0.0f}); // looking up, at nothing
    auto& shot = shotObj.addComponent<Camera>();
    shot.depth = 5.0f;
    shot.backgroundColor = {0.9f, 0.9f, 0.9f, 1.0f};
    frames(1);
    Rgb mid = at(kW / 2, kH / 2);
    EXPECT_GT(mid.r, 200);
    EXPECT_GT(mid.g, 200);
    shotObj.setActive(false);
    frames(1);
    EXPECT_GT(at(kW / 2, kH / 2).r, at(kW / 2, kH / 2).g + 50) << "the main camera is back on the red box";
}

TEST_F(WindowTest, TheImageAndTheTextStandAtTheirAnchorsAtAnyWindowSize)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{kW, kH}, Size{900, 450}, Size{480, 480}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        window->resize(s.w, s.h);
        frames(2);
        auto d = window->drawableSize();
        ASSERT_EQ(d.x, s.w);
        ASSERT_EQ(d.y, s.h);
        float k = Canvas().scaleFactor(glm::vec2(d));
        // The image: 10..210 units from the left edge, 10..110 below the top.
        Rgb img = at(static_cast<int>(110 * k), d.y - static_cast<int>(60 * k));
        EXPECT_GT(img.r, 200);
        EXPECT_GT(img.g, 180);
        EXPECT_LT(img.b, 60);
        EXPECT_TRUE(isBackground(at(static_cast<int>(240 * k), d.y - static_cast<int>(60 * k))));
        // The text, white glyphs in its box at the bottom-right, nothing of it outside.
        int x0 = d.x - static_cast<int>(310 * k), x1 = d.x - static_cast<int>(10 * k);
        int y0 = static_cast<int>(10 * k), y1 = static_cast<int>(90 * k);
        int white = 0, whiteOutside = 0;
        for (int y = 0; y < y1 + 30 && y < d.y; ++y)
            for (int x = std::max(0, x0 - 30); x < d.x; ++x) {
                Rgb c = at(x, y);
                if (c.r > 200 && c.g > 200 && c.b > 200)
                    (x >= x0 && x < x1 && y >= y0 && y < y1 ? white : whiteOutside)++;
            }
        EXPECT_GT(white, 100);
        EXPECT_EQ(whiteOutside, 0);
    }
}

TEST_F(WindowTest, AFadedCanvasGroupAndAHalfFilledImageDrawWhatTheyShould)
{
    auto& group = corner->addComponent<CanvasGroup>();
    group.setAlpha(0.0f);
    frames(1);
    float k = Canvas().scaleFactor({kW, kH});
    EXPECT_FALSE(at(static_cast<int>(110 * k), kH - static_cast<int>(60 * k)).r > 200) << "a group at alpha 0 hides it";
    group.setAlpha(1.0f);
    auto& img = corner->component<Image>();
    img.type = Image::Type::Filled;
    img.fillMethod = Image::FillMethod::Horizontal;
    img.setFillAmount(0.5f);
    frames(1);
    // The left half is drawn, the right half not.
    EXPECT_GT(at(static_cast<int>(40 * k), kH - static_cast<int>(60 * k)).r, 200);
    EXPECT_TRUE(isBackground(at(static_cast<int>(180 * k), kH - static_cast<int>(60 * k))));
}

TEST_F(WindowTest, AMouseClickOnTheButtonRunsItsOperationWithAPressedLook)
{
    float k = Canvas().scaleFactor({kW, kH});
    int x = kW / 2, y = static_cast<int>(160 * k);
    Rgb before = at(x, y);
    mouse(SDL_MOUSEBUTTONDOWN, x, y);
    frames(1);
    Rgb pressed = at(x, y);
    EXPECT_LT(pressed.g, before.g - 30) << "held down, the button looks pressed";
    EXPECT_EQ(clicks, 0) << "the click comes on release";
    mouse(SDL_MOUSEBUTTONUP, x, y);
    frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at(x, y).g, before.g);

    // Pressed on the button but released beside it: no click.
    mouse(SDL_MOUSEBUTTONDOWN, x, y);
    frames(1);
    mouse(SDL_MOUSEBUTTONUP, 20, 20);
    frames(1);
    EXPECT_EQ(clicks, 1);

    // A button that is not interactable takes no click.
    buttonObj->component<Button>().interactable = false;
    frames(1);
    click(x, y);
    EXPECT_EQ(clicks, 1);
    // Under an image drawn over it, the click goes to the image, not the button.
    buttonObj->component<Button>().interactable = true;
    auto& cover = engine.activeScene()->create("Cover", &corner->transform().parent()->gameObject());
    cover.addComponent<RectTransform>().stretch();
    cover.addComponent<Image>().color = {0, 0, 0, 0.2f};
    frames(1);
    click(x, y);
    EXPECT_EQ(clicks, 1);
    cover.setActive(false);
    frames(1);
    click(x, y);
    EXPECT_EQ(clicks, 2);
}

// A player on the keyboard or a pad doesn't need the touch controls over the
// road: a key hides them (they still take a press), a press on one brings
// them back and works at once.
TEST_F(WindowTest, TheTouchControlsStepAsideForAKeyAndComeBackOnAPress)
{
    auto& dash = engine.activeScene()->create("Dashboard");
    auto& dashCanvas = dash.addComponent<Canvas>();
    dashCanvas.sortingOrder = 1;
    auto& car = engine.activeScene()->create("Car").addComponent<VehicleController>();
    car.dashboard = &dashCanvas;
    VehicleSettings::of(engine).mobileControl = MobileControl::TouchButtons;
    auto& stickObj = engine.activeScene()->create("Stick", &corner->transform().parent()->gameObject());
    auto& rt = stickObj.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.0f, 0.5f};
    rt.offsetMin = {40.0f, -60.0f};
    rt.offsetMax = {160.0f, 60.0f};
    stickObj.addComponent<VirtualJoystick>();
    frames(2);
    glm::vec2 gas{0.0f}, knob{0.0f};
    for (const auto& h : window->hits()) {
        if (h.kind == kb::window::Hit::Kind::Control && h.control == kb::window::Control::Gas) gas = h.rect.center();
        if (h.kind == kb::window::Hit::Kind::Joystick) knob = h.rect.center();
    }
    ASSERT_NE(gas, glm::vec2(0.0f));
    ASSERT_NE(knob, glm::vec2(0.0f));
    // The gas pedal's plate sits a little above its middle; the knob is white.
    const int gx = static_cast<int>(gas.x), gy = static_cast<int>(gas.y) + 3;
    auto bright = [](Rgb p) { return p.r + p.g + p.b; };
    auto differ = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    const Rgb pedalShown = at(gx, gy), knobShown = at(static_cast<int>(knob.x), static_cast<int>(knob.y));
    ASSERT_TRUE(window->controls().touchShown());

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->sdlWindowId();
    e.key.keysym.scancode = SDL_SCANCODE_UP;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_FALSE(window->controls().touchShown());
    const Rgb pedalHidden = at(gx, gy), knobHidden = at(static_cast<int>(knob.x), static_cast<int>(knob.y));
    EXPECT_GT(differ(pedalShown, pedalHidden), 90) << "the pedal is gone";
    EXPECT_GT(bright(knobShown), bright(knobHidden) + 150) << "the joystick is gone";
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_EQ(car.inputs.throttle, 0.0f);

    // A press elsewhere (the button) leaves them hidden; one on the pedal
    // shows them and presses it.
    click(kW / 2, 160);
    EXPECT_FALSE(window->controls().touchShown());
    mouse(SDL_MOUSEBUTTONDOWN, gx, gy);
    frames(2);
    EXPECT_TRUE(window->controls().touchShown());
    EXPECT_EQ(car.inputs.throttle, 1.0f) << "the press works at once";
    EXPECT_GT(differ(at(gx, gy), pedalHidden), 90) << "the pedal is back (pressed)";
    mouse(SDL_MOUSEBUTTONUP, gx, gy);
    frames(2);
    EXPECT_EQ(car.inputs.throttle, 0.0f);
}

TEST_F(WindowTest, TheJoystickIsDrawnWhereTheSceneHasItAndFollowsADragAndTheKeys)
{
    auto& stickObj = engine.activeScene()->create("Stick", &corner->transform().parent()->gameObject());
    auto& rt = stickObj.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
    rt.offsetMin = {40.0f, 40.0f};
    rt.offsetMax = {260.0f, 260.0f};
    auto& stick = stickObj.addComponent<VirtualJoystick>();
    frames(2);
    float k = Canvas().scaleFactor({kW, kH});
    int cx = static_cast<int>(150 * k), cy = static_cast<int>(150 * k), half = static_cast<int>(110 * k);
    Rgb knob = at(cx, cy);
    EXPECT_GT(knob.r, 180) << "the knob sits in the middle";

    mouse(SDL_MOUSEBUTTONDOWN, cx, cy);
    frames(1);
    mouse(SDL_MOUSEMOTION, cx + half, cy);
    frames(2);
    EXPECT_GT(stick.axis().x, 0.9f);
    EXPECT_NEAR(stick.axis().y, 0.0f, 0.05f);
    EXPECT_GT(at(cx + half - static_cast<int>(30 * k), cy).r, 180) << "the knob follows the drag";
    mouse(SDL_MOUSEBUTTONUP, cx + half, cy);
    frames(2);
    EXPECT_EQ(stick.axis(), glm::vec2(0.0f));

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->sdlWindowId();
    e.key.keysym.scancode = SDL_SCANCODE_W;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_TRUE(engine.input().getKey(Key::W));
    EXPECT_GT(stick.axis().y, 0.3f) << "W walks forward";
    EXPECT_LT(stick.axis().y, 0.5f) << "... at a walk, not a run";
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_FALSE(engine.input().getKey(Key::W));
    EXPECT_EQ(stick.axis(), glm::vec2(0.0f));
}

TEST_F(WindowTest, TheMinimapShowsTheWorldAroundItsTargetWithTheMarkers)
{
    auto& mapObj = engine.activeScene()->create("Map", &corner->transform().parent()->gameObject());
    auto& rt = mapObj.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {1.0f, 1.0f};
    rt.offsetMin = {-260.0f, -260.0f};
    rt.offsetMax = {-20.0f, -20.0f};
    mapObj.addComponent<Image>().color = {0.0f, 0.3f, 0.0f, 1.0f};
    auto& map = mapObj.addComponent<Minimap>();
    map.target = &redBox->transform();
    map.viewRadius = 10.0f;
    auto& marker = redBox->addComponent<MinimapMarker>();
    marker.color = {1.0f, 0.0f, 1.0f, 1.0f};
    marker.size = 20.0f;
    frames(2); // the map is drawn after the frame that first shows it
    float k = Canvas().scaleFactor({kW, kH});
    int cx = kW - static_cast<int>(140 * k), cy = kH - static_cast<int>(140 * k);
    Rgb centre = at(cx, cy);
    EXPECT_GT(centre.r, 200);
    EXPECT_GT(centre.b, 200);
    EXPECT_LT(centre.g, 60) << "the marker of the followed box is in the middle of the map";
    // The green box is 2 units to the right: on the map, right of the centre, seen from above.
    int ppu = static_cast<int>(120 * k / 10.0f); // map pixels per world unit
    Rgb green = at(cx + 2 * ppu, cy);
    EXPECT_GT(green.g, green.r + 40);
    marker.setEnabled(false);
    frames(1);
    Rgb hidden = at(cx, cy);
    EXPECT_FALSE(hidden.b > 200 && hidden.g < 60) << "a disabled marker is not drawn";
}

TEST_F(WindowTest, StaticShapesAreDrawnFromBatchesThatFollowDestroyAddAndSwitchingOff)
{
    // A static street corner on the left: a yellow post and a lamp over it.
    Scene& s = *engine.activeScene();
    auto& street = s.create("Street");
    street.isStatic = true;
    auto post = [&](glm::vec3 at, Color c) {
        auto& go = s.create("Post", &street);
        go.transform().setPosition(at);
        go.addComponent<Shape>().color = c;
        return &go;
    };
    GameObject* yellow = post({-2.0f, 1.0f, 0.0f}, {0.9f, 0.9f, 0.1f, 1.0f});
    GameObject* lampObj = post({-2.0f, 2.6f, 0.0f}, {0.2f, 0.9f, 0.9f, 1.0f});
    auto& lamp = lampObj->addComponent<Light>();
    frames(2);
    const int left = kW / 2 - 104, lampY = kH / 2 + 83;
    auto isYellow = [](Rgb c) { return c.r > 150 && c.g > 150 && c.b < 100; };
    EXPECT_TRUE(isYellow(at(left, kH / 2))) << "the static post is drawn";
    EXPECT_EQ(window->scene().stats().staticShapes, 1) << "the post is batched; the lamp is not";
    Rgb lit = at(left, lampY);
    lamp.setEnabled(false);
    frames(2);
    Rgb dark = at(left, lampY);
    EXPECT_GT(lit.g, dark.g + 60) << "a lamp under a static root still follows its light";
    // A lamp just in front of a grey static post lights its face.
    GameObject* grey = post({-4.0f, 1.0f, 0.0f}, {0.4f, 0.4f, 0.4f, 1.0f});
    frames(2);
    const int farLeft = kW / 2 - 208;
    Rgb unlit = at(farLeft, kH / 2);
    auto& glow = s.create("Glow");
    glow.transform().setPosition({-4.0f, 1.0f, -1.0f});
    glow.addComponent<Light>().range = 3.0f;
    frames(2);
    EXPECT_GT(at(farLeft, kH / 2).r, unlit.r + 15) << "a lamp's light reaches the static post";
    engine.destroy(&glow);
    engine.destroy(grey);

    // Destroyed, the post is gone from the picture; the red box, which is not
    // static, moves into its place.
    engine.destroy(yellow);
    frames(2);
    EXPECT_TRUE(isBackground(at(left, kH / 2))) << "a destroyed static post is not drawn";
    redBox->transform().setPosition({-2.0f, 1.0f, 0.0f});
    frames(2);
    EXPECT_TRUE(isBackground(at(kW / 2, kH / 2))) << "the moved box left the middle";
    Rgb moved = at(left, kH / 2);
    EXPECT_GT(moved.r, moved.g + 50) << "the red box is drawn where it went";
    EXPECT_EQ(window->scene().stats().staticShapes, 0);

    // A static post added later is drawn; switched off with its root, it is
    // not; switched on again, it is back.
    redBox->transform().setPosition({0.0f, 1.0f, 0.0f});
    post({-2.0f, 1.0f, 0.0f}, {0.9f, 0.9f, 0.1f, 1.0f});
    frames(2);
    EXPECT_TRUE(isYellow(at(left, kH / 2))) << "an added static post is drawn";
    street.setActive(false);
    frames(2);
    EXPECT_TRUE(isBackground(at(left, kH / 2))) << "a switched-off static post is not drawn";
    street.setActive(true);
    frames(2);
    EXPECT_TRUE(isYellow(at(left, kH / 2)));
    EXPECT_LT(window->scene().stats().cellBuilds, 8) << "the batch is built again only on a change";
}

TEST_F(WindowTest, ScreenCaptureWritesThePictureOfTheFrameAsAPng)
{
    // This engine keeps its data in memory: captures go to the working folder.
    fs::path dir = fs::temp_directory_path() / ("kb_capture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::string file = "screenshot1.png";
    EXPECT_FALSE(fileExists(engine, file));
    EXPECT_TRUE(ScreenCapture::of(engine).capture(file));
    frames(1);
    ASSERT_TRUE(fileExists(engine, file));
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(kb::window::decodePicture(bytes.data(), bytes.size(), rgba, w, h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    // The file's rows go top first: its middle is the red box, its top-left the yellow image.
    auto px = [&](int x, int yDown) {
        return &rgba[(static_cast<std::size_t>(yDown) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
    };
    EXPECT_GT(px(kW / 2, kH / 2)[0], 100);
    EXPECT_LT(px(kW / 2, kH / 2)[2], 80);
    EXPECT_GT(px(50, 25)[1], 180);
    EXPECT_LT(px(50, 25)[2], 60);
    EXPECT_FALSE(ScreenCapture::of(engine).capture("../outside.png")) << "names stay in their folder";
    fs::current_path(before);
    fs::remove_all(dir);
}

TEST_F(WindowTest, AdvertsAreDrawnAndTheirButtonsReportBack)
{
    AdSettings settings;
    settings.ending.mode = AdEnding::Mode::Wait; // only the player ends them
    auto& ads = AdNetworks::install(engine, settings);
    Reachability::of(engine).setReachable(true);

    auto banner = ads.banners().createBanner("test-banner", AdSize::SmartBanner, AdPosition::Top);
    banner->loadAd({});
    auto inter = ads.banners().createInterstitial("test-interstitial");
    inter->loadAd({});
    frames(3);
    ASSERT_TRUE(ads.bannerShown());
    Rgb strip = at(kW / 2, kH - 5);
    EXPECT_GT(strip.r, 200) << "the banner strip is at the top";

    ASSERT_TRUE(inter->isLoaded());
    inter->show();
    frames(2);
    ASSERT_TRUE(ads.fullscreen());
    // While it is up, the game's button under it takes no click.
    float k = Canvas().scaleFactor({kW, kH});
    click(kW / 2, static_cast<int>(160 * k));
    EXPECT_EQ(clicks, 0);
    const kb::window::Hit* close = nullptr;
    for (const auto& h : window->hits())
        if (h.kind == kb::window::Hit::Kind::Advert) close = &h;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->click, static_cast<int>(AdNetworks::Click::Close));
    glm::vec2 c = close->rect.center();
    click(static_cast<int>(c.x), static_cast<int>(c.y));
    frames(3);
    EXPECT_FALSE(ads.fullscreen());
    ASSERT_NE(ads.last(AdKind::Interstitial), nullptr);
    EXPECT_EQ(ads.last(AdKind::Interstitial)->state, AdState::Closed);

    // A video: a skip button while it counts down.
    ads.video().initialize("game", true);
    frames(3);
    ASSERT_TRUE(ads.video().isReady());
    ShowResult result = ShowResult::Failed;
    bool done = false;
    ads.video().show(VideoNetwork::kDefaultPlacement, [&](ShowResult r) {
        result = r;
        done = true;
    });
    frames(2);
    const kb::window::Hit* skip = nullptr;
    for (const auto& h : window->hits())
        if (h.kind == kb::window::Hit::Kind::Advert) skip = &h;
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->click, static_cast<int>(AdNetworks::Click::Skip));
    glm::vec2 s = skip->rect.center();
    click(static_cast<int>(s.x), static_cast<int>(s.y));
    frames(3);
    EXPECT_TRUE(done);
    EXPECT_EQ(result, ShowResult::Skipped);
}

// The rows a banner's strip paints over in full are left to it: the view
// draws nothing there (what was in them stays), and the rest of it is the
// same, down to the pixel, as when it draws everything; with the sun's
// shadows too.
TEST_F(WindowTest, TheViewLeavesTheHiddenRowsAloneAndDrawsTheRestAsInFull)
{
    // Small boxes near the bottom and the top of the picture, far from the
    // cuts' edges: they are drawn whatever is hidden at the other end.
    for (float y : {-0.55f, 2.55f}) {
        auto& box = engine.activeScene()->create("Small");
        box.transform().setPosition({-1.0f, y, -3.0f});
        box.transform().setLocalScale(glm::vec3(0.3f));
        box.addComponent<Shape>().color = {0.9f, 0.8f, 0.1f, 1.0f};
    }
    frames(1);
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    gatherer.gather(engine, frame);
    auto& scene = window->scene();
    const glm::ivec2 size = window->drawableSize();
    const auto rowBytes = static_cast<std::size_t>(size.x) * 3;
    auto drawn = [&](glm::ivec2 hidden) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f); // what a row that nothing draws keeps
        glClear(GL_COLOR_BUFFER_BIT);
        scene.drawMain(frame, size, hidden);
        std::vector<std::uint8_t> px(rowBytes * static_cast<std::size_t>(size.y));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return px;
    };
    const bool shadowsWere = scene.settings().shadows;
    for (bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "shadows on" : "shadows off");
        scene.settings().shadows = shadows;
        const auto full = drawn({0, 0});
        struct Cut {
            int below, above;
        };
        for (Cut c : {Cut{0, 45}, Cut{45, 0}, Cut{30, 60}, Cut{0, 90}, Cut{90, 0}, Cut{0, 1}, Cut{size.y, 0}}) {
            SCOPED_TRACE(std::to_string(c.below) + " rows below, " + std::to_string(c.above) + " above");
            const auto cut = drawn({c.below, c.above});
            int wrong = 0, first = -1;
            for (int y = 0; y < size.y; ++y) {
                const std::uint8_t* got = &cut[static_cast<std::size_t>(y) * rowBytes];
                const bool hidden = y < c.below || y >= size.y - c.above;
                bool ok = true;
                if (hidden) {
                    for (std::size_t i = 0; i < rowBytes && ok; i += 3)
                        ok = got[i] == 255 && got[i + 1] == 0 && got[i + 2] == 255;
                } else {
                    ok = std::memcmp(got, &full[static_cast<std::size_t>(y) * rowBytes], rowBytes) == 0;
                }
                if (!ok && first < 0) first = y;
                wrong += ok ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << "rows drawn where they should not be, or not as in full; the first is row " << first;
        }
    }
    scene.settings().shadows = shadowsWere;
}

// A smart banner's strip covers the view across the whole width: the view
// is not drawn under it (the rows it skips are exactly the strip's), the
// strip shows the banner, and outside it the picture is the same as
// without the banner, at the top or the bottom and at any window size.
TEST_F(WindowTest, TheViewIsTheSameOutsideABannersStripAndNotDrawnUnderIt)
{
    corner->transform().parent()->gameObject().setActive(false); // the view alone
    AdSettings settings;
    settings.ending.mode = AdEnding::Mode::Wait;
    auto& ads = AdNetworks::install(engine, settings);
    Reachability::of(engine).setReachable(true);
    const Color sky = camera->backgroundColor;
    auto light = [](Rgb c) { return c.r > 235 && c.g > 235 && c.b > 220; }; // the strip's colour
    struct Case {
        int w, h;
        AdPosition position;
        int strip; // rows, 90 for a 720-row screen but never under 40
    };
    for (Case c :
        {Case{kW, kH, AdPosition::Top, 45}, Case{kW, kH, AdPosition::Bottom, 45}, Case{800, 600, AdPosition::Top, 75},
            Case{800, 600, AdPosition::Bottom, 75}, Case{480, 320, AdPosition::Top, 40}}) {
        const bool top = c.position == AdPosition::Top;
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (top ? " top" : " bottom"));
        window->resize(c.w, c.h);
        frames(2);
        ASSERT_EQ(window->drawableSize(), glm::ivec2(c.w, c.h));
        EXPECT_EQ(window->scene().stats().hiddenBelow + window->scene().stats().hiddenAbove, 0);
        const std::vector<std::uint8_t> before = window->lastFrame();

        auto banner = ads.banners().createBanner("test-banner", AdSize::SmartBanner, c.position);
        banner->loadAd({});
        // Every buffer last held another sky: rows the view wrongly leaves
        // alone would show it.
        camera->backgroundColor = {1.0f, 0.0f, 1.0f, 1.0f};
        frames(3);
        ASSERT_TRUE(ads.bannerShown());
        camera->backgroundColor = sky;
        frames(1);

        // The strip's rows, as drawn: light across to the right edge.
        int rows = 0;
        while (rows < c.h && light(at(c.w - 3, top ? c.h - 1 - rows : rows))) ++rows;
        EXPECT_EQ(rows, c.strip);
        const auto& st = window->scene().stats();
        EXPECT_EQ(top ? st.hiddenAbove : st.hiddenBelow, rows) << "the view skips the strip's rows, no more, no less";
        EXPECT_EQ(top ? st.hiddenBelow : st.hiddenAbove, 0);
        // The banner in its strip: its blue mark at the left.
        const Rgb mark = at(5, top ? c.h - rows / 2 : rows / 2);
        EXPECT_GT(mark.b, 200);
        EXPECT_LT(mark.r, 100);
        // Outside the strip, the same picture as before.
        const auto rowBytes = static_cast<std::size_t>(c.w) * 3;
        const auto& after = window->lastFrame();
        int changed = 0;
        for (int y = top ? 0 : rows; y < (top ? c.h - rows : c.h); ++y)
            if (std::memcmp(&after[static_cast<std::size_t>(y) * rowBytes],
                    &before[static_cast<std::size_t>(y) * rowBytes], rowBytes) != 0)
                ++changed;
        EXPECT_EQ(changed, 0) << "rows of the view changed outside the strip";
        banner->destroy();
        frames(2);
        ASSERT_FALSE(ads.bannerShown());
    }
}

// A video advert paints over all of the screen: the view is not drawn at
// all while it plays. An interstitial lets the world show through a
// little, so the view under it is drawn in full.
TEST_F(WindowTest, TheViewIsNotDrawnUnderAVideoAdvertButIsUnderAnInterstitial)
{
    AdSettings settings;
    settings.ending.mode = AdEnding::Mode::Wait;
    auto& ads = AdNetworks::install(engine, settings);
    Reachability::of(engine).setReachable(true);
    const auto& st = window->scene().stats();

    auto inter = ads.banners().createInterstitial("test-interstitial");
    inter->loadAd({});
    frames(3);
    ASSERT_TRUE(inter->isLoaded());
    inter->show();
    frames(2);
    ASSERT_TRUE(ads.fullscreen());
    EXPECT_EQ(st.hiddenBelow + st.hiddenAbove, 0);
    EXPECT_GT(st.drawn, 0);
    ads.report(ads.fullscreen()->id, AdNetworks::Click::Close);
    frames(3);
    ASSERT_FALSE(ads.fullscreen());

    ads.video().initialize("game", true);
    frames(3);
    ASSERT_TRUE(ads.video().isReady());
    ads.video().show();
    frames(2);
    ASSERT_TRUE(ads.fullscreen());
    EXPECT_EQ(st.hiddenBelow, kH);
    EXPECT_EQ(st.drawn, 0);
    // The video's dark ground below its colour bands, where the world was.
    for (Rgb c : {at(kW / 4, kH / 10), at(kW * 3 / 4, kH / 10)}) {
        EXPECT_LT(c.r, 20);
        EXPECT_LT(c.b, 20);
    }
    ads.report(ads.fullscreen()->id, AdNetworks::Click::Skip);
    frames(3);
    ASSERT_FALSE(ads.fullscreen());
    EXPECT_EQ(st.hiddenBelow, 0);
    EXPECT_GT(at(kW / 2, kH / 2).r, 100) << "the red box again";
}

// A canvas's plain, opaque backdrop over the whole screen hides the world:
// the view is not drawn under it. One that lets anything through, or
// leaves a column of the screen uncovered, keeps it drawn.
TEST_F(WindowTest, TheViewIsNotDrawnUnderAnOpaqueFullScreenBackdrop)
{
    GameObject& canvasObj = corner->transform().parent()->gameObject();
    struct Case {
        const char* what;
        float alpha, groupAlpha, rightGap;
        bool hides;
    };
    for (Case c : {Case{"opaque", 1.0f, 1.0f, 0.0f, true}, Case{"nearly opaque", 0.98f, 1.0f, 0.0f, false},
             Case{"under a see-through group", 1.0f, 0.5f, 0.0f, false},
             Case{"a pixel short of the right edge", 1.0f, 1.0f, 1.0f, false}}) {
        SCOPED_TRACE(c.what);
        auto& cover = engine.activeScene()->create("Backdrop", &canvasObj);
        auto& rt = cover.addComponent<RectTransform>();
        rt.stretch();
        rt.offsetMax = {-c.rightGap / Canvas().scaleFactor({kW, kH}), 0.0f};
        cover.addComponent<Image>().color = {0.1f, 0.6f, 0.3f, c.alpha};
        if (c.groupAlpha < 1.0f) cover.addComponent<CanvasGroup>().setAlpha(c.groupAlpha);
        frames(2);
        const auto& st = window->scene().stats();
        EXPECT_EQ(st.hiddenBelow, c.hides ? kH : 0);
        if (c.hides) {
            // The backdrop's colour where the red box stands.
            const Rgb mid = at(kW / 2, kH / 2);
            EXPECT_LT(std::abs(mid.r - 25), 3);
            EXPECT_LT(std::abs(mid.g - 153), 3);
        } else {
            EXPECT_GT(st.drawn, 0);
        }
        engine.destroy(&cover);
        frames(2);
        EXPECT_EQ(st.hiddenBelow, 0);
        EXPECT_GT(at(kW / 2, kH / 2).r, 100) << "the red box again";
    }
}

TEST_F(WindowTest, ATouchOnTheButtonClicksItToo)
{
    float k = Canvas().scaleFactor({kW, kH});
    auto finger = [&](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        e.tfinger.x = 0.5f;
        e.tfinger.y = 1.0f - 160.0f * k / static_cast<float>(kH);
        e.tfinger.windowID = window->sdlWindowId();
        SDL_PushEvent(&e);
        frames(1);
    };
    finger(SDL_FINGERDOWN);
    EXPECT_EQ(clicks, 0);
    finger(SDL_FINGERUP);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, ARawImageShowsADownloadedPictureAndLongTextWraps)
{
    // A 2x2 picture, magenta, as a download would bring it.
    std::vector<std::uint8_t> png;
    const unsigned char px[16] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &png, 2, 2, 4, px, 8);
    auto texture = Texture::fromEncoded(png);
    ASSERT_NE(texture, nullptr);
    auto& tile = engine.activeScene()->create("Tile", &corner->transform().parent()->gameObject());
    auto& rt = tile.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    rt.offsetMin = {-300.0f, -50.0f};
    rt.offsetMax = {-200.0f, 50.0f};
    tile.addComponent<RawImage>().texture = texture;
    // A damaged download draws as a plain rectangle, with one warning however often it is drawn.
    std::vector<std::uint8_t> broken(png.begin(), png.begin() + 33);
    broken.resize(400, 0xAB);
    auto bad = Texture::fromEncoded(broken);
    ASSERT_NE(bad, nullptr) << "its header still reads as a picture";
    auto& badTile = engine.activeScene()->create("BadTile", &corner->transform().parent()->gameObject());
    auto& badRect = badTile.addComponent<RectTransform>();
    badRect.anchorMin = badRect.anchorMax = {0.5f, 0.5f};
    badRect.offsetMin = {-300.0f, -160.0f};
    badRect.offsetMax = {-200.0f, -110.0f};
    badTile.addComponent<RawImage>().texture = bad;
    frames(3);
    int warnings = 0;
    for (auto& l : engine.log().recent())
        if (l.find("could not be decoded") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    // A text too long for its box goes on over several lines inside it.
    auto& text = label->component<Text>();
    text.text = "ONE TWO THREE FOUR FIVE";
    text.fontSize = 30;
    frames(1);
    Rgb c = at(kW / 2 - static_cast<int>(250 * Canvas().scaleFactor({kW, kH})), kH / 2);
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.g, 60);
    EXPECT_GT(c.b, 200);
    float k = Canvas().scaleFactor({kW, kH});
    int x0 = kW - static_cast<int>(310 * k), x1 = kW - static_cast<int>(10 * k);
    std::vector<int> rowsWithInk;
    for (int y = 0; y < static_cast<int>(120 * k); ++y) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) ink = at(x, y).r > 200 && at(x, y).g > 200;
        if (ink) rowsWithInk.push_back(y);
    }
    ASSERT_FALSE(rowsWithInk.empty());
    int bands = 1;
    for (std::size_t i = 1; i < rowsWithInk.size(); ++i)
        if (rowsWithInk[i] > rowsWithInk[i - 1] + 1) ++bands;
    EXPECT_GE(bands, 2) << "the words go on a second line";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < x0 - 2; x += 7)
            ASSERT_FALSE(at(x, y).r > 240 && at(x, y).g > 240 && at(x, y).b > 240 && static_cast<float>(y) < 60 * k);
}

TEST_F(WindowTest, EachDrivingModeHasItsOnScreenControls)
{
    auto& dash = engine.activeScene()->create("Dashboard");
    auto& dashCanvas = dash.addComponent<Canvas>();
    dashCanvas.sortingOrder = 1;
    auto& carObj = engine.activeScene()->create("Car");
    auto& car = carObj.addComponent<VehicleController>();
    car.dashboard = &dashCanvas;
    auto& settings = VehicleSettings::of(engine);
    auto control = [&](kb::window::Control which) -> glm::vec2 {
        for (const auto& h : window->hits())
            if (h.kind == kb::window::Hit::Kind::Control && h.control == which) return h.rect.center();
        ADD_FAILURE() << "no such control on the screen";
        return {0, 0};
    };

    settings.mobileControl = MobileControl::TouchButtons;
    frames(2);
    glm::vec2 right = control(kb::window::Control::SteerRight), gas = control(kb::window::Control::Gas);
    mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(right.x), static_cast<int>(right.y));
    frames(2);
    EXPECT_EQ(car.inputs.steer, 1.0f);
    mouse(SDL_MOUSEBUTTONUP, static_cast<int>(right.x), static_cast<int>(right.y));
    mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(gas.x), static_cast<int>(gas.y));
    frames(2);
    EXPECT_EQ(car.inputs.steer, 0.0f);
    EXPECT_EQ(car.inputs.throttle, 1.0f);
    mouse(SDL_MOUSEBUTTONUP, static_cast<int>(gas.x), static_cast<int>(gas.y));
    frames(2);
    EXPECT_EQ(car.inputs.throttle, 0.0f);

    settings.mobileControl = MobileControl::SteeringWheel;
    frames(2);
    glm::vec2 wheel = control(kb::window::Control::Wheel);
    float r = 80.0f * static_cast<float>(kH) / 720.0f;
    // From the top of the wheel round to its right: a quarter turn clockwise.
    mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(wheel.x), static_cast<int>(wheel.y + r));
    frames(1);
    mouse(SDL_MOUSEMOTION, static_cast<int>(wheel.x + r * 0.7f), static_cast<int>(wheel.y + r * 0.7f));
    frames(1);
    mouse(SDL_MOUSEMOTION, static_cast<int>(wheel.x + r), static_cast<int>(wheel.y));
    frames(2);
    EXPECT_NEAR(car.inputs.steer, 90.0f / kb::window::Controls::kWheelTurn, 0.05f);
    mouse(SDL_MOUSEBUTTONUP, static_cast<int>(wheel.x + r), static_cast<int>(wheel.y));
    frames(40);
    EXPECT_EQ(car.inputs.steer, 0.0f) << "let go, the wheel turns back";

    settings.mobileControl = MobileControl::Tilt;
    mouse(SDL_MOUSEMOTION, kW - 5, kH / 2);
    frames(2);
    EXPECT_GT(car.inputs.steer, 0.9f) << "the mouse far right tilts right";
    mouse(SDL_MOUSEMOTION, kW / 2, kH / 2);
    frames(2);
    EXPECT_EQ(car.inputs.steer, 0.0f);

    // The arrow keys drive in any mode.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->sdlWindowId();
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_EQ(car.inputs.steer, -1.0f);

    // With the controls' canvas off, nothing of them is on the screen.
    dashCanvas.setEnabled(false);
    frames(1);
    for (const auto& h : window->hits()) EXPECT_NE(h.kind, kb::window::Hit::Kind::Control);
}

TEST_F(WindowTest, AGameControllerWalksAndDrivesAndPressesTheBackKey)
{
    // A window that is not in front hears no controller unless told to.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual game controller here: " << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    auto& stickObj = engine.activeScene()->create("Stick");
    auto& stick = stickObj.addComponent<VirtualJoystick>();
    auto& car = engine.activeScene()->create("Car").addComponent<VehicleController>();
    frames(3);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767); // pushed forward
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    frames(3);
    EXPECT_GT(stick.axis().y, 0.9f);
    EXPECT_EQ(car.inputs.throttle, 1.0f);
    EXPECT_GT(car.inputs.steer, 0.9f);

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    frames(2);
    EXPECT_TRUE(engine.input().getKey(Key::Escape));
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
    frames(2);
    EXPECT_FALSE(engine.input().getKey(Key::Escape));
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(WindowTest, TheOverlayTogglesWithF3)
{
    EXPECT_FALSE(window->overlayShown());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->sdlWindowId();
    e.key.keysym.scancode = SDL_SCANCODE_F3;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    frames(40);
    EXPECT_TRUE(window->overlayShown());
    EXPECT_GT(window->fps(), 0.0);
    // Its text is at the top-left, over the yellow image.
    int green = 0;
    for (int y = kH - 30; y < kH; ++y)
        for (int x = 0; x < 200; ++x) {
            Rgb c = at(x, y);
            if (c.g > 200 && c.r < 200 && c.b < 200) ++green;
        }
    EXPECT_GT(green, 20);
}

// The automatic render scale, on machines of a few kinds (a frame's time
// as the scale makes it): down a step while over the budget, to the floor
// and no further; up when there is room; a try upwards at the budget that
// is taken back when it runs over; and a step down that buys nothing (the
// frame is not bound by its pixels) taken back, the picture kept sharp.
TEST(WindowRenderScale, TheScaleFollowsTheFrameTimesWithoutSwinging)
{
    using kb::window::RenderScale;
    struct Case {
        const char* machine;
        std::function<double(float)> ms; // a frame at this scale
        float lo, hi;                    // where the scale settles, after a minute
        int changes;                     // at most, in the minute after that
    };
    const Case cases[] = {
        {"fast", [](float) { return 8.0; }, 1.0f, 1.0f, 0},
        {"bound by its pixels", [](float s) { return 4.0 + 30.0 * s * s; }, 0.6f, 0.7f, 6},
        {"hopelessly slow", [](float s) { return 20.0 + 60.0 * s * s; }, 0.6f, 0.6f, 0},
        {"slow on its own thread", [](float) { return 30.0; }, 0.9f, 1.0f, 4},
        {"a display's refresh", [](float s) { return std::max(16.7, 40.0 * s * s); }, 0.6f, 0.7f, 6},
    };
    for (const Case& c : cases) {
        RenderScale r;
        for (int i = 0; i < 3600; ++i) r.frame(c.ms(r.scale()));
        float lo = r.scale(), hi = r.scale();
        int changes = 0;
        for (int i = 0; i < 3600; ++i) {
            const float was = r.scale();
            r.frame(c.ms(was));
            changes += r.scale() != was;
            lo = std::min(lo, r.scale());
            hi = std::max(hi, r.scale());
        }
        EXPECT_GE(lo, c.lo - 1e-4f) << c.machine;
        EXPECT_LE(hi, c.hi + 1e-4f) << c.machine;
        EXPECT_LE(changes, c.changes) << c.machine;
        EXPECT_GE(lo, RenderScale::kFloor - 1e-4f) << c.machine;
    }

    // A step is judged on the median of half a second, after a wait.
    RenderScale r;
    int n = 0;
    while (r.scale() == 1.0f && n < 1000) {
        r.frame(n % 5 == 0 ? 90.0 : 14.0); // a slow frame in five is not slow frames
        ++n;
    }
    EXPECT_EQ(n, 1000);
    r.setPercent(0);
    n = 0;
    while (r.scale() == 1.0f) {
        r.frame(30.0);
        ++n;
    }
    EXPECT_EQ(n, RenderScale::kJudgeFrames);
    EXPECT_NEAR(r.scale(), 0.9f, 1e-4f);

    // A fixed setting holds whatever the frames; below 60 % counts as 60.
    const std::pair<int, float> fixed[] = {{75, 0.75f}, {100, 1.0f}, {30, 0.6f}, {250, 1.0f}};
    for (auto [percent, scale] : fixed) {
        r.setPercent(percent);
        EXPECT_FALSE(r.automatic());
        for (int i = 0; i < 500; ++i) r.frame(50.0);
        EXPECT_FLOAT_EQ(r.scale(), scale) << percent;
    }
    r.setPercent(0);
    EXPECT_TRUE(r.automatic());
}

// Scaled, the 3D view still covers the whole window, the boxes where they
// were (drawn smaller and stretched), and the UI is drawn at full size.
TEST_F(WindowTest, AScaledViewCoversTheWindowAndTheUiStaysSharp)
{
    std::vector<std::uint8_t> full = window->lastFrame();
    window->renderScale().setPercent(60);
    frames(2);
    EXPECT_EQ(window->scene().stats().viewSize, glm::ivec2(kW * 6 / 10, kH * 6 / 10));
    EXPECT_EQ(window->lastFrameSize(), glm::ivec2(kW, kH));
    Rgb mid = at(kW / 2, kH / 2);
    EXPECT_GT(mid.r, mid.g + 50) << "the red box in the middle";
    Rgb right = at(kW / 2 + 104, kH / 2);
    EXPECT_GT(right.g, right.r + 50) << "the green one on its right";
    EXPECT_TRUE(isBackground(at(40, kH / 2)));
    EXPECT_TRUE(isBackground(at(kW - 5, kH / 2))) << "up to the window's edge";
    // The yellow image in the corner, pixel for pixel as at full size.
    int yellow = 0, same = 0;
    const auto& now = window->lastFrame();
    for (std::size_t i = 0; i + 2 < full.size(); i += 3)
        if (full[i] > 200 && full[i + 1] > 180 && full[i + 2] < 60) {
            ++yellow;
            same += now[i] == full[i] && now[i + 1] == full[i + 1] && now[i + 2] == full[i + 2];
        }
    EXPECT_GT(yellow, 2000);
    EXPECT_EQ(same, yellow);
    window->renderScale().setPercent(100);
    frames(1);
    EXPECT_EQ(window->scene().stats().viewSize, glm::ivec2(kW, kH));
}

// In a room what lies well outside it is behind its walls: not drawn; what
// stands just outside (seen through the door) still is, and from outside
// the room the far box is there again.
TEST_F(WindowTest, FromInsideARoomWhatLiesFarOutsideIsLeftOut)
{
    Scene& s = *engine.activeScene();
    auto& room = s.create("Room");
    room.transform().setPosition({0.0f, 1.0f, -6.0f});
    room.addComponent<Indoors>().size = {8.0f, 4.0f, 8.0f};
    auto& far = s.create("FarBox");
    far.transform().setPosition({0.0f, 1.0f, 120.0f});
    far.transform().setLocalScale(glm::vec3(40.0f));
    far.addComponent<Shape>().color = {0.1f, 0.9f, 0.1f, 1.0f};
    redBox->transform().setPosition({-8.0f, 1.0f, 0.0f}); // out of the way
    frames(3);
    ASSERT_TRUE(window->scene().stats().inRoom);
    EXPECT_TRUE(isBackground(at(kW / 2, kH / 2 + 30))) << "the far box is left out";
    Rgb near = at(kW / 2 + 104, kH / 2);
    EXPECT_GT(near.g, near.r + 50) << "the green box just outside is drawn";

    camera->transform().setPosition({0.0f, 1.0f, -20.0f}); // out of the room
    frames(3);
    EXPECT_FALSE(window->scene().stats().inRoom);
    Rgb top = at(kW / 2, kH / 2 + 30);
    EXPECT_GT(top.g, top.r + 50) << "seen from outside, the far box is there";
}

// A row of shapes, plain and textured, big and small: drawn alone or from
// one static batch (its plain shapes and its textured ones drawn apart),
// every shape is there, the textured ones with their texture's detail and
// the plain ones without.
TEST_F(WindowTest, PlainAndTexturedShapesLookAlikeAloneOrBatched)
{
    redBox->setActive(false);
    window->scene().settings().shadows = false; // no shadow of one shape on the next
    struct Part {
        float x, size;
        Shape::Surface surface;
    };
    const Part parts[] = {{-4.5f, 1.6f, Shape::Surface::Brick}, {-2.4f, 1.0f, Shape::Surface::Plain},
        {-0.6f, 1.4f, Shape::Surface::Pavement}, {1.2f, 0.8f, Shape::Surface::Plain},
        {3.0f, 1.5f, Shape::Surface::Plain}, {4.9f, 1.2f, Shape::Surface::Facade}};
    auto picture = [&](bool batched) {
        auto& root = engine.activeScene()->create("Row");
        root.isStatic = batched;
        for (const Part& p : parts) {
            auto& go = engine.activeScene()->create("Part", &root);
            go.transform().setPosition({p.x, 1.0f, 0.0f});
            go.transform().setLocalScale(glm::vec3(p.size));
            auto& shape = go.addComponent<Shape>();
            shape.color = {0.9f, 0.9f, 0.9f, 1.0f};
            shape.surface = p.surface;
        }
        frames(2);
        std::vector<std::uint8_t> px = window->lastFrame();
        root.setActive(false);
        return px;
    };
    const std::vector<std::uint8_t> alone = picture(false), batched = picture(true);
    ASSERT_EQ(alone.size(), batched.size());
    auto pixel = [&](const std::vector<std::uint8_t>& px, int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 3;
        return Rgb{px[i], px[i + 1], px[i + 2]};
    };
    for (const Part& p : parts) {
        SCOPED_TRACE("the shape at x " + std::to_string(p.x));
        // Its face towards the camera: the spread of the red channel over it.
        const int cx = kW / 2 + static_cast<int>(std::lround(p.x * 52.0f)), half = static_cast<int>(p.size * 12.0f);
        for (const auto* px : {&alone, &batched}) {
            int lo = 255, hi = 0;
            for (int y = kH / 2 - half; y <= kH / 2 + half; ++y)
                for (int x = cx - half; x <= cx + half; ++x) {
                    const Rgb c = pixel(*px, x, y);
                    EXPECT_FALSE(isBackground(c)) << (px == &alone ? "alone" : "batched") << " at " << x << "," << y;
                    lo = std::min(lo, c.r);
                    hi = std::max(hi, c.r);
                }
            if (p.surface == Shape::Surface::Plain)
                EXPECT_LT(hi - lo, 6) << (px == &alone ? "alone" : "batched") << ": a plain face is even";
            else
                EXPECT_GT(hi - lo, 20) << (px == &alone ? "alone" : "batched") << ": a textured face shows its texture";
        }
    }
    std::size_t differ = 0;
    for (std::size_t i = 0; i < alone.size(); ++i)
        if (std::abs(static_cast<int>(alone[i]) - static_cast<int>(batched[i])) > 8) ++differ;
    EXPECT_LT(differ, 200u) << "of " << alone.size() / 3 << " pixels";
}

// The sky is drawn over the part of the screen that looks above the
// horizon only: the polygon of its corners holds every point that looks up
// and none that looks down, whichever way the camera turns.
TEST(WindowSky, ThePolygonHoldsThePixelsThatLookUpAndNoOthers)
{
    struct Case {
        const char* what;
        float pitch, roll; // degrees, up and to the right
        float area;        // of the screen's square (4), roughly
    };
    const Case cases[] = {
        {"level", 0.0f, 0.0f, 2.0f},
        {"looking up", 70.0f, 0.0f, 4.0f},
        {"looking down", -70.0f, 0.0f, 0.0f},
        {"a little down", -10.0f, 0.0f, 1.4f},
        {"rolled on its side", 0.0f, 90.0f, 2.0f},
        {"rolled and down", -20.0f, 30.0f, -1.0f},
    };
    const glm::vec3 eye(3.0f, 1.7f, -2.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const float p = glm::radians(k.pitch), r = glm::radians(k.roll);
        const glm::vec3 forward(0.0f, std::sin(p), std::cos(p));
        const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 up0 = glm::cross(right, forward);
        const glm::vec3 up = std::cos(r) * up0 - std::sin(r) * right;
        const glm::mat4 vp =
            glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f) * glm::lookAt(eye, eye + forward, up);
        const glm::mat4 inv = glm::inverse(vp);
        const std::vector<glm::vec2> poly = kb::window::SceneRenderer::skyCorners(inv, eye);
        float area = 0.0f;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
            area += 0.5f * (a.x * b.y - b.x * a.y);
        }
        if (k.area >= 0.0f) { EXPECT_NEAR(area, k.area, 0.3f); }
        EXPECT_GE(area, 0.0f) << "turning counter-clockwise";
        // Points over the screen: inside the polygon exactly when they look up.
        for (int iy = -9; iy <= 9; ++iy)
            for (int ix = -9; ix <= 9; ++ix) {
                const glm::vec2 q(static_cast<float>(ix) / 9.5f, static_cast<float>(iy) / 9.5f);
                glm::vec4 n = inv * glm::vec4(q, -1.0f, 1.0f), f = inv * glm::vec4(q, 1.0f, 1.0f);
                const float dy = glm::normalize(glm::vec3(f) / f.w - glm::vec3(n) / n.w).y;
                if (std::abs(dy) < 0.01f) continue; // on the horizon
                bool inside = poly.size() >= 3;
                for (std::size_t i = 0; i < poly.size() && inside; ++i) {
                    const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
                    inside = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= -1e-4f;
                }
                EXPECT_EQ(inside, dy > 0.0f) << "at " << q.x << "," << q.y;
            }
    }
}

// The overlay's figures: nearest-rank percentiles over the last seconds.
TEST(WindowFrameTimes, PercentilesAreOverTheLastSecondsOnly)
{
    kb::window::FrameTimes times(1.0);
    EXPECT_EQ(times.summary().frames, 0);
    EXPECT_EQ(times.summary().p99, 0.0);
    // 100 frames of 1..100 ms make 5.05 s: only the newest second is kept.
    for (int i = 1; i <= 100; ++i) times.add(i);
    auto s = times.summary();
    EXPECT_EQ(s.worst, 100.0);
    EXPECT_EQ(s.frames, 11) << "90..100 ms cover the last second";
    EXPECT_EQ(s.median, 95.0);
    EXPECT_EQ(s.p95, 100.0);

    kb::window::FrameTimes many(1000.0);
    for (int i = 1; i <= 200; ++i) many.add(i % 2 ? 10.0 : 20.0); // half at 10 ms, half at 20
    many.add(500.0);                                              // one stall
    s = many.summary();
    EXPECT_EQ(s.median, 20.0);
    EXPECT_EQ(s.p95, 20.0);
    EXPECT_EQ(s.p99, 20.0) << "a single stall in 201 frames is above the 99th percentile";
    EXPECT_EQ(s.worst, 500.0);
    many.add(-1.0); // not a time
    EXPECT_EQ(many.summary().frames, 201);

    kb::window::FrameTimes one(0.001);
    one.add(40.0);
    EXPECT_EQ(one.summary().frames, 1) << "a frame longer than the span stays";
}

// --frame-log: a line per frame shown, with the render scale.
TEST(WindowFrameTimes, TheFrameLogHasALinePerFrame)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kb-framelog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "frames.tsv").string();
    {
        Engine engine{EngineConfig{.logToStderr = false}};
        engine.registerScene("Empty", [](Scene&) {});
        ASSERT_TRUE(engine.bootScene("Empty"));
        auto o = kbtest::testWindowOptions(160, 90);
        o.frameLog = path;
        std::string error;
        auto window = GameWindow::open(engine, o, error);
        ASSERT_TRUE(window) << error;
        for (int i = 0; i < 11; ++i) window->frame(kDt);
        EXPECT_GT(window->frameTimes().frames, 0);
    }
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frame\tms\trender_scale\tdraw_calls\ttriangles");
    int lines = 0;
    while (std::getline(in, line)) {
        long n = -1, triangles = -1;
        double ms = -1, scale = -1;
        int calls = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld\t%lf\t%lf\t%d\t%ld", &n, &ms, &scale, &calls, &triangles), 5) << line;
        EXPECT_GE(calls, 0);
        EXPECT_GE(triangles, 0);
        EXPECT_EQ(n, lines);
        EXPECT_GE(ms, 0.0);
        EXPECT_GT(scale, 0.0);
        ++lines;
    }
    EXPECT_EQ(lines, 10) << "the time between 11 pictures shown";

    // A log that cannot be written stops the window opening, saying why.
    Engine engine{EngineConfig{.logToStderr = false}};
    auto o = kbtest::testWindowOptions(160, 90);
    o.frameLog = (dir / "no-such-folder" / "frames.tsv").string();
    std::string error;
    EXPECT_FALSE(GameWindow::open(engine, o, error));
    EXPECT_NE(error.find("frame log"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST(WindowFocus, TheSoundPausesWhileTheWindowHasNoFocus)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine{EngineConfig{.logToStderr = false}};
    kb::window::WindowOptions o;
    o.width = 320;
    o.height = 180;
    o.vsync = false;
    o.hidden = true; // only the focus events the test sends
    std::string error;
    auto window = GameWindow::open(engine, o, error);
    if (!window) GTEST_SKIP() << "No window can be opened here (" << error << ")";
    ASSERT_NE(window->audio(), nullptr);
    engine.registerScene("Empty", [](Scene&) {});
    engine.bootScene("Empty");
    for (int i = 0; i < 5; ++i) window->frame(kDt); // the display's own focus events first
    auto focus = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = window->sdlWindowId();
        SDL_PushEvent(&e);
        window->frame(kDt);
    };
    focus(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(window->audio()->paused());
    focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(window->audio()->paused());
}

// ---------------------------------------------------------------- poses (no display needed)

// The poser knows the switches it is handed, no others: these tests hand it
// names of their own and put back what was there.
class WindowPoses : public ::testing::Test {
protected:
    void SetUp() override
    {
        kept_ = poseSwitches();
        PoseSwitches s;
        s.walk = {"walk"};
        s.run = {"run"};
        s.sit = {"sit"};
        s.talk = {"talk"};
        s.fight = {"Fight"};
        s.stop = {"stop"};
        s.idle = {"idle"};
        s.open = {"open", "close"};
        setPoseSwitches(s);
    }
    void TearDown() override { setPoseSwitches(kept_); }

private:
    PoseSwitches kept_;
};

// A leg's swing, drawn, after a second of its animator's switch `on`.
static float legSwing(const char* on)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Animator* anim = nullptr;
    engine.registerScene("Leg", [&](Scene& s) {
        auto& body = s.create("Walker");
        anim = &body.addComponent<Animator>();
        auto& hip = s.create("Hip", &body);
        hip.addComponent<PosePart>(PosePart::Role::LeftLeg);
        auto& leg = s.create("Leg", &hip);
        leg.transform().setLocalPosition({0.0f, -0.5f, 0.0f});
        leg.addComponent<Shape>();
    });
    EXPECT_TRUE(engine.bootScene("Leg"));
    anim->setBool(on, true);
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    float swing = 0.0f;
    for (int i = 0; i < 60; ++i) {
        engine.step(kDt);
        gatherer.gather(engine, frame);
        swing = std::max(swing, std::abs(frame.shapes.at(0).center.z));
    }
    return swing;
}

TEST_F(WindowPoses, OnlyTheSwitchesHandedOverMoveAPose)
{
    EXPECT_GT(legSwing("walk"), 0.1f);
    EXPECT_LT(legSwing("marche"), 1e-4f) << "a name the poser was not handed";
    PoseSwitches other;
    other.walk = {"marche"};
    setPoseSwitches(other);
    EXPECT_GT(legSwing("marche"), 0.1f);
    EXPECT_LT(legSwing("walk"), 1e-4f) << "the engine has no names of its own";
}

TEST_F(WindowPoses, AWalkingCharacterSwingsItsLegsInThePictureOnly)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    GameObject* legObj = nullptr;
    Animator* anim = nullptr;
    engine.registerScene("Poses", [&](Scene& s) {
        auto& body = s.create("Inspector");
        anim = &body.addComponent<Animator>();
        auto& hip = s.create("LeftHip", &body);
        hip.transform().setLocalPosition({-0.2f, 1.0f, 0.0f});
        hip.addComponent<PosePart>(PosePart::Role::LeftLeg);
        legObj = &s.create("LeftLeg", &hip);
        legObj->transform().setLocalPosition({0.0f, -0.5f, 0.0f});
        legObj->addComponent<Shape>().size = {0.2f, 1.0f, 0.2f};
    });
    ASSERT_TRUE(engine.bootScene("Poses"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    auto legCentre = [&] {
        gatherer.gather(engine, frame);
        return frame.shapes.at(0).center;
    };
    engine.step(kDt);
    glm::vec3 rest = legCentre();
    EXPECT_NEAR(rest.x, -0.2f, 1e-4f);
    EXPECT_NEAR(rest.y, 0.5f, 1e-4f);
    EXPECT_NEAR(rest.z, 0.0f, 1e-4f);

    anim->setBool("walk", true);
    float minZ = 0, maxZ = 0;
    for (int i = 0; i < 90; ++i) {
        engine.step(kDt);
        glm::vec3 c = legCentre();
        minZ = std::min(minZ, c.z);
        maxZ = std::max(maxZ, c.z);
    }
    EXPECT_GT(maxZ, 0.1f) << "the leg swings forward";
    EXPECT_LT(minZ, -0.1f) << "... and back";
    // The transforms, as scripts and physics see them, never moved.
    EXPECT_EQ(legObj->transform().localPosition(), glm::vec3(0.0f, -0.5f, 0.0f));
    EXPECT_EQ(legObj->transform().parent()->localRotation(), glm::quat(1, 0, 0, 0));

    anim->setBool("walk", false);
    anim->setBool("sit", true);
    glm::vec3 sat{0.0f};
    for (int i = 0; i < 60; ++i) {
        engine.step(kDt);
        sat = legCentre(); // the window works out the pose every frame it draws
    }
    EXPECT_GT(sat.z, 0.4f) << "sitting, the leg points forward";
    EXPECT_LT(sat.y, 0.8f);
}

// The largest turn, in degrees, of a right arm (hand 1 m from the shoulder)
// from one frame to the next over a run of pose changes, and whether each
// change got where it was going (the stop: the arm straight out in front).
struct ArmTurns {
    float largestStep = 0.0f;
    bool reachedStop = false, reachedRest = false;
};
static ArmTurns armTurns(float blendSeconds)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Animator* anim = nullptr;
    engine.registerScene("Arm", [&](Scene& s) {
        auto& body = s.create("Warden");
        anim = &body.addComponent<Animator>();
        anim->setBool("idle", true);
        auto& shoulder = s.create("Shoulder", &body);
        shoulder.transform().setLocalPosition({0.0f, 1.5f, 0.0f});
        shoulder.addComponent<PosePart>(PosePart::Role::RightArm);
        auto& hand = s.create("Hand", &shoulder);
        hand.transform().setLocalPosition({0.0f, -1.0f, 0.0f});
        hand.addComponent<Shape>().size = glm::vec3(0.1f);
    });
    EXPECT_TRUE(engine.bootScene("Arm"));
    kb::window::WorldGatherer gatherer;
    gatherer.poser().setBlendSeconds(blendSeconds);
    kb::window::WorldFrame frame;
    ArmTurns out;
    glm::vec3 last(0.0f);
    bool first = true;
    auto run = [&](int frames) {
        glm::vec3 hand(0.0f);
        for (int i = 0; i < frames; ++i) {
            engine.step(kDt);
            gatherer.gather(engine, frame);
            hand = frame.shapes.at(0).center - glm::vec3(0.0f, 1.5f, 0.0f);
            if (!first) {
                float cosine = glm::dot(glm::normalize(hand), glm::normalize(last));
                float deg = glm::degrees(std::acos(std::clamp(cosine, -1.0f, 1.0f)));
                out.largestStep = std::max(out.largestStep, deg);
            }
            last = hand;
            first = false;
        }
        return hand;
    };
    run(30);
    // Two switches in one frame, then back: the stop, the talk on top, a sit.
    anim->setBool("stop", true);
    glm::vec3 hand = run(60);
    out.reachedStop = hand.z > 0.9f && std::abs(hand.y) < 0.2f;
    anim->setBool("stop", false);
    anim->setBool("talk", true);
    anim->setBool("sit", true);
    run(60);
    anim->setBool("talk", false);
    anim->setBool("sit", false);
    hand = run(60);
    out.reachedRest = hand.y < -0.95f;
    return out;
}

TEST_F(WindowPoses, APoseChangeBlendsOverAFractionOfASecondNotOneFrame)
{
    const float blend = kb::window::Poser::kBlendSeconds;
    EXPECT_GE(blend, 0.15f);
    EXPECT_LE(blend, 0.5f) << "a fraction of a second, not a slow drift";
    const ArmTurns blended = armTurns(blend);
    EXPECT_TRUE(blended.reachedStop) << "the stop arm gets out in front within the second";
    EXPECT_TRUE(blended.reachedRest) << "and back down at rest";
    // The biggest change here (rest to the stop: about 92 degrees, or the
    // talk and the sit on top) spread evenly over the blend, with room for
    // the idle sway and the talking hand's own movement.
    const float allowed = 150.0f * kDt / blend;
    EXPECT_LE(blended.largestStep, allowed) << "the arm turned too far in one frame";

    const ArmTurns snapped = armTurns(0.0f);
    EXPECT_GT(snapped.largestStep, allowed) << "without a blend the arm snaps (the check can fail)";
}

TEST_F(WindowPoses, ADoorSwingsWhileItsAnimatorSaysOpenAndALampGlowsWhileLit)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Animator* doorAnim = nullptr;
    Light* lamp = nullptr;
    engine.registerScene("Door", [&](Scene& s) {
        auto& hinge = s.create("Door");
        doorAnim = &hinge.addComponent<Animator>();
        hinge.addComponent<PosePart>(PosePart::Role::Door);
        auto& leaf = s.create("Leaf", &hinge);
        leaf.transform().setLocalPosition({0.5f, 1.0f, 0.0f});
        leaf.addComponent<Shape>().size = {1.0f, 2.0f, 0.1f};
        auto& bulb = s.create("Bulb");
        bulb.addComponent<Shape>().color = {1.0f, 0.0f, 0.0f, 1.0f};
        lamp = &bulb.addComponent<Light>();
    });
    ASSERT_TRUE(engine.bootScene("Door"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    engine.step(kDt);
    gatherer.gather(engine, frame);
    ASSERT_EQ(frame.shapes.size(), 2u);
    EXPECT_NEAR(frame.shapes[0].center.x, 0.5f, 1e-4f);
    EXPECT_EQ(frame.shapes[1].normal0.w, 1.0f) << "a lit lamp glows";

    doorAnim->setBool("open", true);
    for (int i = 0; i < 120; ++i) {
        engine.step(kDt);
        gatherer.gather(engine, frame);
    }
    // Swung a quarter turn about the hinge: the leaf's middle went from +x to -z.
    EXPECT_NEAR(frame.shapes[0].center.x, 0.0f, 0.02f);
    EXPECT_NEAR(std::abs(frame.shapes[0].center.z), 0.5f, 0.02f);

    lamp->setEnabled(false);
    engine.step(kDt);
    gatherer.gather(engine, frame);
    EXPECT_EQ(frame.shapes[1].normal0.w, 0.0f);
    EXPECT_LT(frame.shapes[1].color.r, 0.5f) << "an unlit lamp is dark";
}

TEST(WindowStatics, TheStaticSetIsGatheredAgainOnlyWhenItChanges)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    GameObject *root = nullptr, *wall = nullptr;
    engine.registerScene("Statics", [&](Scene& s) {
        root = &s.create("Street");
        root->isStatic = true;
        wall = &s.create("Wall", root);
        wall->transform().setPosition({3.0f, 1.0f, 0.0f});
        wall->addComponent<Shape>();
        // Under the static root but drawn one by one: a lamp, a door on its
        // hinge, a pane of glass.
        auto& bulb = s.create("Bulb", root);
        bulb.addComponent<Shape>();
        bulb.addComponent<Light>();
        auto& hinge = s.create("Door", root);
        hinge.addComponent<Animator>();
        s.create("Leaf", &hinge).addComponent<Shape>();
        s.create("Glass", root).addComponent<Shape>().color = {0.5f, 0.6f, 0.7f, 0.4f};
        s.create("Car").addComponent<Shape>(); // not static at all
    });
    ASSERT_TRUE(engine.bootScene("Statics"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    auto gather = [&] {
        engine.step(kDt);
        gatherer.gather(engine, frame);
        return frame.statics ? frame.statics->version : 0u;
    };
    std::uint64_t v = gather();
    ASSERT_NE(frame.statics, nullptr);
    ASSERT_EQ(frame.statics->shapes.size(), 1u);
    EXPECT_NEAR(frame.statics->shapes[0].center.x, 3.0f, 1e-4f);
    EXPECT_EQ(frame.shapes.size(), 4u) << "the lamp, the door's leaf, the glass and the car";
    EXPECT_EQ(gather(), v) << "nothing changed";

    wall->transform().setPosition({5.0f, 1.0f, 0.0f}); // moved in spite of its flag
    std::uint64_t moved = gather();
    EXPECT_NE(moved, v);
    EXPECT_NEAR(frame.statics->shapes.at(0).center.x, 5.0f, 1e-4f);

    root->setActive(false);
    std::uint64_t off = gather();
    EXPECT_NE(off, moved);
    EXPECT_TRUE(frame.statics->shapes.empty());
    EXPECT_EQ(frame.shapes.size(), 1u) << "only the car";
    root->setActive(true);
    EXPECT_NE(gather(), off);
    EXPECT_EQ(frame.statics->shapes.size(), 1u);

    std::uint64_t before = frame.statics->version;
    engine.destroy(wall);
    gather(); // destroyed at the end of this frame's step
    gather();
    EXPECT_NE(frame.statics->version, before);
    EXPECT_TRUE(frame.statics->shapes.empty());

    // The flag cleared: the street is drawn one by one; set on the car,
    // it is batched from then on.
    GameObject& car = *engine.activeScene()->find("Car");
    root->isStatic = false;
    gather();
    EXPECT_TRUE(frame.statics->shapes.empty());
    EXPECT_EQ(frame.shapes.size(), 4u) << "the lamp, the leaf, the glass and the car";
    car.isStatic = true;
    gather();
    EXPECT_EQ(frame.statics->shapes.size(), 1u) << "the car";
    EXPECT_EQ(frame.shapes.size(), 3u);
    root->isStatic = true;
    car.isStatic = false;
    gather();
    EXPECT_TRUE(frame.statics->shapes.empty()) << "the wall is gone, the car moves again";
    EXPECT_EQ(frame.shapes.size(), 4u);

    gatherer.batchStatics = false;
    gather();
    EXPECT_EQ(frame.shapes.size(), 4u) << "without batching every shape is drawn one by one";
}

// The gatherer keeps what it found in the scenes from frame to frame; what
// changes in between is still drawn as it now is.
TEST(WindowWorld, WhatChangesBetweenFramesIsDrawnAsItNowIs)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Scene* scene = nullptr;
    engine.registerScene("Street", [&](Scene& s) {
        scene = &s;
        auto place = [&](const char* name, float x, bool shape) -> GameObject& {
            auto& go = s.create(name);
            go.transform().setPosition({x, 0.0f, 0.0f});
            if (shape) go.addComponent<Shape>().color = {1.0f, 0.0f, 0.0f, 1.0f};
            return go;
        };
        place("Painted", 0.0f, true);
        place("Morphing", 2.0f, true);
        place("Towed", 4.0f, true);
        place("Truck", 30.0f, false);
        place("Bare", 6.0f, false);
        place("Wreck", 8.0f, true);
        place("Parked", 12.0f, true);
        place("Flag", 14.0f, false).addComponent<MinimapMarker>().setEnabled(false);
        place("Beacon", 16.0f, false).addComponent<MinimapMarker>();
    });
    ASSERT_TRUE(engine.bootScene("Street"));
    auto obj = [&](const char* name) -> GameObject& { return *scene->find(name); };
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    auto at = [&](float x) -> const kb::window::ShapeInstance* {
        for (const auto& s : frame.shapes)
            if (std::abs(s.center.x - x) < 1e-3f) return &s;
        return nullptr;
    };
    auto marked = [&](const char* name) {
        for (const MinimapMarker* m : frame.markers)
            if (m->gameObject().name() == name) return true;
        return false;
    };
    const glm::vec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> drawn;
    };
    const Case cases[] = {
        {"at the start", [] {}, [&] { return at(0) && at(8) && !at(6) && marked("Beacon") && !marked("Flag"); }},
        {"a new colour", [&] { obj("Painted").getComponent<Shape>()->color = blue; },
            [&] { return at(0) && at(0)->color == blue; }},
        {"a new kind", [&] { obj("Morphing").getComponent<Shape>()->kind = Shape::Kind::Sphere; },
            [&] { return at(2) && at(2)->kind == static_cast<std::uint8_t>(Shape::Kind::Sphere); }},
        {"a new parent", [&] { obj("Towed").transform().setParent(&obj("Truck").transform(), false); },
            [&] { return at(34) && !at(4); }},
        {"a shape added", [&] { obj("Bare").addComponent<Shape>(); }, [&] { return at(6) != nullptr; }},
        {"a shape destroyed", [&] { engine.destroy(obj("Wreck").getComponent<Shape>()); }, [&] { return !at(8); }},
        {"an object created",
            [&] {
                auto& go = scene->create("New");
                go.transform().setPosition({18.0f, 0.0f, 0.0f});
                go.addComponent<Shape>();
            },
            [&] { return at(18) != nullptr; }},
        {"an object switched off", [&] { obj("Parked").setActive(false); }, [&] { return !at(12); }},
        {"... and on again", [&] { obj("Parked").setActive(true); }, [&] { return at(12) != nullptr; }},
        {"a shape hidden", [&] { obj("Painted").getComponent<Shape>()->setEnabled(false); }, [&] { return !at(0); }},
        {"a marker shown", [&] { obj("Flag").getComponent<MinimapMarker>()->setEnabled(true); },
            [&] { return marked("Flag"); }},
        {"a marker taken off", [&] { obj("Beacon").getComponent<MinimapMarker>()->remove(); },
            [&] { return !marked("Beacon") && marked("Flag"); }},
        {"an object destroyed", [&] { engine.destroy(&obj("Morphing")); }, [&] { return !at(2); }},
    };
    for (const Case& k : cases) {
        k.change();
        engine.step(kDt);
        gatherer.gather(engine, frame);
        EXPECT_TRUE(k.drawn()) << k.what;
        gatherer.gather(engine, frame); // a second look at the same frame sees the same
        EXPECT_TRUE(k.drawn()) << k.what << ", gathered again";
    }
}

// A wheel rolls with the way its hub goes and a front one turns with the
// steering of the vehicle it is on, also once it is moved to another.
TEST_F(WindowPoses, AWheelRollsWithTheRoadAndSteersWithItsVehicle)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    GameObject *carObj = nullptr, *bikeObj = nullptr, *hub = nullptr;
    VehicleController* car = nullptr;
    BikeController* bike = nullptr;
    engine.registerScene("Wheels", [&](Scene& s) {
        carObj = &s.create("Car");
        car = &carObj->addComponent<VehicleController>();
        car->canControl = false;
        bikeObj = &s.create("Bike");
        bikeObj->transform().setPosition({10.0f, 0.0f, 0.0f});
        bike = &bikeObj->addComponent<BikeController>();
        bike->canControl = false;
        hub = &s.create("Hub", carObj);
        hub->transform().setLocalPosition({0.0f, 0.35f, 1.4f});
        hub->addComponent<PosePart>(PosePart::Role::SteeredWheel);
        s.create("Tyre", hub).addComponent<Shape>().size = {0.7f, 0.2f, 0.7f}; // 0.35 m across the middle
    });
    ASSERT_TRUE(engine.bootScene("Wheels"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    // The tyre's drawn axes, in its vehicle's frame.
    auto axes = [&](const GameObject& vehicle) {
        gatherer.gather(engine, frame);
        glm::mat3 m =
            glm::inverse(glm::mat3_cast(vehicle.transform().rotation())) * glm::mat3(frame.shapes.at(0).model);
        return glm::mat3(glm::normalize(m[0]), glm::normalize(m[1]), glm::normalize(m[2]));
    };
    auto steer = [](const glm::mat3& a) { return glm::degrees(std::atan2(-a[0].z, a[0].x)); };
    auto roll = [](const glm::mat3& a) { return glm::degrees(std::atan2(a[1].z, a[1].y)); };
    engine.step(kDt);
    glm::mat3 rest = axes(*carObj);
    EXPECT_NEAR(steer(rest), 0.0f, 0.5f);
    EXPECT_NEAR(roll(rest), 0.0f, 0.5f);

    car->inputs.steer = 1.0f;
    EXPECT_NEAR(steer(axes(*carObj)), 30.0f, 0.5f) << "full lock";
    car->inputs.steer = 0.0f;
    // A quarter of the way round: a quarter turn forward.
    carObj->transform().setPosition({0.0f, 0.0f, 0.25f * 6.2831853f * 0.35f});
    engine.step(kDt);
    EXPECT_NEAR(std::abs(roll(axes(*carObj))), 90.0f, 1.0f);

    // On the bike now: its steering turns the wheel, the car's no longer.
    hub->transform().setParent(&bikeObj->transform(), false);
    car->inputs.steer = 1.0f;
    bike->inputs.steer = -0.5f;
    engine.step(kDt);
    EXPECT_NEAR(steer(axes(*bikeObj)), -15.0f, 0.5f);
}

TEST_F(WindowPoses, AOneShapeCharacterAndAPlainDoorMoveAsAWhole)
{
    Engine engine{EngineConfig{.logToStderr = false}};
    Animator *person = nullptr, *door = nullptr;
    engine.registerScene("Whole", [&](Scene& s) {
        auto& p = s.create("Person");
        p.transform().setPosition({0.0f, 1.0f, 0.0f});
        p.addComponent<Shape>().kind = Shape::Kind::Capsule;
        person = &p.addComponent<Animator>();
        auto& d = s.create("Door");
        d.transform().setPosition({5.0f, 1.0f, 0.0f});
        d.addComponent<Shape>().size = {1.4f, 2.2f, 0.1f};
        door = &d.addComponent<Animator>();
    });
    ASSERT_TRUE(engine.bootScene("Whole"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;
    person->setBool("sit", true);
    door->setBool("open", true);
    for (int i = 0; i < 90; ++i) {
        engine.step(kDt);
        gatherer.gather(engine, frame);
    }
    ASSERT_EQ(frame.shapes.size(), 2u);
    EXPECT_LT(frame.shapes[0].center.y, 0.75f) << "seated, the person is drawn lower";
    EXPECT_EQ(person->transform().position(), glm::vec3(0.0f, 1.0f, 0.0f)) << "... where scripts still see it standing";
    // The leaf turned about its left edge (x 4.3): its middle moved off the door line.
    EXPECT_NEAR(frame.shapes[1].center.x, 4.3f, 0.1f);
    EXPECT_NEAR(std::abs(frame.shapes[1].center.z), 0.7f, 0.1f);
    door->setBool("open", false);
    for (int i = 0; i < 90; ++i) {
        engine.step(kDt);
        gatherer.gather(engine, frame);
    }
    EXPECT_NEAR(frame.shapes[1].center.x, 5.0f, 1e-3f) << "shut again";
}

} // namespace
