#pragma once
// One frame's view of the scenes for drawing: every visible shape with its
// world matrix (poses applied), the lights, and the UI-side components the
// overlay draws. Gathered once per frame in a single pass over the objects.

#include "platform/render/Render.hpp"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kb {
class Animator;
class BikeController;
class Canvas;
class Engine;
class Minimap;
class MinimapMarker;
class PosePart;
class Shape;
class VehicleController;
class VirtualJoystick;
} // namespace kb

namespace kb::window {

struct ShapeInstance {
    glm::mat4 model;
    glm::vec4 normal0, normal1,
        normal2; // the normal matrix's columns; normal0.w is the emission, normal1.w the surface, normal2.w
                 // the least light (Shape::selfLit), plus 2 indoors (out of the sun)
    glm::vec4 color;
    glm::vec3 center; // bounding sphere
    float radius;
    std::uint8_t kind; // Shape::Kind
    bool mirrored;     // negative determinant: front faces turn the other way
    // Kind Mesh: the mesh, and where its tints (Mesh::kTints) and then its
    // bones' matrices (three rows each, posed, times the inverse bind) start
    // in the frame's meshData.
    const Mesh* mesh = nullptr;
    std::uint32_t meshData = 0;
};

// Out of the sun under a roof (an Indoors box holds its middle).
inline bool isIndoors(const ShapeInstance& s) { return s.normal2.w > 1.5f; }
// Shape::selfLit, 0 to 1.
inline float selfLitOf(const ShapeInstance& s) { return isIndoors(s) ? s.normal2.w - 2.0f : s.normal2.w; }

struct PointLight {
    glm::vec3 position;
    float range;
    glm::vec3 color;
    glm::vec3 direction{0.0f, -1.0f, 0.0f}; // a spot's axis
    float coneCos = -2.0f;                  // the cosine of half its cone; -2 lights all round
};

// The shapes of objects marked static (GameObject::isStatic), gathered
// again only when that set changes: one was switched on or off, destroyed,
// added, or moved in spite of its flag. The renderer builds its batches
// from them and rebuilds them when the version moves on.
struct StaticShapes {
    std::uint64_t version = 0;
    std::vector<ShapeInstance> shapes;
};

struct WorldFrame {
    // What moves or changes: drawn shape by shape, every frame.
    std::vector<ShapeInstance> shapes;
    // The mesh shapes' tints and bones (ShapeInstance::meshData).
    std::vector<glm::vec4> meshData;
    // What never moves; owned by the gatherer, null when nothing is static.
    const StaticShapes* statics = nullptr;
    bool hasSun = false;
    glm::vec3 sunDirection{0.35f, -0.85f, 0.4f}; // the way the light travels
    glm::vec3 sunColor{1.0f};
    // The hour's sky, when a Daylight says it (else the camera's colour).
    bool hasDaylight = false;
    glm::vec3 zenith{0.35f, 0.5f, 0.7f}, horizon{0.8f, 0.83f, 0.88f};
    glm::vec3 skyLight{0.42f, 0.46f, 0.52f}, groundLight{0.22f, 0.21f, 0.2f};
    float haze = 1.0f;
    float dusk = 0.0f; // the Daylight's: how far the lamps that wait for the dark are lit
    std::vector<PointLight> points;
    const Camera* camera = nullptr;
    // The Indoors boxes in the world (lowest and highest corner).
    std::vector<std::pair<glm::vec3, glm::vec3>> rooms;

    // In scene order, for the overlay.
    std::vector<const Canvas*> canvases;
    std::vector<const VirtualJoystick*> joysticks;
    std::vector<const Minimap*> minimaps;
    std::vector<const MinimapMarker*> markers; // the shown ones
    std::vector<const VehicleController*> cars;
    std::vector<const BikeController*> bikes;
};

// What a component is to the window, as bits.
struct ComponentKindBits {
    enum : std::uint16_t {
        kShape = 1 << 0,
        kLight = 1 << 1,
        kPose = 1 << 2,
        kCanvas = 1 << 3,
        kJoystick = 1 << 4,
        kMinimap = 1 << 5,
        kCar = 1 << 6,
        kBike = 1 << 7,
        kAnimator = 1 << 8,
        kCamera = 1 << 9,
        kMarker = 1 << 10,
        kIndoors = 1 << 11,
        kDaylight = 1 << 12,
    };
};

// What a component is to the window, by its dynamic type: worked out once
// per type, then one lookup of the type (no cast through the class tree,
// which compares type names). The gatherer and the poser find components by
// it in place of GameObject::getComponent.
class ComponentKinds : public ComponentKindBits {
public:
    std::uint16_t of(const Component& c);
    // The object's first component of one of these kinds (not being
    // destroyed), as getComponent finds it; null when there is none.
    const Component* first(const GameObject& obj, std::uint16_t kinds);
    // The same, on the object or the first object below it that has one.
    const Component* firstInChildren(const GameObject& obj, std::uint16_t kinds);

private:
    std::unordered_map<const std::type_info*, std::uint16_t> kinds_;
};

// The draw-time poses of PosePart joints: offsets added to their local
// transform when drawn, never written back.
class Poser {
public:
    struct Offset {
        glm::vec3 translate{0.0f};
        glm::quat rotate{1.0f, 0.0f, 0.0f, 0.0f};
    };
    // Works out this frame's offsets; dt is the frame's scaled time.
    // Animators without pose parts under them move their whole object: a
    // character bobs, leans, sinks or nods; a door swings on its edge.
    // `relisted` says the lists may differ from last time's. What each part
    // belongs to (its animator, its vehicle, its wheel's shape) is looked up
    // once, and again only when the tree changes shape (`structure`, the
    // scene tree's structure version).
    void update(const std::vector<const PosePart*>& parts, const std::vector<const Animator*>& animators, float dt,
        double unscaledTime, ComponentKinds& kinds, bool relisted = true, std::uint64_t structure = 0);
    const Offset* offsetOf(const Transform* t) const
    {
        auto it = offsets_.find(t);
        return it == offsets_.end() ? nullptr : &it->second;
    }
    bool empty() const { return offsets_.empty(); }
    // How long a character takes to go over from one motion to the next
    // (each motion's weight moves at a steady pace); 0 switches at once.
    static constexpr float kBlendSeconds = 0.3f;
    void setBlendSeconds(float seconds) { blendSeconds_ = std::max(seconds, 0.0f); }
    float blendSeconds() const { return blendSeconds_; }

private:
    float blendSeconds_ = kBlendSeconds;
    // Motions, as bits.
    enum : std::uint16_t {
        kWalk = 1 << 0,
        kRun = 1 << 1,
        kSit = 1 << 2,
        kTalk = 1 << 3,
        kFight = 1 << 4,
        kStop = 1 << 5,
        kIdle = 1 << 6,
        kOpen = 1 << 7,
        kCharacter = kWalk | kRun | kSit | kTalk | kFight | kStop | kIdle,
    };
    struct Character {
        float phase = 0.0f;
        float walk = 0, run = 0, sit = 0, talk = 0, fight = 0, stop = 0;
        float open = 0;
        glm::vec3 last{0.0f}; // where it stood last frame, for the stride
        bool hasLast = false;
        int seen = 0;
        // The motions each of the animator's parameters stands for, by its
        // index; worked out again when it gains one or new switches come.
        std::vector<std::uint16_t> motionOf;
        std::uint64_t switchesSeen = 0;
        std::uint16_t named = 0; // the motions it has a parameter for
    };
    Character& advance(const Animator& anim, float dt);
    // The motions switched on now; brings `c`'s table up to date.
    static std::uint16_t motionsOn(const Animator& anim, Character& c);
    struct Part {
        float spin = 0.0f; // wheels: radians rolled
        float open = 0.0f; // doors: 0 shut .. 1 open
        glm::vec3 last{0.0f};
        bool hasLast = false;
        int seen = 0;
    };
    // What each part belongs to, found in the tree when the lists change.
    struct Links {
        const Animator* animator = nullptr;
        const VehicleController* car = nullptr; // the nearest steering one above, either
        const BikeController* bike = nullptr;
        const Shape* wheel = nullptr; // the first shape under it
        bool underAnotherPart = false;
    };
    // The steps of a frame's update.
    void relink(const std::vector<const PosePart*>& parts, const std::vector<const Animator*>& animators,
        ComponentKinds& kinds);
    static Links linksOf(const PosePart& part, ComponentKinds& kinds);
    static Offset poseWheel(const PosePart& part, const Links& links, Part& ps);
    Offset poseDoor(const PosePart& part, const Animator* anim, Part& ps, float dt);
    static Offset poseJoint(const PosePart& part, const Character& c, bool underAnother, float t);
    static Offset poseWholeObject(const Animator& anim, const Character& c, bool door, float t, ComponentKinds& kinds);
    void forgetUnseen();

    std::unordered_map<const PosePart*, Links> linkOf_; // found since the tree last changed shape
    std::uint64_t linkedStructure_ = 0;
    std::vector<Links> links_;             // by part
    std::vector<unsigned char> ownsParts_; // by animator
    std::unordered_map<const Animator*, Character> characters_;
    std::unordered_map<const Transform*, Part> parts_;
    std::unordered_map<const Transform*, Offset> offsets_;
    int frame_ = 0;
};

class WorldGatherer : private ComponentKindBits {
public:
    // Fills `out` from the engine's scenes.
    void gather(const Engine& engine, WorldFrame& out);
    // Static shapes go to the frame's statics (on by default); off, every
    // shape is drawn one by one, for comparison.
    bool batchStatics = true;
    // The poses' blending (its time, for a test that shows what none does).
    Poser& poser() { return poser_; }

private:
    std::uint16_t categoryOf(const Component& c) { return kinds_.of(c); }
    // The components that matter here, in scene order, found again only
    // when the tree changes shape (SceneTree::structureVersion) or a static
    // flag changes; true when they were.
    bool refresh(const Engine& engine);
    // Of those, the ones live now, sorted into the lists below; again only
    // after a refresh or when something was switched on or off
    // (SceneTree::activityVersion).
    void list();
    // Whether the static set changed since it was last gathered.
    bool staticsChanged(bool relisted);
    glm::mat4 worldOf(const Transform& t);
    glm::mat4 localOf(const Transform& t) const;
    bool instanceOf(const Shape& s, ShapeInstance& out);
    // A mesh shape's tints and posed bones, into the frame.
    void addMeshData(const Shape& s, ShapeInstance& inst, WorldFrame& out);
    bool batchable(const Shape& s);
    void gatherStatics(const std::vector<const Shape*>& candidates);

    struct Entry {
        const Component* component;
        const GameObject* object;
        std::uint16_t category;
        bool underStatic; // shapes: this or an object above it is marked static
    };
    std::vector<Entry> entries_;
    const Engine* seenEngine_ = nullptr;
    std::uint64_t seenStructure_ = 0, seenActivity_ = 0, seenFlags_ = 0;
    bool listed_ = false, listedBatched_ = false;
    // The live ones, in scene order.
    std::vector<const Shape*> moving_; // visible shapes drawn one by one (all of them when not batching)
    std::vector<const Canvas*> canvases_;
    std::vector<const VirtualJoystick*> joysticks_;
    std::vector<const Minimap*> minimaps_;
    std::vector<const MinimapMarker*> markers_;
    std::vector<const VehicleController*> cars_;
    std::vector<const BikeController*> bikes_;
    std::vector<const Camera*> cameras_;
    std::vector<const Indoors*> indoors_;
    // Their boxes in the world this frame, and a hash of them: when they
    // change, the static shapes are sorted in or out of them again.
    std::vector<std::pair<glm::vec3, glm::vec3>> rooms_;
    std::uint64_t roomsSignature_ = 0;
    // The static candidates' own pose versions when last compared.
    std::vector<std::pair<const Transform*, std::uint32_t>> staticPoses_;
    ComponentKinds kinds_;
    std::unordered_map<const Transform*, glm::mat4> memo_;
    // How an object with a light shows its shape: lit (it glows), as made (a
    // lamp waiting for the dark, by day) or unlit (dimmed); the first wins.
    enum class LampLook : std::uint8_t { Lit, AsMade, Unlit };
    std::unordered_map<const GameObject*, LampLook> lamps_;
    std::vector<const Shape*> shapes_;
    std::vector<const Shape*> staticCandidates_; // visible shapes under a static root, when batching
    std::unordered_map<const Shape*, bool> batchable_;
    std::vector<const Shape*> drawnAlone_; // of the candidates, those drawn one by one
    std::uint64_t staticSignature_ = 0;
    bool staticsGathered_ = false;
    StaticShapes statics_;
    std::vector<const Light*> lights_;
    std::vector<const Daylight*> daylights_;
    std::vector<const PosePart*> parts_;
    std::vector<const Animator*> animators_;
    Poser poser_;
};

} // namespace kb::window
