// The driving camera (follow, line of sight, heading across 0/360,
// viewpoints), the cut-scene camera movers, the orbit and the spin; the
// control settings panel and the train sound.

#include "actors/ControlTypeFull.hpp"
#include "actors/LooaAudio.hpp"
#include "actors/VehicleCamera.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/Vehicles.hpp"
#include "platform/ui/Button.hpp"
#include "platform/World.hpp"
#include "story/Cameraaa.hpp"
#include "story/CutSceneCameras.hpp"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace kb;

namespace {

// Every test runs on this fixed step, so a wait in seconds becomes a whole number of frames: 0.1 s
// is 6 frames and 3 s is 180.
constexpr float kDt = 1.0f / 60.0f;

// A stand-in for the physics world: rays against the axis-aligned boxes of
// the scene's enabled box colliders.
class BoxWorld : public Physics {
public:
    // Keeps a reference to the engine and no list of boxes. The colliders are looked up again on
    // each ray, so the system can be added before the scene that holds them is built.
    explicit BoxWorld(const Engine& e)
        : engine_(e)
    {
    }
    // Slab test: on each axis the ray lies between the box's two planes for a stretch of t, and it
    // hits when the three stretches overlap. The direction must have unit length, or t would not
    // be a distance. For the wall in the line of sight test, z gives about 2.0 to 2.53 and y about
    // -29 to 29, so the hit is at 2.0.
    std::optional<RaycastHit> castRay(
        const glm::vec3& o, const glm::vec3& d, float maxDistance, LayerMask mask, TriggerHits triggers) const override
    {
        std::optional<RaycastHit> best;
        for (auto* box : engine_.findObjectsOfType<BoxCollider>()) {
            if (!box->takesPart() || !mask.contains(box->layer())) continue;
            if (box->isTrigger && triggers == TriggerHits::Ignore) continue;
            const glm::vec3 lo = box->worldCenter() - box->worldHalfExtents();
            const glm::vec3 hi = box->worldCenter() + box->worldHalfExtents();
            // Starting at 0 and maxDistance clips the ray at both ends. Boxes wholly behind the
            // origin or beyond the range fail the overlap, and a ray that starts inside a box hits
            // it at distance 0.
            float tmin = 0.0f, tmax = maxDistance;
            bool miss = false;
            for (int a = 0; a < 3 && !miss; ++a) {
                // A ray parallel to this pair of planes would divide by nearly zero. It never
                // crosses them, so it misses if it starts outside them; otherwise this axis sets
                // no limit.
                if (std::abs(d[a]) < 1e-9f) {
                    miss = o[a] < lo[a] || o[a] > hi[a];
                    continue;
                }
                float t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
                // A ray that runs towards the negative end of the axis meets the high plane first,
                // so the two crossings are put in order before they narrow the stretch.
                if (t1 > t2) std::swap(t1, t2);
                tmin = std::max(tmin, t1);
                tmax = std::min(tmax, t2);
                miss = tmin > tmax;
            }
            // Keeps the nearest hit whatever order the colliders come in. Of two boxes at the same
            // distance, the one found first stays.
            if (miss || (best && best->distance <= tmin)) continue;
            // The direction handed back is the ray reversed, not the normal of the face that was
            // struck, so a test that depends on the slope of a wall cannot use this class.
            best = RaycastHit{box, o + d * tmin, -d, tmin};
        }
        return best;
    }

private:
    // Not owned. The engine is handed this system to own, so the reference must be to that same
    // engine.
    const Engine& engine_;
};

// Presses keys in the next frame.
class Keys : public InputSource {
public:
    std::deque<Key> queue;
    // Empties the whole queue in one poll, with each key pressed and released inside it. No key
    // stays down into a later frame, and a test that wants separate presses must queue one key,
    // run a frame, then queue the next.
    void poll(Engine& e) override
    {
        while (!queue.empty()) {
            e.input().keyDown(queue.front());
            e.input().keyUp(queue.front());
            queue.pop_front();
        }
    }
};

// Base fixture: owns one engine at a time and builds a scene into it. The order is reset(), then
// boot(), then frames() or seconds(); the constructor makes the first reset, and tests that loop
// over cases call it again for each case so that no state carries over.
struct ShotCameraTest : ::testing::Test {
    // Declared before the engine so that it is destroyed after it, since the engine is given a
    // pointer to it.
    Keys keys;
    std::unique_ptr<Engine> eng;
    // Belongs to the engine. It is null from reset() until the next boot().
    Scene* scene = nullptr;

    ShotCameraTest() { reset(); }
    // A fresh engine (for a table of cases).
    void reset()
    {
        // The old scene goes with the old engine, so the pointer is dropped first. Pointers that a
        // derived fixture keeps into the scene are not cleared here; they are stale until its
        // build() runs again.
        scene = nullptr;
        eng = std::make_unique<Engine>(EngineConfig{.logToStderr = false});
        eng->setInputSource(&keys);
    }
    Engine& engine() { return *eng; }

    // The builder has run by the time this returns, so pointers it fills in can be used straight
    // away, before the first frame. The scene name is fixed, so each boot gets its own engine.
    Scene& boot(SceneBuilder b)
    {
        engine().registerScene("Cameras", std::move(b));
        engine().bootScene("Cameras");
        scene = engine().activeScene();
        return *scene;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) engine().step(kDt);
    }
    // Rounds instead of truncating: a quotient that comes out a hair under 6 in floating point
    // would otherwise lose a frame.
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kDt))); }
    // Dereferences the result unchecked, so the path must name an object that the current scene
    // holds.
    GameObject& find(const std::string& path) { return *scene->find(path); }
};

// Signed turn from one heading to another, from -180 up to but not including 180. From 350 to 10:
// -340 + 540 = 200, less 180 gives 20; from 10 to 350 gives -20. A half turn comes out as -180.
// The offset of 540 keeps fmod's argument from going negative as long as the difference is not
// below -540.
float signedDelta(float from, float to)
{
    float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
    return d;
}

// ------------------------------------------------------------------ VehicleCamera

struct VehicleCameraTest : ShotCameraTest {
    // Both point into the scene and are set by build(). After a reset() they must not be used
    // until build() has run again.
    VehicleCamera* cam = nullptr;
    GameObject* target = nullptr;

    // A target at the origin facing +z; the camera behind it, already at its
    // heading.
    void build(std::function<void(Scene&)> extra = {})
    {
        // The extra step runs last, when the camera and its target are already wired, so a test
        // can use it to set the mask, add viewpoints or put up walls.
        boot([&, extra](Scene& s) {
            target = &s.create("Car");
            auto& camObj = s.create("MainCam");
            cam = &camObj.addComponent<VehicleCamera>();
            cam->target = &target->transform();
            if (extra) extra(s);
        });
    }
    // The point the camera looks at and measures its distance from. It reads the current height,
    // so it stays right after a test or a preset changes that field.
    glm::vec3 pivot() const { return target->transform().position() + glm::vec3(0, cam->height, 0); }
    // Taken from the camera's rotation, not its position. Comparing it with the line from pivot to
    // camera shows that the two still agree once a wall has shortened the distance.
    glm::vec3 backDir() const { return cam->transform().rotation() * glm::vec3(0, 0, -1); }
};

// The literals 6 and 2 are the distance and height the component has when nothing sets them. With
// its tilt of 20 degrees the camera stands at about z = -5.64, y = 4.05.
TEST_F(VehicleCameraTest, SitsBehindAndAboveAtItsDistanceTiltedDownByAngle)
{
    build();
    frames(2);
    const glm::vec3 p = cam->transform().position();
    const float a = glm::radians(cam->Angle);
    EXPECT_NEAR(glm::distance(p, pivot()), 6.0f, 1e-4f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, -6.0f * std::cos(a), 1e-4f);
    EXPECT_NEAR(p.y, 2.0f + 6.0f * std::sin(a), 1e-4f);
    // It looks down at the pivot along the view line.
    const glm::vec3 fwd = cam->transform().forward();
    EXPECT_NEAR(glm::dot(fwd, glm::normalize(pivot() - p)), 1.0f, 1e-5f);
}

// The line of sight: a wall 2 units behind the pivot on the view line.
struct WallCase {
    const char* name;
    int wallLayer;
    LayerMask mask;
    bool trigger;
    // Distance from the pivot to the camera: 2 where the wall stops the view, and the full 6 where
    // it does not count.
    float expected;
};

// Only a solid wall on a layer in the mask may pull the camera in. An empty mask, another layer
// and a trigger volume each leave it at full distance.
TEST_F(VehicleCameraTest, LineOfSightPullsTheCameraInFrontOfAWallOnTheMask)
{
    const float a = glm::radians(20.0f);
    const WallCase cases[] = {
        {"wall on the mask", 8, LayerMask::layer(8), false, 2.0f},
        {"mask left empty", 8, LayerMask::none(), false, 6.0f},
        {"wall on another layer", 9, LayerMask::layer(8), false, 6.0f},
        {"trigger volume on the mask", 8, LayerMask::layer(8), true, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        engine().addSystem(std::make_unique<BoxWorld>(engine()));
        build([&](Scene& s) {
            cam->lineOfSightMask = c.mask;
            // A wall across the view line: its near face 2 units from the pivot.
            auto& wall = s.create("Wall");
            wall.layer = c.wallLayer;
            // The view line slopes by the tilt, so 2 units along it cover only 2 cos 20 = 1.88
            // units in z. The centre goes half a thickness beyond that, which leaves the near face
            // at z = -1.88.
            const float nearZ = -2.0f * std::cos(a), thick = 0.5f;
            wall.transform().setPosition({0.0f, 2.0f, nearZ - thick / 2});
            auto& box = wall.addComponent<BoxCollider>();
            // Wide and tall enough for the view line, which reaches the face at about y = 2.68, to
            // meet it well away from an edge.
            box.size = {20.0f, 20.0f, thick};
            box.isTrigger = c.trigger;
        });
        frames(2);
        const glm::vec3 p = cam->transform().position();
        // With this ray-only world the camera stops on the face itself; the next test, on the real
        // world, expects it to stop short by the lens radius.
        EXPECT_NEAR(glm::distance(p, pivot()), c.expected, 1e-3f);
        // Still on the same view line.
        EXPECT_NEAR(glm::dot(glm::normalize(p - pivot()), backDir()), 1.0f, 1e-5f);
    }
}

TEST_F(VehicleCameraTest, OnTheBulletWorldAWallTurnedAcrossTheViewStopsTheCameraTheLensShortOfIt)
{
    // The real ray cast: a wall turned 30 degrees about the vertical, its
    // face 2 units from the pivot where the view line meets it.
    const float a = glm::radians(20.0f);
    // Where pivot() will be once the scene stands, written out because the wall has to be placed
    // while the scene is still being built. It must match the camera's default height.
    const glm::vec3 pivot0(0.0f, 2.0f, 0.0f);
    // Unit vector from the pivot towards the camera for a target facing +z, so multiplying it by 2
    // gives the point 2 units out along the view line.
    const glm::vec3 back(0.0f, std::sin(a), -std::cos(a));
    const float thick = 0.4f;
    for (bool onMask : {true, false}) {
        SCOPED_TRACE(onMask ? "wall on the mask" : "wall on another layer");
        reset();
        installWorld(engine());
        build([&](Scene& s) {
            cam->lineOfSightMask = LayerMask::layer(8);
            auto& wall = s.create("Wall");
            wall.layer = onMask ? 8 : 3;
            wall.transform().setEulerAngles({0.0f, 30.0f, 0.0f});
            // Its centre half a thickness behind the face point, along its own normal.
            const glm::vec3 normal = wall.transform().rotation() * glm::vec3(0, 0, 1);
            const glm::vec3 facePoint = pivot0 + back * 2.0f;
            // Move the face so that the view line meets it 2 units out.
            wall.transform().setPosition(facePoint - normal * (thick / 2));
            // The box is centred on its object, so the centre set half a thickness back along the
            // normal leaves the front face passing through the chosen point, whatever the wall's
            // turn.
            wall.addComponent<BoxCollider>().size = {30.0f, 30.0f, thick};
        });
        frames(3);
        const glm::vec3 p = cam->transform().position();
        // The lens's ball stops its radius short of the face, measured along
        // the face's normal.
        const glm::vec3 normal = find("Wall").transform().rotation() * glm::vec3(0, 0, 1);
        // The ball's centre must stay one radius from the plane, but the camera slides along a
        // slanted line, so it has to back off further. Here the dot product is cos 20 times cos
        // 30, about 0.81, and the gap along the line is about 1.23 radii.
        const float shortBy = cam->lensRadius / std::abs(glm::dot(normal, back));
        const float expected = onMask ? glm::distance(pivot(), pivot0 + back * 2.0f) - shortBy : 6.0f;
        EXPECT_NEAR(glm::distance(p, pivot()), expected, 0.02f);
        EXPECT_NEAR(glm::dot(glm::normalize(p - pivot()), backDir()), 1.0f, 1e-5f);
    }
}

// Adds up the camera's turn frame by frame instead of comparing the end headings, since a turn of
// 340 degrees the wrong way would end at the same heading as one of 20.
TEST_F(VehicleCameraTest, TurnsTheShortWayAcrossNorthFrom350To10)
{
    build();
    target->transform().setEulerAngles({0, 350, 0});
    seconds(3.0f);
    // An assertion, not an expectation: the sum below means nothing unless the camera has really
    // settled at 350 first.
    ASSERT_NEAR(signedDelta(cam->transform().eulerAngles().y, 350.0f), 0.0f, 0.05f);

    target->transform().setEulerAngles({0, 10, 0});
    // The least step starts at 0, so it goes negative only if some frame turns the camera
    // backwards.
    float yaw = cam->transform().eulerAngles().y, turned = 0.0f, leastStep = 0.0f;
    for (int i = 0; i < 180; ++i) {
        frames(1);
        const float now = cam->transform().eulerAngles().y;
        // Measured across the seam: going from 359.9 to 0.1 counts as 0.2, where a plain
        // subtraction would give -359.8.
        const float step = signedDelta(yaw, now);
        leastStep = std::min(leastStep, step);
        turned += step;
        yaw = now;
    }
    EXPECT_NEAR(turned, 20.0f, 0.05f); // 20 degrees, not 340 the other way
    EXPECT_GE(leastStep, -1e-3f);      // and never back
    EXPECT_NEAR(signedDelta(yaw, 10.0f), 0.0f, 0.05f);
    // Pitch and roll of the target never reach the camera.
    target->transform().setEulerAngles({30, 10, 15});
    frames(5);
    // The camera keeps its own tilt of 20 degrees. Only the yaw of the target's 30, 10, 15 is
    // followed.
    EXPECT_NEAR(cam->transform().eulerAngles().x, 20.0f, 1e-3f);
    EXPECT_NEAR(signedDelta(cam->transform().eulerAngles().z, 0.0f), 0.0f, 1e-3f);
}

TEST_F(VehicleCameraTest, HeadingStandsStillWhileThePauseHoldsTime)
{
    build();
    frames(2);
    target->transform().setEulerAngles({0, 90, 0});
    // Frames still run, but with no time passing, so the smoothing is called with a zero step and
    // must neither move the heading nor spoil the speed it carries on with afterwards.
    engine().setTimeScale(0.0f);
    frames(30);
    EXPECT_NEAR(signedDelta(cam->transform().eulerAngles().y, 0.0f), 0.0f, 1e-4f);
    engine().setTimeScale(1.0f);
    seconds(3.0f);
    EXPECT_NEAR(signedDelta(cam->transform().eulerAngles().y, 90.0f), 0.0f, 0.05f);
}

// Index 0 means following, and index n means the nth entry of the viewpoint list. With two views
// the presses give 1, 2 and then 0 again.
TEST_F(VehicleCameraTest, KeyCCyclesThroughTheViewpointsAndBackToFollowing)
{
    build([&](Scene& s) {
        for (int i = 0; i < 2; ++i) {
            auto& v = s.create("View" + std::to_string(i));
            v.transform().setPosition({10.0f * static_cast<float>(i + 1), 5.0f, 3.0f});
            v.transform().setEulerAngles({10.0f, 90.0f * static_cast<float>(i + 1), 0.0f});
            cam->cameraSwitchView.push_back(&v.transform());
        }
    });
    frames(2);
    const glm::vec3 following = cam->transform().position();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& view = find("View" + std::to_string(i)).transform();
        // The key is only queued here. It reaches the engine when the next frame polls its input.
        keys.queue.push_back(Key::C);
        frames(1);
        EXPECT_EQ(cam->switchIndex(), i + 1);
        // The position jumps at once; the rotation eases in.
        EXPECT_NEAR(glm::distance(cam->transform().position(), view.position()), 0.0f, 1e-5f);
        // The absolute value is needed because q and -q are the same rotation. A product under
        // 0.9999 means the camera is still more than about 1.6 degrees from the view.
        EXPECT_LT(std::abs(glm::dot(cam->transform().rotation(), view.rotation())), 0.9999f);
        seconds(2.0f);
        EXPECT_NEAR(std::abs(glm::dot(cam->transform().rotation(), view.rotation())), 1.0f, 1e-4f);
        // The target moving does not move a fixed view.
        target->transform().setPosition({0.0f, 0.0f, 1.0f + static_cast<float>(i)});
        frames(1);
        EXPECT_NEAR(glm::distance(cam->transform().position(), view.position()), 0.0f, 1e-5f);
        // Puts the car back at the origin, so that the following position recorded at the start is
        // still the right one to compare with at the end.
        target->transform().setPosition({0.0f, 0.0f, 0.0f});
    }
    keys.queue.push_back(Key::C); // the third press: following again
    frames(1);
    EXPECT_EQ(cam->switchIndex(), 0);
    // Following resumes at once, but the camera needs time to come round from the last view's
    // heading before its position can match.
    seconds(2.0f);
    EXPECT_NEAR(glm::distance(cam->transform().position(), following), 0.0f, 1e-3f);

    // The buttons advance the same way.
    cam->CamSwitch();
    EXPECT_EQ(cam->switchIndex(), 1);
    // Both entry points advance the same index: from 1 to 2, then past the last view to 0.
    cam->SwitchView();
    cam->SwitchView();
    EXPECT_EQ(cam->switchIndex(), 0);
}

TEST_F(VehicleCameraTest, AViewpointTakesItsPlaceAtOnceWhileItsTurnEasesInByFiveFrameTimesAFrame)
{
    build([&](Scene& s) {
        auto& v = s.create("View");
        v.transform().setPosition({12.0f, 5.0f, 3.0f});
        v.transform().setEulerAngles({10.0f, 60.0f, 0.0f});
        cam->cameraSwitchView.push_back(&v.transform());
    });
    frames(2);
    const glm::quat view = find("View").transform().rotation();
    // Angle in degrees left between the camera and the view, from the rotation that takes one to
    // the other.
    auto apart = [&] { return glm::degrees(glm::angle(glm::inverse(view) * cam->transform().rotation())); };
    cam->CamSwitch();
    // Each frame closes about five frame times of what is left of the turn.
    for (int f = 0; f < 6; ++f) {
        // Taken before the frame, so each ratio covers one step. About 59 percent of the turn is
        // still left after six frames, so the divisor stays far from zero.
        const float before = apart();
        frames(1);
        // At 60 frames a second the share left over each frame is 1 - 5/60, about 0.917.
        EXPECT_NEAR(apart() / before, 1.0f - 5.0f * kDt, 0.012f) << "frame " << f;
        EXPECT_NEAR(glm::distance(cam->transform().position(), find("View").transform().position()), 0.0f, 1e-5f);
    }
}

TEST_F(VehicleCameraTest, TheHeadingFollowsWithinItsSmoothingTime)
{
    // A critically damped turn: one smoothing time after the target turns
    // 90 degrees, the camera has come (1 - 3 e^-2) of the way, about 53.5
    // degrees; a smoothing time later about 81.
    for (float smooth : {0.3f, 1.0f}) {
        SCOPED_TRACE(smooth);
        // A fresh camera starts each smoothing time at heading 0, with no turning speed left from
        // the case before.
        reset();
        build();
        cam->smooth = smooth;
        frames(2);
        target->transform().setEulerAngles({0, 90, 0});
        seconds(smooth);
        // For critical damping at a rate of 2 / smooth, the share of the turn left after time t is
        // (1 + 2t/smooth) e^(-2t/smooth). One smoothing time gives 3 e^-2, or 0.41, and two give 5
        // e^-4, or 0.09.
        EXPECT_NEAR(cam->transform().eulerAngles().y, 90.0f * (1.0f - 3.0f * std::exp(-2.0f)), 1.5f);
        seconds(smooth);
        EXPECT_NEAR(cam->transform().eulerAngles().y, 90.0f * (1.0f - 5.0f * std::exp(-4.0f)), 1.5f);
    }
}

// Both presets run on the same camera in turn, so the second must replace everything the first one
// set.
TEST_F(VehicleCameraTest, OnFootAndCarPresets)
{
    struct Case {
        const char* name;
        std::function<void(VehicleCamera&)> preset;
        float smooth, distance, height, angle;
    };
    const Case cases[] = {
        {"ManViewSet", [](VehicleCamera& v) { v.ManViewSet(); }, 0.3f, 2.75f, 1.7f, 18.18f},
        {"CarViewSet", [](VehicleCamera& v) { v.CarViewSet(); }, 0.3f, 7.13f, 0.97f, 25.0f},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value neither preset uses, so a field that a preset fails to write shows up as 99.
        cam->smooth = cam->distance = cam->height = cam->Angle = 99.0f;
        c.preset(*cam);
        EXPECT_FLOAT_EQ(cam->smooth, c.smooth);
        EXPECT_FLOAT_EQ(cam->distance, c.distance);
        EXPECT_FLOAT_EQ(cam->height, c.height);
        EXPECT_FLOAT_EQ(cam->Angle, c.angle);
        // And the camera takes it up: behind and above at the new distance and tilt.
        frames(2);
        const glm::vec3 rel = cam->transform().position() - target->transform().position();
        const float a = glm::radians(c.angle);
        // For ManViewSet this is 1.7 + 2.75 sin 18.18, about 2.56; for CarViewSet 0.97 + 7.13 sin
        // 25, about 3.98. Two frames are enough because distance and tilt are not eased in.
        EXPECT_NEAR(rel.y, c.height + c.distance * std::sin(a), 1e-3f);
        EXPECT_NEAR(rel.z, -c.distance * std::cos(a), 1e-3f);
    }
}

// With an empty list there is nothing to step to: the index must stay 0, and the press must not
// disturb the camera.
TEST_F(VehicleCameraTest, WithoutViewpointsKeyCKeepsFollowing)
{
    build();
    frames(2);
    const glm::vec3 before = cam->transform().position();
    keys.queue.push_back(Key::C);
    frames(1);
    EXPECT_EQ(cam->switchIndex(), 0);
    EXPECT_NEAR(glm::distance(cam->transform().position(), before), 0.0f, 1e-5f);
}

TEST_F(VehicleCameraTest, AMissingTargetLeavesTheCameraWhereItIs)
{
    build();
    frames(2);
    const glm::vec3 before = cam->transform().position();
    // The camera's reference then reads as empty. The fixture's own raw pointer does not, so
    // pivot() must not be called after this.
    engine().destroy(target);
    frames(3);
    EXPECT_FALSE(cam->target);
    EXPECT_EQ(cam->transform().position(), before);
}

// Calls the helper directly. The speed is passed by reference and carried from call to call, so
// the caller has to keep one variable for each angle it smooths.
TEST(SmoothDampAngle, ReachesTheGoalWithoutOvershootAndHoldsAtZeroTime)
{
    float v = 0.0f;
    // With no time passed the angle comes back exactly as given and the speed stays untouched,
    // which is what a paused game relies on.
    EXPECT_EQ(VehicleCamera::smoothDampAngle(350.0f, 10.0f, v, 0.3f, 0.0f), 350.0f);
    EXPECT_EQ(v, 0.0f);
    float a = 350.0f;
    float most = 350.0f;
    for (int i = 0; i < 600; ++i) {
        // The result is fed back in unwrapped. The goal of 10 is reached as 370, the equivalent
        // nearest to 350, so the highest value seen is a fair test for overshoot.
        a = VehicleCamera::smoothDampAngle(a, 10.0f, v, 0.3f, kDt);
        most = std::max(most, a);
    }
    EXPECT_NEAR(a, 370.0f, 1e-3f); // 10 degrees past the seam, unwrapped
    EXPECT_LE(most, 370.0f + 1e-4f);
}

// ------------------------------------------------------------------ cut-scene movers

// A camera 10 units from its target, looking at it; after 4 seconds the
// distance and the angle it has turned about the target follow from its
// moves: along the line of sight changes the distance, across it bends the
// path around the target.
constexpr float kNoArc = -1.0f;

struct DriftCase {
    const char* script;
    // Adds the mover and returns it as its base type, so one loop can set the target of each. The
    // lambdas spell out the reference as return type; without it they would return a copy, and the
    // target would be set on that copy instead.
    std::function<DriftingCamera&(GameObject&)> add;
    float distanceAfter4s;
    float arcAfter4s; // units moved across the line of sight, in one plane (kNoArc: not checked)
    bool keepsOrientation;
};

TEST_F(ShotCameraTest, DriftingCamerasAfterFourSeconds)
{
    const float d0 = 10.0f;
    const DriftCase cases[] = {
        {"L2C2", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L2C2>(); }, d0, 0.0f, false},
        {"L32", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L32>(); }, d0 + 4.0f, 0.0f, false},
        {"L3CUt", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L3CUt>(); }, d0 + 0.8f, 4.0f, false},
        {"LookTrafic", [](GameObject& g) -> DriftingCamera& { return g.addComponent<LookTrafic>(); }, d0 - 0.8f, 0.0f,
            false},
        {"Lookup", [](GameObject& g) -> DriftingCamera& { return g.addComponent<Lookup>(); }, d0, 0.8f, false},
        {"OtherCame", [](GameObject& g) -> DriftingCamera& { return g.addComponent<OtherCame>(); }, d0 - 1.2f, 2.0f,
            false},
        {"cutScene", [](GameObject& g) -> DriftingCamera& { return g.addComponent<cutScene>(); }, d0, kNoArc, false},
        {"NewCameScript", [](GameObject& g) -> DriftingCamera& { return g.addComponent<NewCameScript>(); }, d0 - 8.0f,
            0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        reset();
        DriftingCamera* script = nullptr;
        boot([&](Scene& s) {
            auto& target = s.create("Target");
            target.transform().setPosition({0.0f, 1.0f, 0.0f});
            auto& shot = s.create("Shot");
            shot.transform().setPosition({0.0f, 1.0f, -d0}); // looking along +z at the target
            script = &c.add(shot);
            script->Target = &target.transform();
        });
        const glm::quat startRot = find("Shot").transform().rotation();
        seconds(4.0f);
        const auto& t = find("Shot").transform();
        const glm::vec3 rel = t.position() - find("Target").transform().position();
        // Each frame's sideways step is a straight line off the circle, so the distance creeps
        // outwards a little: about 0.003 in all for L3CUt. The tolerance leaves room for that.
        EXPECT_NEAR(glm::length(rel), c.distanceAfter4s, 0.02f);
        // The path bends around the target: arc = radius x angle turned.
        const float turned = std::acos(std::clamp(glm::dot(glm::normalize(rel), glm::vec3(0, 0, -1)), -1.0f, 1.0f));
        // The radius changes along the way, so the mean of start and end stands in for it. For
        // OtherCame that is 9.4, and an arc of 2 is then about 0.21 radians.
        const float meanRadius = (d0 + c.distanceAfter4s) / 2;
        // A real arc is never negative, so -1 can mark a row without one. It is only ever copied
        // from the constant, so exact comparison works.
        if (c.arcAfter4s != kNoArc) { EXPECT_NEAR(turned * meanRadius, c.arcAfter4s, 0.05f); }
        if (c.keepsOrientation) {
            EXPECT_NEAR(std::abs(glm::dot(t.rotation(), startRot)), 1.0f, 1e-6f);
        } else { // still looking at the target
            EXPECT_NEAR(glm::dot(t.forward(), -glm::normalize(rel)), 1.0f, 1e-4f);
        }
    }
}

// Frame by frame: each mover's step, seen in the axes the camera had before
// it, is its own velocity times the frame's time; then it faces its target
// (or keeps its orientation). Right, up and forward are the camera's +x, +y
// and +z. At two frame rates, so a speed per frame would show.
struct StepCase {
    const char* script;
    std::function<DriftingCamera&(GameObject&)> add;
    glm::vec3 velocity; // units per second along right, up, forward
    bool looks;
};

// Pins down the order inside a frame: move along the axes the camera had, then turn to the target.
// Turning first would send the step along different axes and fail here.
TEST_F(ShotCameraTest, DriftingCamerasMoveAlongTheirOwnAxesEachFrameThenFaceTheTarget)
{
    const StepCase cases[] = {
        {"L2C2", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L2C2>(); }, {0, 0, 0}, true},
        {"L32", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L32>(); }, {0, 0, -1}, true},
        {"L3CUt", [](GameObject& g) -> DriftingCamera& { return g.addComponent<L3CUt>(); }, {0, 1, -0.2f}, true},
        {"LookTrafic", [](GameObject& g) -> DriftingCamera& { return g.addComponent<LookTrafic>(); }, {0, 0, 0.2f},
            true},
        {"Lookup", [](GameObject& g) -> DriftingCamera& { return g.addComponent<Lookup>(); }, {0, -0.2f, 0}, true},
        {"OtherCame", [](GameObject& g) -> DriftingCamera& { return g.addComponent<OtherCame>(); }, {0, 0.5f, 0.3f},
            true},
        {"FawordCame", [](GameObject& g) -> DriftingCamera& { return g.addComponent<FawordCame>(); }, {0, 5, 10}, true},
        {"cutScene", [](GameObject& g) -> DriftingCamera& { return g.addComponent<cutScene>(); }, {-1, 1, 0}, true},
        {"NewCameScript", [](GameObject& g) -> DriftingCamera& { return g.addComponent<NewCameScript>(); }, {0, 0, 2},
            false},
    };
    // At 2 units a second a step is 0.033 units at the first rate and 0.08 at the second. Divided
    // by the frame's time both must give 2.
    for (float dt : {1.0f / 60.0f, 1.0f / 25.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.script) + " at " + std::to_string(std::lround(1.0f / dt)) + " frames a second");
            reset();
            boot([&](Scene& s) {
                auto& target = s.create("Target");
                // About 100 units from the start. The fastest mover covers under 20 in 40 of the
                // longer frames, so none reaches or passes the target, where the facing would
                // flip.
                target.transform().setPosition({3.0f, 1.0f, 40.0f});
                auto& shot = s.create("Shot");
                // Turned away from the target at the start: the first step uses the start pose.
                shot.transform().setPosition({0.0f, 4.0f, -60.0f});
                shot.transform().setEulerAngles({10.0f, 30.0f, 0.0f});
                c.add(shot).Target = &target.transform();
            });
            const auto& t = find("Shot").transform();
            const glm::vec3 target = find("Target").transform().position();
            for (int f = 0; f < 40; ++f) {
                const glm::vec3 p0 = t.position();
                const glm::quat r0 = t.rotation();
                engine().step(dt);
                // Undoing the rotation from before the frame turns the world movement into right,
                // up and forward. Using the new rotation would mix in the turn made after the
                // move.
                const glm::vec3 step = glm::inverse(r0) * (t.position() - p0) / dt;
                // Dividing by the frame's time magnifies rounding: a coordinate near 60 is held to
                // about 4e-6, which becomes some 2e-4 a second, so the tolerance cannot be much
                // tighter.
                ASSERT_NEAR(glm::distance(step, c.velocity), 0.0f, 2e-3f)
                    << "frame " << f << ": moved (" << step.x << ", " << step.y << ", " << step.z << ") a second";
                if (c.looks) {
                    ASSERT_NEAR(glm::dot(t.forward(), glm::normalize(target - t.position())), 1.0f, 1e-5f) << f;
                    ASSERT_NEAR(t.right().y, 0.0f, 1e-5f) << "rolled, frame " << f; // world up stays up
                    // A level right axis alone would also pass for a camera hanging upside down.
                    ASSERT_GT(t.up().y, 0.0f) << f;
                } else {
                    ASSERT_NEAR(std::abs(glm::dot(t.rotation(), r0)), 1.0f, 1e-6f) << f;
                }
            }
        }
    }
}

TEST_F(ShotCameraTest, DriftingCamerasHoldStillWhileTimeIsStopped)
{
    boot([](Scene& s) {
        auto& target = s.create("Target");
        auto& shot = s.create("Shot");
        shot.transform().setPosition({0.0f, 0.0f, -10.0f});
        shot.addComponent<L3CUt>().Target = &target.transform();
        s.create("Spin").addComponent<cameLooking>();
    });
    frames(1);
    engine().setTimeScale(0.0f);
    const glm::vec3 before = find("Shot").transform().position();
    // Read after the first frame, so the difference covers just the 60 stopped frames: at 0.2
    // degrees each, 12 degrees.
    const float spinBefore = find("Spin").transform().eulerAngles().y;
    frames(60);
    EXPECT_EQ(find("Shot").transform().position(), before);
    // The spin counts frames, not time.
    EXPECT_NEAR(find("Spin").transform().eulerAngles().y - spinBefore, 12.0f, 1e-3f);
}

TEST_F(ShotCameraTest, SpinTurnsPerFrameSoTwiceAsFastAtTwiceTheFrameRate)
{
    boot([](Scene& s) { s.create("Spin").addComponent<cameLooking>(); });
    for (int i = 0; i < 60; ++i) engine().step(1.0f / 60.0f);
    const float at60 = find("Spin").transform().eulerAngles().y;
    for (int i = 0; i < 120; ++i) engine().step(1.0f / 120.0f);
    // Both runs last one second. The spin reaches 36 degrees in total, far from the seam at 360,
    // so plain subtraction is enough.
    const float at120 = find("Spin").transform().eulerAngles().y - at60;
    EXPECT_NEAR(at60, 12.0f, 1e-3f); // clockwise seen from above: yaw grows
    EXPECT_NEAR(at120, 24.0f, 1e-3f);
}

TEST_F(ShotCameraTest, OrbitCirclesTheTargetClockwiseAt50DegreesASecondFacingIt)
{
    Cameraaa* orbit = nullptr;
    boot([&](Scene& s) {
        auto& target = s.create("Target");
        target.transform().setPosition({3.0f, 0.0f, 4.0f});
        auto& cam = s.create("Cam");
        cam.transform().setPosition({3.0f, 2.0f, -6.0f}); // 10 units south of the target, facing north
        orbit = &cam.addComponent<Cameraaa>();
        orbit->Target = &target.transform();
    });
    seconds(1.0f);
    const auto& t = find("Cam").transform();
    // One second at 50 degrees a second. On the circle of radius 10 the camera ends at about x =
    // -4.66, z = -2.43, still 2 units up.
    const float r = glm::radians(50.0f);
    // Clockwise seen from above: south moves to south-west (forward turns right).
    EXPECT_NEAR(t.position().x, 3.0f - 10.0f * std::sin(r), 1e-3f);
    EXPECT_NEAR(t.position().z, 4.0f - 10.0f * std::cos(r), 1e-3f);
    EXPECT_NEAR(t.position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(t.eulerAngles().y, 50.0f, 1e-2f);
    engine().setTimeScale(0.0f);
    // From here the position must match exactly, first with time stopped and then with time
    // running but the component disabled.
    const glm::vec3 held = t.position();
    frames(30);
    EXPECT_EQ(t.position(), held);
    // Disabled (until a level is won) it does nothing.
    engine().setTimeScale(1.0f);
    orbit->setEnabled(false);
    frames(30);
    EXPECT_EQ(t.position(), held);
}

// ------------------------------------------------------------------ control settings

struct ControlSettingsTest : ShotCameraTest {
    // Both belong to the scene. The car stays null when build() is told to leave it out, so such a
    // test must not touch it.
    ControlTypeFull* panel = nullptr;
    VehicleController* car = nullptr;
    void build(ControlTypeFull::ControlMode mode, ControlTypeFull::GearMode gear, bool withCar = true)
    {
        boot([&](Scene& s) {
            if (withCar) car = &s.create("Car").addComponent<VehicleController>();
            auto& p = s.create("Settings");
            panel = &p.addComponent<ControlTypeFull>();
            panel->controlMode = mode;
            panel->gearMode = gear;
            panel->controltypepanel = &s.create("ControlTypePanel");
            auto& gearButton = s.create("GearButton");
            gearButton.setActive(gear == ControlTypeFull::Auto); // the opposite of what start makes it
            panel->Gear = &gearButton;
        });
    }
    // Reads the setting kept for the whole engine, not the panel's own field, so it shows what was
    // really applied.
    MobileControl mode() { return VehicleSettings::of(engine()).mobileControl; }
};

TEST_F(ControlSettingsTest, StartHidesThePanelAppliesTheModeAndSwitchesSemiAutoGearATenthLater)
{
    build(ControlTypeFull::Tilt, ControlTypeFull::SemiAuto);
    frames(1);
    EXPECT_FALSE(panel->controltypepanel->activeSelf());
    EXPECT_EQ(mode(), MobileControl::Tilt);
    EXPECT_TRUE(panel->Gear->activeSelf());
    EXPECT_FALSE(car->semiAutomaticGear); // not yet: the vehicle may not be ready
    seconds(0.1f);
    // Six frames add up to 0.1 s only to within rounding, so one more makes sure the wait is over.
    frames(1);
    EXPECT_TRUE(car->semiAutomaticGear);
}

// Goes through each pairing of mode and gear. The mode must apply in the first frame, the gear
// only after the delay, and neither may change again later.
TEST_F(ControlSettingsTest, StartAppliesEachModeAndGearOfTheScene)
{
    struct Case {
        ControlTypeFull::ControlMode mode;
        ControlTypeFull::GearMode gear;
        MobileControl expected;
        MobileControl before; // what the controller had: start must change it
    };
    const Case cases[] = {
        {ControlTypeFull::Touch, ControlTypeFull::Auto, MobileControl::TouchButtons, MobileControl::Tilt},
        {ControlTypeFull::Touch, ControlTypeFull::SemiAuto, MobileControl::TouchButtons, MobileControl::SteeringWheel},
        {ControlTypeFull::Tilt, ControlTypeFull::Auto, MobileControl::Tilt, MobileControl::TouchButtons},
        {ControlTypeFull::Tilt, ControlTypeFull::SemiAuto, MobileControl::Tilt, MobileControl::SteeringWheel},
        {ControlTypeFull::Steering, ControlTypeFull::Auto, MobileControl::SteeringWheel, MobileControl::Tilt},
        {ControlTypeFull::Steering, ControlTypeFull::SemiAuto, MobileControl::SteeringWheel,
            MobileControl::TouchButtons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " gear " + std::to_string(c.gear));
        reset();
        // Written before the scene exists, so it is the panel's start that has to overwrite it.
        VehicleSettings::of(engine()).mobileControl = c.before;
        build(c.mode, c.gear);
        // Shown again before the first frame, in which start runs, so finding it hidden afterwards
        // is start's doing.
        panel->controltypepanel->setActive(true);
        frames(1);
        EXPECT_EQ(mode(), c.expected);
        EXPECT_FALSE(panel->controltypepanel->activeSelf());
        const bool semi = c.gear == ControlTypeFull::SemiAuto;
        EXPECT_EQ(panel->Gear->activeSelf(), semi);
        // The gear switch follows a tenth of a second later, not before.
        frames(4); // 0.083 s
        EXPECT_FALSE(car->semiAutomaticGear);
        frames(3); // 0.133 s
        EXPECT_EQ(car->semiAutomaticGear, semi);
        // A further second would reveal a late or repeated switch.
        seconds(1.0f);
        EXPECT_EQ(car->semiAutomaticGear, semi);
        EXPECT_EQ(mode(), c.expected);
        // The gear-mode entry of the panel changes nothing.
        panel->Select_GearMode();
        EXPECT_EQ(car->semiAutomaticGear, semi);
        EXPECT_EQ(panel->Gear->activeSelf(), semi);
        EXPECT_FALSE(panel->controltypepanel->activeSelf());
    }
}

TEST_F(ControlSettingsTest, ModeAndGearButtons)
{
    build(ControlTypeFull::Steering, ControlTypeFull::Auto);
    frames(1);
    EXPECT_EQ(mode(), MobileControl::SteeringWheel);
    EXPECT_FALSE(panel->Gear->activeSelf());
    seconds(0.5f);
    EXPECT_FALSE(car->semiAutomaticGear);

    struct Case {
        std::function<void(ControlTypeFull&)> press;
        MobileControl expected;
    };
    // The scene starts in steering mode, so in this order each press has to change the mode left
    // by the one before.
    const Case cases[] = {{[](ControlTypeFull& p) { p.UseTouchMode(); }, MobileControl::TouchButtons},
        {[](ControlTypeFull& p) { p.UseTiltMode(); }, MobileControl::Tilt},
        {[](ControlTypeFull& p) { p.UseSteeringMode(); }, MobileControl::SteeringWheel}};
    for (const Case& c : cases) {
        // Opened again for each press, since choosing a mode closes the panel.
        panel->Settingbtn();
        EXPECT_TRUE(panel->controltypepanel->activeSelf());
        c.press(*panel);
        EXPECT_EQ(mode(), c.expected);
        EXPECT_FALSE(panel->controltypepanel->activeSelf());
    }
    panel->Select_ControlMode();
    EXPECT_TRUE(panel->controltypepanel->activeSelf());
    panel->UseSemiAutoGear();
    // The button switches the vehicle at once; only the switch made at start waits.
    EXPECT_TRUE(car->semiAutomaticGear);
    EXPECT_TRUE(panel->Gear->activeSelf());
    panel->UseAutoGear();
    EXPECT_FALSE(car->semiAutomaticGear);
    EXPECT_FALSE(panel->Gear->activeSelf());
}

// A gear switch that finds no vehicle stops part way and leaves a line in the log, and the game
// carries on. This is checked for both the delayed switch and the button.
TEST_F(ControlSettingsTest, WithoutAPlayerVehicleTheGearButtonStaysAsItWas)
{
    build(ControlTypeFull::Touch, ControlTypeFull::SemiAuto, false);
    frames(1);
    seconds(0.2f); // the delayed switch finds no vehicle: it stops there
    EXPECT_TRUE(engine().log().contains("ControlTypeFull.SemiAutoLater stopped"));
    Button& b = scene->create("AutoGear").addComponent<Button>();
    b.bind(*panel, "UseAutoGear", &ControlTypeFull::UseAutoGear);
    // Pressed through a real button instead of a direct call. The click still reports true
    // although its handler stops.
    EXPECT_TRUE(b.click());
    // Start showed the gear button for the semi-automatic mode. The handler stops before it gets
    // to hiding it, so it is still visible.
    EXPECT_TRUE(panel->Gear->activeSelf());
    EXPECT_TRUE(engine().log().contains("ControlTypeFull.UseAutoGear stopped"));
}

// The component is given neither a source nor a clip, so both found here are ones it took for
// itself: the source on its own object, and the clip by name.
TEST_F(ShotCameraTest, TheTrainSoundPlaysItsClipFromItsOwnSourceAtStart)
{
    LooaAudio* train = nullptr;
    boot([&](Scene& s) {
        auto& go = s.create("Train");
        auto& src = go.addComponent<AudioSource>();
        // Keeps the source from starting by itself, so whatever was played was started by the
        // component.
        src.playOnAwake = false;
        src.loop = true; // the source's own setting
        train = &go.addComponent<LooaAudio>();
    });
    frames(1);
    ASSERT_TRUE(train->TrainAudio);
    EXPECT_EQ(train->TrainAudio.get(), find("Train").getComponent<AudioSource>());
    ASSERT_TRUE(train->TrainAudio->clip());
    EXPECT_EQ(train->TrainAudio->clip()->name, "asma_cut");
    ASSERT_NE(train->TrainAudio->lastPlayed(), nullptr);
    EXPECT_EQ(train->TrainAudio->lastPlayed()->name(), "asma_cut");
    // Played as the source's own clip, not as a one-shot, with the loop setting left as the scene
    // had it.
    EXPECT_FALSE(train->TrainAudio->lastPlayed()->oneShot);
    EXPECT_TRUE(train->TrainAudio->loop);
}

} // namespace
