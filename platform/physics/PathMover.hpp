#pragma once
// A waypoint path mover: walks its object along a list of points at a fixed
// speed, in scaled game time, turning it to face the way it goes.
//
// The points are the positions of `waypoints` (read each frame, so a moved
// waypoint moves the path) or, when there are none, `points`. From where the
// object stands it heads for the first point (or, with moveToPath false,
// starts on it), then from point to point. At the last point it stops, goes
// round again to the first (Loop) or turns back (PingPong). Disabling the
// component pauses it where it is; enabling it again carries on. A missing
// waypoint stops the mover with one warning. An object carrying a
// GroundFollower (Grounding.hpp) has its feet put on the ground after each
// move, between the points as well.

#include "platform/core/GameObject.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace kb {

class PathMover : public Component {
public:
    enum class EndMode { Stop, Loop, PingPong };

    Refs<Transform> waypoints;
    std::vector<glm::vec3> points;
    float speed = 2.0f; // units per second
    EndMode endMode = EndMode::Stop;
    bool orientToPath = true; // yaw towards the next point
    bool moveToPath = true;   // false: jump onto the first point at the start

    // The point it heads for now (index into the path), and whether it has
    // stopped at the end (Stop only).
    int currentPoint() const { return next_; }
    bool finished() const { return finished_; }
    int pointCount() const;
    // Start over from where the object stands.
    void restart();

    void update() override;

private:
    bool pointAt(int i, glm::vec3& out);

    int next_ = 0;
    int direction_ = 1;
    bool begun_ = false;
    bool finished_ = false;
    bool broken_ = false;
};

} // namespace kb
