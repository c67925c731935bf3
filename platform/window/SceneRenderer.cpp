#include "platform/window/SceneRenderer.hpp"

#include "platform/window/Meshes.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kb::window {

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iN0;
layout(location = 7) in vec4 iN1;
layout(location = 8) in vec4 iN2;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out float vEmission;
out vec4 vShadow;
void main() {
    vec4 w = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(iN0.xyz, iN1.xyz, iN2.xyz) * aNormal;
    vColor = iColor;
    vEmission = iN0.w;
    vShadow = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in float vEmission;
in vec4 vShadow;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
uniform vec3 uFog;
uniform float uFogDensity;
uniform int uShadows;
uniform float uTexel;
uniform sampler2DShadow uShadowMap;
uniform int uLamps;
uniform vec4 uLampPos[4];
uniform vec3 uLampColor[4];
out vec4 fragColor;

float shadow(float ndl) {
    if (uShadows == 0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0008 + 0.002 * (1.0 - ndl);
    float z = p.z - bias;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uTexel, z));
    return s * 0.25;
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toSun = -uSunDir;
    float ndl = max(dot(n, toSun), 0.0);
    float lit = ndl > 0.0 ? shadow(ndl) : 0.0;
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 light = ambient + uSunColor * ndl * lit;
    for (int i = 0; i < uLamps; ++i) {
        vec3 d = uLampPos[i].xyz - vWorld;
        float dist = length(d);
        float fall = clamp(1.0 - dist / uLampPos[i].w, 0.0, 1.0);
        light += uLampColor[i] * fall * fall * max(dot(n, d / max(dist, 1e-4)), 0.0);
    }
    vec3 c = vColor.rgb * light;
    c = mix(c, vColor.rgb * 1.25 + 0.1, clamp(vEmission, 0.0, 1.0));
    float f = 1.0 - exp(-length(vWorld - uEye) * uFogDensity);
    c = mix(c, uFog, clamp(f, 0.0, 1.0));
    fragColor = vec4(c, vColor.a);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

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
        for (auto& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool sees(const glm::vec3& c, float r) const
    {
        for (const auto& p : planes)
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

GLint loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

} // namespace

SceneRenderer::~SceneRenderer()
{
    if (!ready_) return;
    for (auto& g : groups_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.instances);
    }
    for (auto& m : meshes_) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    glDeleteProgram(lit_);
    glDeleteProgram(depth_);
}

bool SceneRenderer::init(std::string& error)
{
    lit_ = buildProgram(kLitVertex, kLitFragment, error);
    if (!lit_) return false;
    depth_ = buildProgram(kDepthVertex, kDepthFragment, error);
    if (!depth_) return false;

    const MeshData data[kKinds] = {makeBox(), makeCylinder(), makeCapsule(), makeSphere(), makePlane()};
    for (int k = 0; k < kKinds; ++k) {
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
        const Mesh& m = meshes_[g % kKinds];
        Group& gr = groups_[g];
        glGenVertexArrays(1, &gr.vao);
        glBindVertexArray(gr.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glGenBuffers(1, &gr.instances);
        glBindBuffer(GL_ARRAY_BUFFER, gr.instances);
        for (int a = 0; a < 8; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(2 + a));
            glVertexAttribPointer(static_cast<GLuint>(2 + a), 4, GL_FLOAT, GL_FALSE, sizeof(Gpu),
                reinterpret_cast<void*>(static_cast<std::size_t>(a) * sizeof(glm::vec4)));
            glVertexAttribDivisor(static_cast<GLuint>(2 + a), 1);
        }
        glBindVertexArray(0);
    }
    glUseProgram(lit_);
    glUniform1i(loc(lit_, "uShadowMap"), 0);
    glUseProgram(0);
    ready_ = true;
    return true;
}

bool SceneRenderer::ensureShadowMap()
{
    int size = std::clamp(settings_.shadowSize, 256, 8192);
    if (shadowTex_ && shadowTexSize_ == size) return true;
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowTexSize_ = size;
    if (!ok) settings_.shadows = false;
    return ok;
}

void SceneRenderer::clearGroups()
{
    for (auto& g : groups_) g.staging.clear();
}

void SceneRenderer::add(const ShapeInstance& s)
{
    Group& g = groups_[s.kind + (s.mirrored ? kKinds : 0)];
    g.staging.push_back({s.model, s.normal0, s.normal1, s.normal2, s.color});
}

void SceneRenderer::drawGroups(GLenum frontFace)
{
    for (int i = 0; i < kGroups; ++i) {
        Group& g = groups_[i];
        if (g.staging.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        std::size_t bytes = g.staging.size() * sizeof(Gpu);
        if (bytes > g.capacity) {
            g.capacity = std::max(bytes, g.capacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW); // orphan
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.staging.data());
        bool mirrored = i >= kKinds;
        glFrontFace(mirrored ? (frontFace == GL_CCW ? GL_CW : GL_CCW) : frontFace);
        glBindVertexArray(g.vao);
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[i % kKinds].count, GL_UNSIGNED_SHORT, nullptr,
            static_cast<GLsizei>(g.staging.size()));
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
}

void SceneRenderer::setLighting(const WorldFrame& frame, glm::vec3 eye, bool shadows, float fogDensity, glm::vec3 fog)
{
    glm::vec3 sunDir = frame.sunDirection;
    glm::vec3 sunColor = frame.hasSun ? frame.sunColor * 0.85f : glm::vec3(0.8f);
    glUniform3fv(loc(lit_, "uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3fv(loc(lit_, "uSunColor"), 1, glm::value_ptr(sunColor));
    glm::vec3 sky(0.42f, 0.46f, 0.52f), ground(0.22f, 0.21f, 0.2f);
    glUniform3fv(loc(lit_, "uSky"), 1, glm::value_ptr(sky));
    glUniform3fv(loc(lit_, "uGround"), 1, glm::value_ptr(ground));
    glUniform3fv(loc(lit_, "uEye"), 1, glm::value_ptr(eye));
    glUniform3fv(loc(lit_, "uFog"), 1, glm::value_ptr(fog));
    glUniform1f(loc(lit_, "uFogDensity"), fogDensity);
    glUniform1i(loc(lit_, "uShadows"), shadows ? 1 : 0);
    glUniform1f(loc(lit_, "uTexel"), shadowTexSize_ > 0 ? 1.0f / static_cast<float>(shadowTexSize_) : 0.0f);
    glUniformMatrix4fv(loc(lit_, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));

    // The four lamps nearest the eye.
    std::vector<const PointLight*> lamps;
    lamps.reserve(frame.points.size());
    for (auto& p : frame.points) lamps.push_back(&p);
    std::size_t n = std::min<std::size_t>(4, lamps.size());
    std::partial_sort(lamps.begin(), lamps.begin() + static_cast<std::ptrdiff_t>(n), lamps.end(),
        [&](const PointLight* a, const PointLight* b) {
            return glm::length(a->position - eye) - a->range < glm::length(b->position - eye) - b->range;
        });
    glm::vec4 pos[4];
    glm::vec3 col[4];
    for (std::size_t i = 0; i < n; ++i) {
        pos[i] = glm::vec4(lamps[i]->position, lamps[i]->range);
        col[i] = lamps[i]->color;
    }
    glUniform1i(loc(lit_, "uLamps"), static_cast<GLint>(n));
    if (n) {
        glUniform4fv(loc(lit_, "uLampPos"), static_cast<GLsizei>(n), glm::value_ptr(pos[0]));
        glUniform3fv(loc(lit_, "uLampColor"), static_cast<GLsizei>(n), glm::value_ptr(col[0]));
    }
}

void SceneRenderer::drawMain(const WorldFrame& frame, glm::ivec2 drawable)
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
    const Camera& cam = *frame.camera;
    float aspect = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
    glm::mat4 view = cam.viewMatrix();
    glm::mat4 viewProj = cam.projectionMatrix(aspect) * view;
    lastViewProj_ = viewProj;
    glm::vec3 eye = cam.transform().position();
    glm::vec3 forward = cam.transform().forward();
    GLenum front = glm::determinant(glm::mat3(view)) < 0.0f ? GL_CW : GL_CCW;

    // The shadow map: an orthographic view from the sun over the part of the
    // world in front of the camera.
    bool shadows = settings_.shadows && ensureShadowMap();
    if (shadows) {
        float dist = std::min(settings_.shadowDistance, cam.farClipPlane);
        float r = dist * 0.6f;
        glm::vec3 focus = eye + forward * (dist * 0.45f);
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
        lightViewProj_ = lightProj * lightView;

        clearGroups();
        for (const auto& s : frame.shapes) {
            if (s.color.a < 0.5f || s.normal0.w > 0.5f) continue; // glass and lamps cast nothing
            glm::vec3 v = glm::vec3(lightView * glm::vec4(s.center, 1.0f));
            if (std::abs(v.x) > r + s.radius || std::abs(v.y) > r + s.radius) continue;
            if (-v.z + s.radius < 0.0f) continue;
            add(s);
            ++stats_.casters;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowTexSize_, shadowTexSize_);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth_);
        glUniformMatrix4fv(loc(depth_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));
        drawGroups(GL_CCW);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, drawable.x, drawable.y);
    }

    glm::vec3 bg(cam.backgroundColor);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    glUseProgram(lit_);
    glUniformMatrix4fv(loc(lit_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    setLighting(frame, eye, shadows, 1.2f / std::max(cam.farClipPlane, 50.0f), bg);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex_ : 0);

    Frustum fr(viewProj);
    clearGroups();
    transparent_.clear();
    for (const auto& s : frame.shapes) {
        if (!fr.sees(s.center, s.radius)) continue;
        ++stats_.drawn;
        if (s.color.a < 0.999f)
            transparent_.push_back(&s);
        else
            add(s);
    }
    drawGroups(front);
    if (!transparent_.empty()) {
        // Far to near, blended over what is there.
        std::sort(transparent_.begin(), transparent_.end(), [&](const ShapeInstance* a, const ShapeInstance* b) {
            return glm::dot(a->center - eye, forward) > glm::dot(b->center - eye, forward);
        });
        clearGroups();
        for (auto* s : transparent_) add(*s);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawGroups(front);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glUseProgram(0);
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
    glUseProgram(lit_);
    glUniformMatrix4fv(loc(lit_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    setLighting(frame, eye, false, 0.0f, glm::vec3(background));
    float reach = std::sqrt(rx * rx + ry * ry);
    clearGroups();
    for (const auto& s : frame.shapes) {
        glm::vec2 d(s.center.x - center.x, s.center.z - center.z);
        if (glm::length(d) > reach + s.radius) continue;
        add(s);
    }
    drawGroups(front);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    glUseProgram(0);
}

} // namespace kb::window
