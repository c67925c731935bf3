#include "content/demo/DemoScene.hpp"

#include "platform/core/Engine.hpp"
#include "platform/ui/Button.hpp"

namespace kelbrook {

namespace {

// Turns its object a little every frame: shows the per-frame step and the
// scaled frame time (it stands still while the game is paused).
class DemoSpinner : public kb::Component {
public:
    float degreesPerSecond = 90.0f;
    void update() override
    {
        auto e = transform().eulerAngles();
        e.y += degreesPerSecond * engine().time().deltaTime;
        transform().setEulerAngles(e);
    }
};

// Drives the demo as one timed sequence: crates appear, the game pauses
// and resumes, a crate is destroyed, and the run ends.
class DemoDirector : public kb::Component {
public:
    kb::Ref<kb::GameObject> crates;
    kb::Ref<kb::GameObject> spinner;

    void start() override { startSequence("Show", Show()); }

    // Bound to the demo's button: pauses or resumes.
    void TogglePause()
    {
        engine().setTimeScale(engine().timeScale() == 0.0f ? 1.0f : 0.0f);
        engine().log().info(
            engine().timeScale() == 0.0f ? "demo: paused by the button" : "demo: resumed by the button");
    }

    kb::Sequence Show()
    {
        engine().log().info("demo: started");
        co_await kb::waitSeconds(1.0f);
        crates->child(0).setActive(true);
        co_await kb::waitSeconds(0.5f);
        crates->child(1).setActive(true);
        co_await kb::waitSeconds(0.5f);
        engine().setTimeScale(0.0f);
        engine().log().info("demo: time scale 0, scaled waits hold");
        co_await kb::waitRealtime(1.0f);
        engine().setTimeScale(1.0f);
        engine().log().info("demo: time scale 1");
        engine().destroy(&crates->child(0));
        engine().log().info(
            "demo: crate destroyed, crates still counts " + std::to_string(crates->transform().childCount()));
        co_await kb::nextFrame();
        engine().log().info("demo: next frame, crates counts " + std::to_string(crates->transform().childCount()));
        co_await kb::waitSeconds(1.0f);
        engine().customEvent("Demo Done");
        co_await kb::waitSeconds(0.5f);
        engine().quit();
    }
};

} // namespace

void buildDemoScene(kb::Scene& scene)
{
    auto& spinner = scene.create("Spinner");
    spinner.addComponent<DemoSpinner>();
    auto& crates = scene.create("Crates");
    for (int i = 0; i < 2; ++i) {
        auto& crate = scene.create("Crate" + std::to_string(i), &crates);
        crate.transform().setLocalPosition({static_cast<float>(i) * 2.0f, 0.5f, 4.0f});
        crate.setActive(false);
        crate.traced = true;
    }
    auto& director = scene.create("Director");
    auto& d = director.addComponent<DemoDirector>();
    d.crates = &crates;
    d.spinner = &spinner;
    auto& pause = scene.create("PauseButton");
    pause.addComponent<kb::Button>().bind(d, "TogglePause", &DemoDirector::TogglePause);
}

} // namespace kelbrook
