// Navigation behind the NavMeshAgent component: the mesh from the scene's
// static geometry, agents that walk around walls, keep to the mesh and make
// way for each other, destinations off the mesh, speeds changed every frame,
// and the mesh cache.

#include "WorldTestKit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

using namespace worldtest;

namespace {

// What walkingPlayer does: send the agent to its destination every frame.
struct Walker : kb::Component {
    // Filled in by agent(). update() looks it up afresh each frame and sets nothing when the
    // lookup gives null.
    kb::Ref<kb::Transform> desti;
    void update() override
    {
        // The same destination is set again every frame, even after arrival, so the hasPath()
        // checks below also require that a repeated request does not give an arrived agent a new
        // path.
        if (auto* t = desti.get()) gameObject().component<kb::NavMeshAgent>().setDestination(t->position());
    }
};

// What the level-3 chase and OtherVehicalManager do together: +5 every
// frame, back to 15 once it reaches 25.
struct Chaser : kb::Component {
    // The peak of the agent's real velocity, not of its speed setting. The test reads it after the
    // run.
    float fastest = 0.0f;
    void update() override
    {
        auto& agent = gameObject().component<kb::NavMeshAgent>();
        agent.speed += 5.0f;
        // Starting from 8, the setting runs 13, 18, 23, then 28 is cut to 15, and from there it
        // alternates between 20 and 15. It never leaves update() at 25 or more.
        if (agent.speed >= 25.0f) agent.speed = 15.0f;
        fastest = std::max(fastest, glm::length(agent.velocity()));
    }
};

// Makes two objects: the walking box, and an object called name + "Target" that marks its goal.
// The Walker reads the target's transform every frame, so moving the target would redirect the
// agent. Returns the walking box so that a test can add to it.
kb::GameObject& agent(kb::Scene& s, const std::string& name, glm::vec3 at, glm::vec3 destination, float speed = 3.5f)
{
    auto& g = box(s, name, at, {0.8f, 1.8f, 0.8f});
    // Half the 1.8 height: it raises the collider's centre above the object's position, which the
    // tests place at y = 0 and expect to stay near it.
    g.component<kb::BoxCollider>().center = {0.0f, 0.9f, 0.0f};
    body(g, 1.0f, true);
    g.addComponent<kb::NavMeshAgent>().speed = speed;
    auto& target = s.create(name + "Target");
    target.transform().setPosition(destination);
    g.addComponent<Walker>().desti = kb::Ref<kb::Transform>(&target.transform());
    return g;
}

// A 60 x 60 yard with a 20 m wall across its middle.
void yard(kb::Scene& s)
{
    ground(s, 60.0f);
    box(s, "Wall", {0.0f, 1.0f, 0.0f}, {20.0f, 2.0f, 1.0f});
}

// Half of the 20 x 1 footprint that both walls here have, with height ignored. The comparison is
// strict and looks at a point, not at an agent's width: (9.9, 0.4) is inside, (10, 0) is not.
bool insideWall(const glm::vec3& p) { return std::fabs(p.x) < 10.0f && std::fabs(p.z) < 0.5f; }

// Leaves out y, so a small height difference between agent and goal does not count as distance
// still to go.
float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

} // namespace

TEST(Navigation, AgentWalksAroundAWallToItsDestination)
{
    World w([](kb::Scene& s) {
        yard(s);
        // The straight line at x = 0 runs through the middle of the wall, so arriving without
        // entering it takes a detour past x = 10 or x = -10.
        agent(s, "Walker", {0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 10.0f});
    });
    ASSERT_TRUE(w.navigation().hasMesh());
    auto& t = w.find("Walker").transform();
    float widest = 0.0f;
    bool arrived = false;
    // At most 1000 frames, 20 s at 50 frames a second, so an agent that gets stuck fails the
    // arrival check instead of hanging the test.
    for (int f = 0; f < 50 * 20 && !arrived; ++f) {
        w.frames(1);
        ASSERT_FALSE(insideWall(t.position())) << "frame " << f << " at " << t.position().x << ", " << t.position().z;
        EXPECT_NEAR(t.position().y, 0.0f, 0.25f);
        widest = std::max(widest, std::fabs(t.position().x));
        // Both halves are needed: having no path could also mean the agent gave up elsewhere, and
        // being near the goal could mean it is still moving.
        arrived = !w.get<kb::NavMeshAgent>("Walker").hasPath() && flatDistance(t.position(), {0, 0, 10}) < 0.2f;
    }
    EXPECT_TRUE(arrived) << "ended at " << t.position().x << ", " << t.position().z;
    EXPECT_GT(widest, 10.0f) << "went round the wall's end";
    // Standing at the end: it stays.
    glm::vec3 at = t.position();
    w.seconds(1.0f);
    EXPECT_LT(flatDistance(t.position(), at), 0.01f);
    EXPECT_EQ(glm::length(w.get<kb::NavMeshAgent>("Walker").velocity()), 0.0f);
}

TEST(Navigation, PathCornersGoAroundTheWallAndEndAtTheGoal)
{
    World w(yard);
    std::vector<glm::vec3> corners;
    ASSERT_TRUE(w.navigation().findPath({0, 0, -10}, {0, 0, 10}, corners));
    ASSERT_GE(corners.size(), 2u);
    EXPECT_LT(flatDistance(corners.back(), {0, 0, 10}), 0.05f);
    // Starts at the path's own start, so the first leg is sampled as well as those between
    // corners.
    glm::vec3 from(0, 0, -10);
    for (auto& c : corners) {
        // Steps of a twentieth of a leg. On the straight 20 m line the samples would be 1 m apart
        // and the middle one would fall at about z = 0, inside the wall.
        for (float k = 0.0f; k <= 1.0f; k += 0.05f) EXPECT_FALSE(insideWall(glm::mix(from, c, k)));
        from = c;
    }
}

TEST(Navigation, DestinationOffTheMeshLeadsToTheNearestReachablePoint)
{
    World w([](kb::Scene& s) {
        yard(s);
        agent(s, "Walker", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 45.0f}); // 15 m beyond the yard's edge
    });
    w.seconds(12.0f);
    glm::vec3 p = w.find("Walker").transform().position();
    // The ground ends at z = 30. The agent must come within 1.5 m of that edge but stay on the
    // yard.
    EXPECT_GT(p.z, 28.5f);
    EXPECT_LT(p.z, 30.0f);
    // The Walker still asks for z = 45 each frame, so the path must count as finished at the
    // substitute point, 15 m or more short of the request.
    EXPECT_FALSE(w.get<kb::NavMeshAgent>("Walker").hasPath()) << "arrived where it could";
    std::vector<glm::vec3> corners;
    ASSERT_TRUE(w.navigation().findPath({0, 0, 10}, {0, 0, 45}, corners));
    EXPECT_GT(corners.back().z, 28.5f);
    EXPECT_LT(corners.back().z, 30.0f);
}

TEST(Navigation, SpeedRaisedEveryFrameAndCappedBehaves)
{
    World w([](kb::Scene& s) {
        ground(s, 80.0f);
        auto& a = agent(s, "Offender", {0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 30.0f}, 8.0f);
        a.component<kb::NavMeshAgent>().acceleration = 40.0f;
        a.addComponent<Chaser>();
    });
    auto& t = w.find("Offender").transform();
    // One frame first, so that the Walker has set its destination. Without a path the loop below
    // would end at once.
    w.frames(1);
    int frames = 1;
    while (w.get<kb::NavMeshAgent>("Offender").hasPath() && frames < 50 * 10) {
        w.frames(1);
        ++frames;
        ASSERT_LT(std::fabs(t.position().x), 1.0f) << "kept its line";
        ASSERT_NEAR(t.position().y, 0.0f, 0.25f);
    }
    EXPECT_LT(flatDistance(t.position(), {0, 0, 30}), 0.1f);
    // 60 m takes 200 frames at 15 m/s and 150 at 20 m/s. The limit of 250 leaves the rest for
    // speeding up and braking.
    EXPECT_LT(frames, 50 * 5) << "60 m at 15 to 20 m/s, after speeding up and before slowing down";
    EXPECT_LE(w.get<Chaser>("Offender").fastest, 25.0f + 1e-3f);
    EXPECT_GT(w.get<Chaser>("Offender").fastest, 15.0f);
}

TEST(Navigation, AgentsMeetingHeadOnMakeWayForEachOther)
{
    World w([](kb::Scene& s) {
        ground(s, 60.0f);
        // A street 6 m wide between two rows of buildings.
        box(s, "North", {0.0f, 2.0f, 5.0f}, {40.0f, 4.0f, 4.0f});
        // The inner faces lie at z = 3 and z = -3, which is where the limit of 3 in the loop comes
        // from.
        box(s, "South", {0.0f, 2.0f, -5.0f}, {40.0f, 4.0f, 4.0f});
        agent(s, "East", {12.0f, 0.0f, 0.0f}, {-12.0f, 0.0f, 0.0f});
        // Each agent heads for the other's start along z = 0, so without giving way they would
        // meet near x = 0.
        agent(s, "West", {-12.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f});
    });
    auto& e = w.find("East").transform();
    auto& v = w.find("West").transform();
    float closest = 1e9f;
    // Runs its full 750 frames with no early exit, so the closest approach covers the whole
    // passage. 24 m at 3.5 m/s takes about 7 s of the 15.
    for (int f = 0; f < 50 * 15; ++f) {
        w.frames(1);
        closest = std::min(closest, flatDistance(e.position(), v.position()));
        ASSERT_LT(std::fabs(e.position().z), 3.0f) << "kept to the street";
        ASSERT_LT(std::fabs(v.position().z), 3.0f) << "kept to the street";
    }
    // Slightly under the 0.8 m of two radii, so a light touch passes but walking through does not.
    EXPECT_GT(closest, 0.7f) << "two agents of radius 0.4 passed through each other";
    EXPECT_LT(flatDistance(e.position(), {-12, 0, 0}), 0.3f);
    EXPECT_LT(flatDistance(v.position(), {12, 0, 0}), 0.3f);
}

TEST(Navigation, DisabledAgentStandsStillAndPlacedAgentGoesOnFromThere)
{
    World w([](kb::Scene& s) {
        ground(s, 60.0f);
        agent(s, "Walker", {-20.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, 4.0f);
    });
    auto& a = w.get<kb::NavMeshAgent>("Walker");
    auto& t = w.find("Walker").transform();
    w.seconds(2.0f);
    a.setEnabled(false);
    // Lets the disabling take effect before the position is noted, since the comparison after the
    // next two seconds is exact.
    w.frames(1);
    glm::vec3 stood = t.position();
    w.seconds(2.0f);
    EXPECT_EQ(t.position(), stood);
    EXPECT_EQ(w.navigation().agentCount(), 0);

    a.setEnabled(true);
    t.setPosition({0.0f, 0.0f, 15.0f}); // a placement
    w.seconds(0.2f);
    // 0.2 s at 4 m/s is at most 0.8 m. An agent pulled back to its old place would be more than 15
    // m away.
    EXPECT_LT(flatDistance(t.position(), {0, 0, 15}), 1.0f) << "went on from the new place";
    w.seconds(10.0f);
    EXPECT_LT(flatDistance(t.position(), {20, 0, 0}), 0.2f);
}

TEST(Navigation, WithoutStaticGeometryAgentsWalkTheStraightLine)
{
    World w([](kb::Scene& s) { agent(s, "Walker", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}, 5.0f); });
    EXPECT_FALSE(w.navigation().hasMesh());
    w.seconds(1.0f);
    // One second at 5 m/s. The tolerance equals only 0.03 s of walking, so the agent has to be at
    // full speed almost at once.
    EXPECT_NEAR(w.find("Walker").transform().position().z, 5.0f, 0.15f);
}

namespace {
// Each call builds its own World and reseeds its generator, so neither carries over between runs.
// The trace is ordered by frame, then agent: agent i in frame f is at index 12 * f + i.
std::vector<glm::vec3> crowdRun()
{
    World w([](kb::Scene& s) {
        yard(s);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-25.0f, 25.0f);
        for (int i = 0; i < 12; ++i)
            agent(s, "A" + std::to_string(i), {u(rng), 0.0f, -12.0f - 0.5f * static_cast<float>(i % 5)},
                {u(rng), 0.0f, 15.0f}, 3.0f + 0.2f * static_cast<float>(i));
    });
    std::vector<glm::vec3> trace;
    for (int f = 0; f < 300; ++f) {
        w.frames(1, 1.0f / 60.0f);
        for (int i = 0; i < 12; ++i) trace.push_back(w.find("A" + std::to_string(i)).transform().position());
    }
    return trace;
}
} // namespace

TEST(Navigation, SameInputsGiveTheSameWalksFrameForFrame) { expectTheSameTwice(crowdRun); }

// A mesh that no file or memory has, built in the background (as a windowed
// game builds it): the frames go on meanwhile and the walker waits where it
// stands; once the mesh is there it goes round the wall as with a mesh built
// at once. A path asked for meanwhile waits for the build and is the real one.
TEST(NavigationBackground, TheWalkerWaitsForTheMeshThenGoesRoundTheWall)
{
    auto scene = [](kb::Scene& s) {
        ground(s, 240.0f); // a field wide enough that its build takes a while
        box(s, "Wall", {0.0f, 1.0f, 0.0f}, {20.0f, 2.0f, 1.0f});
        box(s, "Shed", {-31.0f, 1.0f, 47.0f}, {3.0f, 2.0f, 3.0f}); // this test's own geometry
        agent(s, "Walker", {0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 10.0f});
    };
    auto background = [](kb::Engine& e) { e.system<kb::RecastNavigation>()->setBuildInBackground(true); };
    {
        // Built meshes stay in memory after their World is gone. The second block clears them
        // again, or it would find this block's mesh and be ready at once.
        kb::RecastNavigation::forgetCachedMeshes();
        World w(scene, "", background);
        auto& nav = w.navigation();
        EXPECT_FALSE(nav.ready()) << "the build goes on after the scene loaded";
        auto& t = w.find("Walker").transform();
        const glm::vec3 start = t.position();
        int waited = 0;
        // Limited by clock time, not by frames, because the number of frames run says nothing
        // about how far the build has come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!nav.ready() && std::chrono::steady_clock::now() < deadline) {
            w.frames(1);
            ++waited;
            ASSERT_LT(flatDistance(t.position(), start), 1e-4f) << "frame " << waited << ": it walked without a mesh";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(nav.ready());
        EXPECT_GT(waited, 0);
        EXPECT_GT(nav.lastBuild().polygons, 0);
        bool arrived = false;
        float widest = 0.0f;
        for (int f = 0; f < 50 * 20 && !arrived; ++f) {
            w.frames(1);
            ASSERT_FALSE(insideWall(t.position())) << "frame " << f;
            widest = std::max(widest, std::fabs(t.position().x));
            arrived = !w.get<kb::NavMeshAgent>("Walker").hasPath() && flatDistance(t.position(), {0, 0, 10}) < 0.2f;
        }
        EXPECT_TRUE(arrived) << "ended at " << t.position().x << ", " << t.position().z;
        EXPECT_GT(widest, 10.0f) << "went round the wall's end";
    }
    {
        kb::RecastNavigation::forgetCachedMeshes();
        World w(scene, "", background);
        EXPECT_FALSE(w.navigation().ready());
        std::vector<glm::vec3> corners;
        // Asked before a single frame has run, so the mesh can only be there afterwards if the
        // call itself waited.
        ASSERT_TRUE(w.navigation().findPath({0, 0, -10}, {0, 0, 10}, corners));
        EXPECT_TRUE(w.navigation().ready()) << "the question waited for the build";
        ASSERT_GE(corners.size(), 2u) << "round the wall, not the straight line";
        glm::vec3 from(0, 0, -10);
        for (auto& c : corners) {
            for (float k = 0.0f; k <= 1.0f; k += 0.05f) EXPECT_FALSE(insideWall(glm::mix(from, c, k)));
            from = c;
        }
    }
    kb::RecastNavigation::forgetCachedMeshes();
}

TEST(NavigationCache, BuildsOnceAndLoadsFromMemoryThenFromDisk)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kb-navcache-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, or the first World could load
    // a mesh instead of building it.
    fs::remove_all(dir);
    auto scene = [](kb::Scene& s) {
        yard(s);
        box(s, "Kiosk", {17.0f, 1.0f, 13.0f}, {3.0f, 2.0f, 3.0f}); // this test's own geometry
        agent(s, "Walker", {0, 0, -10}, {0, 0, 10});
    };
    kb::RecastNavigation::forgetCachedMeshes();
    {
        World first(scene, dir.string());
        EXPECT_FALSE(first.navigation().lastBuild().fromCache);
        EXPECT_GT(first.navigation().lastBuild().polygons, 0);
    }
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir / "navmesh")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    {
        // fromCache does not tell memory from disk. Here the mesh is still in memory; after the
        // next forgetCachedMeshes() only the file can supply it.
        World again(scene, dir.string());
        EXPECT_TRUE(again.navigation().lastBuild().fromCache);
    }
    kb::RecastNavigation::forgetCachedMeshes();
    {
        World fromDisk(scene, dir.string());
        EXPECT_TRUE(fromDisk.navigation().lastBuild().fromCache);
        fromDisk.seconds(12.0f);
        EXPECT_LT(flatDistance(fromDisk.find("Walker").transform().position(), {0, 0, 10}), 0.2f);
    }
    // A damaged file is not trusted: the mesh is built again.
    kb::RecastNavigation::forgetCachedMeshes();
    {
        // Opening with in keeps the existing contents. An ofstream without it would empty the
        // file, and the test would no longer be about damage in the middle.
        std::ofstream damage(files[0], std::ios::binary | std::ios::in);
        damage.seekp(200);
        damage << "not a navigation mesh at all, not at all";
    }
    {
        World damaged(scene, dir.string());
        EXPECT_TRUE(damaged.navigation().hasMesh());
        damaged.seconds(12.0f);
        EXPECT_LT(flatDistance(damaged.find("Walker").transform().position(), {0, 0, 10}), 0.2f);
    }
    fs::remove_all(dir);
}
