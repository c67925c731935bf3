// The city's looks in the window: the gameplay HUD clear of the advert
// banners at any window size, and a person's pose changing the picture.
// They need a display (the test command runs them on Xvfb) and skip
// without one; the bends of a person's knees and elbows are read from what
// the window would draw, with no display.

#include "actors/Riding.hpp"
#include "actors/RoomLights.hpp"
#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "content/gameplay/Daylight.hpp"
#include "content/gameplay/GameplayScene.hpp"
#include "content/prefabs/PersonMesh.hpp"
#include "content/prefabs/Prefabs.hpp"
#include "content/SceneParts.hpp"
#include "content/Scenes.hpp"
#include "content/startup/StartupScene.hpp"
#include "frontend/gameplay.hpp"
#include "mission/GameManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/Models.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/ScreenCapture.hpp"
#include "platform/services/AdNetworks.hpp"
#include "platform/services/Reachability.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/Controls.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/World.hpp"
#include "platform/World.hpp"
#include "WindowTestKit.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kb::window::GameWindow;

struct Rgb {
    int r, g, b;
};

std::unique_ptr<GameWindow> openWindow(kb::Engine& engine, int w, int h)
{
    const kb::window::WindowOptions o = kbtest::testWindowOptions(w, h);
    std::string error;
    auto window = GameWindow::open(engine, o, error);
    if (window) window->keepFrames(true);
    return window;
}

Rgb pixel(const GameWindow& w, int x, int y)
{
    const auto size = w.lastFrameSize();
    const auto& px = w.lastFrame();
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 3;
    return {px[i], px[i + 1], px[i + 2]};
}

// The test banners' light strip.
bool isBanner(Rgb c) { return c.r > 235 && c.g > 235 && c.b > 220; }
// The HUD's yellow buttons.
bool isButtonYellow(Rgb c) { return c.r > 200 && c.g > 130 && c.g < 210 && c.b < 90; }

// The city alone as scene "City", under the gameplay scene's sun, with a
// camera for the test to place.
void registerSunlitCity(kb::Engine& engine, kb::GameObject*& camera)
{
    engine.registerScene("City", [&camera](kb::Scene& s) {
        kelbrook::city::buildCity(s);
        auto& sun = kelbrook::node(s, "Sun", nullptr, {0.0f, 50.0f, 0.0f});
        sun.transform().setEulerAngles({50.0f, -30.0f, 0.0f}); // as the gameplay scene's
        sun.addComponent<kb::Light>().type = kb::Light::Type::Directional;
        camera = &kelbrook::node(s, "Camera");
        camera->addComponent<kb::Camera>();
    });
}

struct Size {
    int w, h;
};

TEST(CityWindow, TheGameplayHudIsNotCoveredByTheBannersAtAnyWindowSize)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    for (Size size : {Size{1280, 720}, Size{1920, 1080}, Size{800, 600}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        kb::Engine engine(kb::EngineConfig{"", false, false});
        kb::Reachability::of(engine).setReachable(true);
        kb::AdNetworks::install(engine, {});
        kb::installComponentModels(engine, "");
        auto window = openWindow(engine, size.w, size.h);
        if (!window) GTEST_SKIP() << "no window can be opened here";
        kelbrook::registerScenes(engine);
        ASSERT_TRUE(kelbrook::chooseLevel(engine, 2, 1));
        // As a level run starts: the ad managers' scene, then the level.
        ASSERT_TRUE(engine.bootScene(kelbrook::kLevelRunScene));
        GameManager* gm = nullptr;
        for (int i = 0; i < 600 && !(gm && kb::AdNetworks::of(engine).bannerShown()); ++i) {
            window->frame(1.0f / 60.0f);
            gm = engine.findObjectOfType<GameManager>();
        }
        ASSERT_NE(gm, nullptr);
        gm->GUIOn(); // the HUD as it is while playing
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        ASSERT_TRUE(kb::AdNetworks::of(engine).bannerShown());
        ASSERT_TRUE(isBanner(pixel(*window, size.w / 2, size.h - 4))) << "the top banner is up";

        // The banner's strip is a hit of its own across the top; nothing
        // else that takes a touch reaches into it.
        const auto d = window->drawableSize();
        const kb::window::Hit* strip = nullptr;
        for (const auto& h : window->hits())
            if (h.kind == kb::window::Hit::Kind::Blocker && h.rect.max.y >= static_cast<float>(d.y) - 0.5f &&
                h.rect.size().x > 0.4f * static_cast<float>(d.x))
                strip = &h;
        ASSERT_NE(strip, nullptr);
        int hud = 0;
        for (const auto& h : window->hits()) {
            if (&h == strip || h.kind == kb::window::Hit::Kind::Advert) continue;
            if (h.rect.size().x >= static_cast<float>(d.x) - 1.0f) continue; // a full-screen cover
            ++hud;
            EXPECT_LE(h.rect.max.y, strip->rect.min.y + 0.5f)
                << "a HUD element at " << h.rect.min.x << "," << h.rect.min.y << " reaches under the banner";
        }
        EXPECT_GE(hud, 5) << "the HUD is up";
        // The pause and info buttons are drawn in full: their colour just
        // inside their top corners.
        for (kb::GameObject* b : {gm->pausebutton.get(), gm->Infobutton.get()}) {
            const kb::window::Hit* hit = nullptr;
            for (const auto& h : window->hits())
                if (h.kind == kb::window::Hit::Kind::Button && h.button && &h.button->gameObject() == b) hit = &h;
            ASSERT_NE(hit, nullptr) << b->name();
            for (float x : {hit->rect.min.x + 3.0f, hit->rect.max.x - 3.0f}) {
                const Rgb c = pixel(*window, static_cast<int>(x), static_cast<int>(hit->rect.max.y - 3.0f));
                EXPECT_TRUE(isButtonYellow(c)) << b->name() << " at " << x << ": " << c.r << "," << c.g << "," << c.b;
            }
        }
    }
}

// A person made of parts, in front of a camera; each animator switch moves
// the limbs in the picture. With KB_POSE_SHOTS set to a folder, it also
// leaves pictures of the poses there, from the front and from the side
// (pose-<switch>.png, side-<switch>.png).
TEST(CityWindow, APoseChangesWhatIsDrawn)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kb::Animator* anim = nullptr;
    kelbrook::prefabs::PersonParts parts;
    kb::GameObject* camera = nullptr;
    kb::GameObject *person = nullptr, *bike = nullptr;
    kelbrook::prefabs::VehicleParts bikeParts;
    engine.registerScene("Pose", [&](kb::Scene& s) {
        // From the front and a little to the side, close enough to fill the picture.
        auto& cam = kelbrook::node(s, "Camera", nullptr, {-1.6f, 0.95f, -1.6f}, 45.0f);
        camera = &cam;
        cam.addComponent<kb::Camera>().backgroundColor = {0.1f, 0.2f, 0.8f, 1.0f};
        kelbrook::node(s, "Sun").addComponent<kb::Light>().type = kb::Light::Type::Directional;
        // Facing the camera (towards -z), its origin at the middle of its height.
        person = &kelbrook::node(s, "Person", nullptr, {0.0f, 0.9f, 0.0f}, 180.0f);
        parts = kelbrook::prefabs::buildPerson(s, *person, kelbrook::prefabs::Outfit::Inspector);
        anim = &person->component<kb::Animator>();
        // The patrol bike he gets on at the end, out of the picture until then.
        bike = &kelbrook::node(s, "Bike", nullptr, {0.0f, 0.0f, 0.0f}, 180.0f);
        bikeParts = kelbrook::prefabs::buildVehicle(s, *bike, kelbrook::prefabs::VehicleModel::PatrolBike);
        bike->setActive(false);
    });
    auto window = openWindow(engine, 320, 320);
    if (!window) GTEST_SKIP() << "no window can be opened here";
    ASSERT_TRUE(engine.bootScene("Pose"));
    auto settle = [&] {
        for (int i = 0; i < 40; ++i) window->frame(1.0f / 60.0f);
        return window->lastFrame();
    };
    auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60) ++n;
        return n;
    };
    const char* shots = std::getenv("KB_POSE_SHOTS");
    auto shoot = [&](const std::string& name) {
        if (!shots) return;
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(shots);
        EXPECT_TRUE(kb::ScreenCapture::of(engine).capture(name + ".png"));
        window->frame(1.0f / 60.0f);
        std::filesystem::current_path(here);
    };
    settle();
    const std::vector<std::uint8_t> idle = settle();
    shoot("pose-idle");
    // Standing, it breathes: a few pixels of arms and head move anyway.
    const int breathing = differing(idle, settle());
    struct Case {
        const char* name;
        float overBreathing; // how many times more of the picture changes than breathing moves
    };
    // One arm raised; the whole body down on its legs; both arms punching.
    // (A smooth body's breathing moves more of its outline than a box's did.)
    for (Case c : {Case{"stop", 1.25f}, Case{"sit", 5.0f}, Case{"Fight", 3.0f}}) {
        SCOPED_TRACE(c.name);
        anim->setBool(c.name, true);
        const std::vector<std::uint8_t> posed = settle();
        shoot(std::string("pose-") + c.name);
        const int moved = differing(idle, posed);
        EXPECT_GT(static_cast<float>(moved), c.overBreathing * static_cast<float>(breathing));
        anim->setBool(c.name, false);
        const std::vector<std::uint8_t> back = settle();
        EXPECT_LT(differing(idle, back), moved) << "back to standing";
    }
    if (shots) {
        // From the side, where the knees and elbows show.
        camera->transform().setPosition({-3.2f, 0.95f, 0.0f});
        camera->transform().setEulerAngles({0.0f, 90.0f, 0.0f});
        for (const char* pose : {"walk", "run", "sit", "Fight"}) {
            anim->setBool(pose, true);
            for (int i = 0; i < 40; ++i) window->frame(1.0f / 60.0f);
            for (int k = 0; k < 3; ++k) {
                for (int i = 0; i < 7; ++i) window->frame(1.0f / 60.0f);
                shoot(std::string("side-") + pose + std::to_string(k));
            }
            anim->setBool(pose, false);
        }
        camera->transform().setPosition({-1.6f, 0.95f, -1.6f});
        camera->transform().setEulerAngles({0.0f, 45.0f, 0.0f});
        settle();
    }
    // Riding is not sitting on a chair: seated the same way ("sit", as the
    // game seats its riders), the rider leans, reaches for the bars and puts
    // his feet down, and stays on the saddle instead of a chair's height.
    anim->setBool("sit", true);
    const std::vector<std::uint8_t> seated = settle();
    bike->setActive(true);
    kelbrook::prefabs::ride(*person, parts, *bike, bikeParts);
    const std::vector<std::uint8_t> riding = settle();
    EXPECT_GT(static_cast<float>(differing(seated, riding)), 5.0f * static_cast<float>(breathing));
    EXPECT_LT(differing(riding, settle()), std::max(1, 2 * breathing)) << "a rider holds his pose";
    if (shots) {
        // The rider from the side, from behind and from the front quarter;
        // then a cyclist rolling past, a few pedal strokes.
        struct View {
            const char* name;
            glm::vec3 at, angles;
        };
        // With the child of level 8 on the pillion.
        auto& child = kelbrook::node(*engine.activeScene(), "Child", bike);
        kelbrook::prefabs::ride(child,
            kelbrook::prefabs::buildPerson(*engine.activeScene(), child, kelbrook::prefabs::Outfit::Child), *bike,
            kelbrook::prefabs::pillion(bikeParts));
        for (View v : {View{"ride-side", {-3.0f, 1.0f, 0.0f}, {0.0f, 90.0f, 0.0f}},
                 View{"ride-back", {0.0f, 1.6f, 3.2f}, {10.0f, 180.0f, 0.0f}},
                 View{"ride-front", {-1.8f, 1.3f, -2.4f}, {8.0f, 37.0f, 0.0f}},
                 View{"ride-top", {0.0f, 4.0f, 0.01f}, {90.0f, 0.0f, 0.0f}}}) {
            camera->transform().setPosition(v.at);
            camera->transform().setEulerAngles(v.angles);
            settle();
            shoot(v.name);
        }
        bike->setActive(false);
        person->setActive(false);
        auto& cycle = kelbrook::node(*engine.activeScene(), "Bicycle", nullptr, {0.0f, 0.0f, 0.0f}, 180.0f);
        const auto wheels =
            kelbrook::prefabs::buildVehicle(*engine.activeScene(), cycle, kelbrook::prefabs::VehicleModel::Bicycle);
        auto& citizen = kelbrook::node(*engine.activeScene(), "Citizen", &cycle, {-1.0f, 0.9f, 0.0f});
        const auto cyclist =
            kelbrook::prefabs::buildPerson(*engine.activeScene(), citizen, kelbrook::prefabs::Outfit::Citizen);
        kelbrook::prefabs::ride(citizen, cyclist, cycle, wheels);
        for (View v : {View{"cycle-side", {-3.0f, 1.0f, 0.0f}, {0.0f, 90.0f, 0.0f}},
                 View{"cycle-front", {-1.8f, 1.3f, -2.4f}, {8.0f, 37.0f, 0.0f}},
                 View{"cycle-back", {0.0f, 1.6f, 3.2f}, {10.0f, 180.0f, 0.0f}}}) {
            camera->transform().setEulerAngles(v.angles);
            for (int k = 0; k < 4; ++k) {
                // An eighth of a crank turn each, the camera going along.
                for (int i = 0; i < 5; ++i) {
                    cycle.transform().setPosition(cycle.transform().position() - glm::vec3(0.0f, 0.0f, 0.1067f));
                    camera->transform().setPosition(v.at + cycle.transform().position());
                    window->frame(1.0f / 60.0f);
                }
                shoot(std::string(v.name) + std::to_string(k));
            }
        }
    }
}

// Inside the office and the police station the ceiling lamps light the
// room: the walls that face away from the sun and the ceiling are brighter
// with them than without, and they are lit only while the camera is inside.
// With KB_ROOM_SHOTS set to a folder, it leaves the pictures with and without
// the lamps there (room-<building>[-front]-lit.png, ...-dark.png).
TEST(CityWindow, TheRoomsAreLitByTheirLampsWhileTheCameraIsInside)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kb::GameObject* camera = nullptr;
    registerSunlitCity(engine, camera);
    auto window = openWindow(engine, 480, 270);
    if (!window) GTEST_SKIP() << "no window can be opened here";
    ASSERT_TRUE(engine.bootScene("City"));
    const char* shots = std::getenv("KB_ROOM_SHOTS");
    auto draw = [&] {
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        return window->lastFrame();
    };
    // The mean brightness of the picture's upper half: the ceiling and the
    // upper walls.
    auto upper = [&](const std::vector<std::uint8_t>& px) {
        double sum = 0.0;
        const std::size_t half = px.size() / 2; // rows run from the bottom up
        for (std::size_t i = half; i < px.size(); ++i) sum += px[i];
        return sum / static_cast<double>(px.size() - half);
    };
    using kelbrook::city::PlaceId;
    struct Case {
        const char* building;
        PlaceId door;
    };
    for (Case c : {Case{"TrafficOffice", PlaceId::Office}, Case{"PoliceStation", PlaceId::PoliceStation}}) {
        SCOPED_TRACE(c.building);
        RoomLights* lamps = nullptr;
        for (auto& o : engine.activeScene()->objects())
            if (o->name() == c.building) lamps = o->getComponent<RoomLights>();
        ASSERT_NE(lamps, nullptr);
        ASSERT_GE(lamps->lamps.length(), 2);
        // Just inside the front door, looking in and up at the ceiling (it
        // faces away from the sun) and the back wall; then from 6 m in (the
        // station's hall) back at the front wall, which faces north, away
        // from the sun too.
        const kelbrook::city::Anchor door = kelbrook::city::place(c.door).door;
        auto look = [&](glm::vec3 from, float heading) {
            camera->transform().setPosition(from);
            camera->transform().setEulerAngles({-18.0f, heading, 0.0f});
            return draw();
        };
        const glm::vec3 inDoor = door.position + glm::vec3(0.0f, 1.7f, 1.5f);
        const glm::vec3 inMiddle = door.position + glm::vec3(0.0f, 1.7f, 6.0f);
        const std::vector<std::uint8_t> lit = look(inDoor, 0.0f);
        EXPECT_TRUE(lamps->lit());
        for (const auto& l : lamps->lamps) EXPECT_TRUE(l->isActiveAndEnabled());
        const std::vector<std::uint8_t> litFront = look(inMiddle, 180.0f);
        // The same views with the lamps off.
        lamps->setEnabled(false);
        for (const auto& l : lamps->lamps) l->setEnabled(false);
        const std::vector<std::uint8_t> darkFront = look(inMiddle, 180.0f);
        const std::vector<std::uint8_t> dark = look(inDoor, 0.0f);
        EXPECT_GT(upper(lit), 1.25 * upper(dark)) << "lit " << upper(lit) << ", dark " << upper(dark);
        EXPECT_GT(upper(litFront), 1.25 * upper(darkFront))
            << "the front wall: lit " << upper(litFront) << ", dark " << upper(darkFront);
        if (shots) {
            const auto here = std::filesystem::current_path();
            std::filesystem::current_path(shots);
            for (const char* what : {"dark", "lit"}) {
                for (const auto& l : lamps->lamps) l->setEnabled(std::string(what) == "lit");
                for (const char* view : {"", "-front"}) {
                    if (*view)
                        look(inMiddle, 180.0f);
                    else
                        look(inDoor, 0.0f);
                    EXPECT_TRUE(kb::ScreenCapture::of(engine).capture(
                        std::string("room-") + c.building + view + "-" + what + ".png"));
                    window->frame(1.0f / 60.0f);
                }
            }
            std::filesystem::current_path(here);
        }
        // Out on the street the lamps go off, and come on again inside.
        lamps->setEnabled(true);
        camera->transform().setPosition(door.position + glm::vec3(0.0f, 2.0f, -9.0f));
        draw();
        EXPECT_FALSE(lamps->lit());
        for (const auto& l : lamps->lamps) EXPECT_FALSE(l->isActiveAndEnabled());
        camera->transform().setPosition(door.position + glm::vec3(0.0f, 1.7f, 3.0f));
        draw();
        EXPECT_TRUE(lamps->lit());
    }
}

// Under their roofs the office and the police station look the same with
// the sun's shadows as without them (the sun reaches neither way in), and
// not dim: their lamps and the daylight light them. The views: in from the
// door, up at the ceiling, back at the front wall, down over the floor.
// With KB_ROOM_SHOTS set to a folder, it leaves the pictures there
// (room-<building>-<view>[-shadows].png).
TEST(CityWindow, TheRoomsLookTheSameWithAndWithoutTheSunsShadows)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    using kelbrook::city::PlaceId;
    struct View {
        const char* name;
        glm::vec3 fromDoor;
        glm::vec3 angles;
    };
    const View views[] = {{"door", {0.0f, 1.7f, 1.5f}, {-18.0f, 0.0f, 0.0f}},
        {"ceiling", {0.0f, 1.7f, 5.0f}, {-55.0f, 20.0f, 0.0f}}, {"front", {0.0f, 1.7f, 8.0f}, {-10.0f, 180.0f, 0.0f}},
        {"floor", {-3.0f, 2.5f, 3.0f}, {25.0f, 60.0f, 0.0f}}};
    struct Building {
        const char* name;
        PlaceId door;
    };
    const Building buildings[] = {{"TrafficOffice", PlaceId::Office}, {"PoliceStation", PlaceId::PoliceStation}};
    const char* shots = std::getenv("KB_ROOM_SHOTS");
    // The pictures, shadows off then on.
    std::vector<std::uint8_t> pictures[2][2][4];
    for (int shadows = 0; shadows < 2; ++shadows) {
        kb::Engine engine(kb::EngineConfig{"", false, false});
        kb::GameObject* camera = nullptr;
        registerSunlitCity(engine, camera);
        kb::window::WindowOptions o = kbtest::testWindowOptions(480, 270);
        o.shadows = shadows ? kb::window::WindowOptions::Shadows::On : kb::window::WindowOptions::Shadows::Off;
        std::string error;
        auto window = GameWindow::open(engine, o, error);
        if (!window) GTEST_SKIP() << "no window can be opened here";
        window->keepFrames(true);
        ASSERT_TRUE(engine.bootScene("City"));
        for (int b = 0; b < 2; ++b)
            for (int v = 0; v < 4; ++v) {
                camera->transform().setPosition(
                    kelbrook::city::place(buildings[b].door).door.position + views[v].fromDoor);
                camera->transform().setEulerAngles(views[v].angles);
                for (int i = 0; i < 4; ++i) window->frame(1.0f / 60.0f);
                pictures[shadows][b][v] = window->lastFrame();
                if (shots) {
                    const auto here = std::filesystem::current_path();
                    std::filesystem::current_path(shots);
                    EXPECT_TRUE(kb::ScreenCapture::of(engine).capture(std::string("room-") + buildings[b].name + "-" +
                        views[v].name + (shadows ? "-shadows" : "") + ".png"));
                    window->frame(1.0f / 60.0f);
                    std::filesystem::current_path(here);
                }
            }
    }
    auto mean = [](const std::vector<std::uint8_t>& px) {
        double sum = 0.0;
        for (std::uint8_t c : px) sum += c;
        return sum / static_cast<double>(px.size());
    };
    double shaded = 0.0; // the views' mean brightness with shadows
    for (int b = 0; b < 2; ++b)
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(std::string(buildings[b].name) + " " + views[v].name);
            const auto& off = pictures[0][b][v];
            const auto& on = pictures[1][b][v];
            ASSERT_EQ(off.size(), on.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < off.size(); ++i)
                if (std::abs(static_cast<int>(off[i]) - static_cast<int>(on[i])) > 16) ++differ;
            EXPECT_LT(differ, off.size() / 100) << "without shadows " << mean(off) << ", with them " << mean(on);
            shaded += mean(on) / 8.0;
        }
    // Before the sun was kept out, the rooms were as bright as this only
    // without shadows (their sunlit floors and south walls); with shadows
    // they were a fifth darker.
    EXPECT_GT(shaded, 140.0);
}

// The named places' name plates, seen from the pavement by the road: their
// letters show in the picture (switched off, the middle of the view,
// where the plate is, changes), so nothing hides them, neither the plate they
// stand on nor anything in front of it. The white letters read white there
// whichever way their front faces: on the fronts the sun never reaches their
// own light makes up for it, and where the sun does reach them they look the
// same with it as without (no glare). With KB_SIGN_SHOTS set to a folder, it
// leaves a picture of each there (sign-<place>[<n>].png).
// The levels' hours in the picture: the same view over the city in level 0's
// morning light and level 9's evening. The morning is the brighter and the
// bluer, in the sky and over all. With
// KB_HOUR_SHOTS set to a folder, it leaves hour-<level>.png there.
TEST(CityWindow, TheMorningIsBrighterAndBluerThanTheEvening)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kb::GameObject* camera = nullptr;
    registerSunlitCity(engine, camera);
    auto window = openWindow(engine, 480, 270);
    if (!window) GTEST_SKIP() << "no window can be opened here";
    ASSERT_TRUE(engine.bootScene("City"));
    const char* shots = std::getenv("KB_HOUR_SHOTS");
    // Above the avenue by the office, looking a little down over the roofs:
    // the sky fills the top of the picture, the city the rest.
    const kelbrook::city::Place& office = kelbrook::city::place(kelbrook::city::PlaceId::Office);
    camera->transform().setPosition(office.kerb.position + glm::vec3(0.0f, 25.0f, 0.0f));
    camera->transform().setEulerAngles({8.0f, 30.0f, 0.0f});
    struct Mean {
        double r = 0, g = 0, b = 0;
        double brightness() const { return (r + g + b) / 3.0; }
        double blueness() const { return b - r; }
    };
    // The mean colour of the rows from `from` to `to` (shares of the height, from the bottom).
    auto mean = [&](double from, double to) {
        const auto size = window->lastFrameSize();
        const auto& px = window->lastFrame();
        Mean m;
        long n = 0;
        for (int y = static_cast<int>(from * size.y); y < static_cast<int>(to * size.y); ++y)
            for (int x = 0; x < size.x; ++x, ++n) {
                const std::size_t i =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 3;
                m.r += px[i];
                m.g += px[i + 1];
                m.b += px[i + 2];
            }
        m.r /= static_cast<double>(n);
        m.g /= static_cast<double>(n);
        m.b /= static_cast<double>(n);
        return m;
    };
    struct Seen {
        Mean sky, all;
    };
    auto seen = [&](int level) {
        auto& hour = engine.activeScene()->create("Hour" + std::to_string(level));
        kelbrook::lightTheHour(hour, level);
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        Seen out{mean(0.85, 1.0), mean(0.0, 1.0)};
        if (shots) {
            const auto here = std::filesystem::current_path();
            std::filesystem::current_path(shots);
            EXPECT_TRUE(kb::ScreenCapture::of(engine).capture("hour-" + std::to_string(level) + ".png"));
            window->frame(1.0f / 60.0f);
            std::filesystem::current_path(here);
        }
        hour.setActive(false);
        return out;
    };
    const Seen morning = seen(0), evening = seen(9);
    EXPECT_GT(morning.all.brightness(), evening.all.brightness() + 8.0) << "the evening is the darker";
    EXPECT_GT(morning.sky.brightness(), evening.sky.brightness() + 8.0);
    EXPECT_GT(morning.all.blueness(), evening.all.blueness() + 15.0) << "the morning is the bluer";
    EXPECT_GT(morning.sky.blueness(), evening.sky.blueness() + 30.0);
    // The whole day, as the levels run: the sun climbs to noon and sinks
    // towards the evening; the morning's is in the east, the evening's in the west.
    EXPECT_LT(kelbrook::hourOfLevel(0).sunHeight, kelbrook::hourOfLevel(5).sunHeight);
    EXPECT_LT(kelbrook::hourOfLevel(9).sunHeight, kelbrook::hourOfLevel(5).sunHeight);
    for (int l = 1; l < 12; ++l) EXPECT_GT(kelbrook::hourOfLevel(l).hour, kelbrook::hourOfLevel(l - 1).hour) << l;
}

TEST(CityWindow, TheNamedPlacesLettersShowFromTheStreet)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kb::GameObject* camera = nullptr;
    registerSunlitCity(engine, camera);
    auto window = openWindow(engine, 960, 540);
    if (!window) GTEST_SKIP() << "no window can be opened here";
    ASSERT_TRUE(engine.bootScene("City"));
    const char* shots = std::getenv("KB_SIGN_SHOTS");
    auto draw = [&] {
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        return window->lastFrame();
    };
    using kelbrook::city::PlaceId;
    struct Case {
        const char* name;
        PlaceId place;
        bool white; // white letters
    };
    int shaded = 0; // white letters that the sun and the sky alone leave grey
    for (Case c : {Case{"office", PlaceId::Office, true}, Case{"police", PlaceId::PoliceStation, true},
             Case{"fuel", PlaceId::FuelStation, true}, Case{"school", PlaceId::School, false},
             Case{"hospital", PlaceId::Hospital, true}}) {
        SCOPED_TRACE(c.name);
        const kelbrook::city::Place& p = kelbrook::city::place(c.place);
        std::vector<kb::GameObject*> plates;
        for (auto& o : engine.activeScene()->objects()) {
            if (o->name() != "Lettering") continue;
            const glm::vec3 at = o->transform().position();
            if (at.x > p.min.x && at.x < p.max.x && at.z > p.min.y && at.z < p.max.y) plates.push_back(o.get());
        }
        ASSERT_FALSE(plates.empty());
        for (std::size_t n = 0; n < plates.size(); ++n) {
            kb::GameObject* lettering = plates[n];
            const std::string shot = std::string("sign-") + c.name + (n ? std::to_string(n) : "") + ".png";
            // At a person's eye height on the pavement by the road, looking at the plate.
            const glm::vec3 eye = p.kerb.position + glm::vec3(0.0f, 1.6f, 0.0f);
            const glm::vec3 to = lettering->transform().position() - eye;
            camera->transform().setPosition(eye);
            camera->transform().setEulerAngles(
                {-glm::degrees(std::atan2(to.y, std::hypot(to.x, to.z))), glm::degrees(std::atan2(to.x, to.z)), 0.0f});
            const std::vector<std::uint8_t> with = draw();
            if (shots) {
                const auto here = std::filesystem::current_path();
                std::filesystem::current_path(shots);
                EXPECT_TRUE(kb::ScreenCapture::of(engine).capture(shot));
                window->frame(1.0f / 60.0f);
                std::filesystem::current_path(here);
            }
            lettering->setActive(false);
            const std::vector<std::uint8_t> without = draw();
            // The same letters lit by the sun and the sky alone (switched
            // back on, the static batches take up the change).
            std::vector<kb::Shape*> strokes;
            std::vector<kb::Transform*> todo{&lettering->transform()};
            while (!todo.empty()) {
                kb::Transform* t = todo.back();
                todo.pop_back();
                for (kb::Transform* ch : t->children()) todo.push_back(ch);
                if (auto* sh = t->gameObject().getComponent<kb::Shape>()) strokes.push_back(sh);
            }
            ASSERT_FALSE(strokes.empty());
            const float selfLit = strokes.front()->selfLit;
            for (kb::Shape* sh : strokes) sh->selfLit = 0.0f;
            lettering->setActive(true);
            const std::vector<std::uint8_t> unlit = draw();
            for (kb::Shape* sh : strokes) sh->selfLit = selfLit;
            lettering->setActive(false);
            draw();
            lettering->setActive(true);
            ASSERT_EQ(with.size(), without.size());
            ASSERT_EQ(with.size(), unlit.size());
            // Counted round the middle of the view, where the plate is: the
            // pixels the letters change, and how bright the letters are there
            // (the brightest channel, averaged).
            const auto size = window->lastFrameSize();
            int changed = 0;
            double bright = 0.0, brightUnlit = 0.0;
            for (int y = size.y * 2 / 5; y < size.y * 3 / 5; ++y)
                for (int x = size.x * 3 / 10; x < size.x * 7 / 10; ++x) {
                    const std::size_t i =
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) *
                        3;
                    int most = 0;
                    for (std::size_t k = 0; k < 3; ++k)
                        most = std::max(most, std::abs(int(with[i + k]) - int(without[i + k])));
                    if (most <= 40) continue;
                    ++changed;
                    bright += std::max({with[i], with[i + 1], with[i + 2]});
                    brightUnlit += std::max({unlit[i], unlit[i + 1], unlit[i + 2]});
                }
            EXPECT_GT(changed, 250) << "pixels the letters change on "
                                    << lettering->transform().parent()->gameObject().path();
            if (!c.white || changed == 0) continue;
            bright /= changed;
            brightUnlit /= changed;
            EXPECT_GT(bright, 190.0) << "white letters that read grey (" << brightUnlit << " unlit)";
            EXPECT_LT(bright, 235.0) << "white letters that glare";
            if (brightUnlit < 150.0) ++shaded;
            if (brightUnlit > 190.0) {
                EXPECT_LT(bright - brightUnlit, 12.0)
                    << "sunlit letters made brighter: " << brightUnlit << " to " << bright;
            }
        }
    }
    EXPECT_GT(shaded, 0) << "a front the sun does not reach";
}

// The patrol bike's beacons flash a hand's breadth behind the rider. Seen
// from behind, each red flash may warm his back a little, but he must not
// turn red (nor blue on the blue flash): his uniform stays the colour it is
// with the beacons dark.
TEST(CityWindow, TheBikesBeaconsDoNotDyeTheRider)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run the tests under xvfb-run";
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kelbrook::prefabs::VehicleParts bike;
    engine.registerScene("Bike", [&bike](kb::Scene& s) {
        // Behind the bike and a little above, looking along it (+z).
        auto& cam = kelbrook::node(s, "Camera", nullptr, {0.0f, 1.7f, -2.6f});
        cam.transform().setEulerAngles({12.0f, 0.0f, 0.0f});
        cam.addComponent<kb::Camera>().backgroundColor = {0.1f, 0.2f, 0.3f, 1.0f};
        auto& sun = kelbrook::node(s, "Sun", nullptr, {0.0f, 50.0f, 0.0f});
        sun.transform().setEulerAngles({50.0f, -30.0f, 0.0f});
        sun.addComponent<kb::Light>().type = kb::Light::Type::Directional;
        auto& root = kelbrook::node(s, "PatrolBike");
        bike = kelbrook::prefabs::buildVehicle(s, root, kelbrook::prefabs::VehicleModel::PatrolBike);
        auto& rider = kelbrook::node(s, "Rider", bike.seat);
        kelbrook::prefabs::ride(
            rider, kelbrook::prefabs::buildPerson(s, rider, kelbrook::prefabs::Outfit::Inspector), root, bike);
        rider.component<kb::Animator>().setBool("sit", true);
    });
    auto window = openWindow(engine, 320, 320);
    if (!window) GTEST_SKIP() << "no window can be opened here";
    ASSERT_TRUE(engine.bootScene("Bike"));
    ASSERT_EQ(bike.redLamps.length(), 1);
    ASSERT_EQ(bike.blueLamps.length(), 1);
    auto frameWith = [&](bool red, bool blue) {
        bike.redLamps[0]->setEnabled(red);
        bike.blueLamps[0]->setEnabled(blue);
        for (int i = 0; i < 3; ++i) window->frame(1.0f / 60.0f);
        return window->lastFrame();
    };
    for (int i = 0; i < 40; ++i) window->frame(1.0f / 60.0f); // the rider settles into his pose
    const std::vector<std::uint8_t> dark = frameWith(false, false);
    struct Flash {
        const char* name;
        bool red;
        int channel; // the beacon's own colour channel
    };
    for (Flash f : {Flash{"red", true, 0}, Flash{"blue", false, 2}}) {
        SCOPED_TRACE(f.name);
        const std::vector<std::uint8_t> lit = frameWith(f.red, !f.red);
        // The beacon's own glowing box is far brighter in its colour than
        // anything it lights; what is left are the lit surfaces round it.
        int warmed = 0, dyed = 0;
        for (std::size_t i = 0; i + 2 < lit.size() && i + 2 < dark.size(); i += 3) {
            const int gain =
                lit[i + static_cast<std::size_t>(f.channel)] - dark[i + static_cast<std::size_t>(f.channel)];
            const int other = f.channel == 0 ? lit[i + 1] : lit[i];
            const bool beacon = lit[i + static_cast<std::size_t>(f.channel)] > 200 && other < 110;
            if (beacon || gain <= 8) continue;
            ++warmed;
            if (gain > 60) ++dyed;
        }
        EXPECT_GT(warmed, 0) << "the beacon lights nothing round it";
        EXPECT_LT(dyed, 40) << dyed << " of the " << warmed << " pixels the beacon lights are dyed";
    }
}

// A person's limbs as the window draws them: the knees bend only back, the
// elbows only forward, each as far as its pose bends it, and the soles stay
// where the ground follower puts them, or on the foot pegs and the pedals of
// a rider (the hands on the grips, the hips on the saddle), the pedals going
// round in step with the wheels.
TEST(PersonPoses, KneesAndElbowsBendInTheirPosesAndTheSolesStayOnTheGround)
{
    using kelbrook::prefabs::Outfit;
    using kelbrook::prefabs::VehicleModel;
    kb::Engine engine(kb::EngineConfig{"", false, false});
    kb::Animator *anim = nullptr, *rider = nullptr;
    kb::GameObject *person = nullptr, *bike = nullptr, *bicycle = nullptr, *pillionBike = nullptr;
    kb::GameObject* holds[2] = {nullptr, nullptr};
    engine.registerScene("Pose", [&](kb::Scene& s) {
        // Its origin at the middle of its height, over the ground at y = 0.
        person = &kelbrook::node(s, "Person", nullptr, {0.0f, 0.9f, 0.0f});
        kelbrook::prefabs::buildPerson(s, *person, Outfit::Pedestrian, 2);
        anim = &person->component<kb::Animator>();
        // The inspector on the patrol bike, seated as the game seats him
        // ("sit" on); the citizen on his bicycle, which rolls on at 6 m/s.
        bike = &kelbrook::node(s, "Bike", nullptr, {6.0f, 0.0f, 0.0f});
        const auto bikeParts = kelbrook::prefabs::buildVehicle(s, *bike, VehicleModel::PatrolBike);
        auto& inspector = kelbrook::node(s, "Rider", bikeParts.seat);
        const auto inspectorParts = kelbrook::prefabs::buildPerson(s, inspector, Outfit::Inspector);
        rider = &inspector.component<kb::Animator>();
        rider->setBool("sit", true);
        kelbrook::prefabs::ride(inspector, inspectorParts, *bike, bikeParts);
        bicycle = &kelbrook::node(s, "Bicycle", nullptr, {-6.0f, 0.0f, 0.0f});
        const auto bicycleParts = kelbrook::prefabs::buildVehicle(s, *bicycle, VehicleModel::Bicycle);
        auto& citizen = kelbrook::node(s, "Citizen", bicycle, {-1.2f, 0.9f, 0.4f});
        kelbrook::prefabs::ride(
            citizen, kelbrook::prefabs::buildPerson(s, citizen, Outfit::Citizen), *bicycle, bicycleParts, true);
        // The child of level 8 on the pillion of another.
        pillionBike = &kelbrook::node(s, "PillionBike", nullptr, {0.0f, 0.0f, 6.0f});
        const auto pillionParts = kelbrook::prefabs::buildVehicle(s, *pillionBike, VehicleModel::PatrolBike);
        auto& child = kelbrook::node(s, "Child", pillionBike);
        kelbrook::prefabs::ride(child, kelbrook::prefabs::buildPerson(s, child, Outfit::Child), *pillionBike,
            kelbrook::prefabs::pillion(pillionParts));
        holds[0] = pillionParts.pillionHolds[0];
        holds[1] = pillionParts.pillionHolds[1];
        auto& roll = bicycle->addComponent<kb::PathMover>();
        roll.points = {{-6.0f, 0.0f, 1000.0f}};
        roll.speed = 6.0f;
        roll.setEnabled(false);
    });
    ASSERT_TRUE(engine.bootScene("Pose"));
    kb::window::WorldGatherer gatherer;
    kb::window::WorldFrame frame;

    // The drawn shape of each part of the one looked at (with his vehicle),
    // by the part's path under him. A person is one skinned mesh: his
    // parts are the boxes his bones carry as drawn, each where it stands on
    // its bone (the thigh down from the hip, the shoe under the knee).
    const kb::GameObject* subject = person;
    std::map<std::string, kb::window::ShapeInstance> drawn;
    struct BonePart {
        const char* name;
        int bone;
        glm::vec3 at, size;
    };
    using namespace kelbrook::prefabs;
    static const BonePart kBoneParts[] = {
        {"Hips/Torso", kBoneHips, {0.0f, 0.33f, 0.0f}, {0.44f, 0.62f, 0.25f}},
        {"Neck/Head", kBoneNeck, {0.0f, 0.15f, 0.0f}, {0.23f, 0.26f, 0.24f}},
        {"LeftArm/Sleeve", kBoneLeftArm, {0.0f, -0.16f, 0.0f}, {0.12f, 0.34f, 0.13f}},
        {"RightArm/Sleeve", kBoneRightArm, {0.0f, -0.16f, 0.0f}, {0.12f, 0.34f, 0.13f}},
        {"LeftElbow/Forearm", kBoneLeftElbow, {0.0f, -0.13f, 0.0f}, {0.11f, 0.3f, 0.12f}},
        {"RightElbow/Forearm", kBoneRightElbow, {0.0f, -0.13f, 0.0f}, {0.11f, 0.3f, 0.12f}},
        {"LeftElbow/Hand", kBoneLeftElbow, {0.0f, -0.31f, 0.0f}, {0.1f, 0.11f, 0.1f}},
        {"RightElbow/Hand", kBoneRightElbow, {0.0f, -0.31f, 0.0f}, {0.1f, 0.11f, 0.1f}},
        {"LeftLeg/Thigh", kBoneLeftLeg, {0.0f, -0.235f, 0.0f}, {0.17f, 0.47f, 0.19f}},
        {"RightLeg/Thigh", kBoneRightLeg, {0.0f, -0.235f, 0.0f}, {0.17f, 0.47f, 0.19f}},
        {"LeftKnee/Shin", kBoneLeftKnee, {0.0f, -0.185f, 0.0f}, {0.15f, 0.43f, 0.17f}},
        {"RightKnee/Shin", kBoneRightKnee, {0.0f, -0.185f, 0.0f}, {0.15f, 0.43f, 0.17f}},
        {"LeftKnee/Shoe", kBoneLeftKnee, {0.0f, -0.41f, 0.06f}, {0.16f, 0.1f, 0.28f}},
        {"RightKnee/Shoe", kBoneRightKnee, {0.0f, -0.41f, 0.06f}, {0.16f, 0.1f, 0.28f}},
    };
    auto boneParts = [&](const kb::Mesh& mesh, const kb::window::ShapeInstance& skin) {
        for (const BonePart& p : kBoneParts) {
            // The bone's posed matrix (three rows, times its inverse rest pose), and the rest pose put back.
            const std::size_t at = skin.meshData + kb::Mesh::kTints + 3 * static_cast<std::size_t>(p.bone);
            glm::mat4 rows(0.0f);
            for (int r = 0; r < 3; ++r) rows[r] = frame.meshData.at(at + static_cast<std::size_t>(r));
            rows[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            const glm::mat4 bone =
                glm::transpose(rows) * glm::inverse(mesh.inverseBind.at(static_cast<std::size_t>(p.bone)));
            kb::window::ShapeInstance box = skin;
            box.model = bone * glm::translate(glm::mat4(1.0f), p.at) * glm::scale(glm::mat4(1.0f), p.size);
            box.center = glm::vec3(box.model[3]);
            drawn[p.name] = box;
        }
    };
    auto draw = [&] {
        engine.step(1.0f / 60.0f);
        gatherer.gather(engine, frame);
        drawn.clear();
        std::size_t i = 0;
        for (auto& o : engine.activeScene()->objects()) {
            const auto* sh = o->getComponent<kb::Shape>();
            if (!sh || !sh->visible()) continue;
            ASSERT_LT(i, frame.shapes.size());
            const kb::Transform* root = &o->transform();
            while (root->parent()) root = root->parent();
            if (&root->gameObject() == subject) {
                if (sh->mesh && sh->mesh->skinned())
                    boneParts(*sh->mesh, frame.shapes[i]);
                else
                    drawn[o->transform().parent()->gameObject().name() + "/" + o->name()] = frame.shapes[i];
            }
            ++i;
        }
        ASSERT_EQ(i, frame.shapes.size());
    };
    auto axis = [](const kb::window::ShapeInstance& si, int k) { return glm::normalize(glm::vec3(si.model[k])); };
    // A point of a drawn box, in its unit cube's coordinates (-0.5 to 0.5).
    auto point = [&](const std::string& part, glm::vec3 at) {
        return glm::vec3(drawn.at(part).model * glm::vec4(at, 1.0f));
    };
    // Degrees the lower part turns from the upper one, negative the wrong way
    // (a knee bending forward, an elbow back).
    auto bend = [&](const std::string& upper, const std::string& lower, bool backwards) {
        const auto& u = drawn.at(upper);
        const auto& l = drawn.at(lower);
        const float deg = glm::degrees(std::acos(std::clamp(glm::dot(axis(u, 1), axis(l, 1)), -1.0f, 1.0f)));
        const float way = glm::dot(-axis(l, 1), axis(u, 2)) * (backwards ? -1.0f : 1.0f);
        return way < -1e-3f ? -deg : deg;
    };
    auto sole = [&](const std::string& shoe) {
        float low = 1e9f;
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) low = std::min(low, point(shoe, {x, y, z}).y);
        return low;
    };
    // The ball of the foot: under the shoe, a little ahead of its middle.
    auto ball = [&](const char* shoe) { return point(shoe, {0.0f, -0.5f, 0.14f}); };
    // A part's turn about the vehicle's axle (x), radians, from its y axis.
    auto turn = [&](const char* part) {
        const glm::vec3 y = axis(drawn.at(part), 1);
        return std::atan2(y.z, y.y);
    };
    auto wrap = [](float a) { return std::remainder(a, 6.2831853f); };

    enum class On { Ground, Pegs, Pedals, Pillion };
    struct Range {
        float low, high;
    };
    struct Case {
        const char* pose;
        Range knee;  // the most either knee bends over a stride (or holding the pose)
        Range elbow; // likewise the elbows
        Range sole;  // on the ground: the lowest sole's height over it while the knees are straightest
        On on = On::Ground;
        Range leastKnee{0.0f, 180.0f}; // the least either knee bends (riders never ride stiff-legged)
    };
    for (Case c : {
             Case{"idle", {0.0f, 1.0f}, {3.0f, 10.0f}, {-0.01f, 0.01f}},
             Case{"walk", {40.0f, 55.0f}, {15.0f, 35.0f}, {-0.01f, 0.12f}},
             Case{"run", {85.0f, 105.0f}, {72.0f, 95.0f}, {-0.01f, 0.4f}},
             Case{"sit", {80.0f, 95.0f}, {30.0f, 50.0f}, {-0.06f, 0.06f}},
             Case{"Fight", {10.0f, 20.0f}, {80.0f, 110.0f}, {-0.05f, 0.05f}},
             // The feet up on the pegs under the knees, the arms bent to the bars.
             Case{"ride", {60.0f, 100.0f}, {20.0f, 70.0f}, {}, On::Pegs, {60.0f, 100.0f}},
             // Pedalling: a knee nearly straight at the bottom of its stroke,
             // folded at the top.
             Case{"cycle", {95.0f, 125.0f}, {20.0f, 70.0f}, {}, On::Pedals, {15.0f, 40.0f}},
             // The child behind the rider, her feet on the rear pegs, holding on to him.
             Case{"pillion", {60.0f, 110.0f}, {20.0f, 100.0f}, {}, On::Pillion, {60.0f, 110.0f}},
         }) {
        SCOPED_TRACE(c.pose);
        const bool riding = c.on != On::Ground;
        subject = c.on == On::Pegs ? bike : c.on == On::Pedals ? bicycle : c.on == On::Pillion ? pillionBike : person;
        if (c.on == On::Pedals) bicycle->component<kb::PathMover>().setEnabled(true);
        if (!riding) anim->setBool(c.pose, true);
        for (int i = 0; i < 90; ++i) draw(); // settled into the pose
        float knee = -1e9f, elbow = -1e9f, straightest = 1e9f, soleThen = 0.0f;
        float leftMost = 0.0f, rightMost = 0.0f, both = 1e9f, least = 1e9f;
        float wheelTurned = 0.0f, crankTurned = 0.0f;
        float lastWheel = riding ? turn("FrontWheel/FrontWheelTyre") : 0.0f;
        float lastCrank = c.on == On::Pedals ? turn("Crank/CrankLeft") : 0.0f;
        // How far forward each thigh points (the sine of it), last frame.
        auto ahead = [&](const char* thigh) { return -axis(drawn.at(thigh), 1).z; };
        float lastAhead[2] = {ahead("LeftLeg/Thigh"), ahead("RightLeg/Thigh")};
        for (int i = 0; i < 60; ++i) { // more than a stride, or a pedal stroke
            draw();
            const float l = bend("LeftLeg/Thigh", "LeftKnee/Shin", true);
            const float r = bend("RightLeg/Thigh", "RightKnee/Shin", true);
            EXPECT_GE(std::min(l, r), -0.1f) << "a knee bends only back";
            // Walking, well bent only while its thigh swings forward, the
            // foot clearing the ground; straight as the leg pushes back.
            const float nowAhead[2] = {ahead("LeftLeg/Thigh"), ahead("RightLeg/Thigh")};
            for (int k = 0; k < 2 && !riding; ++k)
                if ((k == 0 ? l : r) > 30.0f && std::abs(nowAhead[k] - lastAhead[k]) > 1e-3f) {
                    EXPECT_GT(nowAhead[k], lastAhead[k]) << (k == 0 ? "left" : "right") << " knee bent pushing back";
                }
            lastAhead[0] = nowAhead[0];
            lastAhead[1] = nowAhead[1];
            const float el = bend("LeftArm/Sleeve", "LeftElbow/Forearm", false);
            const float er = bend("RightArm/Sleeve", "RightElbow/Forearm", false);
            EXPECT_GE(std::min(el, er), -0.1f) << "an elbow bends only forward";
            knee = std::max({knee, l, r});
            elbow = std::max({elbow, el, er});
            least = std::min({least, l, r});
            leftMost = std::max(leftMost, l - r);
            rightMost = std::max(rightMost, r - l);
            both = std::min(both, std::min(l, r));
            if (std::max(l, r) < straightest) {
                straightest = std::max(l, r);
                soleThen = std::min(sole("LeftKnee/Shoe"), sole("RightKnee/Shoe"));
            }
            if (riding) {
                // Each sole on its own footrest (the left one on the left),
                // each hand round its own grip, within a few centimetres.
                const bool pegs = c.on != On::Pedals;
                for (int k = 0; k < 2; ++k) {
                    const char* side = k == 0 ? "left" : "right";
                    const std::string rest = c.on == On::Pegs ? (k == 0 ? "Model/FootPegLeft" : "Model/FootPegRight")
                        : c.on == On::Pillion ? (k == 0 ? "Model/PillionPegLeft" : "Model/PillionPegRight")
                                              : (k == 0 ? "PedalLeft/Tread" : "PedalRight/Tread");
                    EXPECT_LT(glm::distance(
                                  ball(k == 0 ? "LeftKnee/Shoe" : "RightKnee/Shoe"), point(rest, {0.0f, 0.5f, 0.0f})),
                        0.03f)
                        << side << " sole on its " << (pegs ? "peg" : "pedal") << ", frame " << i;
                    // The grips are drawn; where the pillion's hands hold on is a place on the bike.
                    const glm::vec3 grip = c.on == On::Pillion
                        ? holds[k]->transform().position()
                        : point(k == 0 ? "Model/GripLeft" : "Model/GripRight", {0.0f, 0.0f, 0.0f});
                    EXPECT_LT(
                        glm::distance(point(k == 0 ? "LeftElbow/Hand" : "RightElbow/Hand", {0.0f, 0.0f, 0.0f}), grip),
                        0.03f)
                        << side << " hand on its grip, frame " << i;
                }
                // Sitting on the saddle: the seat of the trousers on it, not
                // sunk into it by the chair's "sit" nor floating over it.
                const float saddle = point(pegs ? "Model/Seat" : "Model/Saddle", {0.0f, 0.5f, 0.0f}).y;
                const float seatOfTrousers = std::min(
                    point("LeftLeg/Thigh", {0.0f, 0.5f, -0.5f}).y, point("RightLeg/Thigh", {0.0f, 0.5f, -0.5f}).y);
                EXPECT_NEAR(seatOfTrousers, saddle, 0.05f) << "on the saddle";
                // The head over the shoulders, not sunk into the torso.
                EXPECT_GT(point("Neck/Head", {0.0f, -0.5f, 0.0f}).y, point("Hips/Torso", {0.0f, 0.5f, 0.0f}).y - 0.04f);
                const float wheel = turn("FrontWheel/FrontWheelTyre");
                wheelTurned += wrap(wheel - lastWheel);
                lastWheel = wheel;
                if (!pegs) {
                    const float crank = turn("Crank/CrankLeft");
                    crankTurned += wrap(crank - lastCrank);
                    lastCrank = crank;
                }
            }
        }
        EXPECT_GE(knee, c.knee.low);
        EXPECT_LE(knee, c.knee.high);
        EXPECT_GE(elbow, c.elbow.low);
        EXPECT_LE(elbow, c.elbow.high);
        EXPECT_GE(least, c.leastKnee.low);
        EXPECT_LE(least, c.leastKnee.high);
        if (!riding) {
            EXPECT_GE(soleThen, c.sole.low);
            EXPECT_LE(soleThen, c.sole.high);
        }
        if (std::string(c.pose) == "walk" || std::string(c.pose) == "run" || c.on == On::Pedals) {
            // In step: each knee bends in its own half of the stride.
            EXPECT_GT(leftMost, 25.0f);
            EXPECT_GT(rightMost, 25.0f);
        }
        if (std::string(c.pose) == "sit") {
            // The shins hang down from the thighs on the seat.
            EXPECT_GT(both, 80.0f);
            for (const char* shin : {"LeftKnee/Shin", "RightKnee/Shin"})
                EXPECT_GT(axis(drawn.at(shin), 1).y, std::cos(glm::radians(12.0f))) << shin;
        }
        if (c.on == On::Pegs || c.on == On::Pillion) { EXPECT_NEAR(wheelTurned, 0.0f, 1e-3f) << "the bike stands"; }
        if (c.on == On::Pedals) {
            // A second at 6 m/s: the wheels (0.34 m) roll forward (turning
            // as the top goes ahead) 6 / 0.34 radians, the crank half as far
            // the same way: the legs pedal as fast as the wheels turn.
            EXPECT_NEAR(wheelTurned, 6.0f / 0.34f, 0.4f);
            EXPECT_NEAR(crankTurned, 0.5f * wheelTurned, 0.2f);
        }
        if (!riding) anim->setBool(c.pose, false);
        if (c.on == On::Pedals) bicycle->component<kb::PathMover>().setEnabled(false);
    }
    // The traffic stop: the raised right arm is straight, its hand out in
    // front at shoulder height.
    subject = person;
    anim->setBool("stop", true);
    for (int i = 0; i < 90; ++i) draw();
    EXPECT_LT(std::abs(bend("RightArm/Sleeve", "RightElbow/Forearm", false)), 1.0f);
    EXPECT_GT(-axis(drawn.at("RightElbow/Forearm"), 1).z, 0.95f) << "the forearm points ahead";
    EXPECT_GT(drawn.at("RightElbow/Hand").center.z, 0.5f);
    // A talking rider nods, and still rides: his hands stay on the grips.
    subject = bike;
    rider->setBool("talk", true);
    for (int i = 0; i < 30; ++i) draw();
    EXPECT_LT(glm::distance(point("RightElbow/Hand", {0.0f, 0.0f, 0.0f}), point("Model/GripRight", {0.0f, 0.0f, 0.0f})),
        0.03f);
}

} // namespace
