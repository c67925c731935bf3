#pragma once
// A person's body as one smooth mesh, skinned to the pose joints that
// buildPerson makes: tapered limbs with hands and shoes, the torso, the
// neck and a head with hair, eyes, brows, a nose, a mouth and ears, made
// once for each cut of clothes and shared by everyone who wears it. The
// colours are the shape's tints (PersonTint), so one mesh dresses every
// outfit; a child is the same body scaled down.
//
// The bones, in the order the shape lists them (PersonBone): the hips (the
// torso's joint), the neck, each shoulder and elbow, each hip and knee. A
// vertex near a joint hangs from both its bones, half and half at the
// joint, so a bent knee or elbow folds smoothly.

#include <memory>

namespace kb {
class Mesh;
}

namespace kelbrook::prefabs {

enum PersonBone : int {
    kBoneHips,
    kBoneNeck,
    kBoneLeftArm,
    kBoneLeftElbow,
    kBoneRightArm,
    kBoneRightElbow,
    kBoneLeftLeg,
    kBoneLeftKnee,
    kBoneRightLeg,
    kBoneRightKnee,
    kPersonBones
};

// The shape's tints, 1 to 8.
enum PersonTint : int {
    kTintSkin = 1,
    kTintShirt,
    kTintTrousers,
    kTintShoes,
    kTintHair,
    kTintHat,
    kTintVest,
    kTintBand,
};

enum class Cut {
    Trousers,  // shirt and trousers, short hair
    Dress,     // a dress to the knee, bare legs, long hair
    Inspector, // trousers, a high-visibility vest and a white cap
    Chief,     // a peaked cap with its band
};

// The body's mesh, in the person's model space at rest (the hips at the
// origin, the soles 0.9 m below).
std::shared_ptr<const kb::Mesh> personMesh(Cut cut);

} // namespace kelbrook::prefabs
