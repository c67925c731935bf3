// The puffs a driven vehicle leaves: exhaust while it stands or pulls away,
// smoke off the rear tyres on a handbrake slide or a hard stop (not while it
// merely drives), dust when a wheel jumps a kerb; each fades away, and they
// go with the vehicle.

#include "actors/VehicleEffects.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Render.hpp"

#include <gtest/gtest.h>

using namespace kb;

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct VehicleEffectsTest : ::testing::Test {
    Engine engine{EngineConfig{.logToStderr = false}};
    GameObject* car = nullptr;
    VehicleController* controller = nullptr;
    VehicleEffects* fx = nullptr;

    void SetUp() override
    {
        engine.registerScene("Fx", [this](Scene& s) {
            car = &s.create("Car");
            controller = &car->addComponent<VehicleController>();
            controller->canControl = false; // the test sets the inputs
            controller->playerVehicle = false;
            fx = &car->addComponent<VehicleEffects>();
        });
        ASSERT_TRUE(engine.bootScene("Fx"));
        engine.step(kDt);
    }
    // Drives north at `speed` m/s for `seconds` with these controls.
    void drive(float speed, float seconds, float throttle = 0.0f, float brake = 0.0f, float handbrake = 0.0f)
    {
        for (float t = 0.0f; t < seconds; t += kDt) {
            controller->inputs = {throttle, brake, 0.0f, handbrake};
            car->transform().setPosition(car->transform().position() + glm::vec3(0.0f, 0.0f, speed * kDt));
            engine.step(kDt);
        }
    }
};

TEST_F(VehicleEffectsTest, ExhaustWhileItStandsOrPullsAwayAndNoneAtSpeed)
{
    drive(0.0f, 1.3f);
    const int idle = fx->exhaustPuffs;
    EXPECT_GE(idle, 2);
    drive(2.0f, 1.0f, 1.0f);
    const int pulling = fx->exhaustPuffs - idle;
    EXPECT_GT(pulling, idle) << "pulling away puffs more often than standing";
    const int before = fx->exhaustPuffs;
    drive(20.0f, 1.0f, 1.0f);
    EXPECT_EQ(fx->exhaustPuffs, before) << "no puffs at speed";
    EXPECT_EQ(fx->tyreSmoke, 0) << "driving on smokes no tyres";
    EXPECT_EQ(fx->kerbDust, 0);
}

TEST_F(VehicleEffectsTest, TyresSmokeOnAHandbrakeSlideAndAHardStop)
{
    drive(15.0f, 0.5f);
    drive(15.0f, 0.5f, 0.0f, 0.0f, 1.0f);
    const int slide = fx->tyreSmoke;
    EXPECT_GT(slide, 3);
    // From 20 m/s down to nothing in under a second.
    drive(20.0f, 0.3f);
    for (float v = 20.0f; v > 0.0f; v -= 25.0f * kDt) drive(v, kDt, 0.0f, 1.0f);
    EXPECT_GT(fx->tyreSmoke, slide);
    // A gentle stop does not.
    const int after = fx->tyreSmoke;
    for (float v = 10.0f; v > 3.0f; v -= 3.0f * kDt) drive(v, kDt, 0.0f, 0.3f);
    EXPECT_EQ(fx->tyreSmoke, after);
}

TEST_F(VehicleEffectsTest, DustOffAKerbThePuffsFadeAndGoWithTheVehicle)
{
    drive(8.0f, 0.3f);
    car->transform().setPosition(car->transform().position() + glm::vec3(0.0f, 0.12f, 0.0f));
    drive(8.0f, kDt);
    EXPECT_EQ(fx->kerbDust, 1);
    EXPECT_GT(fx->inTheAir(), 0);
    // Parked (its controller off): nothing new, and what was there fades.
    controller->setEnabled(false);
    drive(0.0f, 2.5f);
    EXPECT_EQ(fx->inTheAir(), 0);
    // The puffs are objects of the scene, and go with the car.
    auto puffs = [&] {
        int n = 0;
        for (const auto& scene : engine.scenes())
            for (const auto& o : scene->objects()) n += o->name().rfind("CarPuff", 0) == 0 && !o->destroyQueued();
        return n;
    };
    EXPECT_EQ(puffs(), VehicleEffects::kPuffs);
    engine.destroy(car);
    engine.step(kDt);
    engine.step(kDt);
    EXPECT_EQ(puffs(), 0);
}

} // namespace
