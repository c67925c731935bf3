#pragma once
// Riding: a person on a two-wheeler, as the patrol bike's rider and the
// citizen on his bicycle ride. Seated on the saddle, leaning over the bars,
// the hands on the grips and the soles on the footrests (the pegs of a
// motorbike, the pedals of a bicycle): each limb's two joints are turned so
// that its end reaches the vehicle's part, the knees bending back and the
// elbows forward as they do walking. A bicycle's crank turns with the
// distance the bicycle rolls (one turn in `metresPerTurn`), its pedals
// staying level, and the legs follow the pedals round.
//
// The rider's joints are the person's pose joints; riding holds them still
// for the animator (their PosePart amplitude 0) and sets them itself, late
// in every frame, from where the vehicle's parts are then. Only the head
// keeps the animator's nods. With `mountOnSetOff` the rider stands where he
// was put until the vehicle's PathMover sets off, then gets on.

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace kelbrook::riding {

// A limb of two segments: its joint (a hip, a shoulder), the upper segment
// `upper` long down the joint's -y to the middle joint (a knee, an elbow),
// and the end to put on the target (a sole, a palm) at `end` in the middle
// joint's space. A knee bends back (the shin turns about +x); an elbow
// forward.
struct Limb {
    float upper = 0.44f;
    glm::vec3 end{0.0f, -0.46f, 0.0f};
    bool bendsBack = true;
};

struct LimbPose {
    glm::quat joint{1.0f, 0.0f, 0.0f, 0.0f}; // the joint's local rotation
    glm::quat middle{1.0f, 0.0f, 0.0f, 0.0f};
    bool reached = false; // false: the target is out of reach, the limb points at it as far as it goes
};

// The rotations that put the limb's end on `target`, the joint standing at
// `at`; both, and `pole` (the way the middle joint sticks out: forward and
// out for a knee, back and out for an elbow), in the joint's parent space.
LimbPose reach(const Limb& limb, const glm::vec3& at, const glm::vec3& target, const glm::vec3& pole);

} // namespace kelbrook::riding

class Riding : public kb::Component {
public:
    // The rider's parts (PersonParts): his model, hips, neck and the limbs'
    // two joints each.
    kb::Ref<kb::GameObject> model, hips, head;
    kb::Ref<kb::GameObject> leftLeg, rightLeg, leftKnee, rightKnee;
    kb::Ref<kb::GameObject> leftArm, rightArm, leftElbow, rightElbow;
    // The vehicle's parts (VehicleParts): the top of the saddle, the grips,
    // the footrests or the pedals; a bicycle's crank (the pedals under it).
    kb::Ref<kb::GameObject> vehicle, seat, leftGrip, rightGrip, leftFoot, rightFoot, crank;

    float lean = 24.0f;         // degrees the torso leans forward
    float headUp = 14.0f;       // degrees the head tips back, to see the road
    float saddle = 0.1f;        // the hips over the top of the saddle, sitting on the thighs
    float metresPerTurn = 4.0f; // the distance a crank turn rolls the bicycle
    // Where on the person the vehicle is held: the ball of the sole in the
    // knee's space, the middle of the hand in the elbow's.
    glm::vec3 sole{0.0f, -0.46f, 0.09f};
    glm::vec3 palm{0.0f, -0.31f, 0.0f};
    bool mountOnSetOff = false;

    // Gets on: onto the saddle, into the pose. Riders are mounted from the start unless `mountOnSetOff`.
    void mount();
    bool mounted() const { return mounted_; }
    // The crank's turn, radians from the left pedal at the bottom, forward.
    float crankAngle() const { return crankAngle_; }
    // Sets the joints now (also done late in every frame while riding).
    void pose();

    void start() override;
    void lateUpdate() override;

private:
    void turnCrank();
    bool mounted_ = false;
    bool hasLast_ = false;
    glm::vec3 last_{0.0f};
    float crankAngle_ = 0.0f;
};
