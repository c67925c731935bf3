#include "platform/window/SceneRenderer.hpp"

#include "platform/window/Lamps.hpp"
#include "platform/window/Meshes.hpp"
#include "platform/window/Surfaces.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kb::window {

// The six planes of a view, for culling.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m)
    {
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        // Unit normals make the plane value a distance in world units, which sees compares with a
        // radius.
        for (auto& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool sees(const glm::vec3& c, float r) const
    {
        for (const auto& p : planes)
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        return true;
    }
    bool seesBox(const glm::vec3& lo, const glm::vec3& hi) const
    {
        for (const auto& p : planes) {
            // The corner farthest along the plane's normal; if even that one is outside, the whole
            // box is.
            glm::vec3 far(p.x > 0 ? hi.x : lo.x, p.y > 0 ? hi.y : lo.y, p.z > 0 ? hi.z : lo.z);
            if (glm::dot(glm::vec3(p), far) + p.w < 0.0f) return false;
        }
        return true;
    }
};

namespace {

// The sun's and the sky's light is worked out at the vertices (the shapes
// are flat-sided or smooth, and lit by one sun), fog too, and where a
// surface's texture lies: a fragment looks up its shadow and its texture
// and adds the nearby lamps' light (none by day but a siren's or a
// signal's), which keeps a software renderer fast. The same vertex shader serves both programs;
// without shadows the sunlight is added at the vertices.
//
// Surfaces (Shape::Surface, 1 to 6) take a layer of the surface textures,
// laid out in world space: on the ground by x and z, on walls along the
// wall and up. On a flat face that is a linear map of the position, so the
// place in the texture is worked out at the corners and carried across.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
#ifdef BATCHED
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aSurface; // the surface, the least light (0 to 255), 1 indoors
#else
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iN0;
layout(location = 7) in vec4 iN1;
layout(location = 8) in vec4 iN2;
layout(location = 9) in vec4 iColor;
#endif
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uRoomUp;   // indoors, the light from above and below
uniform vec3 uRoomDown;
uniform vec3 uEye;
uniform vec3 uFog;
uniform float uFogDensity;
out vec4 vLit;     // what every fragment gets, alpha included, dimmed by the fog
out vec3 vFogged;  // the fog's colour over it
out vec2 vUv;      // the place in the surface's texture
flat out int vLayer; // the texture's layer, -1 for none
out vec3 vWorld;   // for the lamps, which light each fragment
out vec3 vNormal;
out vec3 vAlbedo;  // what the lamps' light is multiplied by, dimmed by the fog
#ifdef SHADOWS
out vec3 vSun;    // the sunlight, for the fragments that see the sun, dimmed by the fog
out vec3 vShadow; // the place in the shadow map
#endif
void main() {
#ifdef BATCHED
    // Static batches come in world space.
    vec4 w = vec4(aPos, 1.0);
    vec3 n = aNormal;
    vec4 color = aColor;
    float glow = 0.0;
    int surface = int(aSurface.x + 0.5);
    float selfLit = aSurface.y / 255.0;
    float indoors = aSurface.z;
#else
    vec4 w = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(iN0.xyz, iN1.xyz, iN2.xyz) * aNormal);
    vec4 color = iColor;
    float glow = clamp(iN0.w, 0.0, 1.0);
    int surface = int(iN1.w + 0.5);
    float indoors = step(1.5, iN2.w); // the least light, plus 2 indoors
    float selfLit = iN2.w - 2.0 * indoors;
#endif
    // Under the open sky the light from above is the sky's, from below the
    // ground's; indoors it is the daylight from the windows and the door,
    // warmer and more even (the floor and the walls give it back).
    float up = n.y * 0.5 + 0.5;
    vec3 light = mix(mix(uGround, uSky, up), mix(uRoomDown, uRoomUp, up), indoors);
    float ndl = max(dot(n, -uSunDir), 0.0) * (1.0 - indoors); // no sun under a roof
    vec3 base = mix(color.rgb * light, color.rgb * 1.25 + 0.1, glow);
    vec3 sun = color.rgb * uSunColor * ndl * (1.0 - glow);
    // Never darker than its own light (a sign's letters): made up where the
    // sun does not reach, nothing added where it does.
    base += max(color.rgb * selfLit - base - sun, 0.0);

    // 1: asphalt 6 m, 2: pavement 2 m, 3: grass 5 m, 5: roof 4 m, 6: brick;
    // a facade's top is its roof, darker than its walls.
    vLayer = -1;
    vUv = vec2(0.0);
    float shade = 1.0;
    if (surface > 0 && surface < 7) {
        vec3 an = abs(n);
        float along = an.x > an.z ? w.z : w.x;
        vLayer = surface - 1;
        if (an.y > 0.6) {
            float tile = surface == 1 ? 6.0 : surface == 2 ? 2.0 : surface == 3 ? 5.0 : 4.0;
            vUv = w.xz / tile;
            if (surface == 4) {
                vLayer = 4;
                shade = 0.55;
            }
        } else if (surface == 4) {
            vUv = vec2(along / 3.0, w.y / 3.2);
        } else if (surface == 6) {
            vUv = vec2(along / 1.2, w.y / 0.6);
        } else {
            vUv = vec2(along, w.y) / 2.0;
        }
    }
    float fog = clamp(1.0 - exp(-length(w.xyz - uEye) * uFogDensity), 0.0, 1.0);
    float clear = (1.0 - fog) * shade;
    vFogged = uFog * fog;
    vWorld = w.xyz;
    vNormal = n;
    vAlbedo = color.rgb * (1.0 - glow) * clear;
#ifdef SHADOWS
    vLit = vec4(base * clear, color.a);
    vSun = sun * clear;
    vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
#else
    vLit = vec4((base + sun) * clear, color.a);
#endif
    gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(
in vec4 vLit;
in vec3 vFogged;
in vec2 vUv;
flat in int vLayer;
in vec3 vWorld;
in vec3 vNormal;
in vec3 vAlbedo;
#ifdef SHADOWS
in vec3 vSun;
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
uniform sampler2DArray uSurfaces;
out vec4 fragColor;
void main() {
    vec3 c = vLit.rgb;
    if (uLamps > 0) c += vAlbedo * lampLight(vWorld, normalize(vNormal));
#ifdef SHADOWS
    // One filtered lookup: the sampler compares the four texels around the
    // place and blends them; outside the map its border counts as lit.
    c += vSun * texture(uShadowMap, vec3(vShadow.xy, vShadow.z - 0.0015));
#endif
#ifdef TEXTURED
    // Only the textured programs look the texture up: a software renderer
    // works out both sides of a branch, so a plain surface would pay for it.
    if (vLayer >= 0) c *= texture(uSurfaces, vec3(vUv, float(vLayer))).rgb;
#endif
    fragColor = vec4(rollOff(c + vFogged), vLit.a);
}
)";

// The sky behind everything: from the horizon's haze (the fog's colour) up
// to the camera's background colour overhead.
//
// Only the part of the screen that looks above the horizon is drawn: the
// corners of that polygon (a fan) come in uCorners. Below the horizon the
// sky would be the haze's colour alone, which the view is cleared to.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec2 uCorners[8];
out vec4 vNear; // the pixel's point on the near and the far plane, not yet divided
out vec4 vFar;
void main() {
    vec2 p = uCorners[gl_VertexID];
    vNear = uInvViewProj * vec4(p, -1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0); // on the far plane: only where nothing was drawn
}
)";

// The two points are divided by w only here, because the undivided ones are what changes linearly
// across the screen. The square root makes the colour turn fastest near the horizon: at up 0.25 it
// is already half way to the zenith.
const char* kSkyFragment = R"(#version 330 core
in vec4 vNear;
in vec4 vFar;
uniform vec3 uZenith;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vFar.xyz / vFar.w - vNear.xyz / vNear.w);
    float up = clamp(d.y, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uZenith, sqrt(up)), 1.0);
}
)";

// The attribute locations match the group VAOs set up in init, where 2 to 5 are the columns of the
// model matrix; the other attributes are simply not read.
const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

const char* kDepthBatchedVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// The distance from a point to a box (0 inside).
float distanceToBox(glm::vec3 p, glm::vec3 lo, glm::vec3 hi)
{
    return glm::length(glm::max(glm::max(lo - p, p - hi), glm::vec3(0.0f)));
}

bool overlaps(glm::vec3 alo, glm::vec3 ahi, glm::vec3 blo, glm::vec3 bhi)
{
    return glm::all(glm::lessThanEqual(alo, bhi)) && glm::all(glm::lessThanEqual(blo, ahi));
}

// Gives -1 for a uniform the program lacks, and glUniform calls ignore that location. So
// setLighting can set uLightViewProj on programs without shadows too.
GLint loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// Fog per metre for a far plane of 1000 m: 45 % of the colour is haze at
// 100 m, 80 % at 270 m, where the main view stops drawing.
constexpr float kFogDensity = 0.006f;
constexpr float kViewDistance = 270.0f; // metres, for a far plane of 1000 m
// Static cells nearer than this are drawn with the full round meshes.
constexpr float kFullDetailDistance = 45.0f;
// With the camera in a room, what lies further than this outside the
// room's box is hidden by its walls (its windows are painted; through its
// door the street outside and across it still shows): left out.
constexpr float kRoomReach = 40.0f;

// The horizon's haze under a sky of this colour.
glm::vec3 hazeOf(glm::vec3 sky) { return glm::mix(sky, glm::vec3(0.92f, 0.93f, 0.95f), 0.55f); }

bool isShadowPatch(const ShapeInstance& s)
{
    return static_cast<int>(s.normal1.w + 0.5f) == static_cast<int>(Shape::Surface::Shadow);
}

} // namespace

SceneRenderer::~SceneRenderer()
{
    if (!ready_) return;
    for (auto& g : groups_) glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &instances_);
    for (auto& m : meshes_) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [k, t] : targets_) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteTextures(1, &t.texture);
        glDeleteRenderbuffers(1, &t.depth);
    }
    for (int i = 0; i < 2; ++i) {
        if (shadowFbo_[i]) glDeleteFramebuffers(1, &shadowFbo_[i]);
        if (shadowTex_[i]) glDeleteTextures(1, &shadowTex_[i]);
    }
    for (auto& [k, c] : cells_) releaseCell(c);
    releaseScaledTarget();
    glDeleteProgram(lit_);
    glDeleteProgram(shadowed_);
    for (GLuint p : {litPlain_, shadowedPlain_, litBatchedPlain_, shadowedBatchedPlain_}) glDeleteProgram(p);
    glDeleteProgram(depth_);
    glDeleteProgram(litBatched_);
    glDeleteProgram(shadowedBatched_);
    glDeleteProgram(depthBatched_);
    glDeleteProgram(sky_);
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteTextures(1, &surfaces_);
}

bool SceneRenderer::buildLitPrograms(std::string& error)
{
    // Every lit program twice: with the surfaces' texture and without.
    const std::string base = "#version 330 core\n", shadows = "#define SHADOWS 1\n", batched = "#define BATCHED 1\n";
    struct Variant {
        GLuint* program;
        std::string defines;
    };
    const Variant variants[] = {
        {&lit_, ""}, {&shadowed_, shadows}, {&litBatched_, batched}, {&shadowedBatched_, shadows + batched}};
    GLuint* plain[] = {&litPlain_, &shadowedPlain_, &litBatchedPlain_, &shadowedBatchedPlain_};
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        const std::string head = base + variants[i].defines;
        const std::string fragment = std::string(kLampGlsl) + kLitFragment;
        *variants[i].program =
            buildProgram((head + kLitVertex).c_str(), (head + "#define TEXTURED 1\n" + fragment).c_str(), error);
        if (!*variants[i].program) return false;
        *plain[i] = buildProgram((head + kLitVertex).c_str(), (head + fragment).c_str(), error);
        if (!*plain[i]) return false;
    }
    return true;
}

bool SceneRenderer::init(std::string& error)
{
    if (!buildLitPrograms(error)) return false;
    depth_ = buildProgram(kDepthVertex, kDepthFragment, error);
    if (!depth_) return false;
    depthBatched_ = buildProgram(kDepthBatchedVertex, kDepthFragment, error);
    if (!depthBatched_) return false;
    sky_ = buildProgram(kSkyVertex, kSkyFragment, error);
    if (!sky_) return false;
    if (!meshDraw_.init(error)) return false;
    glGenVertexArrays(1, &skyVao_);

    // The surfaces' textures, tiled and mipmapped.
    constexpr int kSurfaceSize = 128;
    const std::vector<std::uint8_t> texels = makeSurfaceTextures(kSurfaceSize);
    glGenTextures(1, &surfaces_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSurfaceSize, kSurfaceSize, kSurfaceLayers, 0, GL_RGBA,
        GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    // The round kinds twice: in full for what is near and large, coarser
    // for what is far or small, the shadow map and the minimap.
    const MeshData data[kMeshes] = {makeBox(), makeCylinder(16), makeCapsule(16, 4), makeSphere(16, 10), makePlane(),
        makeCylinder(8), makeCapsule(8, 2), makeSphere(8, 5)};
    for (int k = 0; k < kMeshes; ++k) {
        glGenBuffers(1, &meshes_[k].vbo);
        glBindBuffer(GL_ARRAY_BUFFER, meshes_[k].vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data[k].vertices.size() * sizeof(float)),
            data[k].vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &meshes_[k].ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshes_[k].ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data[k].indices.size() * sizeof(std::uint16_t)),
            data[k].indices.data(), GL_STATIC_DRAW);
        meshes_[k].count = static_cast<GLsizei>(data[k].indices.size());
    }
    for (int g = 0; g < kGroups; ++g) {
        const Mesh& m = meshes_[g % kMeshes];
        Group& gr = groups_[g];
        glGenVertexArrays(1, &gr.vao);
        glBindVertexArray(gr.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        for (int a = 0; a < 8; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(2 + a));
            glVertexAttribDivisor(static_cast<GLuint>(2 + a), 1);
        }
        glBindVertexArray(0);
    }
    glGenBuffers(1, &instances_);
    freshInstances(256 * sizeof(Gpu));
    for (GLuint p : {shadowed_, shadowedBatched_, shadowedPlain_, shadowedBatchedPlain_}) {
        glUseProgram(p);
        glUniform1i(loc(p, "uShadowMap"), 0);
    }
    for (GLuint p : {lit_, litBatched_, shadowed_, shadowedBatched_}) {
        glUseProgram(p);
        glUniform1i(loc(p, "uSurfaces"), 1);
    }
    glUseProgram(0);
    ready_ = true;
    return true;
}

// Makes both shadow maps at the size asked for, kept between 256 and 8192, and does nothing when
// they already have it. New maps hold no picture, so shadowValid_ is cleared and drawMain draws
// one before it samples. If a framebuffer is not complete, shadows are switched off in the
// settings.
bool SceneRenderer::ensureShadowMap()
{
    int size = std::clamp(settings_.shadowSize, 256, 8192);
    if (shadowTex_[0] && shadowTexSize_ == size) return true;
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        if (shadowTex_[i]) glDeleteTextures(1, &shadowTex_[i]);
        if (!shadowFbo_[i]) glGenFramebuffers(1, &shadowFbo_[i]);
        glGenTextures(1, &shadowTex_[i]);
        glBindTexture(GL_TEXTURE_2D, shadowTex_[i]);
        glTexImage2D(
            GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        // The border is the farthest depth, and a compare with GL_LEQUAL against it succeeds, so
        // places beside the map come out lit.
        const float far[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, far);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_[i], 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        shadowValid_[i] = false;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowTexSize_ = size;
    if (!ok) settings_.shadows = false;
    return ok;
}

void SceneRenderer::renderShadowMap(int slot, const WorldFrame& frame, glm::vec3 focus, float r)
{
    glm::vec3 L = glm::normalize(frame.sunDirection);
    glm::vec3 up = std::abs(L.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    float back = r + 150.0f;
    glm::mat4 lightView = glm::lookAt(focus - L * back, focus, up);
    glm::mat4 lightProj = glm::ortho(-r, r, -r, r, 1.0f, back + r + 50.0f);
    // Snap to whole texels, so the shadows do not crawl as the camera moves.
    glm::mat4 vp = lightProj * lightView;
    glm::vec4 o = vp * glm::vec4(0, 0, 0, 1);
    float half = static_cast<float>(shadowTexSize_) * 0.5f;
    glm::vec2 texel(o.x * half, o.y * half);
    glm::vec2 snap = (glm::round(texel) - texel) / half;
    lightProj[3][0] += snap.x;
    lightProj[3][1] += snap.y;
    shadowMatrix_[slot] = lightProj * lightView;
    shadowFocus_[slot] = focus;
    shadowValid_[slot] = true;

    clearGroups();
    stats_.casters = 0;
    for (const auto& s : frame.shapes) {
        // Glass, lamps, flat ground and small things cast nothing.
        if (s.color.a < 0.5f || s.normal0.w > 0.5f || s.kind == static_cast<std::uint8_t>(Shape::Kind::Plane) ||
            s.radius < 0.2f)
            continue;
        glm::vec3 v = glm::vec3(lightView * glm::vec4(s.center, 1.0f));
        if (std::abs(v.x) > r + s.radius || std::abs(v.y) > r + s.radius) continue;
        if (-v.z + s.radius < 0.0f) continue;
        add(s, true);
        ++stats_.casters;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_[slot]);
    glViewport(0, 0, shadowTexSize_, shadowTexSize_);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth_);
    glUniformMatrix4fv(loc(depth_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(shadowMatrix_[slot]));
    drawGroups(GL_CCW);
    drawMeshes(
        frame, MeshDraw::Pass::Depth, shadowMatrix_[slot], GL_CCW, focus, 0.0f, glm::vec3(0.0f), glm::vec3(0.0f));
    // The static casters: the coarse batches of the cells in the map's box.
    syncStatics(frame);
    cellDraws_.clear();
    for (auto& [key, c] : cells_) {
        const CellLod& l = c.lod[1];
        if (!l.casterCount) continue;
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (int i = 0; i < 8; ++i) {
            glm::vec3 p(i & 1 ? c.hi.x : c.lo.x, i & 2 ? c.hi.y : c.lo.y, i & 4 ? c.hi.z : c.lo.z);
            glm::vec3 v = glm::vec3(lightView * glm::vec4(p, 1.0f));
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        if (lo.x > r || hi.x < -r || lo.y > r || hi.y < -r || (hi.z > 0.0f && lo.z > 0.0f)) continue;
        cellDraws_.push_back({0.0f, &c, &l, l.drawCount, l.casterCount});
        stats_.casters += l.casterShapes;
    }
    if (!cellDraws_.empty()) {
        glUseProgram(depthBatched_);
        glUniformMatrix4fv(loc(depthBatched_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(shadowMatrix_[slot]));
        drawCells(cellDraws_);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
}

void SceneRenderer::clearGroups()
{
    for (auto& g : groups_) g.staging.clear();
    meshDraw_.clear();
}

void SceneRenderer::drawMeshes(const WorldFrame& frame, MeshDraw::Pass pass, const glm::mat4& viewProj, GLenum front,
    glm::vec3 eye, float fogDensity, glm::vec3 fog, glm::vec3 zenith)
{
    if (meshDraw_.empty()) return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    const GLuint p = meshDraw_.program(pass);
    glUseProgram(p);
    glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    if (pass != MeshDraw::Pass::Depth) {
        setLighting(p, frame, eye, fogDensity, fog);
        glUniform3fv(loc(p, "uZenith"), 1, glm::value_ptr(zenith));
        glUniform3fv(loc(p, "uHorizon"), 1, glm::value_ptr(fog));
    }
    meshDraw_.draw(frame, pass, front, stats_.drawCalls, stats_.triangles);
    glUseProgram(static_cast<GLuint>(previous));
}

void SceneRenderer::add(const ShapeInstance& s, bool coarse)
{
    if (s.mesh) {
        meshDraw_.add(s, coarse);
        return;
    }
    int mesh = s.kind;
    if (coarse && s.kind >= 1 && s.kind <= 3) mesh = 4 + s.kind;
    Group& g = groups_[mesh + (s.mirrored ? kMeshes : 0) + (isTextured(s) ? 2 * kMeshes : 0)];
    g.staging.push_back({s.model, s.normal0, s.normal1, s.normal2, s.color});
}

// Gives the buffer new storage, at least as large as before; draws already issued keep the old one
// until the GPU is done with it. The buffer's name stays the same, so attribute pointers set
// earlier remain good.
void SceneRenderer::freshInstances(std::size_t bytes)
{
    instanceCapacity_ = std::max(bytes, instanceCapacity_);
    instanceEnd_ = 0;
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
}

void SceneRenderer::drawGroups(GLenum frontFace, Groups which, GLuint plain, GLuint textured)
{
    // The plain groups before the textured ones, and the planes (the
    // ground) last: what stands on them hides most of them.
    static constexpr int kOrder[kGroups] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23,
        24, 25, 26, 27, 29, 30, 31, 4, 12, 20, 28};
    auto drawn = [which](int i) {
        bool flat = i % kMeshes == static_cast<int>(Shape::Kind::Plane);
        return !((which == Groups::Solid && flat) || (which == Groups::Flat && !flat));
    };
    std::size_t count = 0;
    for (int i : kOrder)
        if (drawn(i)) count += groups_[i].staging.size();
    if (!count) return;

    // One upload for them all, into the part of the buffer not written yet.
    const std::size_t bytes = count * sizeof(Gpu);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    if (instanceEnd_ + bytes > instanceCapacity_) freshInstances(std::max(bytes, instanceCapacity_ * 2));
    const std::size_t start = instanceEnd_;
    auto* out = static_cast<Gpu*>(glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(start),
        static_cast<GLsizeiptr>(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
    if (!out) return;
    std::size_t at = 0;
    for (int i : kOrder)
        if (drawn(i)) {
            const auto& staging = groups_[i].staging;
            std::copy(staging.begin(), staging.end(), out + at);
            at += staging.size();
        }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    instanceEnd_ = start + bytes;

    std::size_t offset = start;
    GLuint bound = 0;
    for (int i : kOrder) {
        Group& g = groups_[i];
        if (g.staging.empty() || !drawn(i)) continue;
        const GLuint program = !textured ? 0 : i >= 2 * kMeshes ? textured : plain;
        if (program && program != bound) glUseProgram(program);
        bound = program;
        bool mirrored = (i / kMeshes) % 2 == 1;
        glFrontFace(mirrored ? (frontFace == GL_CCW ? GL_CW : GL_CCW) : frontFace);
        glBindVertexArray(g.vao);
        if (g.pointedAt != offset) {
            // The group's instances start here: its attributes read from there.
            for (int a = 0; a < 8; ++a)
                glVertexAttribPointer(static_cast<GLuint>(2 + a), 4, GL_FLOAT, GL_FALSE, sizeof(Gpu),
                    reinterpret_cast<void*>(offset + static_cast<std::size_t>(a) * sizeof(glm::vec4)));
            g.pointedAt = offset;
        }
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[i % kMeshes].count, GL_UNSIGNED_SHORT, nullptr,
            static_cast<GLsizei>(g.staging.size()));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<long>(meshes_[i % kMeshes].count / 3) * static_cast<long>(g.staging.size());
        offset += g.staging.size() * sizeof(Gpu);
    }
    glBindVertexArray(0);
}

void SceneRenderer::releaseCell(GpuCell& cell)
{
    for (auto& l : cell.lod) {
        if (l.vao) glDeleteVertexArrays(1, &l.vao);
        if (l.vbo) glDeleteBuffers(1, &l.vbo);
        if (l.ibo) glDeleteBuffers(1, &l.ibo);
        l = {};
    }
}

void SceneRenderer::upload(GpuCell& cell, const BatchCell& built)
{
    releaseCell(cell);
    cell.lo = built.lo;
    cell.hi = built.hi;
    cell.shapes = built.shapes;
    cell.wide = built.key == BatchBuilder::kWideKey;
    for (int k = 0; k < 2; ++k) {
        const BatchMesh& m = k == 0 ? built.full : built.coarse;
        CellLod& l = cell.lod[k];
        l.drawCount = static_cast<GLsizei>(m.drawCount);
        l.casterCount = static_cast<GLsizei>(m.casterCount);
        l.plainCount = static_cast<GLsizei>(m.plainCount);
        l.plainShapes = m.plainShapes;
        l.ends.clear();
        for (auto [radius, end] : m.ends) l.ends.push_back({radius, static_cast<GLsizei>(end)});
        if (m.indices.empty()) continue;
        glGenVertexArrays(1, &l.vao);
        glBindVertexArray(l.vao);
        glGenBuffers(1, &l.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, l.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(BatchVertex)),
            m.vertices.data(), GL_STATIC_DRAW);
        constexpr auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(
            0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BatchVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BatchVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(
            2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(BatchVertex, color)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(
            3, 3, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BatchVertex, surface)));
        glGenBuffers(1, &l.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
            m.indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }
    cell.lod[1].casterShapes = built.casters;
}

// Brings cells_ in line with the frame's static shapes. A new version number is what triggers it,
// so shapes changed without one keep being drawn as before. It may drop and rebuild cells, so
// callers run it before they collect pointers in cellDraws_.
void SceneRenderer::syncStatics(const WorldFrame& frame)
{
    std::uint64_t version = frame.statics ? frame.statics->version : 0;
    if (version == staticsVersion_) return;
    staticsVersion_ = version;
    static const std::vector<ShapeInstance> kNone;
    const std::vector<ShapeInstance>& shapes = frame.statics ? frame.statics->shapes : kNone;
    staticCount_ = static_cast<int>(shapes.size());
    auto buckets = builder_.bucket(shapes);
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (!buckets.count(it->first)) {
            releaseCell(it->second);
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    // Only the cells whose shapes changed are built again.
    for (auto& [key, list] : buckets) {
        std::uint64_t h = BatchBuilder::hashOf(list);
        GpuCell& cell = cells_[key];
        // A cell just created by the lookup has no shapes yet, so it is built even if its hash
        // happened to match.
        if (cell.shapes && cell.hash == h) continue;
        BatchCell built;
        built.key = key;
        builder_.build(built, std::move(list));
        upload(cell, built);
        cell.hash = h;
        ++cellBuilds_;
    }
}

GLsizei SceneRenderer::prefixOf(const CellLod& lod, bool textured, float minRadius, int* shapes)
{
    const auto split = lod.ends.begin() + static_cast<std::ptrdiff_t>(lod.plainShapes);
    const auto from = textured ? split : lod.ends.begin(), to = textured ? lod.ends.end() : split;
    auto it = std::partition_point(from, to, [&](const std::pair<float, GLsizei>& e) { return e.first >= minRadius; });
    if (shapes) *shapes = static_cast<int>(it - from);
    const GLsizei start = textured ? lod.plainCount : 0;
    return it == from ? 0 : std::prev(it)->second - start;
}

int SceneRenderer::pushCell(
    std::vector<CellDraw>& out, const GpuCell& c, const CellLod& l, float order, float minRadius)
{
    int shapes = 0;
    for (bool textured : {false, true}) {
        int n = 0;
        const GLsizei first = textured ? l.plainCount : 0;
        GLsizei count =
            c.wide ? (textured ? l.drawCount - l.plainCount : l.plainCount) : prefixOf(l, textured, minRadius, &n);
        if (!count) continue;
        out.push_back({order, &c, &l, first, count, textured});
        shapes += n;
    }
    return c.wide ? c.shapes : shapes;
}

void SceneRenderer::drawCells(std::vector<CellDraw>& draws, GLuint lit, GLuint litTextured)
{
    // Near to far, the plain draws before the textured ones.
    std::sort(draws.begin(), draws.end(),
        [](const CellDraw& a, const CellDraw& b) { return a.textured != b.textured ? b.textured : a.order < b.order; });
    unsigned lastMask = (1u << lamps_.count) - 1u;
    bool texturedBound = false;
    for (const CellDraw& d : draws) {
        if (lit && litTextured && d.textured && !texturedBound) {
            // Its lamps were set for the whole view: set them anew for the cell.
            glUseProgram(litTextured);
            lit = litTextured;
            texturedBound = true;
            lastMask = (1u << lamps_.count) - 1u;
            lamps_.upload(lit);
        }
        if (lit) {
            // Only the lamps that reach the cell: the others add nothing
            // there, and every fragment would work them out.
            unsigned mask = 0;
            const LampSet near = lamps_.reaching(d.cell->lo, d.cell->hi, mask);
            if (mask != lastMask) near.upload(lit);
            lastMask = mask;
        }
        glBindVertexArray(d.lod->vao);
        glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT,
            reinterpret_cast<void*>(static_cast<std::size_t>(d.first) * sizeof(std::uint32_t)));
        ++stats_.drawCalls;
        stats_.triangles += d.count / 3;
    }
    glBindVertexArray(0);
}

void SceneRenderer::setLighting(GLuint program, const WorldFrame& frame, glm::vec3 eye, float fogDensity, glm::vec3 fog)
{
    glm::vec3 sunDir = frame.sunDirection;
    glm::vec3 sunColor = frame.hasSun ? frame.sunColor * 0.85f : glm::vec3(0.8f);
    glUniform3fv(loc(program, "uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3fv(loc(program, "uSunColor"), 1, glm::value_ptr(sunColor));
    glm::vec3 sky = frame.skyLight, ground = frame.groundLight;
    glUniform3fv(loc(program, "uSky"), 1, glm::value_ptr(sky));
    glUniform3fv(loc(program, "uGround"), 1, glm::value_ptr(ground));
    glm::vec3 roomUp(0.56f, 0.54f, 0.5f), roomDown(0.46f, 0.44f, 0.41f);
    glUniform3fv(loc(program, "uRoomUp"), 1, glm::value_ptr(roomUp));
    glUniform3fv(loc(program, "uRoomDown"), 1, glm::value_ptr(roomDown));
    glUniform3fv(loc(program, "uEye"), 1, glm::value_ptr(eye));
    glUniform3fv(loc(program, "uFog"), 1, glm::value_ptr(fog));
    glUniform1f(loc(program, "uFogDensity"), fogDensity);
    glUniformMatrix4fv(loc(program, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));

    // The lamps nearest the eye (Lamps.hpp).
    lamps_ = LampSet::nearest(frame.points, eye, settings_.lamps);
    lamps_.upload(program);
}

// hiddenRows.x counts rows from the bottom and .y from the top, as the scissor's origin is the
// lower left corner. With 1080 rows and (200, 80) hidden, rows 200 to 999 remain.
void SceneRenderer::keepToRows(glm::ivec2 drawable, glm::ivec2 hiddenRows)
{
    if (hiddenRows.x <= 0 && hiddenRows.y <= 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, hiddenRows.x, drawable.x, drawable.y - hiddenRows.x - hiddenRows.y);
}

glm::mat4 SceneRenderer::rowsOnly(const glm::mat4& viewProj, glm::ivec2 drawable, glm::ivec2 hiddenRows)
{
    if (hiddenRows.x <= 0 && hiddenRows.y <= 0) return viewProj;
    // Stretches the rows kept to the whole height of clip space: what lies
    // wholly outside that frustum has no pixel in them.
    const float h = static_cast<float>(drawable.y);
    const float y0 = -1.0f + 2.0f * static_cast<float>(hiddenRows.x) / h;
    const float y1 = 1.0f - 2.0f * static_cast<float>(hiddenRows.y) / h;
    glm::mat4 crop(1.0f);
    // With 1000 rows and the lower 250 hidden, y0 is -0.5 and y1 is 1, giving a scale of 4/3 and a
    // shift of -1/3: -0.5 goes to -1 and 1 stays 1. The result is for culling only; drawing keeps
    // the plain matrix.
    crop[1][1] = 2.0f / (y1 - y0);
    crop[3][1] = -(y0 + y1) / (y1 - y0);
    return crop * viewProj;
}

void SceneRenderer::drawMain(const WorldFrame& frame, glm::ivec2 drawable, glm::ivec2 hiddenRows)
{
    stats_ = {};
    stats_.shapes = static_cast<int>(frame.shapes.size());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawable.x, drawable.y);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    if (!ready_ || !frame.camera || drawable.x <= 0 || drawable.y <= 0) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    freshInstances(0); // this frame's instances go into storage of their own
    meshDraw_.beginFrame();
    hiddenRows = glm::clamp(hiddenRows, glm::ivec2(0), glm::ivec2(drawable.y));
    // Scaled, the view is drawn into a smaller picture; the rows under the
    // UI shrink with it (rounded down: nothing seen is left out).
    const glm::ivec2 full = drawable;
    const float scale = std::clamp(renderScale_, 0.25f, 1.0f);
    scaled_ = false;
    if (settings_.smoothEdges && !smoothing_.ready() && !smoothingFailed_) initSmoothing();
    smoothed_ = settings_.smoothEdges && smoothing_.ready();
    if (scale < 0.999f || smoothed_) {
        glm::ivec2 size = glm::max(glm::ivec2(glm::round(glm::vec2(drawable) * scale)), glm::ivec2(1));
        if (ensureScaledTarget(size)) {
            scaled_ = true;
            hiddenRows = glm::ivec2(glm::floor(glm::vec2(hiddenRows) * (glm::vec2(size) / glm::vec2(drawable))));
            drawable = size;
        }
    } else if (scaledFbo_) {
        releaseScaledTarget();
    }
    smoothed_ = smoothed_ && scaled_;
    stats_.viewSize = drawable;
    MainView v = mainView(*frame.camera, drawable, hiddenRows);
    if (frame.hasDaylight) {
        v.zenith = frame.zenith;
        v.haze = frame.horizon;
        v.fogDensity *= frame.haze;
    }
    v.full = full;
    lastViewProj_ = v.viewProj;
    if (hiddenRows.x + hiddenRows.y >= drawable.y) {
        // All of it under the UI: nothing to draw, nor a shadow map for it.
        stats_.hiddenBelow = drawable.y;
        nextShadow_ = false;
        return;
    }
    stats_.hiddenBelow = hiddenRows.x;
    stats_.hiddenAbove = hiddenRows.y;

    shadowPass(frame, v);
    beginMainPass(v, drawable, hiddenRows);
    v.inRoom = false;
    for (const auto& [lo, hi] : frame.rooms)
        if (glm::all(glm::greaterThan(v.eye, lo)) && glm::all(glm::lessThan(v.eye, hi))) {
            v.inRoom = true;
            v.roomLo = lo - glm::vec3(kRoomReach);
            v.roomHi = hi + glm::vec3(kRoomReach);
            break;
        }
    stats_.inRoom = v.inRoom;
    const Frustum fr(rowsOnly(v.viewProj, drawable, hiddenRows));
    cullMoving(frame, v, fr);
    cullCells(frame, v, fr);
    drawOpaque(frame, v);
    drawSky(v);
    drawTransparent(v);
    endMainPass(v);
}

SceneRenderer::MainView SceneRenderer::mainView(const Camera& cam, glm::ivec2 drawable, glm::ivec2 hiddenRows) const
{
    MainView v;
    float aspect = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
    glm::mat4 view = cam.viewMatrix();
    v.viewProj = cam.projectionMatrix(aspect) * view;
    v.eye = cam.transform().position();
    v.forward = cam.transform().forward();
    v.front = glm::determinant(glm::mat3(view)) < 0.0f ? GL_CW : GL_CCW;
    v.drawable = drawable;
    v.hiddenRows = hiddenRows;
    // The sky: the camera's background colour overhead, paling to a haze at
    // the horizon that is also the colour of the distance fog.
    v.zenith = glm::vec3(cam.backgroundColor);
    v.haze = hazeOf(v.zenith);
    v.fogDensity = kFogDensity * 1000.0f / std::max(cam.farClipPlane, 50.0f);
    // Pixels per world unit at distance 1, for choosing the coarse meshes.
    v.pixelsPerUnit = static_cast<float>(drawable.y) * 0.5f / std::tan(glm::radians(cam.fieldOfView) * 0.5f);
    v.viewDistance = kViewDistance * std::max(cam.farClipPlane, 50.0f) / 1000.0f;
    v.shadowRadius = std::min(settings_.shadowDistance, cam.farClipPlane) * 0.6f;
    v.shadowFocus = v.eye + v.forward * (v.shadowRadius * 0.75f);
    return v;
}

void SceneRenderer::shadowPass(const WorldFrame& frame, MainView& v)
{
    // The shadow map: an orthographic view from the sun over the part of the
    // world in front of the camera. Two maps take turns: this frame samples
    // the one drawn at the end of the last frame, while the next one is
    // drawn after this frame's view, so the renderer's threads never wait
    // for it. After a cut to somewhere else it is drawn first, now.
    v.shadows = settings_.shadows && ensureShadowMap();
    if (v.shadows &&
        (!shadowValid_[shadowSlot_] || glm::length(v.shadowFocus - shadowFocus_[shadowSlot_]) > 0.25f * v.shadowRadius))
        renderShadowMap(shadowSlot_, frame, v.shadowFocus, v.shadowRadius);
    lightViewProj_ = shadowMatrix_[shadowSlot_];
    v.program = v.shadows ? shadowed_ : lit_;
    v.batched = v.shadows ? shadowedBatched_ : litBatched_;
    v.programPlain = v.shadows ? shadowedPlain_ : litPlain_;
    v.batchedPlain = v.shadows ? shadowedBatchedPlain_ : litBatchedPlain_;
}

void SceneRenderer::beginMainPass(const MainView& v, glm::ivec2 drawable, glm::ivec2 hiddenRows)
{
    glBindFramebuffer(GL_FRAMEBUFFER, scaled_ ? scaledFbo_ : 0);
    glViewport(0, 0, drawable.x, drawable.y);
    glClear(GL_DEPTH_BUFFER_BIT);
    keepToRows(drawable, hiddenRows);
    // The haze, in the rows kept: what the sky is below the horizon, where
    // it is not drawn.
    glClearColor(v.haze.r, v.haze.g, v.haze.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, v.shadows ? shadowTex_[shadowSlot_] : 0);
}

bool SceneRenderer::coarse(const MainView& v, const ShapeInstance& s)
{
    float nearDepth = glm::dot(s.center - v.eye, v.forward) - s.radius;
    // A mesh keeps its detail only while it is large on the screen.
    const float pixels = s.mesh ? 120.0f : 40.0f;
    return s.radius * v.pixelsPerUnit < pixels * std::max(nearDepth + s.radius, 0.1f);
}

void SceneRenderer::cullMoving(const WorldFrame& frame, const MainView& v, const Frustum& fr)
{
    transparent_.clear();
    opaque_.clear();
    for (const auto& s : frame.shapes) {
        if (v.shadows && isShadowPatch(s)) continue; // the sun's shadow grounds it instead
        if (!fr.sees(s.center, s.radius)) continue;
        float depth = glm::dot(s.center - v.eye, v.forward);
        if (s.radius * v.pixelsPerUnit < 1.5f * depth) continue;                          // a pixel or two across
        if (depth - s.radius > v.viewDistance) continue;                                  // lost in the haze
        if (v.inRoom && distanceToBox(s.center, v.roomLo, v.roomHi) > s.radius) continue; // behind the walls
        ++stats_.drawn;
        if (s.color.a < 0.999f && !s.mesh)
            transparent_.push_back(&s);
        else if (s.kind == static_cast<std::uint8_t>(Shape::Kind::Plane))
            opaque_.push_back({1e30f, &s}); // the ground lies under everything: last
        else
            opaque_.push_back({depth, &s});
    }
    // Near to far, so that what stands behind fails the depth test before it is shaded.
    std::sort(opaque_.begin(), opaque_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    clearGroups();
    for (auto& [d, s] : opaque_) add(*s, coarse(v, *s));
}

void SceneRenderer::cullCells(const WorldFrame& frame, const MainView& v, const Frustum& fr)
{
    // The static cells in view: in full when near, coarse further off; of a
    // far cell only what is more than a pixel or two across.
    syncStatics(frame);
    stats_.staticShapes = staticCount_;
    stats_.shapes += staticCount_;
    cellDraws_.clear();
    for (auto& [key, c] : cells_) {
        if (!c.shapes || !fr.seesBox(c.lo, c.hi)) continue;
        if (v.inRoom && !overlaps(c.lo, c.hi, v.roomLo, v.roomHi)) continue; // behind the room's walls
        float d = distanceToBox(v.eye, c.lo, c.hi);
        if (d > v.viewDistance) continue;
        const CellLod& l = c.lod[d < kFullDetailDistance ? 0 : 1];
        const std::size_t before = cellDraws_.size();
        const int shapes =
            pushCell(cellDraws_, c, l, c.wide ? 1e30f : d, 1.5f * d / v.pixelsPerUnit); // the wide ground last
        if (cellDraws_.size() == before) continue;
        stats_.drawn += shapes;
        ++stats_.cells;
    }
}

void SceneRenderer::drawOpaque(const WorldFrame& frame, const MainView& v)
{
    // What moves first (it is nearest: the player's vehicle, people about),
    // then the city near to far, then flat things that move.
    for (GLuint p : {v.programPlain, v.program}) {
        glUseProgram(p);
        glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
        setLighting(p, frame, v.eye, v.fogDensity, v.haze);
    }
    drawGroups(v.front, Groups::Solid, v.programPlain, v.program);
    drawMeshes(frame, v.shadows ? MeshDraw::Pass::Shadowed : MeshDraw::Pass::Lit, v.viewProj, v.front, v.eye,
        v.fogDensity, v.haze, v.zenith);
    if (!cellDraws_.empty()) {
        for (GLuint p : {v.batched, v.batchedPlain}) {
            glUseProgram(p);
            glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
            setLighting(p, frame, v.eye, v.fogDensity, v.haze);
        }
        glFrontFace(v.front);
        drawCells(cellDraws_, v.batchedPlain, v.batched);
    }
    drawGroups(v.front, Groups::Flat, v.programPlain, v.program);
}

std::vector<glm::vec2> SceneRenderer::skyCorners(const glm::mat4& invViewProj, glm::vec3 eye)
{
    // A pixel at (x, y) of the screen looks along its point on the far
    // plane less the eye; its point, not yet divided, is linear in x and y,
    // so the pixels that look up (d.y >= 0) lie on one side of a line:
    // a x + b y + c >= 0. The screen's square is cut by it.
    const glm::vec4 cx = invViewProj[0], cy = invViewProj[1], c1 = invViewProj[2] + invViewProj[3];
    const float sign = c1.w < 0.0f ? -1.0f : 1.0f; // the points in front have w of c1's sign
    auto up = [&](glm::vec4 p) { return sign * (p.y - eye.y * p.w); };
    const float a = up(cx), b = up(cy), c = up(c1);
    // A hair of slack below the line: the haze and the sky's lowest row are
    // of one colour, so no pixel on the horizon is missed.
    auto side = [&](glm::vec2 p) { return a * p.x + b * p.y + c + 1e-3f * (std::abs(a) + std::abs(b) + std::abs(c)); };
    const glm::vec2 square[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    std::vector<glm::vec2> out;
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 p = square[i], q = square[(i + 1) % 4];
        const float sp = side(p), sq = side(q);
        if (sp >= 0.0f) out.push_back(p);
        if ((sp >= 0.0f) != (sq >= 0.0f)) out.push_back(p + (q - p) * (sp / (sp - sq)));
    }
    return out;
}

void SceneRenderer::drawSky(const MainView& v)
{
    // Drawn after what is solid, on the far plane, so only where nothing else is.
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glUseProgram(sky_);
    glm::mat4 inv = glm::inverse(v.viewProj);
    glUniformMatrix4fv(loc(sky_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(loc(sky_, "uZenith"), 1, glm::value_ptr(v.zenith));
    glUniform3fv(loc(sky_, "uHorizon"), 1, glm::value_ptr(v.haze));
    const std::vector<glm::vec2> corners = skyCorners(inv, v.eye);
    if (corners.size() >= 3)
        glUniform2fv(loc(sky_, "uCorners"), static_cast<GLsizei>(corners.size()), glm::value_ptr(corners[0]));
    glBindVertexArray(skyVao_);
    if (corners.size() >= 3) glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(corners.size()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glUseProgram(v.program);
}

void SceneRenderer::drawTransparent(const MainView& v)
{
    if (transparent_.empty()) return;
    // Far to near, blended over what is there.
    std::sort(transparent_.begin(), transparent_.end(), [&](const ShapeInstance* a, const ShapeInstance* b) {
        return glm::dot(a->center - v.eye, v.forward) > glm::dot(b->center - v.eye, v.forward);
    });
    clearGroups();
    for (auto* s : transparent_) add(*s, coarse(v, *s));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawGroups(v.front, Groups::All, v.programPlain, v.program);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::endMainPass(const MainView& v)
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    glUseProgram(0);
    if (smoothed_) {
        // Smoothed, and stretched over the whole drawable.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, v.full.x, v.full.y);
        smoothing_.draw(scaledColor_, v.drawable);
    } else if (scaled_) {
        // Stretched over the whole drawable, smoothly.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scaledFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, v.drawable.x, v.drawable.y, 0, 0, v.full.x, v.full.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, v.full.x, v.full.y);
    }

    stats_.cellBuilds = cellBuilds_;
    // Hands the picture so far to the renderer's threads: a software
    // renderer draws it while this thread goes on with the overlay, instead
    // of waiting for the end of the frame to start.
    glFlush();
    nextShadow_ = v.shadows;
    nextFocus_ = v.shadowFocus;
    nextRadius_ = v.shadowRadius;
}

bool SceneRenderer::initSmoothing()
{
    std::string error;
    if (smoothing_.init(error)) return true;
    smoothingFailed_ = true; // drawn without, from now on
    return false;
}

bool SceneRenderer::ensureScaledTarget(glm::ivec2 size)
{
    if (scaledFbo_ && scaledSize_ == size) return true;
    releaseScaledTarget();
    glGenFramebuffers(1, &scaledFbo_);
    glGenTextures(1, &scaledColor_);
    glBindTexture(GL_TEXTURE_2D, scaledColor_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &scaledDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, scaledDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, scaledFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaledColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaledDepth_);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        releaseScaledTarget();
        return false;
    }
    scaledSize_ = size;
    return true;
}

void SceneRenderer::releaseScaledTarget()
{
    if (scaledFbo_) glDeleteFramebuffers(1, &scaledFbo_);
    if (scaledColor_) glDeleteTextures(1, &scaledColor_);
    if (scaledDepth_) glDeleteRenderbuffers(1, &scaledDepth_);
    scaledFbo_ = scaledColor_ = scaledDepth_ = 0;
    scaledSize_ = glm::ivec2(0);
}

// Does the work put off by drawMain and topDownPicture, so it has to run after both. A picture
// queued in one frame can be handed out from the next call of topDownPicture on.
void SceneRenderer::finishFrame(const WorldFrame& frame)
{
    // Drawn into textures after the frame's picture, so the picture is one
    // piece of work for the renderer.
    for (auto& job : pending_) {
        auto it = targets_.find(job.key);
        if (it == targets_.end()) continue;
        Target& t = it->second;
        int size = job.size;
        if (t.size != size) {
            if (!t.fbo) {
                glGenFramebuffers(1, &t.fbo);
                glGenTextures(1, &t.texture);
                glGenRenderbuffers(1, &t.depth);
            }
            glBindTexture(GL_TEXTURE_2D, t.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
            t.size = size;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        drawTopDown(frame, job.center, 0.0f, job.half, {0, 0, size, size}, job.background);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        t.drawn = frame_;
        t.ready = true;
        t.asked = false;
        t.center = {job.center.x, job.center.z};
        t.half = job.half;
    }
    pending_.clear();
    // Every other frame: shadows of moving things follow at half the frame
    // rate, which no one sees; a cut to elsewhere draws them at once.
    if (nextShadow_ && frame_ % 2 == 0) {
        int next = 1 - shadowSlot_;
        // Draws into the map that this frame did not sample, and only then makes it the current
        // one for the next drawMain.
        renderShadowMap(next, frame, nextFocus_, nextRadius_);
        shadowSlot_ = next;
    }
    nextShadow_ = false;
}

void SceneRenderer::drawTopDown(const WorldFrame& frame, glm::vec3 center, float headingDegrees, float radius,
    glm::ivec4 rect, glm::vec4 background)
{
    if (!ready_ || rect.z <= 0 || rect.w <= 0 || !(radius > 0)) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x, rect.y, rect.z, rect.w);
    glViewport(rect.x, rect.y, rect.z, rect.w);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Screen right is the heading's right, screen up the heading, seen from above.
    float h = glm::radians(headingDegrees);
    glm::vec3 up(std::sin(h), 0.0f, std::cos(h));
    glm::vec3 right(std::cos(h), 0.0f, -std::sin(h));
    float height = 500.0f;
    glm::vec3 eye = center + glm::vec3(0, height, 0);
    glm::mat4 view(1.0f);
    view[0] = glm::vec4(right.x, up.x, 0.0f, 0.0f);
    view[1] = glm::vec4(right.y, up.y, 1.0f, 0.0f);
    view[2] = glm::vec4(right.z, up.z, 0.0f, 0.0f);
    view[3] = glm::vec4(-glm::dot(right, eye), -glm::dot(up, eye), -eye.y, 1.0f);
    float aspect = static_cast<float>(rect.z) / static_cast<float>(rect.w);
    float rx = aspect >= 1 ? radius * aspect : radius, ry = aspect >= 1 ? radius : radius / aspect;
    glm::mat4 proj = glm::ortho(-rx, rx, -ry, ry, 1.0f, height + 200.0f);
    glm::mat4 viewProj = proj * view;
    GLenum front = glm::determinant(glm::mat3(view)) < 0.0f ? GL_CW : GL_CCW;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    for (GLuint p : {litPlain_, lit_}) {
        glUseProgram(p);
        glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        setLighting(p, frame, eye, 0.0f, glm::vec3(background));
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
    glActiveTexture(GL_TEXTURE0);
    float reach = std::sqrt(rx * rx + ry * ry);
    clearGroups();
    // Seen from above, what is smaller than a few map pixels is left out.
    float small = 4.0f * reach / static_cast<float>(std::max(rect.z, rect.w));
    for (const auto& s : frame.shapes) {
        glm::vec2 d(s.center.x - center.x, s.center.z - center.z);
        if (glm::length(d) > reach + s.radius || s.radius < small || isShadowPatch(s)) continue;
        add(s, true);
    }
    drawGroups(front, Groups::All, litPlain_, lit_);
    drawMeshes(frame, MeshDraw::Pass::Lit, viewProj, front, eye, 0.0f, glm::vec3(background), glm::vec3(background));
    // The static cells within reach, coarse, without what is too small to see.
    syncStatics(frame);
    cellDraws_.clear();
    for (auto& [key, c] : cells_) {
        glm::vec2 lo(c.lo.x, c.lo.z), hi(c.hi.x, c.hi.z), p(center.x, center.z);
        if (!c.shapes || glm::length(glm::max(glm::max(lo - p, p - hi), glm::vec2(0.0f))) > reach) continue;
        pushCell(cellDraws_, c, c.lod[1], 0.0f, small);
    }
    if (!cellDraws_.empty()) {
        for (GLuint p : {litBatched_, litBatchedPlain_}) {
            glUseProgram(p);
            glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            setLighting(p, frame, eye, 0.0f, glm::vec3(background));
        }
        glFrontFace(front);
        drawCells(cellDraws_, litBatchedPlain_, litBatched_);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    glUseProgram(0);
}

} // namespace kb::window

namespace kb::window {

// Returns the last picture made for key, even while a newer one is on its way, and an empty one
// until the first is drawn. Nothing is drawn here: a stale target is queued once, with asked
// guarding against a second job, and finishFrame does the work. key only tells targets apart and
// is not read through.
SceneRenderer::MapPicture SceneRenderer::topDownPicture(
    const void* key, glm::vec3 center, float reach, int pixels, glm::vec4 background, int maxAge)
{
    if (!ready_ || pixels <= 0 || !(reach > 0)) return {};
    // Limited before the size is compared, otherwise a larger request would look stale in every
    // frame.
    pixels = std::min(pixels, 1024);
    Target& t = targets_[key];
    t.used = frame_;
    glm::vec2 c(center.x, center.z);
    // Jobs are drawn at 1.3 times the reach to leave a margin for movement. For a reach of 100 the
    // half side is 130; the picture is renewed once the centre is more than 25 away, the reach
    // goes above 104 or under about 87, or maxAge frames have passed.
    bool stale = !t.ready || t.size != pixels || glm::length(c - t.center) > 0.25f * reach || t.half < reach * 1.25f ||
        t.half > reach * 1.5f || frame_ - t.drawn >= maxAge;
    if (stale && !t.asked) {
        pending_.push_back({key, center, reach * 1.3f, pixels, background});
        t.asked = true;
    }
    if (!t.ready) return {};
    return {t.texture, t.center, t.half};
}

void SceneRenderer::endFrame()
{
    ++frame_;
    for (auto it = targets_.begin(); it != targets_.end();) {
        // A target not asked for in the last 120 frames gives its GL objects back.
        if (frame_ - it->second.used > 120) {
            glDeleteFramebuffers(1, &it->second.fbo);
            glDeleteTextures(1, &it->second.texture);
            glDeleteRenderbuffers(1, &it->second.depth);
            it = targets_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kb::window
