// Bodies on the real scene (Bullet and Recast): the inspector on foot
// against the cars, the street furniture and the rooms' furniture, and the
// patrol vehicles against parked cars and people.

#include "gameplay_fixture.hpp"

#include "content/gameplay/GameplayScene.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Grounding.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/render/Animator.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/World.hpp"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

using gmtest::Gameplay;

namespace {

struct SolidBodies : Gameplay {
    SolidBodies() { kb::installWorld(engine); }

    kb::GameObject* findNamed(const std::string& name)
    {
        std::vector<kb::Transform*> todo;
        for (auto* r : engine.activeScene()->roots()) todo.push_back(&r->transform());
        while (!todo.empty()) {
            kb::Transform* t = todo.back();
            todo.pop_back();
            if (t->gameObject().name() == name && t->gameObject().activeInHierarchy()) return &t->gameObject();
            for (auto* c : t->children()) todo.push_back(c);
        }
        return nullptr;
    }

    // The solid box of a thing, its own or the first of its children's.
    static const kb::BoxCollider* solidOf(const kb::GameObject& g)
    {
        for (const auto& c : g.components())
            if (auto* b = dynamic_cast<const kb::BoxCollider*>(c.get()); b && !b->isTrigger) return b;
        for (auto* t : g.transform().children())
            if (auto* b = solidOf(t->gameObject())) return b;
        return nullptr;
    }

    // Stands the inspector `out` metres off a point of the ground, faces him
    // at `at` and pushes the stick forward for a few seconds.
    void walkAt(const glm::vec3& at, const glm::vec3& from)
    {
        glm::vec3 start = from;
        const auto ground = kb::Physics::raycast(
            engine, start + glm::vec3(0.0f, 3.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 6.0f, kb::LayerMask::all());
        ASSERT_TRUE(ground);
        kb::Transform& inspector = gm->player->transform();
        start.y = ground->point.y + gm->player->component<kb::GroundFollower>().footOffset;
        inspector.setPosition(start);
        const glm::vec3 toward = glm::normalize(glm::vec3(at.x - start.x, 0.0f, at.z - start.z));
        inspector.setEulerAngles({0.0f, glm::degrees(std::atan2(toward.x, toward.z)), 0.0f});
        // A volume that stopped him on the way to one side (the pump's)
        // lets him go on to the next.
        gm->joystick->component<kb::VirtualJoystick>().inputEnabled = true;
        frames(2);
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 1.0f});
        run(3.0);
    }
    void letGo()
    {
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 0.0f});
        frames(2);
    }
    void onFoot(int level)
    {
        play(level, 1);
        ASSERT_TRUE(startPlaying());
        gm->player->setActive(true);
        gm->joystick->setActive(true);
        run(0.5);
    }
};

TEST_F(SolidBodies, TheInspectorStopsAtCarsFurnitureAndPeopleAndMovesNothing)
{
    // Each thing walked at from each side of it in turn, a few metres off:
    // he ends at it, outside its solid box, standing (not walking on the
    // spot), and it stays where it was.
    struct Case {
        int level;
        const char* what;
    };
    for (Case c :
        {Case{1, "ParkedCar"}, Case{1, "Bench"}, Case{1, "ChiefDesk"}, Case{2, "OffenderCar3"}, Case{10, "FighterA"}}) {
        SCOPED_TRACE(c.what);
        onFoot(c.level);
        kb::GameObject* thing = findNamed(c.what);
        ASSERT_NE(thing, nullptr);
        const kb::BoxCollider* box = solidOf(*thing);
        ASSERT_NE(box, nullptr) << "it has no solid body";
        const kb::Transform& t = box->transform();
        const glm::vec3 half = box->worldHalfExtents(), middle = box->worldCenter();
        const glm::vec3 was = thing->transform().position();
        int reached = 0;
        for (glm::vec3 side : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
            const float out = glm::dot(glm::abs(side), half);
            const glm::vec3 from = middle + t.rotation() * (side * (out + 2.5f));
            walkAt(middle, from);
            const glm::vec3 local = glm::inverse(t.rotation()) * (gm->player->transform().position() - middle);
            const float gap = std::abs(glm::dot(local, side)) - out;
            EXPECT_GT(gap, 0.1f) << "walked into it from side " << side.x << "," << side.z;
            // Something else (a trigger that stops him, another thing) may
            // hold him first on some sides; most sides reach it.
            if (gap < 0.6f) ++reached;
            EXPECT_FALSE(gm->player->component<kb::Animator>().getBool("walk") ||
                gm->player->component<kb::Animator>().getBool("run"))
                << "walking on the spot";
            letGo();
        }
        EXPECT_GE(reached, 2) << "he never got to it";
        EXPECT_LT(glm::distance(thing->transform().position(), was), 1e-3f) << "he moved it";
    }
}

TEST_F(SolidBodies, ThePatrolVehicleStopsAtAParkedCarAndShortOfTheFighters)
{
    // The bike and a car driven at full throttle at one of the crashed cars
    // of level 10, and then, past the crash, at the two quarrelling drivers
    // (their parking volume brakes it on the way).
    for (int v : {0, 2}) {
        SCOPED_TRACE(v);
        play(10, v);
        ASSERT_TRUE(startPlaying());
        kb::GameObject& car = gm->chosenVehicle();
        auto drive = [&](const glm::vec3& target, float run_up, double seconds, auto&& each) {
            const glm::vec3 at = car.transform().position();
            glm::vec3 dir = target - at;
            dir.y = 0.0f;
            dir = glm::normalize(dir);
            glm::vec3 start = target - dir * run_up;
            start.y = at.y + 0.3f;
            car.transform().setPosition(start);
            car.transform().setEulerAngles({0.0f, glm::degrees(std::atan2(dir.x, dir.z)), 0.0f});
            frames(3);
            engine.input().setAxis(kb::kDriveAxis, {0.0f, 1.0f});
            for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
                frames(1);
                each();
            }
            engine.input().setAxis(kb::kDriveAxis, {0.0f, 0.0f});
        };
        const kb::BoxCollider& chassis = car.child(1).component<kb::BoxCollider>();
        // Through a parked car: the chassis's nearest point never goes into it.
        kb::GameObject* parked = findNamed("CrashedCarA");
        ASSERT_NE(parked, nullptr);
        const kb::BoxCollider* body = solidOf(*parked);
        ASSERT_NE(body, nullptr);
        const glm::vec3 was = parked->transform().position();
        float deepest = -1e9f;
        drive(body->worldCenter() + glm::vec3(0.0f, 0.0f, 0.3f), 25.0f, 4.0, [&] {
            const glm::vec3 local =
                glm::inverse(body->transform().rotation()) * (chassis.worldCenter() - body->worldCenter());
            const glm::vec3 h = body->worldHalfExtents() + glm::vec3(0.5f * chassis.size.x);
            deepest = std::max(deepest, std::min({h.x - std::abs(local.x), h.z - std::abs(local.z)}));
        });
        EXPECT_LT(deepest, 0.5f * chassis.size.z + 0.3f) << "drove into the parked car";
        EXPECT_LT(glm::distance(parked->transform().position(), was), 1e-3f);
        // At the fighters, from the far side of their volume.
        const glm::vec3 a = gm->Person1->transform().position(), b = gm->Person2->transform().position();
        float nearest = 1e9f;
        drive(b, 14.0f, 4.0, [&] {
            for (const glm::vec3& p : {a, b}) {
                const glm::vec3 local = glm::inverse(car.transform().rotation()) * (p - chassis.worldCenter());
                const glm::vec3 h = 0.5f * chassis.size;
                const float dx = std::max(std::abs(local.x) - h.x, 0.0f), dz = std::max(std::abs(local.z) - h.z, 0.0f);
                nearest = std::min(nearest, std::hypot(dx, dz));
            }
        });
        EXPECT_GT(nearest, 0.25f) << "drove into the fighters";
        EXPECT_LT(glm::distance(gm->Person1->transform().position(), a), 1e-3f);
        EXPECT_LT(glm::distance(gm->Person2->transform().position(), b), 1e-3f);
    }
}

} // namespace
