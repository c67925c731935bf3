// Every level's content stands where a player expects it in the city: the
// people on the ground of their places (not floating, not sunk, not inside a
// building), the cut scenes' traffic lights beside the queue their level
// holds, the accident of level 11 at its junction, and no vehicle inside
// another or inside a building at the start of any level.

#include "gameplay_fixture.hpp"

#include "actors/BrakeLights.hpp"
#include "actors/Player.hpp"
#include "actors/TrafficSignal.hpp"
#include "content/city/CityLayout.hpp"
#include "content/city/Places.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/Render.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gmtest;
namespace city = kelbrook::city;
using kb::GameObject;

constexpr float kHips = 0.9f; // a person's root over his soles

// The height of the ground at (x, z): a block's pavement or lot, else the road.
float groundAt(float x, float z)
{
    for (int col = 0; col < city::kBlocks; ++col)
        for (int row = 0; row < city::kBlocks; ++row) {
            const city::Block b = city::block(col, row);
            if (x > b.min.x && x < b.max.x && z > b.min.y && z < b.max.y) return city::kPavementTop;
        }
    return 0.0f;
}

bool onRoad(float x, float z)
{
    for (const city::Street& st : city::streets()) {
        const float across = st.axis == city::Axis::NorthSouth ? x - st.at() : z - st.at();
        if (std::abs(across) < st.halfWidth) return true;
    }
    return false;
}

bool under(const GameObject& go, const std::string& prefix) { return go.path().rfind(prefix, 0) == 0; }

// The first object called `name` under `root` (depth first), if any.
const GameObject* partNamed(const GameObject& root, const std::string& name)
{
    for (int i = 0; i < root.transform().childCount(); ++i) {
        const GameObject& c = root.transform().child(i).gameObject();
        if (c.name() == name) return &c;
        if (const GameObject* found = partNamed(c, name)) return found;
    }
    return nullptr;
}

// The solid of the city (a building, a wall, a pump, a bus stop...) that
// holds a point, if any.
const GameObject* solidAt(kb::Engine& engine, glm::vec3 p, const GameObject* self = nullptr)
{
    for (auto& o : engine.activeScene()->objects()) {
        if (!o->activeInHierarchy() || !under(*o, "City/")) continue;
        bool own = false;
        for (const kb::Transform* t = &o->transform(); t && self; t = t->parent()) own = own || t == &self->transform();
        if (own) continue;
        auto* box = o->getComponent<kb::BoxCollider>();
        if (!box || box->isTrigger) continue;
        const glm::vec3 local = o->transform().inverseTransformPoint(p) - box->center;
        if (std::abs(local.x) < box->size.x * 0.5f && std::abs(local.y) < box->size.y * 0.5f &&
            std::abs(local.z) < box->size.z * 0.5f)
            return o.get();
    }
    return nullptr;
}

// A vehicle's footprint on the ground: its box collider's rectangle.
struct Footprint {
    const GameObject* car;
    glm::vec2 centre, along, across; // along: its forward; half lengths below
    float halfLength, halfWidth;
};

Footprint footprintOf(const GameObject& car)
{
    const auto& box = car.component<kb::BoxCollider>();
    const glm::vec3 c = car.transform().transformPoint(box.center);
    const glm::vec3 f = car.transform().rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec2 along = glm::normalize(glm::vec2(f.x, f.z));
    return {&car, {c.x, c.z}, along, {along.y, -along.x}, box.size.z * 0.5f, box.size.x * 0.5f};
}

// Two footprints overlap by more than a few centimetres (separating axes).
bool overlap(const Footprint& a, const Footprint& b)
{
    const glm::vec2 d = b.centre - a.centre;
    for (glm::vec2 axis : {a.along, a.across, b.along, b.across}) {
        auto reach = [&](const Footprint& f) {
            return f.halfLength * std::abs(glm::dot(f.along, axis)) + f.halfWidth * std::abs(glm::dot(f.across, axis));
        };
        if (std::abs(glm::dot(d, axis)) >= reach(a) + reach(b) - 0.05f) return false;
    }
    return true;
}

struct LevelProps : Gameplay {
    std::string where(const GameObject& go) const
    {
        const glm::vec3 p = go.transform().position();
        return go.path() + " at " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    }

    // Stands with his soles on the ground, outside every building.
    void expectStanding(const GameObject& person, int level)
    {
        const glm::vec3 p = person.transform().position();
        EXPECT_NEAR(p.y - kHips, groundAt(p.x, p.z), 0.04f) << "level " << level << ": " << where(person);
        const GameObject* in = solidAt(engine, p + glm::vec3(0.0f, 0.3f, 0.0f));
        EXPECT_EQ(in, nullptr) << "level " << level << ": " << where(person) << " stands inside "
                               << (in ? in->path() : "");
    }
};

TEST_F(LevelProps, PeopleStandOnTheGroundOfTheirPlacesAndNotInsideBuildings)
{
    for (int level = 0; level < 12; ++level) {
        play(level, 1);
        // Who is out at the start of the level, and the inspector's start.
        std::vector<const GameObject*> people{gm->LevelPositions[level].get()};
        for (int i = 0; i < gm->enemyPlayer.length(); ++i)
            if (gm->enemyPlayer[i]->activeInHierarchy()) people.push_back(gm->enemyPlayer[i].get());
        for (GameObject* p : {gm->Person1.get(), gm->Person2.get()})
            if (p->activeInHierarchy()) people.push_back(p);
        for (const GameObject* p : people) expectStanding(*p, level);
        if (level == 10) {
            // The two drivers fight face to face, an arm's length and more apart.
            const kb::Transform &a = gm->Person1->transform(), &b = gm->Person2->transform();
            const glm::vec3 ab = b.position() - a.position();
            EXPECT_GT(glm::dot(a.forward(), glm::normalize(ab)), 0.95f);
            EXPECT_GT(glm::dot(b.forward(), -glm::normalize(ab)), 0.95f);
            EXPECT_GT(glm::length(ab), 1.4f) << "their fists meet between them, not in each other";
            EXPECT_TRUE(gm->Person1->component<kb::Animator>().getBool("Fight"));
            EXPECT_TRUE(gm->Person2->component<kb::Animator>().getBool("Fight"));
        }
        // The drivers wait in their cars until a stop (or the talk of level
        // 2) shows them: no row of people at the High Street junction.
        for (int i : {0, 1, 3, 5}) EXPECT_FALSE(gm->enemyPlayer[i]->activeInHierarchy()) << level << " " << i;
        // The inspector riding is on the bike's seat, not out in the street.
        bool onBike = false;
        for (const kb::Transform* t = gm->VehicalPlayer->transform().parent(); t; t = t->parent())
            onBike = onBike || t == &gm->Vehical[0]->transform();
        EXPECT_TRUE(onBike) << level;
    }
    {
        // And he rides it, seated as the game seats him ("sit" on, which
        // lowers a figure onto a chair but not a rider): the hips just over
        // the saddle, the hands round the grips, the soles on the pegs. (The
        // drawn pose's checks are PersonPoses'.)
        const GameObject& rider = *gm->VehicalPlayer;
        const GameObject& bike = *gm->Vehical[0];
        EXPECT_TRUE(rider.component<kb::Animator>().getBool("sit"));
        const GameObject* seat = partNamed(bike, "Seat");
        const GameObject* hips = partNamed(rider, "Hips");
        ASSERT_TRUE(seat && hips);
        const float saddle = seat->transform().position().y + 0.5f * seat->component<kb::Shape>().size.y;
        EXPECT_NEAR(hips->transform().position().y, saddle + 0.1f, 0.02f) << "on the saddle, not in the bike";
        for (const auto& [arm, grip] : {std::pair{"LeftArm", "GripLeft"}, std::pair{"RightArm", "GripRight"}}) {
            const GameObject* hand = partNamed(*partNamed(rider, arm), "Hand");
            const GameObject* gripGo = partNamed(bike, grip);
            ASSERT_TRUE(hand && gripGo) << arm;
            EXPECT_LT(glm::distance(hand->transform().position(), gripGo->transform().position()), 0.03f)
                << arm << " on the handlebars";
        }
        for (const auto& [leg, peg] : {std::pair{"LeftLeg", "FootPegLeft"}, std::pair{"RightLeg", "FootPegRight"}}) {
            const GameObject* shoe = partNamed(*partNamed(rider, leg), "Shoe");
            const GameObject* pegGo = partNamed(bike, peg);
            ASSERT_TRUE(shoe && pegGo) << leg;
            const glm::vec3 ball = shoe->transform().transformPoint({0.0f, -0.05f, 0.04f});
            const glm::vec3 top = pegGo->transform().transformPoint({0.0f, 0.0175f, 0.0f});
            EXPECT_LT(glm::distance(ball, top), 0.03f) << leg << " on its foot peg";
        }
    }
    // Level 2's driver gets out beside his car at the pump, clear of it.
    play(2, 1);
    GameObject& driver = *gm->enemyPlayer[0];
    driver.setActive(true);
    expectStanding(driver, 2);
    EXPECT_LT(glm::distance(driver.transform().position(), gm->EnemyVehical[3]->transform().position()), 3.0f);
    EXPECT_FALSE(overlap(footprintOf(*gm->EnemyVehical[3]),
        {&driver, {driver.transform().position().x, driver.transform().position().z}, {0, 1}, {1, 0}, 0.3f, 0.3f}));
}

// In the chief's room both sit on chairs, as "sit" seats a person (his
// hips 0.45 m down, his thighs level): the seat just under the thighs, the
// back behind him.
TEST_F(LevelProps, TheChiefAndTheInspectorSitOnChairsThatFitThem)
{
    play(1, 1);
    const GameObject* chief = nullptr;
    for (const auto& o : engine.activeScene()->objects())
        if (o->name() == "Chief") chief = o.get();
    ASSERT_NE(chief, nullptr);
    EXPECT_TRUE(chief->component<kb::Animator>().getBool("sit"));
    const GameObject& visitor = *gm->player->component<Player>().sitPostion;
    for (const auto& [who, chairName] : {std::pair{chief, "ChiefChair"}, std::pair{&visitor, "ChiefVisitorChair"}}) {
        SCOPED_TRACE(chairName);
        const GameObject* chair = nullptr;
        for (const auto& o : engine.activeScene()->objects())
            if (o->name() == chairName && partNamed(*o, "Seat")) chair = o.get();
        ASSERT_NE(chair, nullptr);
        const GameObject* seat = partNamed(*chair, "Seat");
        const GameObject* back = partNamed(*chair, "Back");
        ASSERT_TRUE(seat && back);
        const glm::vec3 at = who->transform().position();
        EXPECT_LT(glm::distance(
                      glm::vec2(at.x, at.z), glm::vec2(seat->transform().position().x, seat->transform().position().z)),
            0.05f);
        const float seatTop = seat->transform().position().y + 0.5f * seat->component<kb::Shape>().size.y;
        const float thighs = at.y - 0.45f - 0.095f; // the seat of the trousers, seated
        EXPECT_NEAR(thighs, seatTop, 0.03f) << "on the seat, not through it or over it";
        EXPECT_LT(glm::dot(back->transform().position() - at, who->transform().forward()), -0.15f)
            << "the back behind him";
    }
}

TEST_F(LevelProps, OnFootTheInspectorStartsClearOfHisLevelsVolumes)
{
    // Standing on one, its talk or its door would act the moment he may move.
    for (int level : {1, 3, 5, 6, 9, 11}) {
        play(level, 1);
        ASSERT_TRUE(startPlaying()) << level;
        const GameObject& inspector = *gm->player;
        const glm::vec3 at = inspector.transform().position();
        for (auto& o : engine.activeScene()->objects()) {
            auto* box = o->getComponent<kb::BoxCollider>();
            if (!box || !box->isTrigger || !o->activeInHierarchy() || o->compareTag("Untagged") ||
                o->compareTag("bike"))
                continue;
            // His feet's box (0.6 m across) against the volume, in its frame.
            const glm::vec3 d = glm::abs(o->transform().inverseTransformPoint(at) - box->center) - box->size * 0.5f;
            const float gap = std::max(d.x, d.z) - 0.3f;
            EXPECT_GT(gap, 0.2f) << "level " << level << ": the inspector starts on " << where(*o) << " (" << o->tag()
                                 << ")";
        }
    }
}

TEST_F(LevelProps, TheCutScenesLightsStandOnThePavementBesideTheQueueTheyHoldAndTurnGreen)
{
    struct Case {
        int level;
        city::Anchor queue; // where the first car of the level's queue waits
    };
    const Case cases[] = {{4, city::jamQueue().front()}, {5, city::place(city::PlaceId::SignalJunction).bay},
        {6, city::place(city::PlaceId::SignalJunction).bay}, {11, city::place(city::PlaceId::AccidentSite).bay}};
    for (const Case& c : cases) {
        play(c.level, 1);
        auto& director = gm->gameObject().component<CutSceenManager>();
        ASSERT_EQ(director.lights.length(), 3);
        for (int i = 0; i < 3; ++i) {
            GameObject& light = *director.lights[i];
            const glm::vec3 p = light.transform().position();
            ASSERT_TRUE(light.activeInHierarchy()) << c.level;
            EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(c.queue.position.x, c.queue.position.z)), 30.0f)
                << c.level << ": " << where(light);
            EXPECT_FALSE(onRoad(p.x, p.z)) << c.level << ": " << where(light);
            EXPECT_NEAR(p.y, groundAt(p.x, p.z), 0.01f) << c.level << ": " << where(light);
            for (float up : {1.0f, 3.6f})
                EXPECT_EQ(solidAt(engine, p + glm::vec3(0.0f, up, 0.0f)), nullptr) << c.level << ": " << where(light);
            // Facing the traffic it holds.
            const glm::vec3 f = light.transform().rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
            const float h = glm::radians(c.queue.heading);
            EXPECT_LT(glm::dot(f, glm::vec3(std::sin(h), 0.0f, std::cos(h))), -0.99f) << c.level;
        }
        // Red until the cut scene starts a light, then amber, then green.
        GameObject& first = *director.lights[0];
        auto lamp = [&](const char* colour) -> const kb::Light& {
            for (auto& o : engine.activeScene()->objects())
                if (o->name() == first.name() + colour) return o->component<kb::Light>();
            throw kb::MissingObject(colour);
        };
        frames(1);
        EXPECT_TRUE(lamp("Red").enabled() && !lamp("Green").enabled()) << c.level;
        first.component<kb::Animator>().setEnabled(true);
        frames(2);
        EXPECT_TRUE(!lamp("Red").enabled() && lamp("Amber").enabled()) << c.level;
        run(1.2);
        EXPECT_TRUE(lamp("Green").enabled() && !lamp("Amber").enabled() && !lamp("Red").enabled()) << c.level;
    }
    // The other levels change no lights and show none.
    for (int level : {0, 3, 7, 10}) {
        play(level, 1);
        auto& director = gm->gameObject().component<CutSceenManager>();
        for (int i = 0; i < director.lights.length(); ++i)
            EXPECT_FALSE(director.lights[i]->activeInHierarchy()) << level;
    }
}

TEST_F(LevelProps, TheJunctionsLightsChangeOnTheirCycleOneLampAHead)
{
    play(3, 1);
    ASSERT_TRUE(startPlaying()); // the instruction holds the clock
    std::vector<TrafficSignal*> junctions;
    for (auto& o : engine.activeScene()->objects())
        if (auto* t = o->getComponent<TrafficSignal>()) junctions.push_back(t);
    ASSERT_EQ(junctions.size(), city::signalJunctions().size());
    // What each head shows: 0 red, 1 amber, 2 green; -1 none or more than one lamp lit.
    auto shows = [](const TrafficSignal::Head& h) {
        const bool r = h.red->enabled(), a = h.amber->enabled(), g = h.green->enabled();
        return r + a + g != 1 ? -1 : r ? 0 : a ? 1 : 2;
    };
    std::vector<std::vector<int>> seen(junctions.size() * 4);
    for (int step = 0; step < 500; ++step) { // 25 s, more than a cycle
        engine.step(0.05f);
        for (std::size_t j = 0; j < junctions.size(); ++j) {
            const auto& heads = junctions[j]->heads;
            ASSERT_EQ(heads.size(), 4u);
            for (std::size_t h = 0; h < 4; ++h) {
                const int now = shows(heads[h]);
                ASSERT_NE(now, -1) << "junction " << j << " head " << h;
                auto& list = seen[j * 4 + h];
                if (list.empty() || list.back() != now) list.push_back(now);
            }
            // The two ways never both go.
            EXPECT_FALSE(shows(heads[0]) == 2 && shows(heads[2]) == 2) << "junction " << j;
            EXPECT_EQ(shows(heads[0]), shows(heads[1]));
            EXPECT_EQ(shows(heads[2]), shows(heads[3]));
        }
    }
    // Every head went through green, amber and red, in that order.
    for (const auto& list : seen) {
        ASSERT_GE(list.size(), 3u);
        for (std::size_t i = 1; i < list.size(); ++i)
            EXPECT_EQ(list[i], (list[i - 1] + 2) % 3) << "green, then amber, then red, then green";
    }
}

TEST_F(LevelProps, TheAccidentIsAtTheMarketStreetJunctionInLevelElevenOnly)
{
    const glm::vec3 site = city::place(city::PlaceId::AccidentSite).anchor.position;
    play(11, 1);
    // The crashed cars and the queue are out from the start; the car that
    // fled (shown when it sets off) waits at the junction too.
    std::vector<GameObject*> accident{gm->Vehiclelvl12_1.get(), gm->Vehiclelvl12_2.get(), gm->Vehiclelvl12.get()};
    for (int i = 0; i < gm->EnemyVehicallvl12.length(); ++i) accident.push_back(gm->EnemyVehicallvl12[i].get());
    for (GameObject* car : accident) {
        if (car != gm->Vehiclelvl12.get()) { EXPECT_TRUE(car->activeInHierarchy()) << car->path(); }
        const glm::vec3 p = car->transform().position();
        EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(site.x, site.z)), 60.0f) << where(*car);
        EXPECT_TRUE(onRoad(p.x, p.z)) << where(*car);
    }
    for (int level : {3, 5, 10}) {
        play(level, 1);
        for (GameObject* car : {gm->Vehiclelvl12_1.get(), gm->Vehiclelvl12_2.get(), gm->EnemyVehicallvl12[0].get()})
            EXPECT_FALSE(car->activeInHierarchy()) << level << " " << car->path();
    }
}

TEST_F(LevelProps, NoVehicleStandsInsideAnotherOrInsideABuildingAtAnyLevelsStart)
{
    for (int vehicle : {0, 1}) {
        for (int level = 0; level < 12; ++level) {
            play(level, vehicle);
            std::vector<Footprint> cars;
            for (auto& o : engine.activeScene()->objects()) {
                if (!o->activeInHierarchy() || !o->getComponent<kb::BoxCollider>()) continue;
                const bool car = under(*o, "PatrolVehicles/") || under(*o, "Offenders/") ||
                    under(*o, "AccidentTraffic/") || under(*o, "Convoy/") || under(*o, "JamTraffic/") ||
                    o->name() == "ParkedCar" || o->name() == "ParkedBus";
                if (!car || o->transform().parent() == nullptr) continue;
                if (o->transform().parent()->parent() != nullptr && o->name() != "ParkedCar" &&
                    o->name() != "ParkedBus")
                    continue; // a part
                cars.push_back(footprintOf(*o));
            }
            ASSERT_GT(cars.size(), 4u) << level;
            for (std::size_t i = 0; i < cars.size(); ++i) {
                const glm::vec3 p = cars[i].car->transform().position();
                const GameObject* in = solidAt(engine, {p.x, 1.0f, p.z}, cars[i].car);
                EXPECT_EQ(in, nullptr) << "level " << level << ": " << where(*cars[i].car) << " inside "
                                       << (in ? in->path() : "");
                for (std::size_t j = i + 1; j < cars.size(); ++j)
                    EXPECT_FALSE(overlap(cars[i], cars[j])) << "level " << level << " vehicle " << vehicle << ": "
                                                            << where(*cars[i].car) << " and " << where(*cars[j].car);
            }
        }
    }
}

} // namespace
