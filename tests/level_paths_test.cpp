// The levels played through on the real world (Bullet and Recast), the way a
// player gets through them: the inspector and the vehicle are put where the
// player would walk or drive them (the physics reports the contacts), and
// the buttons the player would press are pressed. Each path goes as far as
// this part of the game takes it: to the win, or to the talk that the
// dialogue takes on from there.

#include "gameplay_fixture.hpp"

#include "actors/otherPlayer.hpp"
#include "actors/VehicleCamera.hpp"
#include "content/city/City.hpp"
#include "content/city/Places.hpp"
#include "platform/physics/Grounding.hpp"
#include "platform/physics/Navigation.hpp"
#include "platform/physics/PathMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Minimap.hpp"
#include "platform/World.hpp"

#include <glm/trigonometric.hpp>

#include <cmath>

using gmtest::Gameplay;

namespace {

struct LevelPath : Gameplay {
    LevelPath() { kb::installWorld(engine); }

    // Stand the inspector (or drive the vehicle) onto a place; the physics
    // reports the contact in the next fixed step.
    void walkTo(const kb::GameObject& place)
    {
        gm->player->transform().setPosition(place.transform().position());
        frames(3);
    }
    void driveTo(const kb::GameObject& place)
    {
        gm->chosenVehicle().transform().setPosition(place.transform().position() + glm::vec3(0.0f, 0.2f, 0.0f));
        frames(3);
    }
    kb::GameObject& objective(int i) { return child(child(root(), 0), i); }
    kb::GameObject& named(kb::GameObject& parent, const std::string& name)
    {
        for (auto* c : parent.transform().children())
            if (c->gameObject().name() == name) return c->gameObject();
        ADD_FAILURE() << "no " << name << " under " << parent.name();
        return parent;
    }
    kb::GameObject& places() { return named(root(), "Places"); }
    bool press(const std::string& op)
    {
        const bool ok = engine.pressButton(op);
        EXPECT_TRUE(ok) << op << " is not on screen";
        return ok;
    }
    // Walk up to the vehicle and get in.
    void board()
    {
        ASSERT_TRUE(gm->chosenVehicle().component<kb::BoxCollider>().enabled()) << "the vehicle can't be boarded";
        walkTo(gm->chosenVehicle());
        ASSERT_TRUE(press("sitOnCar"));
        run(1.3);
        ASSERT_FALSE(shown(gm->player));
    }
    void leave()
    {
        ASSERT_TRUE(runUntil([this] { return shown(gm->LeavCarbtn) || shown(gm->Leavbikebtn); }, 3.0));
        ASSERT_TRUE(press("LeavtheCar"));
        run(2.2);
        ASSERT_TRUE(shown(gm->player));
    }
    bool won() { return sent("Level Success" + std::to_string(gm->Level) + "1"); }
    bool says(const std::string& line)
    {
        return runUntil([&] { return shown(gm->DialogBox) && gm->dialog_Text->text == line; }, 5.0);
    }
};

const int kVehicles[] = {0, 1, 2, 3};

TEST_F(LevelPath, LevelZeroParkGetOutTicketTheCitizenAndGetBackIn)
{
    for (int v : kVehicles) {
        SCOPED_TRACE(v);
        play(0, v);
        ASSERT_TRUE(startPlaying());
        driveTo(objective(0));
        EXPECT_TRUE(traced("trigger " + gm->chosenVehicle().name() + " wpark"));
        leave();
        EXPECT_TRUE(gm->EnemyVehical[0]->component<kb::MinimapMarker>().enabled()) << "the citizen on the map";
        walkTo(*gm->EnemyVehical[0]);
        EXPECT_TRUE(shown(gm->chalanbutton));
        // The ticket's talk ends by showing the vehicle's boarding point;
        // then the inspector takes his seat, and that wins the level.
        gm->VehicalPikups[v]->setActive(true);
        board();
        ASSERT_TRUE(runUntil([this] { return won(); }, 2.0));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(LevelPath, LevelsOneAndNineWalkThroughTheDoorsAndSitWithTheChief)
{
    for (int level : {1, 9}) {
        SCOPED_TRACE(level);
        play(level, 2);
        ASSERT_TRUE(startPlaying());
        ASSERT_TRUE(shown(gm->joystick));
        if (level == 1) {
            walkTo(*gm->Doors[3]);
            walkTo(*gm->Doors[2]);
            walkTo(named(places(), "DoorsSwap"));
            EXPECT_TRUE(traced("trigger Inspector chng1"));
        }
        walkTo(named(places(), "SitDown"));
        ASSERT_TRUE(press("Sit"));
        EXPECT_TRUE(says("Inspector : Hello Sir"));
        if (level == 1) {
            // The chief's talk ends by showing the way out.
            objective(0).setActive(true);
            walkTo(objective(0));
            ASSERT_TRUE(runUntil([this] { return won(); }, 1.0));
        }
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(LevelPath, LevelTwoParksAtTheStationAndMeetsTheDriverAtThePump)
{
    for (int v : kVehicles) {
        SCOPED_TRACE(v);
        play(2, v);
        ASSERT_TRUE(startPlaying());
        driveTo(named(child(root(), 0), "FuelStation"));
        leave();
        ASSERT_TRUE(runUntil([this] { return shown(gm->smallIns); }, 20.0)) << "the traffic scene after leaving";
        ASSERT_TRUE(press("SIOk"));
        walkTo(*gm->EnemyVehical[3]);
        EXPECT_TRUE(says("Hello! Mr. Get out of the Car..."));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(LevelPath, LevelThreeTheSpeedingCarPassesTheBoardingVolumeAndIsStopped)
{
    for (int v : kVehicles) {
        SCOPED_TRACE(v);
        play(3, v);
        // It sets off at the level's start, but slowly: the boarding volume
        // lies beyond where it gets before the player has read the
        // instruction, so the cut scene shows no run button and the vehicle
        // can't be boarded yet.
        bool early = false;
        auto handedOver = [&] {
            early = early || shown(gm->JoyStickSpedbtn) || gm->chosenVehicle().component<kb::BoxCollider>().enabled();
            return false;
        };
        ASSERT_TRUE(runUntil([&] { return handedOver() || shown(gm->instructionPopUp); }));
        runUntil(handedOver, 3.0); // the instruction stops the game a moment after it shows
        EXPECT_FALSE(early) << "the run button or the boarding came before the instruction";
        ASSERT_TRUE(press("StartOk"));
        // It drives down the avenue on the navigation mesh.
        ASSERT_TRUE(runUntil([&] { return gm->chosenVehicle().component<kb::BoxCollider>().enabled(); }, 30.0))
            << "the speeding car never reached the boarding volume";
        board();
        driveTo(*gm->EnemyVehical[2]);
        EXPECT_TRUE(says("Inspector : I waved you to stop & you kept on driving?"));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(LevelPath, LevelFiveFollowsTheCarThatRanTheSignal)
{
    for (int v : kVehicles) {
        SCOPED_TRACE(v);
        play(5, v);
        ASSERT_TRUE(startPlaying());
        EXPECT_EQ(gm->mainCam->component<VehicleCamera>().target.get(), &gm->player->transform())
            << "the camera watches the walking inspector";
        board();
        kb::GameObject& offender = *gm->EnemyVehical[4];
        const glm::vec3 from = gm->VehicalPositions[5]->transform().position();
        EXPECT_GT(glm::distance(offender.transform().position(), from), 30.0f) << "it drove off";
        driveTo(offender);
        EXPECT_TRUE(says("Inspector : you violate the traffic signal. why?"));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

TEST_F(LevelPath, LevelSixTheJaywalkerStopsAtTheKerbAndIsTalkedTo)
{
    play(6, 1);
    ASSERT_TRUE(startPlaying());
    // The clearing's end sets the jaywalker off.
    kb::GameObject& walker = *gm->enemyPlayer[4];
    walker.component<otherPlayer>().setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return !walker.component<kb::PathMover>().enabled(); }, 30.0))
        << "he never reached the far kerb";
    walkTo(named(places(), "JaywalkerTalk"));
    EXPECT_TRUE(says("Inspector : Mr. You crossed the road else the Zebra Crossing...."));
    EXPECT_TRUE(stops().empty()) << stops().front();
}

TEST_F(LevelPath, LevelSixTheJaywalkerWaitsAtTheKerbBesideTheTalk)
{
    play(6, 1);
    ASSERT_TRUE(startPlaying());
    kb::GameObject& walker = *gm->enemyPlayer[4];
    walker.component<otherPlayer>().setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return traced("trigger " + walker.name() + " cc"); }, 30.0))
        << "his kerb never stopped him";
    const glm::vec3 stood = walker.transform().position();
    const glm::vec3 talk = named(places(), "JaywalkerTalk").transform().position();
    EXPECT_LT(glm::distance(stood, talk), 3.0f) << "he waits where the inspector will talk to him";
    walkTo(named(places(), "JaywalkerTalk"));
    ASSERT_TRUE(says("Inspector : Mr. You crossed the road else the Zebra Crossing...."));
    EXPECT_LT(glm::distance(walker.transform().position(), gm->player->transform().position()), 3.0f);
    run(5.0);
    EXPECT_LT(glm::distance(walker.transform().position(), stood), 0.05f) << "and stays there";
}

TEST_F(LevelPath, OnFootTheInspectorNeitherShovesNorWalksThroughThePatrolVehicle)
{
    // Level 5 he walks up to the vehicle to board it; in level 3, before the
    // speeding car has passed, its boarding box is off and he walks on at it.
    struct Case {
        int level, vehicle;
        glm::vec3 from; // the side walked at, the vehicle's own axes
    };
    for (Case c : {Case{5, 0, {1.0f, 0.0f, 0.0f}}, Case{5, 2, {1.0f, 0.0f, 0.0f}}, Case{5, 1, {0.0f, 0.0f, 1.0f}},
             Case{3, 0, {-1.0f, 0.0f, 0.0f}}, Case{3, 3, {1.0f, 0.0f, 0.0f}}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " vehicle " << c.vehicle);
        play(c.level, c.vehicle);
        ASSERT_TRUE(startPlaying());
        gm->player->setActive(true);
        gm->joystick->setActive(true);
        run(1.0);
        kb::GameObject& car = gm->chosenVehicle();
        const kb::Transform& at = car.transform();
        const glm::vec3 half = 0.5f * car.child(1).component<kb::BoxCollider>().size;
        const float out = glm::dot(glm::abs(c.from), half);
        const glm::vec3 parked = at.position();
        glm::vec3 start = at.transformPoint(c.from * (out + 2.5f));
        const auto ground = kb::Physics::raycast(
            engine, glm::vec3(start.x, start.y + 3.0f, start.z), {0.0f, -1.0f, 0.0f}, 6.0f, kb::LayerMask::all());
        ASSERT_TRUE(ground);
        kb::Transform& inspector = gm->player->transform();
        start.y = ground->point.y + gm->player->component<kb::GroundFollower>().footOffset;
        inspector.setPosition(start);
        const glm::vec3 toward = glm::normalize(glm::vec3(parked.x - start.x, 0.0f, parked.z - start.z));
        inspector.setEulerAngles({0.0f, glm::degrees(std::atan2(toward.x, toward.z)), 0.0f});
        frames(2);
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 1.0f});
        float moved = 0.0f, deepest = -1e9f;
        for (int f = 0; f < 240; ++f) {
            frames(1);
            moved = std::max(moved, glm::distance(at.position(), parked));
            const glm::vec3 local = at.inverseTransformPoint(inspector.position());
            deepest = std::max(deepest, out - std::abs(glm::dot(local, c.from)));
        }
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 0.0f});
        EXPECT_LT(moved, 0.05f) << "a person does not move a car";
        EXPECT_LT(deepest, 0.0f) << "nor walk into one";
        if (c.level == 5) { EXPECT_TRUE(shown(gm->sitCarbtn) || shown(gm->sitbikebtn)) << "he reached its door"; }
    }
}

TEST_F(LevelPath, LevelsSevenEightAndTenDriveToTheirPlaceAndGetOut)
{
    struct Case {
        int level;
        const char* place;
        int newLeave;
    };
    for (Case c : {Case{7, "LostChild", 0}, Case{8, "ChildHome", 1}, Case{10, "Market", 2}}) {
        for (int v : kVehicles) {
            SCOPED_TRACE(testing::Message() << "level " << c.level << " vehicle " << v);
            play(c.level, v);
            ASSERT_TRUE(startPlaying());
            driveTo(named(child(root(), 0), c.place));
            leave();
            EXPECT_LT(
                glm::distance(gm->player->transform().position(), gm->newLeave[c.newLeave]->transform().position()),
                0.5f);
            EXPECT_TRUE(stops().empty()) << stops().front();
        }
    }
}

TEST_F(LevelPath, LevelElevenTheVehicleCanBeBoardedAtTheAccident)
{
    for (int v : kVehicles) {
        SCOPED_TRACE(v);
        play(11, v);
        ASSERT_TRUE(startPlaying());
        board();
        // The fleeing car, once the clearing has let it go.
        kb::GameObject& fleeing = *gm->Vehiclelvl12;
        fleeing.setActive(true);
        fleeing.setTag("stop");
        driveTo(fleeing);
        EXPECT_TRUE(says("Inspector : I waved you to stop & you kept on driving?"));
        EXPECT_TRUE(stops().empty()) << stops().front();
    }
}

} // namespace

TEST_F(LevelPath, OnFootThroughTheStationDoorTheCameraComesInWithTheInspector)
{
    // Two steps inside the police station, facing in: the camera behind him
    // would stand in the street beyond the front wall and show the wall; it
    // pulls in in front of it, inside, where nothing hides him.
    namespace city = kelbrook::city;
    play(9, 2);
    ASSERT_TRUE(startPlaying());
    const city::Place& station = city::place(city::PlaceId::PoliceStation);
    const float h = glm::radians(station.door.heading);
    const glm::vec3 in(std::sin(h), 0.0f, std::cos(h));
    kb::Transform& inspector = gm->player->transform();
    inspector.setPosition(station.door.position + in * 2.0f + glm::vec3(0.0f, 0.9f, 0.0f));
    inspector.setEulerAngles({0.0f, station.door.heading, 0.0f});
    run(1.5);
    const auto& view = gm->mainCam->component<VehicleCamera>();
    ASSERT_EQ(view.target.get(), &inspector);
    const glm::vec3 eye = gm->mainCam->transform().position();
    const glm::vec3 pivot = inspector.position() + glm::vec3(0.0f, view.height, 0.0f);
    EXPECT_GT(glm::dot(eye - station.door.position, in), 0.0f) << "the camera stayed in the street";
    const glm::vec3 toEye = eye - pivot;
    EXPECT_FALSE(kb::Physics::raycast(
        engine, pivot, glm::normalize(toEye), glm::length(toEye) - 0.05f, kb::LayerMask::layer(city::kBuildingLayer)))
        << "a wall stands between the camera and the inspector";
}

namespace {

// One of the city's solid props, found by its collider's object name, and
// the side (in its own axes) the inspector walks at it from.
struct PropWalk {
    int level; // played in
    const char* name;
    glm::vec3 from; // unit, the prop's local axes
    // In the festival week's decoration, which the level's cut scene clears
    // away: kept for the walk (the level is played with it still standing).
    bool decoration = false;
};

} // namespace

TEST_F(LevelPath, OnFootTheInspectorStopsAtTheCitysPropsAndTheCameraKeepsOutOfThem)
{
    // Walked straight at each (a bench, a street lamp's pole, a parked car,
    // the bus at its stop from the road ahead of it,
    // a traffic light's pole, a bus stop from behind its glass, a tree, a
    // pump, the lost child's garden fence from the street and from the
    // neighbour's garden, the school's fence, a flower tub on the avenue,
    // and in level 6 one of the cut scene's own lights) he stands in front
    // of it, not inside it; the chase camera's sight stops at it too.
    namespace city = kelbrook::city;
    const PropWalk walks[] = {
        {1, "Bench", {0.0f, 0.0f, 1.0f}},
        {1, "Pole", {0.0f, 0.0f, -1.0f}},
        {1, "ParkedCar", {0.0f, 0.0f, 1.0f}},
        {1, "ParkedBus", {0.0f, 0.0f, 1.0f}},
        {1, "Signal0_0Pole", {0.0f, 0.0f, -1.0f}},
        {1, "BusStop", {0.0f, 0.0f, -1.0f}},
        {1, "Trunk", {1.0f, 0.0f, 0.0f}},
        {1, "Pump", {0.0f, 0.0f, 1.0f}},
        {1, "GardenFenceFront", {0.0f, 0.0f, 1.0f}},
        {1, "GardenFence", {-1.0f, 0.0f, 0.0f}},
        {1, "Fence", {0.0f, 0.0f, -1.0f}},
        {2, "FlowerTub", {0.0f, 0.0f, 1.0f}, true},
        {6, "Signal1Pole", {0.0f, 0.0f, -1.0f}},
    };
    const kb::LayerMask solid = kb::LayerMask::layer(city::kBuildingLayer) | kb::LayerMask::layer(city::kPropLayer);
    int level = -1;
    for (const PropWalk& walk : walks) {
        SCOPED_TRACE(walk.name);
        if (walk.level != level) {
            level = walk.level;
            play(level, 0);
            if (walk.decoration) gm->Env = nullptr; // the cut scene leaves it standing
            ASSERT_TRUE(startPlaying());
            // On foot, as a level hands him the joystick when he gets out.
            gm->player->setActive(true);
            gm->joystick->setActive(true);
            run(0.5);
        }
        kb::GameObject& inspector = *gm->player;
        const auto& feet = inspector.component<kb::GroundFollower>();
        const kb::LayerMask sight = gm->mainCam->component<VehicleCamera>().lineOfSightMask;
        // The first of its kind with a clear way to it: 2.5 m out from its
        // side, his hips over the ground there, nothing else in between.
        kb::BoxCollider* prop = nullptr;
        glm::vec3 start{0.0f}, toward{0.0f}, half{0.0f};
        float gap = 0.0f;
        for (auto& o : engine.activeScene()->objects()) {
            auto* box = o->getComponent<kb::BoxCollider>();
            if (prop || o->name() != walk.name || !o->activeInHierarchy() || !box) continue;
            const kb::Transform& at = box->transform();
            half = 0.5f * box->size;
            const float out = glm::dot(glm::abs(walk.from), half);
            start = at.transformPoint(box->center + walk.from * (out + 2.5f));
            const auto ground = kb::Physics::raycast(
                engine, glm::vec3(start.x, 2.5f, start.z), {0.0f, -1.0f, 0.0f}, 3.0f, kb::LayerMask::all());
            if (!ground || ground->point.y > city::kPavementTop + 0.05f) continue; // the street or a pavement
            start.y = ground->point.y + feet.footOffset;
            toward = box->worldCenter() - start;
            toward.y = 0.0f;
            const float toCentre = glm::length(toward);
            gap = toCentre - out;
            toward = glm::normalize(toward);
            // Knee-high (the bench, the tub) and chest-high (the tree's trunk).
            const glm::vec3 soles = start - glm::vec3(0.0f, feet.footOffset, 0.0f);
            std::optional<kb::RaycastHit> first;
            for (float h : {0.4f, 0.8f}) {
                const auto hit = kb::Physics::raycast(engine, soles + glm::vec3(0.0f, h, 0.0f), toward, 10.0f, solid);
                if (hit && (!first || hit->distance < first->distance)) first = hit;
            }
            if (first && first->collider == box) prop = box;
        }
        ASSERT_NE(prop, nullptr) << "none with a clear way to it";
        const kb::Transform& at = prop->transform();
        bool seen = false; // at knee or chest height, as it was found
        for (float h : {0.4f, 0.8f})
            seen = seen ||
                kb::Physics::raycast(
                    engine, start + glm::vec3(0.0f, h - feet.footOffset, 0.0f), toward, gap + glm::length(half), sight)
                    .has_value();
        EXPECT_TRUE(seen) << "the camera sees through it";
        inspector.transform().setPosition(start);
        inspector.transform().setEulerAngles({0.0f, glm::degrees(std::atan2(toward.x, toward.z)), 0.0f});
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 1.0f});
        float deepest = -1e9f;
        for (int f = 0; f < 150; ++f) {
            frames(1);
            const glm::vec3 local = at.inverseTransformPoint(inspector.transform().position()) - prop->center;
            const float dx = std::max(std::abs(local.x) - half.x, 0.0f),
                        dz = std::max(std::abs(local.z) - half.z, 0.0f);
            deepest = std::max(deepest, feet.radius - std::sqrt(dx * dx + dz * dz));
        }
        engine.input().setAxis("Move_Turn_Joystick", {0.0f, 0.0f});
        frames(1);
        const glm::vec3 p = inspector.transform().position();
        EXPECT_LT(deepest, 0.03f) << "walked into it";
        EXPECT_NEAR(glm::dot(p - start, toward), gap - feet.radius, 0.1f) << "stopped at it, walking up to it";
    }
}

TEST_F(LevelPath, InLevelOneTheCameraStaysInTheRoomWithTheInspector)
{
    // Along his way into the station and to the chief's desk, turned every
    // way: the camera never stands inside anything solid (a room's wall, a
    // door leaf, the desk) and nothing solid stands between it and his head.
    play(1, 2);
    ASSERT_TRUE(startPlaying());
    kb::Transform& inspector = gm->player->transform();
    const auto& view = gm->mainCam->component<VehicleCamera>();
    std::vector<glm::vec3> stops;
    for (kb::GameObject* at :
        {&*gm->Doors[3], &*gm->Doors[2], &named(places(), "DoorsSwap"), &named(places(), "SitDown")})
        stops.push_back(at->transform().position());
    for (std::size_t i = 0, n = stops.size(); i + 1 < n; ++i) stops.push_back(0.5f * (stops[i] + stops[i + 1]));
    auto inside = [&](const glm::vec3& p) -> const kb::BoxCollider* {
        for (auto* box : engine.findObjectsOfType<kb::BoxCollider>()) {
            if (box->isTrigger || !box->takesPart() || &box->gameObject() == gm->player) continue;
            // Closer than the lens's near plane counts as inside: the wall
            // fills the picture.
            const glm::vec3 local = glm::abs(box->transform().inverseTransformPoint(p) - box->center);
            const glm::vec3 scale = box->worldHalfExtents() / glm::max(0.5f * glm::abs(box->size), glm::vec3(1e-6f));
            const glm::vec3 half = 0.5f * glm::abs(box->size) + 0.15f / glm::max(scale, glm::vec3(1e-6f));
            if (local.x < half.x && local.y < half.y && local.z < half.z) return box;
        }
        return nullptr;
    };
    for (const glm::vec3& stop : stops) {
        for (float heading = 0.0f; heading < 360.0f; heading += 45.0f) {
            SCOPED_TRACE(testing::Message() << "at " << stop.x << "," << stop.z << " facing " << heading);
            inspector.setPosition(stop);
            inspector.setEulerAngles({0.0f, heading, 0.0f});
            run(1.0);
            ASSERT_EQ(view.target.get(), &inspector);
            const glm::vec3 eye = gm->mainCam->transform().position();
            const glm::vec3 head = view.pivot();
            EXPECT_LE(head.y, inspector.position().y + view.height + 1e-4f);
            const kb::BoxCollider* in = inside(eye);
            EXPECT_EQ(in, nullptr) << "the camera stands inside " << (in ? in->gameObject().name() : "");
            const glm::vec3 toEye = eye - head;
            if (glm::length(toEye) < 0.05f) continue;
            const auto hit =
                kb::Physics::raycast(engine, head, glm::normalize(toEye), glm::length(toEye), kb::LayerMask::all());
            EXPECT_FALSE(hit) << (hit ? hit->collider->gameObject().name() : "") << " stands between them";
        }
    }
}
