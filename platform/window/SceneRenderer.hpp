#pragma once
// Draws the world's shapes: instanced, one draw call per kind of shape and
// pass, lit by the sun with a shadow map and by up to four lamps.

#include "platform/window/Gl.hpp"
#include "platform/window/World.hpp"

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace kb::window {

struct SceneSettings {
    bool shadows = true;
    int shadowSize = 2048;
    float shadowDistance = 80.0f; // world units in front of the camera that get shadows
};

class SceneRenderer {
public:
    explicit SceneRenderer(SceneSettings s = {}) : settings_(s) {}
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool init(std::string& error);

    // The view of the frame's camera over the whole drawable; black without one.
    void drawMain(const WorldFrame& frame, glm::ivec2 drawable);
    // A top-down view around `center`, `radius` units to the rect's edges,
    // turned so that `headingDegrees` points up, into a rectangle of the
    // drawable (pixels, y up).
    void drawTopDown(const WorldFrame& frame, glm::vec3 center, float headingDegrees, float radius,
        glm::ivec4 rect, glm::vec4 background);
    // The matrix the main view used last (world to clip), for tests.
    const glm::mat4& lastViewProjection() const { return lastViewProj_; }

    struct Stats {
        int shapes = 0;   // in the frame
        int drawn = 0;    // in the main view after culling
        int casters = 0;  // drawn into the shadow map
        int drawCalls = 0;
    };
    const Stats& stats() const { return stats_; }
    SceneSettings& settings() { return settings_; }

private:
    static constexpr int kKinds = 5;
    static constexpr int kGroups = kKinds * 2; // each kind, plain and mirrored
    struct Gpu {
        glm::mat4 model;
        glm::vec4 n0, n1, n2;
        glm::vec4 color;
    };
    struct Group {
        GLuint vao = 0;
        GLuint instances = 0;
        std::size_t capacity = 0;
        std::vector<Gpu> staging;
    };
    struct Mesh {
        GLuint vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    enum class Pass { Shadow, Opaque, Transparent };

    void drawGroups(GLenum frontFace);
    void clearGroups();
    void add(const ShapeInstance& s);
    void setLighting(const WorldFrame& frame, glm::vec3 eye, bool shadows, float fogDensity, glm::vec3 fog);
    bool ensureShadowMap();

    SceneSettings settings_;
    bool ready_ = false;
    GLuint lit_ = 0, depth_ = 0;
    Mesh meshes_[kKinds];
    Group groups_[kGroups];
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowTexSize_ = 0;
    glm::mat4 lightViewProj_{1.0f};
    glm::mat4 lastViewProj_{1.0f};
    Stats stats_;
    std::vector<const ShapeInstance*> transparent_;
};

} // namespace kb::window
