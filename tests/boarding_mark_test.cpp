// Boarding as the tutorial teaches it, on the real scene: the green mark
// beside the door is where the get-in button is offered, and it lies flat
// on the ground there; the parking marks lie on the road.

#include "gameplay_fixture.hpp"

#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/World.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

using gmtest::Gameplay;

namespace {

struct BoardingMarks : Gameplay {
    BoardingMarks() { kb::installWorld(engine); }

    std::optional<float> groundUnder(const glm::vec3& p)
    {
        const auto hit = kb::Physics::raycast(
            engine, p + glm::vec3(0.0f, 2.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 5.0f, kb::LayerMask::all());
        if (!hit) return std::nullopt;
        return hit->point.y;
    }
};

TEST_F(BoardingMarks, StandingOnTheGreenMarkOffersTheSeatAndTheMarkLiesFlatBesideTheDoor)
{
    // Level 5 lets him board once its instruction is confirmed; each
    // vehicle, and the bike leaning on a kerb (a lean the mark does not take).
    for (int v : {0, 1, 2, 3}) {
        SCOPED_TRACE(v);
        play(5, v);
        ASSERT_TRUE(startPlaying());
        kb::GameObject& mark = *gm->VehicalPikups[v];
        ASSERT_TRUE(mark.activeInHierarchy());
        kb::GameObject& car = gm->chosenVehicle();
        if (v == 0) {
            car.transform().setEulerAngles(car.transform().eulerAngles() + glm::vec3(0.0f, 0.0f, 12.0f));
            frames(1);
        }
        frames(2);
        const glm::vec3 at = mark.transform().position();
        EXPECT_GT(glm::dot(mark.transform().up(), glm::vec3(0.0f, 1.0f, 0.0f)), 0.999f) << "the mark is tilted";
        const auto ground = groundUnder(at);
        ASSERT_TRUE(ground);
        EXPECT_NEAR(at.y, *ground, 0.06f) << "the mark is off the ground";
        // Beside the driver's door: off the vehicle's left side, level with its middle.
        const glm::vec3 local = car.transform().inverseTransformPoint(at);
        EXPECT_LT(local.x, -0.9f);
        EXPECT_LT(std::abs(local.z), 0.5f);
        // He stands on it, well clear of the vehicle's own box.
        EXPECT_FALSE(shown(gm->sitCarbtn) || shown(gm->sitbikebtn));
        gm->player->transform().setPosition(at + glm::vec3(0.0f, 0.95f, 0.0f));
        frames(3);
        EXPECT_TRUE(shown(v == 0 ? gm->sitbikebtn : gm->sitCarbtn)) << "no seat offered on the mark";
    }
}

TEST_F(BoardingMarks, TheParkingMarksLieOnTheRoadInTheirLane)
{
    // Level 0's parking disc and the rings of the parking volumes: each on
    // the road (nothing of the pavement under its edge), and flat on it.
    struct Case {
        int level;
        bool disc; // the next objective's own disc, else the parking volume's ring
    };
    for (Case c : {Case{0, true}, Case{2, false}, Case{8, false}, Case{10, false}}) {
        SCOPED_TRACE(c.level);
        play(c.level, 1);
        ASSERT_TRUE(startPlaying());
        kb::GameObject& group = child(root(), 0);
        const kb::Shape* ring = nullptr;
        if (c.disc) {
            ring = &child(group, 0).component<kb::Shape>();
        } else {
            for (auto* t : group.transform().children())
                if (t->gameObject().compareTag("wpark") && t->childCount() > 0)
                    ring = t->child(0).gameObject().getComponent<kb::Shape>();
        }
        ASSERT_NE(ring, nullptr);
        const kb::Transform& t = ring->transform();
        const glm::vec3 middle = t.position();
        const auto road = groundUnder(middle);
        ASSERT_TRUE(road);
        EXPECT_NEAR(middle.y, *road, 0.1f) << "not on the road";
        for (glm::vec3 edge : {t.right(), -t.right(), t.forward(), -t.forward()}) {
            const float reach = 0.5f *
                (std::abs(glm::dot(edge, t.right())) * ring->size.x +
                    std::abs(glm::dot(edge, t.forward())) * ring->size.z);
            const auto under = groundUnder(middle + edge * reach);
            ASSERT_TRUE(under);
            EXPECT_NEAR(*under, *road, 0.02f) << "its edge lies on the kerb";
        }
    }
}

} // namespace
