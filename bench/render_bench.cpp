// Frames per second of the window: a city of 3,000 shapes (blocks of
// buildings, street lamps, trees, parked cars with wheels, people) under
// the sun, the HUD on top (images, texts, a fill bar, the joystick and the
// minimap), at 1280x720, the camera moving down the avenue.
// Arguments: shapes; shadows 1 or 0; hud 1 (all), 2 (without the minimap)
// or 0 (none); batched 1 (what never moves is under a static root, drawn
// from the static batches) or 0 (every shape drawn one by one).
//
// Run it on a display, e.g. with Mesa's software renderer on two cores:
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1
//     xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/render_bench

#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/window/GameWindow.hpp"
#include "platform/window/SceneRenderer.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using namespace kb;

// Moves the camera along the avenue, as the chase camera would.
class Dolly : public Component {
public:
    // The phase repeats every 120 frames at the benchmark's fixed step of 1/60 s, so the route
    // depends on game time and not on how fast the frames are drawn.
    void update() override
    {
        // Once along 60 units of the avenue every two seconds of game time.
        float t = static_cast<float>(std::fmod(engine().time().time, 2.0));
        // The sine goes through one full period while t runs from 0 to 2, so the sideways sway
        // joins up when t wraps, while z jumps from just under 0 back to -60. At t = 0.5 the
        // camera is at x = 5, z = -45.
        transform().setPosition({2.0f + 3.0f * std::sin(t * 3.14159f), 7.0f, -60.0f + t * 30.0f});
        // The yaw follows the same sine as x, so the view swings up to 8 degrees either way in
        // step with the sway and has no jump at the wrap.
        transform().setEulerAngles({14.0f, 8.0f * std::sin(t * 3.14159f), 0.0f});
    }
};

// The position is local to the parent, so for a part of a car it is an offset from the car. The
// component is returned so that the caller can still reach its object, as the wheels do to be
// turned.
Shape& shape(Scene& s, const std::string& name, Shape::Kind kind, glm::vec3 pos, glm::vec3 size, Color c,
    GameObject* parent = nullptr)
{
    auto& go = s.create(name, parent);
    go.transform().setLocalPosition(pos);
    auto& sh = go.addComponent<Shape>();
    sh.kind = kind;
    sh.size = size;
    sh.color = c;
    return sh;
}

// Fills the city block by block until the target is reached and returns the number of shapes
// really made, which can pass the target: a building adds 2 at a time and a lamp with its tree 4.
// For 3000, 36 full blocks of 82 and the ground make 2953, and the next block stops at 3001. A
// target of 1 leaves the ground alone.
int buildCity(Scene& s, int target, bool batched)
{
    int count = 0;
    // Buildings, lamp posts, trees and bollards never move; cars and people are drawn one by one.
    auto& street = s.create("Street");
    // Both modes build the same tree of objects and differ in this flag alone, so their timings
    // can be compared.
    street.isStatic = batched;
    auto add = [&](const std::string& n, Shape::Kind k, glm::vec3 p, glm::vec3 sz, Color c,
                   GameObject* parent = nullptr) {
        ++count;
        // Without a parent a shape goes under the street root and so into the static part; cars
        // and people pass their own object to stay out of it.
        return &shape(s, n, k, p, sz, c, parent ? parent : &street);
    };
    // A plane is 10 units a side at size 1, so this one reaches from -200 to 200 and carries the
    // blocks, which lie between -160 and 160.
    add("Ground", Shape::Kind::Plane, {0, 0, 0}, {40, 1, 40}, {0.32f, 0.34f, 0.32f, 1});
    // Blocks of 4x4 buildings between streets, with lamps, trees and parked cars.
    for (int bx = -4; bx < 4 && count < target; ++bx)
        for (int bz = -4; bz < 4 && count < target; ++bz) {
            glm::vec3 corner(static_cast<float>(bx) * 40.0f, 0.0f, static_cast<float>(bz) * 40.0f);
            for (int i = 0; i < 4 && count < target; ++i)
                for (int j = 0; j < 4 && count < target; ++j) {
                    float h = 6.0f + static_cast<float>((bx * 7 + bz * 13 + i * 5 + j * 3) % 9) * 3.0f;
                    glm::vec3 p = corner +
                        glm::vec3(6.0f + static_cast<float>(i) * 7.0f, h * 0.5f, 6.0f + static_cast<float>(j) * 7.0f);
                    float shade = 0.45f + 0.05f * static_cast<float>((i + j) % 4);
                    add("Building", Shape::Kind::Box, p, {6.0f, h, 6.0f}, {shade, shade * 0.95f, shade * 0.9f, 1});
                    add("Roof", Shape::Kind::Box, p + glm::vec3(0, h * 0.5f + 0.3f, 0), {4.0f, 0.6f, 4.0f},
                        {0.3f, 0.3f, 0.32f, 1});
                }
            for (int k = 0; k < 6 && count < target; ++k) {
                // Along x the lamps stand at 2, 8 and so on up to 32 from the corner, each with
                // its tree 3 further on.
                glm::vec3 q = corner + glm::vec3(2.0f + static_cast<float>(k) * 6.0f, 0.0f, 1.5f);
                add("LampPost", Shape::Kind::Cylinder, q + glm::vec3(0, 2.5f, 0), {0.15f, 2.5f, 0.15f},
                    {0.2f, 0.2f, 0.2f, 1});
                add("Lamp", Shape::Kind::Sphere, q + glm::vec3(0, 5.2f, 0), {0.5f, 0.5f, 0.5f}, {1.0f, 0.95f, 0.7f, 1});
                add("Trunk", Shape::Kind::Cylinder, q + glm::vec3(3, 1.0f, 0), {0.3f, 1.0f, 0.3f},
                    {0.4f, 0.28f, 0.15f, 1});
                add("Crown", Shape::Kind::Sphere, q + glm::vec3(3, 3.0f, 0), {2.2f, 2.2f, 2.2f},
                    {0.2f, 0.55f, 0.2f, 1});
            }
            // A car takes 6 of the count (body, cabin, four wheels), so one is begun when all of
            // it fits under the target.
            for (int k = 0; k < 3 && count + 6 < target; ++k) {
                // Created without a parent, so it is never under the static root, even in a
                // batched run.
                auto& car = s.create("Car");
                car.transform().setPosition(corner + glm::vec3(4.0f + static_cast<float>(k) * 10.0f, 0.0f, 3.5f));
                // The body's shape is added directly below and not through the helper, so it is
                // counted by hand.
                ++count;
                car.addComponent<Shape>().size = {1.8f, 0.8f, 4.0f};
                car.getComponent<Shape>()->color = {0.7f, 0.1f + 0.2f * static_cast<float>(k), 0.2f, 1};
                // Lifts the body by 0.7. The cabin and wheels are placed relative to it: a wheel
                // at -0.35 has its centre 0.35 above the ground, which is its radius.
                car.transform().setPosition(car.transform().position() + glm::vec3(0, 0.7f, 0));
                add("Cabin", Shape::Kind::Box, {0, 0.7f, -0.3f}, {1.6f, 0.7f, 2.0f}, {0.2f, 0.25f, 0.35f, 1}, &car);
                for (int w = 0; w < 4; ++w) {
                    // Odd w is the +x side and w below 2 the +z end: w = 1 gives (0.9, 1.3), w = 2
                    // gives (-0.9, -1.3).
                    auto* wheel =
                        add("Wheel", Shape::Kind::Cylinder, {w % 2 ? 0.9f : -0.9f, -0.35f, w < 2 ? 1.3f : -1.3f},
                            {0.7f, 0.12f, 0.7f}, {0.05f, 0.05f, 0.05f, 1}, &car);
                    // A cylinder stands along y; the quarter turn about z lays it along the axle.
                    wheel->transform().setLocalEulerAngles({0, 0, 90});
                }
            }
            for (int k = 0; k < 4 && count + 2 < target; ++k) {
                glm::vec3 q = corner + glm::vec3(5.0f + static_cast<float>(k) * 8.0f, 0.0f, 37.0f);
                // The person object is left where it is created and the two parts carry the whole
                // position.
                auto& person = s.create("Person");
                add("Body", Shape::Kind::Capsule, q + glm::vec3(0, 0.9f, 0), {0.5f, 0.45f, 0.5f}, {0.2f, 0.3f, 0.7f, 1},
                    &person);
                add("Head", Shape::Kind::Sphere, q + glm::vec3(0, 1.75f, 0), {0.3f, 0.3f, 0.3f}, {0.9f, 0.75f, 0.6f, 1},
                    &person);
            }
        }
    // Fill up to the target with street furniture along the avenue.
    for (int k = 0; count < target; ++k)
        add("Bollard", Shape::Kind::Cylinder,
            {-1.5f + static_cast<float>(k % 2) * 3.0f, 0.5f, -150.0f + static_cast<float>(k / 2) * 1.5f},
            {0.2f, 0.5f, 0.2f}, {0.8f, 0.8f, 0.1f, 1});
    return count;
}

// The minimap keeps a pointer to the followed transform, so that object has to last as long as the
// HUD.
void buildHud(Scene& s, Transform& follow, bool withMap)
{
    auto& canvasObj = s.create("Hud");
    canvasObj.addComponent<Canvas>();
    auto rect = [&](const std::string& name, glm::vec2 anchor, glm::vec2 min, glm::vec2 max,
                    GameObject* parent) -> GameObject& {
        auto& go = s.create(name, parent ? parent : &canvasObj);
        auto& rt = go.addComponent<RectTransform>();
        // With both anchors on one point the offsets alone give the size: the timer's -110 to 110
        // by -70 to -14 is 220 by 56, hanging 14 below the top edge.
        rt.anchorMin = rt.anchorMax = anchor;
        rt.offsetMin = min;
        rt.offsetMax = max;
        return go;
    };
    auto& timer = rect("Timer", {0.5f, 1.0f}, {-110, -70}, {110, -14}, nullptr);
    timer.addComponent<Image>().color = {0, 0, 0, 0.6f};
    // Anchored at the centre of its parent, with half its size on each side, so the text covers
    // the whole box.
    auto& timerText = rect("TimerText", {0.5f, 0.5f}, {-110, -28}, {110, 28}, &timer);
    auto& t = timerText.addComponent<Text>();
    t.text = "01:58";
    t.fontSize = 30;
    t.alignment = TextAnchor::MiddleCenter;
    auto& score = rect("Score", {1.0f, 1.0f}, {-250, -70}, {-30, -14}, nullptr);
    score.addComponent<Image>().color = {0, 0, 0, 0.6f};
    auto& scoreText = rect("ScoreText", {0.5f, 0.5f}, {-110, -28}, {110, 28}, &score);
    auto& st = scoreText.addComponent<Text>();
    st.text = "Score 2500";
    st.fontSize = 26;
    st.alignment = TextAnchor::MiddleCenter;
    auto& pause = rect("Pause", {0.0f, 1.0f}, {20, -80}, {100, -20}, nullptr);
    pause.addComponent<Image>().color = {0.95f, 0.7f, 0.1f, 1};
    auto& bar = rect("Fuel", {0.5f, 1.0f}, {-200, -100}, {200, -84}, nullptr);
    auto& fill = bar.addComponent<Image>();
    fill.type = Image::Type::Filled;
    fill.setFillAmount(0.6f);
    fill.color = {0.2f, 0.9f, 0.3f, 1};
    auto& dialog = rect("Dialog", {0.5f, 0.0f}, {-450, 200}, {450, 320}, nullptr);
    dialog.addComponent<Image>().color = {0, 0, 0, 0.75f};
    auto& line = rect("Line", {0.5f, 0.5f}, {-430, -50}, {430, 50}, &dialog);
    auto& lt = line.addComponent<Text>();
    lt.text = "Inspector: I waved you to stop & you kept on driving? The traffic rules are for everybody's safety.";
    lt.fontSize = 24;
    lt.alignment = TextAnchor::MiddleCenter;
    auto& stick = rect("Joystick", {0.0f, 0.0f}, {40, 40}, {260, 260}, nullptr);
    stick.addComponent<Image>().color = {1, 1, 1, 0.3f};
    stick.addComponent<VirtualJoystick>();
    // Everything above is the same for hud 1 and 2, so the difference between those runs is the
    // minimap's cost.
    if (!withMap) return;
    auto& map = rect("Minimap", {1.0f, 1.0f}, {-250, -320}, {-30, -100}, nullptr);
    map.addComponent<Image>().color = {0.1f, 0.2f, 0.1f, 0.8f};
    auto& mm = map.addComponent<Minimap>();
    mm.target = &follow;
    mm.viewRadius = 60.0f;
}

void BM_CityFrame(benchmark::State& state)
{
    const int shapes = static_cast<int>(state.range(0));
    const bool shadows = state.range(1) != 0;
    const bool hud = state.range(2) != 0;
    const bool batched = state.range(3) != 0;
    Engine engine{EngineConfig{.logToStderr = false}};
    int built = 0;
    // The builder captures locals by reference, so it may run only while this function is active;
    // it also sets the shape count reported at the end.
    engine.registerScene("City", [&](Scene& s) {
        auto& cam = s.create("Camera");
        cam.addComponent<Camera>().farClipPlane = 400.0f;
        cam.addComponent<Dolly>();
        auto& sun = s.create("Sun");
        sun.transform().setEulerAngles({55.0f, 35.0f, 0.0f});
        sun.addComponent<Light>().type = Light::Type::Directional;
        built = buildCity(s, shapes, batched);
        // A child of the camera, so the marker travels with it. It exists with the HUD off too.
        auto& marker = s.create("PlayerMarker", &cam);
        marker.addComponent<MinimapMarker>().color = {0.2f, 0.6f, 1.0f, 1.0f};
        if (hud) buildHud(s, cam.transform(), state.range(2) == 1);
    });
    window::WindowOptions o;
    o.width = 1280;
    o.height = 720;
    // Waiting for the display's refresh would cap the frame rate and hide the drawing cost.
    o.vsync = false;
    o.sound = false;
    o.renderScale = 100; // the full picture, comparable with earlier figures
    o.shadows = shadows ? window::WindowOptions::Shadows::On : window::WindowOptions::Shadows::Off;
    std::string error;
    auto win = window::GameWindow::open(engine, o, error);
    if (!win) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    engine.bootScene("City");
    // Ten frames outside the timed loop keep first-frame work out of the figures.
    for (int i = 0; i < 10; ++i) win->frame(1.0f / 60.0f);
    for (auto _ : state) win->frame(1.0f / 60.0f);
    // A rate counter is divided by the measured time: 150 frames in 3 s give 50.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shapes"] = built;
    state.counters["drawn"] = win->scene().stats().drawn;
    state.counters["casters"] = win->scene().stats().casters;
    state.counters["static"] = win->scene().stats().staticShapes;
    state.counters["calls"] = win->scene().stats().drawCalls;
}
// Each row's values are in the order of the names, which is also the order the function reads them
// by index. Rows that differ in one value isolate its cost, and the last row, with one shape,
// shows the cost of a nearly empty frame. Real time is used because CPU time of the main thread
// would miss work done on the renderer's other threads.
BENCHMARK(BM_CityFrame)
    ->ArgNames({"shapes", "shadows", "hud", "batched"})
    ->Args({3000, 1, 1, 1})
    ->Args({3000, 0, 1, 1})
    ->Args({3000, 1, 0, 1})
    ->Args({3000, 1, 2, 1})
    ->Args({3000, 0, 0, 1})
    ->Args({3000, 0, 0, 0})
    ->Args({3000, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace

// Stands outside the unnamed namespace because it defines main, which has to be global.
BENCHMARK_MAIN();
