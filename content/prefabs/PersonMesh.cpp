#include "content/prefabs/PersonMesh.hpp"

#include "content/prefabs/MeshKit.hpp"

#include "platform/render/Mesh.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace kelbrook::prefabs {

namespace {

constexpr float kKneeY = -0.44f, kAnkleY = -0.82f, kShoulderY = 0.6f, kElbowY = 0.31f, kWristY = 0.07f;
constexpr float kNeckY = 0.66f;
constexpr float kLegX = 0.11f, kArmX = 0.29f;

Paint tint(int t) { return {{1, 1, 1, 1}, static_cast<std::uint8_t>(t), kb::Finish::Matte}; }

// Hangs what is added next from `upper` above the joint at `at` and from
// `lower` below it, half and half at the joint, over `band` along `up`.
void hang(MeshKit& k, int upper, int lower, glm::vec3 at, glm::vec3 up, float band)
{
    k.blendBones(upper, lower, [at, up, band](glm::vec3 q) { return 0.5f + glm::dot(q - at, up) / band; });
}

// A torso or a skirt: rings round the y axis at the heights given, each an
// ellipse (half widths x and z, its middle pushed forward by `ahead`),
// painted by height.
struct Ring {
    float y, rx, rz, ahead;
};
void rings(MeshKit& k, const std::vector<Ring>& rs, int sides, const std::function<Paint(float y)>& paintAt)
{
    std::vector<glm::vec3> pts;
    for (const Ring& r : rs)
        for (int j = 0; j < sides; ++j) {
            const float a = 6.2831853f * static_cast<float>(j) / static_cast<float>(sides);
            pts.push_back({r.rx * std::sin(a), r.y, r.ahead + r.rz * std::cos(a)});
        }
    k.grid(
        pts, static_cast<int>(rs.size()), sides,
        [&](int row, int) {
            return paintAt(0.5f * (rs[static_cast<std::size_t>(row)].y + rs[static_cast<std::size_t>(row + 1)].y));
        },
        true, [](glm::vec3 q) { return glm::vec3(0.0f, q.y, 0.0f); });
}

std::shared_ptr<kb::Mesh> build(Cut cut, bool fine)
{
    MeshKit k;
    // Round things get fewer sides, and the face its features, only near.
    auto n = [fine](int sides) { return fine ? sides : std::max(4, sides / 2); };
    if (!fine) k.bevelScale = 0.0f;
    const bool dress = cut == Cut::Dress;
    const Paint skin = tint(kTintSkin), shirt = tint(kTintShirt), trousers = tint(kTintTrousers),
                shoes = tint(kTintShoes), hair = tint(kTintHair), hat = tint(kTintHat), vest = tint(kTintVest),
                band = tint(kTintBand);
    const Paint dark = matte({0.05f, 0.04f, 0.04f, 1.0f}), white = matte({0.95f, 0.95f, 0.93f, 1.0f}),
                lips = matte({0.6f, 0.25f, 0.22f, 1.0f}), belt = matte({0.1f, 0.08f, 0.07f, 1.0f}),
                silver = matte({0.85f, 0.86f, 0.82f, 1.0f});
    const glm::vec3 up(0, 1, 0);

    // The torso, from the seat to the neck, on the hips.
    k.bones(kBoneHips);
    rings(k,
        {{-0.16f, 0.03f, 0.03f, 0.0f}, {-0.13f, 0.13f, 0.1f, 0.0f}, {-0.04f, 0.175f, 0.115f, 0.0f},
            {0.08f, 0.16f, 0.1f, 0.005f}, {0.2f, 0.165f, 0.105f, 0.01f}, {0.34f, 0.195f, 0.12f, 0.018f},
            {0.48f, 0.21f, 0.118f, 0.012f}, {0.57f, 0.2f, 0.1f, 0.0f}, {0.63f, 0.12f, 0.075f, 0.0f},
            {0.67f, 0.05f, 0.045f, 0.0f}},
        n(14), [&](float y) {
            if (cut == Cut::Inspector && y > 0.12f && y < 0.56f) return y > 0.27f && y < 0.32f ? silver : vest;
            if (dress) return shirt;
            if (y < 0.03f) return trousers;
            if (y < 0.07f) return belt;
            return shirt;
        });
    if (dress) {
        // The skirt, flaring from the waist to the knee.
        rings(k,
            {{0.06f, 0.165f, 0.105f, 0.0f}, {-0.1f, 0.2f, 0.14f, 0.0f}, {-0.3f, 0.24f, 0.18f, 0.0f},
                {-0.42f, 0.255f, 0.19f, 0.0f}, {-0.43f, 0.2f, 0.14f, 0.0f}},
            n(14), [&](float) { return shirt; });
    }

    // The legs: each thigh half on the hips at the top, half on its knee at
    // the bottom; the shin and the shoe on the knee.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? kLegX : -kLegX;
        const int leg = side == 0 ? kBoneLeftLeg : kBoneRightLeg, knee = side == 0 ? kBoneLeftKnee : kBoneRightKnee;
        const Paint cloth = dress ? skin : trousers;
        hang(k, kBoneHips, leg, {x, 0.0f, 0.0f}, up, 0.16f);
        k.tube({x * 0.95f, 0.02f, 0.0f}, {x, -0.22f, 0.0f}, 0.088f, 0.076f, n(10), cloth, false);
        hang(k, leg, knee, {x, kKneeY, 0.0f}, up, 0.1f);
        k.tube({x, -0.22f, 0.0f}, {x, kKneeY, 0.005f}, 0.076f, 0.06f, n(10), cloth, false);
        k.tube({x, kKneeY, 0.005f}, {x, kAnkleY, -0.005f}, 0.06f, 0.042f, n(10), cloth, true);
        k.bones(knee);
        k.box({x, -0.855f, 0.045f}, {0.055f, 0.045f, 0.135f}, 0.035f, shoes, 1);
    }

    // The arms: the upper arm half on the hips at the shoulder, half on the
    // elbow at the elbow; the forearm and the hand on the elbow.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? kArmX : -kArmX;
        const int arm = side == 0 ? kBoneLeftArm : kBoneRightArm, elbow = side == 0 ? kBoneLeftElbow : kBoneRightElbow;
        k.bones(kBoneHips, arm, 0.5f);
        k.ellipsoid({x * 0.86f, kShoulderY - 0.03f, 0.0f}, {0.06f, 0.055f, 0.06f}, n(10), n(6), shirt);
        hang(k, kBoneHips, arm, {x, kShoulderY, 0.0f}, up, 0.12f);
        k.tube({x * 0.97f, kShoulderY, 0.0f}, {x, 0.45f, 0.0f}, 0.056f, 0.05f, n(8), shirt, false);
        hang(k, arm, elbow, {x, kElbowY, 0.0f}, up, 0.09f);
        k.tube({x, 0.45f, 0.0f}, {x, kElbowY, 0.0f}, 0.05f, 0.045f, n(8), shirt, false);
        k.tube({x, kElbowY, 0.0f}, {x, kWristY + 0.04f, 0.0f}, 0.045f, 0.036f, n(8), shirt, true);
        k.bones(elbow);
        k.tube({x, kWristY + 0.05f, 0.0f}, {x, kWristY, 0.0f}, 0.03f, 0.03f, n(6), skin, false);
        k.ellipsoid({x, 0.0f, 0.008f}, {0.028f, 0.068f, 0.045f}, n(10), n(7), skin);
        if (fine)
            k.tube({x * 0.97f, 0.03f, 0.035f}, {x * 0.96f, -0.01f, 0.05f}, 0.013f, 0.011f, n(6), skin); // the thumb
    }

    // The neck, then the head with its face and hair on the neck's joint.
    hang(k, kBoneHips, kBoneNeck, {0.0f, kNeckY, 0.0f}, up, 0.06f);
    k.tube({0.0f, 0.6f, -0.005f}, {0.0f, 0.75f, 0.0f}, 0.05f, 0.046f, n(8), skin, false);
    k.bones(kBoneNeck);
    const float hy = 0.815f;
    k.ellipsoid({0.0f, hy, 0.0f}, {0.098f, 0.12f, 0.106f}, n(14), n(10), skin);
    for (float sx : {-1.0f, 1.0f}) {
        if (!fine) break;
        k.ellipsoid({sx * 0.036f, hy + 0.015f, 0.089f}, {0.018f, 0.011f, 0.012f}, n(8), n(5), white);
        k.ellipsoid({sx * 0.036f, hy + 0.015f, 0.099f}, {0.008f, 0.008f, 0.005f}, n(6), n(4), dark);
        k.box({sx * 0.037f, hy + 0.04f, 0.094f}, {0.021f, 0.0045f, 0.007f}, 0.002f, hair, 0);
        k.ellipsoid({sx * 0.097f, hy, -0.005f}, {0.016f, 0.028f, 0.02f}, n(6), n(5), skin);
    }
    if (fine) k.ellipsoid({0.0f, hy - 0.01f, 0.106f}, {0.016f, 0.027f, 0.02f}, n(8), n(6), skin);
    if (fine) k.box({0.0f, hy - 0.055f, 0.093f}, {0.025f, 0.0045f, 0.008f}, 0.003f, lips, 0);
    // The hair: over the crown and the back of the head, clear of the face;
    // long hair down the back with a dress.
    k.ellipsoid({0.0f, hy + 0.035f, -0.014f}, {0.106f, 0.098f, 0.111f}, n(12), n(8), hair);
    if (dress) k.ellipsoid({0.0f, hy - 0.05f, -0.055f}, {0.1f, 0.14f, 0.062f}, n(12), n(8), hair);
    if (cut == Cut::Inspector || cut == Cut::Chief) {
        const bool chief = cut == Cut::Chief;
        const float r = chief ? 0.128f : 0.114f;
        k.ellipsoid({0.0f, hy + 0.115f, chief ? 0.008f : 0.0f}, {r, 0.05f, r + 0.006f}, n(14), n(7), hat);
        k.tube({0.0f, hy + 0.06f, 0.0f}, {0.0f, hy + 0.1f, 0.0f}, 0.111f, 0.112f, n(12), band, false);
        k.ellipsoid({0.0f, hy + 0.068f, 0.1f}, {0.09f, 0.012f, 0.065f}, n(10), n(4), dark); // the peak
    }
    // The bones' places at rest, in the model's space (the joints stand
    // unturned): undone, they carry each vertex from there.
    const glm::vec3 rest[kPersonBones] = {{0.0f, 0.0f, 0.0f}, {0.0f, kNeckY, 0.0f}, {kArmX, kShoulderY, 0.0f},
        {kArmX, kElbowY, 0.0f}, {-kArmX, kShoulderY, 0.0f}, {-kArmX, kElbowY, 0.0f}, {kLegX, 0.0f, 0.0f},
        {kLegX, kKneeY, 0.0f}, {-kLegX, 0.0f, 0.0f}, {-kLegX, kKneeY, 0.0f}};
    for (const glm::vec3& p : rest) k.mesh().inverseBind.push_back(glm::translate(glm::mat4(1.0f), -p));
    return k.finish();
}

} // namespace

std::shared_ptr<const kb::Mesh> personMesh(Cut cut)
{
    static std::map<Cut, std::shared_ptr<const kb::Mesh>> made;
    auto& slot = made[cut];
    if (!slot) {
        auto mesh = build(cut, true);
        mesh->coarse = build(cut, false);
        slot = mesh;
    }
    return slot;
}

} // namespace kelbrook::prefabs
