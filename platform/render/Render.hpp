#pragma once
// What the renderer draws: cameras, lights and simple shapes.
//
// The screen shows the view of the active camera: among the enabled Camera
// components on active objects, the one with the highest depth; of equal
// depths, the one latest in scene order (it is drawn last, on top).
// Everything in the world is drawn from Shapes: a primitive, a size, a
// colour and a surface, at their transform. Scenes build their roads,
// buildings, vehicles and people out of them.
// Lights are switched with their enabled flag (siren lamps flash that way).

#include "platform/core/GameObject.hpp"
#include "platform/core/Ref.hpp"
#include "platform/render/Mesh.hpp"
#include "platform/ui/Ui.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace kb {

class Engine;

class Camera : public Component {
public:
    float depth = 0.0f;        // higher is drawn later, on top
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.35f, 0.5f, 0.7f, 1.0f};

    // The camera whose view is on screen, or nullptr when none is.
    static Camera* active(const Engine& engine);
    // View and projection matrices for a viewport of this aspect (w / h).
    // The view looks along the camera's forward (+z) with +x on the right
    // of the screen; it mirrors z, so triangle winding is reversed.
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
};

class Light : public Component {
public:
    enum class Type { Directional, Point, Spot };
    Type type = Type::Point;
    Color color = colors::white;
    float intensity = 1.0f;
    float range = 10.0f;     // point and spot lights
    float spotAngle = 30.0f; // degrees, spot lights: the whole cone, about the object's forward
    // A lamp that waits for the dark: lit as far as the hour's Daylight says
    // (its `dusk`), and by day neither lit nor dimmed, its lamp shape shown
    // as it is made.
    bool afterDark = false;
    // Lit at all: enabled on an active object, with some intensity.
    bool lit() const { return isActiveAndEnabled() && intensity > 0.0f; }
};

// A primitive at the object's transform, scaled by size (and the
// transform's scale). Unit shapes: a 1x1x1 box, a sphere of diameter 1, a
// cylinder and capsule of diameter 1 and height 2 along y, a 10x10 plane
// facing up.
//
// A surface gives the shape a texture made at start, laid over it in world
// space (so neighbouring shapes match) and tinted by its colour: asphalt,
// pavement slabs, grass, a facade with a window every 3 m and a storey every
// 3.2 m (its top is roofing, darker), roofing, brick. A Shadow shape is the soft dark patch under a
// vehicle or a person, drawn only while the sun casts no shadows.
//
// A Mesh shape draws `mesh` (Mesh.hpp) scaled by its size (1 as made),
// its vertices taking their colours from `tints` where they ask for one
// (the first tint is the shape's colour when left unset); a skinned one
// follows the objects in `bones`. Meshes never go into the static batches.
//
// `selfLit` is the least a shape is lit, as a share of its colour: a sign's
// white letters (reflective, or lit from inside) still read white on a front
// the sun never reaches, while in the sun they look as they always do.
class Shape : public Component {
public:
    enum class Kind { Box, Cylinder, Capsule, Sphere, Plane, Mesh };
    enum class Surface : std::uint8_t { Plain, Asphalt, Pavement, Grass, Facade, Roof, Brick, Shadow };
    Kind kind = Kind::Box;
    Surface surface = Surface::Plain;
    glm::vec3 size{1.0f};
    Color color = colors::white;
    float selfLit = 0.0f;             // 0 to 1: 0 lit by the sun, the sky and the lamps alone
    std::shared_ptr<const Mesh> mesh; // kind Mesh
    std::array<Color, Mesh::kTints> tints{};
    std::vector<Ref<GameObject>> bones; // a skinned mesh's, in its order
    bool visible() const { return isActiveAndEnabled() && (kind != Kind::Mesh || mesh); }
};

// The light of the hour, as plain values: where the sun stands and its
// colour, the sky overhead and at the horizon (the distance fades into the
// horizon's colour), the light the sky and the ground give from above and
// below, and how thick the haze is (1 as by default, more for a hazier
// hour). The first enabled one on an active object holds; without one the
// sky is the camera's background colour and the sun is the directional
// Light's. Either way, a lit directional Light is what says there is a sun.
class Daylight : public Component {
public:
    glm::vec3 sunDirection{0.35f, -0.85f, 0.4f}; // the way its light travels
    Color sunColor = colors::white;
    Color zenith{0.35f, 0.5f, 0.7f, 1.0f};
    Color horizon{0.8f, 0.83f, 0.88f, 1.0f};
    Color skyLight{0.42f, 0.46f, 0.52f, 1.0f};
    Color groundLight{0.22f, 0.21f, 0.2f, 1.0f};
    float haze = 1.0f;
    // How far the lamps that wait for the dark (Light::afterDark) are lit: 0
    // by day, 1 after dark.
    float dusk = 0.0f;
};

// A room under a roof: a box of `size` (times the object's scale) round its
// object, square to the world's axes. The sun does not reach the shapes
// whose middle lies inside it, with the sun's shadows or without them, so a
// room looks the same either way: its lamps and the sky light it.
class Indoors : public Component {
public:
    glm::vec3 size{1.0f};
};

} // namespace kb
