#pragma once
// Draws the world's shapes, lit by the sun with a shadow map and, per pixel, by up to
// eight lamps (Lamps.hpp): what never moves from static batches (StaticBatches.hpp), a
// few draw calls for a whole cell of the city; what moves instanced, one
// draw call per kind of shape and pass.

#include "platform/window/EdgeSmoothing.hpp"
#include "platform/window/Gl.hpp"
#include "platform/window/Lamps.hpp"
#include "platform/window/MeshDraw.hpp"
#include "platform/window/StaticBatches.hpp"
#include "platform/window/World.hpp"

#include <glm/vec4.hpp>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kb::window {

struct Frustum;

struct SceneSettings {
    bool shadows = true;
    // The sun's shadow map covers 0.6 x shadowDistance all round a point
    // 0.45 x shadowDistance ahead of the camera: about 10 texels per unit.
    int shadowSize = 512;
    float shadowDistance = 40.0f;
    int lamps = LampSet::kMax; // the nearest lamps that light each pixel, 0 to LampSet::kMax
    bool smoothEdges = false;  // the main view through EdgeSmoothing (FXAA)
};

class SceneRenderer {
public:
    explicit SceneRenderer(SceneSettings s = {})
        : settings_(s)
    {
    }
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool init(std::string& error);

    // The view of the frame's camera over the whole drawable; black without
    // one. `hiddenRows` rows at the bottom (x) and the top (y), which the UI
    // paints over in full, are left as they are: the rest of the picture is
    // the same as without them, down to the pixel.
    void drawMain(const WorldFrame& frame, glm::ivec2 drawable, glm::ivec2 hiddenRows = glm::ivec2(0));
    // A top-down view around `center`, `radius` units to the rect's edges,
    // turned so that `headingDegrees` points up, into a rectangle of the
    // drawable (pixels, y up).
    void drawTopDown(const WorldFrame& frame, glm::vec3 center, float headingDegrees, float radius, glm::ivec4 rect,
        glm::vec4 background);
    // A north-up picture of the world seen from above (x to the right, z
    // up; its rows go bottom first), kept under `key`: it covers `center`
    // plus and minus `half` on x and z. Asked for with the centre wanted and
    // the reach needed all round it; it is drawn again (by finishFrame) once
    // the centre has moved a quarter of the reach, or after maxAge frames
    // for what moves on it. The texture is 0 until it is first drawn.
    struct MapPicture {
        GLuint texture = 0;
        glm::vec2 center{0.0f};
        float half = 0.0f;
    };
    MapPicture topDownPicture(
        const void* key, glm::vec3 center, float reach, int pixels, glm::vec4 background, int maxAge = 60);
    // After the frame's picture: the textures asked for, and the shadow map
    // the next frame uses.
    void finishFrame(const WorldFrame& frame);
    // Forgets the textures of keys not asked for in a while; once a frame.
    void endFrame();
    // The share of the drawable's width and height the main view is drawn
    // at (0.6 to 1), then stretched over the drawable: below 1 it is drawn
    // into a picture of its own first.
    void setRenderScale(float scale) { renderScale_ = scale; }
    float renderScale() const { return renderScale_; }
    // The corners, in clip space and counter-clockwise, of the part of the
    // screen a view (the inverse of its world to clip, its eye) sees above
    // the horizon: the sky's polygon; none when it looks below it only.
    static std::vector<glm::vec2> skyCorners(const glm::mat4& invViewProj, glm::vec3 eye);
    // The matrix the main view used last (world to clip), for tests.
    const glm::mat4& lastViewProjection() const { return lastViewProj_; }

    struct Stats {
        int shapes = 0;  // in the frame, static ones included
        int drawn = 0;   // in the main view after culling
        int casters = 0; // drawn into the shadow map
        int drawCalls = 0;
        int staticShapes = 0; // of the shapes, in the static batches
        int cells = 0;        // static cells drawn in the main view
        long cellBuilds = 0;  // cells built since the start, in all
        // Rows of the main view left undrawn at the bottom and the top.
        int hiddenBelow = 0, hiddenAbove = 0;
        long triangles = 0;     // drawn in all passes (the shadow map's and the minimap's too)
        glm::ivec2 viewSize{0}; // the pixels the main view was drawn at
        bool inRoom = false;    // the camera was in a room (what lies well outside it not drawn)
    };
    const Stats& stats() const { return stats_; }
    SceneSettings& settings() { return settings_; }

private:
    static constexpr int kMeshes = 8; // the five kinds, and coarse cylinder, capsule, sphere
    // Each mesh, as it is and mirrored, plain and textured (drawn by a
    // program that samples the surfaces' texture).
    static constexpr int kGroups = kMeshes * 4;
    struct Gpu {
        glm::mat4 model;
        glm::vec4 n0, n1, n2;
        glm::vec4 color;
    };
    struct Group {
        GLuint vao = 0;
        std::vector<Gpu> staging;
        std::size_t pointedAt = ~std::size_t(0); // where its instance attributes read, in bytes
    };
    // The instances of every group drawn together go up in one piece, after
    // what the frame wrote before, into one buffer given fresh storage once a
    // frame (or when full): nothing written is still waiting to be read.
    GLuint instances_ = 0;
    std::size_t instanceCapacity_ = 0, instanceEnd_ = 0; // bytes
    void freshInstances(std::size_t bytes);
    struct Mesh {
        GLuint vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    enum class Pass { Shadow, Opaque, Transparent };

    // Which of the instanced groups: all, all but the flat ones, the flat ones.
    enum class Groups { All, Solid, Flat };
    // With `textured` given, the textured groups are drawn with it and the
    // others with `plain` (both set up alike); else with the bound program.
    void drawGroups(GLenum frontFace, Groups which = Groups::All, GLuint plain = 0, GLuint textured = 0);
    void clearGroups();
    // The mesh shapes added since clearGroups, with the pass's mesh program.
    void drawMeshes(const WorldFrame& frame, MeshDraw::Pass pass, const glm::mat4& viewProj, GLenum front,
        glm::vec3 eye, float fogDensity, glm::vec3 fog, glm::vec3 zenith);
    MeshDraw meshDraw_;
    void add(const ShapeInstance& s, bool coarse);
    bool buildLitPrograms(std::string& error);
    void setLighting(GLuint program, const WorldFrame& frame, glm::vec3 eye, float fogDensity, glm::vec3 fog);
    bool ensureShadowMap();
    // Keeps the main view's drawing to the rows between the hidden ones.
    static void keepToRows(glm::ivec2 drawable, glm::ivec2 hiddenRows);
    // The view-projection seen through those rows alone (for culling).
    static glm::mat4 rowsOnly(const glm::mat4& viewProj, glm::ivec2 drawable, glm::ivec2 hiddenRows);
    void renderShadowMap(int slot, const WorldFrame& frame, glm::vec3 focus, float radius);

    // The main view's passes, in order, and what they share.
    struct MainView {
        glm::mat4 viewProj{1.0f};
        glm::vec3 eye{0.0f}, forward{0.0f, 0.0f, 1.0f};
        GLenum front = GL_CCW;
        glm::ivec2 drawable{0}, hiddenRows{0}; // as drawn (scaled)
        glm::ivec2 full{0};                    // the window's drawable
        glm::vec3 zenith{0.0f}, haze{0.0f};
        float fogDensity = 0.0f;
        float pixelsPerUnit = 1.0f; // at distance 1
        float viewDistance = 0.0f;  // what lies further is lost in the haze
        bool shadows = false;
        glm::vec3 shadowFocus{0.0f};
        float shadowRadius = 0.0f;
        GLuint program = 0, batched = 0;           // for the moving shapes and the static cells, textured
        GLuint programPlain = 0, batchedPlain = 0; // the same without the texture
        // In a room: only what lies within this box is drawn.
        bool inRoom = false;
        glm::vec3 roomLo{0.0f}, roomHi{0.0f};
    };
    MainView mainView(const Camera& cam, glm::ivec2 drawable, glm::ivec2 hiddenRows) const;
    void shadowPass(const WorldFrame& frame, MainView& v);
    void beginMainPass(const MainView& v, glm::ivec2 drawable, glm::ivec2 hiddenRows);
    void cullMoving(const WorldFrame& frame, const MainView& v, const Frustum& fr);
    void cullCells(const WorldFrame& frame, const MainView& v, const Frustum& fr);
    void drawOpaque(const WorldFrame& frame, const MainView& v);
    void drawSky(const MainView& v);

    void drawTransparent(const MainView& v);
    void endMainPass(const MainView& v);
    // The picture a scaled main view is drawn into, `size` pixels.
    bool ensureScaledTarget(glm::ivec2 size);
    void releaseScaledTarget();
    float renderScale_ = 1.0f;
    GLuint scaledFbo_ = 0, scaledColor_ = 0, scaledDepth_ = 0;
    glm::ivec2 scaledSize_{0};
    bool scaled_ = false;     // this frame's main view goes through it
    EdgeSmoothing smoothing_; // what puts it on the screen when the edges are smoothed
    bool smoothed_ = false;   // this frame's is
    bool smoothingFailed_ = false;
    bool initSmoothing();
    // Whether a shape is drawn with the coarse mesh of its kind.
    static bool coarse(const MainView& v, const ShapeInstance& s);

    // The static batches on the GPU, one per cell, in full and coarse.
    struct CellLod {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei drawCount = 0, casterCount = 0;
        GLsizei plainCount = 0; // the plain shapes' indices, before the textured ones'
        int casterShapes = 0;
        std::vector<std::pair<float, GLsizei>> ends; // radius, index count: biggest first, plain then textured
        std::size_t plainShapes = 0;
    };
    struct GpuCell {
        std::uint64_t hash = 0;
        bool wide = false;
        glm::vec3 lo{0.0f}, hi{0.0f};
        int shapes = 0;
        CellLod lod[2];
    };
    struct CellDraw {
        float order;
        const GpuCell* cell;
        const CellLod* lod;
        GLsizei first, count;
        bool textured = false;
    };
    // The draws of a cell's shapes wider than `minRadius` (all of the wide
    // cell's), its plain and its textured ones; the number of shapes.
    static int pushCell(std::vector<CellDraw>& out, const GpuCell& c, const CellLod& l, float order, float minRadius);
    void syncStatics(const WorldFrame& frame);
    void upload(GpuCell& cell, const BatchCell& built);
    static void releaseCell(GpuCell& cell);
    // The index count of a run's shapes wider than minRadius, from the run's start.
    static GLsizei prefixOf(const CellLod& lod, bool textured, float minRadius, int* shapes = nullptr);
    // With a lit program, each cell gets only the lamps that reach it; the
    // plain draws are drawn with `lit`, then the textured ones with
    // `litTextured` (set up alike).
    void drawCells(std::vector<CellDraw>& draws, GLuint lit = 0, GLuint litTextured = 0);
    LampSet lamps_; // this frame's, nearest the eye
    BatchBuilder builder_;
    std::map<std::int64_t, GpuCell> cells_;
    std::uint64_t staticsVersion_ = 0;
    int staticCount_ = 0;
    long cellBuilds_ = 0;
    std::vector<CellDraw> cellDraws_;

    struct Target {
        GLuint fbo = 0, texture = 0, depth = 0;
        int size = 0;
        long drawn = -1000, used = 0;
        bool ready = false, asked = false;
        glm::vec2 center{0.0f};
        float half = 0.0f;
    };
    struct Job {
        const void* key;
        glm::vec3 center;
        float half;
        int size;
        glm::vec4 background;
    };
    std::vector<Job> pending_;
    bool nextShadow_ = false;
    glm::vec3 nextFocus_{0.0f};
    float nextRadius_ = 0.0f;
    std::unordered_map<const void*, Target> targets_;
    long frame_ = 0;
    SceneSettings settings_;
    bool ready_ = false;
    GLuint lit_ = 0, shadowed_ = 0, depth_ = 0, sky_ = 0, skyVao_ = 0, surfaces_ = 0;
    GLuint litBatched_ = 0, shadowedBatched_ = 0, depthBatched_ = 0;
    // The lit programs above without the texture's lookup, for plain surfaces.
    GLuint litPlain_ = 0, shadowedPlain_ = 0, litBatchedPlain_ = 0, shadowedBatchedPlain_ = 0;
    Mesh meshes_[kMeshes];
    Group groups_[kGroups];
    GLuint shadowFbo_[2] = {0, 0}, shadowTex_[2] = {0, 0};
    glm::mat4 shadowMatrix_[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    glm::vec3 shadowFocus_[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};
    bool shadowValid_[2] = {false, false};
    int shadowSlot_ = 0;
    int shadowTexSize_ = 0;
    glm::mat4 lightViewProj_{1.0f};
    glm::mat4 lastViewProj_{1.0f};
    Stats stats_;
    std::vector<const ShapeInstance*> transparent_;
    std::vector<std::pair<float, const ShapeInstance*>> opaque_;
};

} // namespace kb::window
