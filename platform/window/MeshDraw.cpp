/*
 * Draws staged mesh instances in instanced batches, each batch reading its records from a range of
 * one uniform buffer. Once init has built a program per pass, beginFrame gives that buffer new
 * storage each frame, and draw sorts what was staged, packs the records of each run of equal
 * meshes, writes them after the last ones and issues the call. Until init succeeds, beginFrame and
 * draw do nothing. The record layout lives in the constants below, which init also passes to the
 * shaders as defines, so both sides follow one set of offsets. Vertex and index buffers are kept
 * by mesh id and dropped after long disuse.
 */
#include "platform/window/MeshDraw.hpp"

#include "platform/render/Mesh.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kb::window {

namespace {

// An instance's record, in vec4s: its matrix, then its glow, least light and
// indoors, then its tints, then (skinned) three rows per bone.
constexpr int kMatrix = 0, kMisc = 4, kTintsAt = 5, kBonesAt = kTintsAt + Mesh::kTints;

// One vertex as the GPU reads it: 24 bytes of floats, then three groups of four bytes, 36 in all.
// The attribute pointers in upload take their offsets from this struct, and their locations must
// match the shader's.
struct GpuVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    std::uint8_t material[4]; // tint, finish, bone0, bone1
    std::uint8_t weight[4];   // of bone0, 0 to 255
};

// Has no #version of its own: init puts that and the defines in front. A tint of 0 keeps the
// vertex's colour, and tint 2 reads uData[base + TINTS + 1]. Skinning blends two bones by k and 1
// - k; the normal goes in with w = 0, so a bone's translation leaves it alone. With SHADOWS the
// sunlight travels apart from the other light, so that the fragment shader can dim it alone. The
// fog's colour is also kept apart and added last, so shadow does not darken it.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aMaterial; // tint, finish, bone0, bone1
layout(location = 4) in vec4 aWeight;
layout(std140) uniform Instances { vec4 uData[RECORDS]; };
uniform int uStride;
uniform int uSkinned;
uniform mat4 uViewProj;
vec3 bone(int at, vec4 p) { return vec3(dot(uData[at], p), dot(uData[at + 1], p), dot(uData[at + 2], p)); }
#ifndef DEPTH
uniform mat4 uLightViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uRoomUp;
uniform vec3 uRoomDown;
uniform vec3 uEye;
uniform vec3 uFog;
uniform float uFogDensity;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform int uLamps;
uniform vec4 uLampPos[4];
uniform vec3 uLampColor[4];
out vec4 vLit;
out vec3 vFogged;
#ifdef SHADOWS
out vec3 vSun;
out vec3 vShadow;
#endif
// The sky seen along d: the horizon's haze up to the zenith, the ground's
// dull colour below.
vec3 skyAlong(vec3 d) {
    return d.y > 0.0 ? mix(uHorizon, uZenith, sqrt(d.y)) : mix(uHorizon, uGround * 0.8, min(-d.y * 4.0, 1.0));
}
#endif
void main() {
    int base = gl_InstanceID * uStride;
    vec4 w;
    vec3 n;
    if (uSkinned != 0) {
        int b0 = base + BONES + int(aMaterial.z + 0.5) * 3;
        int b1 = base + BONES + int(aMaterial.w + 0.5) * 3;
        float k = aWeight.x;
        vec4 p = vec4(aPos, 1.0);
        w = vec4(bone(b0, p) * k + bone(b1, p) * (1.0 - k), 1.0);
        vec4 d = vec4(aNormal, 0.0);
        n = bone(b0, d) * k + bone(b1, d) * (1.0 - k);
    } else {
        mat4 m = mat4(uData[base], uData[base + 1], uData[base + 2], uData[base + 3]);
        w = m * vec4(aPos, 1.0);
        n = mat3(m) * aNormal;
    }
    gl_Position = uViewProj * w;
#ifndef DEPTH
    n = normalize(n);
    vec4 misc = uData[base + MISC];
    int tint = int(aMaterial.x + 0.5);
    int finish = int(aMaterial.y + 0.5);
    vec4 color = tint > 0 ? uData[base + TINTS + tint - 1] : aColor;
    float glow = max(clamp(misc.x, 0.0, 1.0), finish == 3 ? 1.0 : 0.0);
    float selfLit = misc.y;
    float indoors = misc.z;
    float up = n.y * 0.5 + 0.5;
    vec3 light = mix(mix(uGround, uSky, up), mix(uRoomDown, uRoomUp, up), indoors);
    for (int i = 0; i < uLamps; ++i) {
        vec3 d = uLampPos[i].xyz - w.xyz;
        float dist = length(d);
        float fall = clamp(1.0 - dist / uLampPos[i].w, 0.0, 1.0);
        light += uLampColor[i] * fall * fall * max(dot(n, d / max(dist, 1e-4)), 0.0);
    }
    float ndl = max(dot(n, -uSunDir), 0.0) * (1.0 - indoors);
    vec3 base3 = mix(color.rgb * light, color.rgb * 1.25 + 0.1, glow);
    vec3 sun = color.rgb * uSunColor * ndl * (1.0 - glow);
    base3 += max(color.rgb * selfLit - base3 - sun, 0.0);
    if (finish == 1 || finish == 2) {
        // The view off the surface: the sky it sees, more at a glancing
        // angle; the sun's highlight goes with the sunlight (shadowed too).
        vec3 view = normalize(w.xyz - uEye);
        vec3 r = reflect(view, n);
        float facing = max(dot(-view, n), 0.0);
        float fresnel = pow(1.0 - facing, 4.0);
        vec3 sky = skyAlong(r) * mix(1.0, 0.55, indoors);
        float spec = pow(max(dot(r, -uSunDir), 0.0), finish == 2 ? 60.0 : 24.0) * (1.0 - indoors);
        if (finish == 2) {
            base3 = mix(base3, sky, 0.3 + 0.55 * fresnel);
            sun = sun * 0.3 + uSunColor * spec * 0.9;
        } else {
            base3 += sky * (0.05 + 0.3 * fresnel);
            sun += uSunColor * spec * 0.35;
        }
    }
    float fog = clamp(1.0 - exp(-length(w.xyz - uEye) * uFogDensity), 0.0, 1.0);
    vFogged = uFog * fog;
#ifdef SHADOWS
    vLit = vec4(base3 * (1.0 - fog), color.a);
    vSun = sun * (1.0 - fog);
    vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
#else
    vLit = vec4((base3 + sun) * (1.0 - fog), color.a);
#endif
#endif
}
)";

// The DEPTH flavour writes no colour, only the depth the rasteriser gives. The small amount taken
// off the looked-up depth keeps a lit surface from shadowing itself through rounding in the map.
const char* kMeshFragment = R"(
#ifdef DEPTH
void main() {}
#else
in vec4 vLit;
in vec3 vFogged;
#ifdef SHADOWS
in vec3 vSun;
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
out vec4 fragColor;
void main() {
    vec3 c = vLit.rgb;
#ifdef SHADOWS
    c += vSun * texture(uShadowMap, vec3(vShadow.xy, vShadow.z - 0.0015));
#endif
    fragColor = vec4(c + vFogged, vLit.a);
}
#endif
)";

// Clamps first, since converting an out-of-range float to a byte is undefined; the added half
// rounds to nearest, so 0.5 becomes 128.
std::uint8_t byteOf(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

} // namespace

// Needs the GL context still current when init has succeeded. Without that success no mesh was
// ever uploaded, and no GL call is made here.
MeshDraw::~MeshDraw()
{
    if (!ready_) return;
    for (auto& [id, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    glDeleteBuffers(1, &block_);
    for (GLuint p : programs_) glDeleteProgram(p);
}

// Builds the programs in the order of Pass (Lit, Shadowed, Depth), because program() and draw
// index programs_ by the enum's value. On failure it returns false with ready_ still unset, which
// keeps the other methods idle.
bool MeshDraw::init(std::string& error)
{
    // These starting values stand if a query leaves them untouched. 16384 bytes is the least block
    // size GL 3.3 promises, and the cap of 65536 keeps a driver with huge blocks from making every
    // binding huge.
    GLint maxBlock = 16384, align = 256;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    blockBytes_ = static_cast<std::size_t>(std::clamp(maxBlock, 16384, 65536));
    align_ = static_cast<std::size_t>(std::max(align, 16));
    // RECORDS is the length of the shader's vec4 array, at 16 bytes each: a 16384-byte block gives
    // 1024. It must agree with blockBytes_, the size draw binds.
    const std::string head = "#version 330 core\n#define RECORDS " + std::to_string(blockBytes_ / 16) +
        "\n#define MISC " + std::to_string(kMisc) + "\n#define TINTS " + std::to_string(kTintsAt) + "\n#define BONES " +
        std::to_string(kBonesAt) + "\n";
    const std::string flavours[3] = {head, head + "#define SHADOWS 1\n", head + "#define DEPTH 1\n"};
    for (int i = 0; i < 3; ++i) {
        programs_[i] = buildProgram((flavours[i] + kMeshVertex).c_str(), (flavours[i] + kMeshFragment).c_str(), error);
        if (!programs_[i]) return false;
        const GLuint p = programs_[i];
        // Binding point 0 is the one draw attaches its buffer range to.
        glUniformBlockBinding(p, glGetUniformBlockIndex(p, "Instances"), 0);
        glUseProgram(p);
        // Only the Shadowed flavour declares this sampler. glUniform1i acts on the program in use,
        // hence the glUseProgram before it.
        if (i == 1) glUniform1i(glGetUniformLocation(p, "uShadowMap"), 0);
    }
    glUseProgram(0);
    glGenBuffers(1, &block_);
    // Set before beginFrame, which returns at once while this is false and so would leave the
    // buffer without storage.
    ready_ = true;
    beginFrame();
    return true;
}

// Starts the records at offset 0 in new storage, so the CPU need not wait for draws of the last
// frame that still read the old. A capacity that draw has grown is kept, so a busy scene does not
// grow it again each frame.
void MeshDraw::beginFrame()
{
    if (!ready_) return;
    ++frame_;
    end_ = 0;
    capacity_ = std::max(capacity_, blockBytes_);
    glBindBuffer(GL_UNIFORM_BUFFER, block_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    if (frame_ % 600 == 0) forgetUnused();
}

// Runs every 600 frames and drops meshes idle for more than 600. One last drawn in frame 599 goes
// at 1200 (601 idle), while one from frame 600 stays until 1800. A dropped mesh is simply uploaded
// again if it returns.
void MeshDraw::forgetUnused()
{
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (frame_ - it->second.frameUsed > 600) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Finds or creates the buffers for a mesh, and marks them used so that forgetUnused spares them.
// The id alone decides: a mesh whose vertices change under the same id keeps its first upload. The
// reference survives later insertions, as unordered_map does not move its elements, but not an
// erase by forgetUnused.
const MeshDraw::Gpu& MeshDraw::upload(const Mesh& mesh)
{
    auto [it, fresh] = meshes_.try_emplace(mesh.id());
    Gpu& g = it->second;
    g.frameUsed = frame_;
    if (!fresh) return g;
    std::vector<GpuVertex> vs(mesh.vertices.size());
    for (std::size_t i = 0; i < vs.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        GpuVertex& o = vs[i];
        std::memcpy(o.position, &v.position, sizeof o.position);
        std::memcpy(o.normal, &v.normal, sizeof o.normal);
        o.color[0] = byteOf(v.color.r);
        o.color[1] = byteOf(v.color.g);
        o.color[2] = byteOf(v.color.b);
        o.color[3] = byteOf(v.color.a);
        // The shader uses these numbers as offsets into the record, so the tint is held to kTints
        // (0 means none) and the bones below kMaxBones.
        o.material[0] = std::min<std::uint8_t>(v.tint, Mesh::kTints);
        o.material[1] = static_cast<std::uint8_t>(v.finish);
        o.material[2] = std::min<std::uint8_t>(v.bone0, Mesh::kMaxBones - 1);
        o.material[3] = std::min<std::uint8_t>(v.bone1, Mesh::kMaxBones - 1);
        o.weight[0] = byteOf(v.weight);
        o.weight[1] = o.weight[2] = o.weight[3] = 0;
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vs.size() * sizeof(GpuVertex)), vs.data(), GL_STATIC_DRAW);
    constexpr auto stride = static_cast<GLsizei>(sizeof(GpuVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
    glEnableVertexAttribArray(2);
    // Normalised, so bytes 0 to 255 arrive as 0 to 1. The material below is not: its bytes arrive
    // as whole floats, which the shader rounds back to integers.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(
        3, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, material)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(
        4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, weight)));
    glGenBuffers(1, &g.ibo);
    // The vertex array object remembers this binding, so it must be bound here and unbound before
    // the index buffer could be.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
        mesh.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(mesh.indices.size());
    return g;
}

// The program of the pass must already be in use, since the uniforms set here go to the current
// one. The staged instances are held by pointer and must outlive this call. They stay staged
// afterwards, until clear(), and the two counters are added to, not reset.
void MeshDraw::draw(const WorldFrame& frame, Pass pass, GLenum frontFace, int& drawCalls, long& triangles)
{
    if (!ready_ || staged_.empty()) return;
    // Mesh by mesh, the mirrored ones apart (their faces turn the other way).
    std::sort(staged_.begin(), staged_.end(), [](const Staged& a, const Staged& b) {
        if (a.mesh->id() != b.mesh->id()) return a.mesh->id() < b.mesh->id();
        return a.instance->mirrored < b.instance->mirrored;
    });
    const GLuint program = programs_[static_cast<int>(pass)];
    const GLint strideAt = glGetUniformLocation(program, "uStride");
    const GLint skinnedAt = glGetUniformLocation(program, "uSkinned");
    for (std::size_t i = 0; i < staged_.size();) {
        const Mesh& mesh = *staged_[i].mesh;
        const bool mirrored = staged_[i].instance->mirrored;
        // An unskinned mesh has no inverse binds, so its bones are 0 and its record ends after the
        // tints.
        const int bones = static_cast<int>(std::min<std::size_t>(mesh.inverseBind.size(), Mesh::kMaxBones));
        const int stride = kBonesAt + 3 * bones;
        // How many whole records fit one binding: a stride of 10 vec4s is 160 bytes, so 16384
        // bytes hold 102, and a longer run is split over several calls. The largest record must
        // fit the block, as a perDraw of 0 would leave j at i and the loop would never advance.
        const std::size_t perDraw = blockBytes_ / (static_cast<std::size_t>(stride) * sizeof(glm::vec4));
        std::size_t j = i;
        while (j < staged_.size() && staged_[j].mesh->id() == mesh.id() && staged_[j].instance->mirrored == mirrored &&
            j - i < perDraw)
            ++j;
        // The records of instances i to j.
        records_.clear();
        // Packs in the order the constants give: four matrix columns, the misc vec4, then tints
        // and bone rows copied in one stretch from the frame's meshData.
        for (std::size_t k = i; k < j; ++k) {
            const ShapeInstance& s = *staged_[k].instance;
            for (int c = 0; c < 4; ++c) records_.push_back(s.model[c]);
            records_.push_back({s.normal0.w, selfLitOf(s), isIndoors(s) ? 1.0f : 0.0f, 0.0f});
            const std::size_t from = s.meshData;
            const std::size_t want = static_cast<std::size_t>(Mesh::kTints + 3 * bones);
            // Data that ends early is filled with ones, white for a tint, so that every record has
            // the full stride and nothing is read past the vector.
            for (std::size_t d = 0; d < want; ++d)
                records_.push_back(from + d < frame.meshData.size() ? frame.meshData[from + d] : glm::vec4(1.0f));
        }
        const std::size_t bytes = records_.size() * sizeof(glm::vec4);
        // Rounds up to the alignment GL demands of a range's start: an end_ of 1000 with an
        // alignment of 256 gives 1024.
        std::size_t at = (end_ + align_ - 1) / align_ * align_;
        glBindBuffer(GL_UNIFORM_BUFFER, block_);
        // Tests for a whole block, not just the bytes written, because that is what gets bound and
        // a range must lie inside the buffer.
        if (at + blockBytes_ > capacity_) {
            // Fresh storage (what was drawn from the old keeps it until done).
            capacity_ = std::max(capacity_ * 2, blockBytes_ * 2);
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
            at = 0;
        }
        glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), records_.data());
        glBindBufferRange(
            GL_UNIFORM_BUFFER, 0, block_, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(blockBytes_));
        // Moves on by the bytes written only. The next range may overlap this one's tail, which
        // this draw's instances never read.
        end_ = at + bytes;
        // A first upload leaves no vertex array bound, so this comes before glBindVertexArray.
        const Gpu& g = upload(mesh);
        glUniform1i(strideAt, stride);
        glUniform1i(skinnedAt, bones > 0 ? 1 : 0);
        // A mirroring matrix reverses the triangles' winding, so the front face is swapped for
        // culling to keep the right side.
        glFrontFace(mirrored ? (frontFace == GL_CCW ? GL_CW : GL_CCW) : frontFace);
        glBindVertexArray(g.vao);
        // gl_InstanceID starts from 0 in each call, which matches records packed from the start of
        // the bound range.
        glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
        ++drawCalls;
        triangles += static_cast<long>(g.count / 3) * static_cast<long>(j - i);
        i = j;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Gives the caller back its own winding, which the last batch may have swapped.
    glFrontFace(frontFace);
}

} // namespace kb::window
