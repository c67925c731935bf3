/*
 * Collects shapes as vertices and draws them in as few draw calls as their overlaps allow. The
 * shape calls build triangles and ask use() for an open run with the right texture and program.
 * Boxes in different open runs never overlap, so the order among those runs is free. When a new
 * shape lands on another run, closeRuns() moves the open runs to draws_ and frameVertices_, which
 * fixes their order, and flush() uploads and draws that list. init() must have succeeded with the
 * GL context current, and begin() starts a frame before its shapes are queued.
 */
#include "platform/window/Batch2d.hpp"

#include <cstddef>

#include <glm/common.hpp>

namespace kb::window {

namespace {

// Pixels become clip space through uScreen: at a width of 800, x = 200 gives 200 / 800 * 2 - 1 =
// -0.5. The attribute locations follow the order of the sizes in init().
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aRadial;
layout(location = 5) in vec2 aLook;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vRadial;
flat out vec2 vLook;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vRadial = aRadial;
    vLook = aLook;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vLook.x picks the shape: 0 the full quad, 1 a disc, 2 a ring whose hole reaches 0.76 of the
// radius. w is roughly one pixel's change in d and softens the edges; its floor keeps the two
// smoothstep limits apart. For a radial fill, delta is the angle from the start, wrapped to one
// turn. With start 1.57 (up), clockwise and limit 3.14, a pixel to the right has delta 1.57 and
// stays, while one to the left has 4.71 and is discarded.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vRadial;
flat in vec2 vLook;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vUv) * vColor;
    if (vLook.x > 0.5) {
        float d = length((vLocal - 0.5) * 2.0);
        float w = max(fwidth(d) * 1.2, 1e-4);
        c.a *= 1.0 - smoothstep(1.0 - w, 1.0, d);
        if (vLook.x > 1.5) c.a *= smoothstep(0.76 - w, 0.76, d);
    }
    if (vLook.y != 0.0) {
        vec2 d = vLocal - vRadial.xy;
        float a = atan(d.y, d.x);
        float delta = vLook.y > 0.0 ? vRadial.z - a : a - vRadial.z;
        delta = mod(delta + 12.566371, 6.2831853);
        if (vRadial.w < 6.2831 && delta > vRadial.w) discard;
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

// Most of the UI is plain: a texture times a colour. A program that does
// only that is much cheaper per pixel on a software renderer than one that
// carries the shapes' arithmetic, even where that is never used.
const char* kPlainVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The uniform names must match those of the shaped program, since init() looks them up in both.
const char* kPlainFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

} // namespace

// The caller owns the returned texture. GL_TEXTURE_2D on the active unit is left with nothing
// bound.
GLuint uploadTexture(const unsigned char* pixels, int w, int h, bool alphaOnly, bool smooth)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed: at GL's default alignment of 4, a one-channel image 5 pixels wide
    // would be read as 8 bytes a row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (alphaOnly) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        // Sampling yields (1, 1, 1, red), so the shaders can treat a one-channel image like an
        // RGBA one and tint it by the vertex colour.
        const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 is uploaded, so the minifying filter must be one without mipmaps; GL's default
    // would leave the texture incomplete.
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// init() builds program_ first, so if that is 0 nothing else was created. If init() stopped at the
// second program, the other names are still 0, which GL ignores on deletion. The context must
// still be current.
Batch2d::~Batch2d()
{
    if (!program_) return;
    glDeleteProgram(program_);
    if (plainProgram_) glDeleteProgram(plainProgram_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteTextures(1, &white_);
}

bool Batch2d::init(std::string& error)
{
    program_ = buildProgram(kVertex, kFragment, error);
    if (!program_) return false;
    plainProgram_ = buildProgram(kPlainVertex, kPlainFragment, error);
    if (!plainProgram_) return false;
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    plainScreenLoc_ = glGetUniformLocation(plainProgram_, "uScreen");
    // A sampler's unit is stored in the program, so setting it once here is enough; flush() binds
    // its textures on unit 0.
    for (GLuint p : {program_, plainProgram_}) {
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    }
    glUseProgram(0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Floats per attribute, in the order of Vertex's fields. The byte offsets come out as 0, 8,
    // 16, 32, 40 and 56, and the sum of 16 floats must equal sizeof(Vertex).
    const int sizes[] = {2, 2, 4, 2, 4, 2};
    std::size_t offset = 0;
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
        offset += static_cast<std::size_t>(sizes[i]) * sizeof(float);
    }
    glBindVertexArray(0);
    const unsigned char px[4] = {255, 255, 255, 255};
    white_ = uploadTexture(px, 1, 1, false, false);
    return true;
}

// Shapes queued but not flushed are dropped. The queues are emptied rather than freed, so their
// storage serves the next frame; the offset and the white texels carry over.
void Batch2d::begin(glm::ivec2 drawable)
{
    drawable_ = drawable;
    for (auto& q : queues_) {
        q.vertices.clear();
        q.boxes.clear();
    }
    open_ = 0;
    draws_.clear();
    frameVertices_.clear();
    drawCalls_ = 0;
    verticesDrawn_ = 0;
}

// The first texture registered matters: use() opens a run on it for untextured shapes when no open
// run can take them.
void Batch2d::addWhite(GLuint texture, glm::vec2 uv)
{
    for (auto& [t, at] : whites_)
        if (t == texture) {
            at = uv;
            return;
        }
    whites_.emplace_back(texture, uv);
}

// The pointer leads into whites_, so it holds only until addWhite() next adds an entry.
const glm::vec2* Batch2d::whiteIn(GLuint texture) const
{
    for (const auto& [t, at] : whites_)
        if (t == texture) return &at;
    return nullptr;
}

Batch2d::Queue& Batch2d::use(GLuint texture, bool shaped, glm::vec4 box, const glm::vec2*& white)
{
    white = nullptr;
    auto open = [&](GLuint t) -> Queue* {
        for (std::size_t i = 0; i < open_; ++i)
            if (queues_[i].texture == t && queues_[i].shaped == shaped) return &queues_[i];
        return nullptr;
    };
    Queue* q = nullptr;
    // Plain here means untextured, whatever the outline: a disc without a texture is plain and
    // shaped at once.
    const bool plain = texture == 0 || texture == white_;
    if (plain) {
        // A plain shape: from any open run's texture with a white texel, else
        // from the first page of texts (which is sure to be drawn from soon).
        for (std::size_t i = 0; i < open_ && !q; ++i)
            if (queues_[i].shaped == shaped && (queues_[i].texture == white_ || whiteIn(queues_[i].texture)))
                q = &queues_[i];
        // The texture is settled before the overlap test, because that test may close the run q
        // points to and a new one must then open on the same texture.
        texture = q ? q->texture : whites_.empty() ? white_ : whites_.front().first;
    } else {
        q = open(texture);
    }
    // What overlaps something queued to be drawn another way waits for that
    // to be drawn first; what doesn't may go in any order.
    auto overlaps = [&](const Queue& o) {
        // The comparisons are strict, so shapes that only share an edge don't overlap: x from 0 to
        // 10 and x from 10 to 20 stay in their runs.
        for (const glm::vec4& b : o.boxes)
            if (box.x < b.z && b.x < box.z && box.y < b.w && b.y < box.w) return true;
        return false;
    };
    // Its own run is skipped, as vertices within a run are drawn in the order they were added.
    for (std::size_t i = 0; i < open_; ++i)
        if (&queues_[i] != q && overlaps(queues_[i])) {
            closeRuns();
            q = nullptr;
            break;
        }
    if (!q) {
        // Slots past open_ are empty leftovers and are reused first. Growing queues_ may move the
        // runs, so a returned reference must not be kept across another call.
        if (open_ == queues_.size()) queues_.emplace_back();
        q = &queues_[open_++];
        q->texture = texture;
        q->shaped = shaped;
    }
    q->boxes.push_back(box);
    if (plain && q->texture != white_) white = whiteIn(q->texture);
    return *q;
}

// Empty, inverted or fully transparent quads are skipped before use(), so they can't close a run.
void Batch2d::quad(glm::vec2 a, glm::vec2 b, glm::vec4 color, GLuint texture, glm::vec2 uv0, glm::vec2 uv1, Look look,
    const Radial* radial)
{
    a += offset_;
    b += offset_;
    if (color.a <= 0.0f || b.x <= a.x || b.y <= a.y) return;
    Radial none;
    const Radial& r = radial ? *radial : none;
    const glm::vec2* white = nullptr;
    auto& out = use(texture, look != Look::Plain || r.direction != 0.0f, {a.x, a.y, b.x, b.y}, white).vertices;
    // Every corner samples the one white texel, which leaves just the vertex colour.
    if (white) uv0 = uv1 = *white;
    float lk = look == Look::Plain ? 0.0f : look == Look::Disc ? 1.0f : 2.0f;
    // lx and ly run from 0 to 1 across the quad with y up, apart from the texture coordinates. The
    // shader measures discs and sweeps in that square, so a 40 by 20 quad gives an ellipse.
    auto v = [&](float x, float y, float u, float w, float lx, float ly) {
        out.push_back({x, y, u, w, color.r, color.g, color.b, color.a, lx, ly, r.center.x, r.center.y, r.start, r.limit,
            lk, r.direction});
    };
    // uv0 is at the top-left of the picture (images are stored top row first).
    v(a.x, a.y, uv0.x, uv1.y, 0, 0);
    v(b.x, a.y, uv1.x, uv1.y, 1, 0);
    v(b.x, b.y, uv1.x, uv0.y, 1, 1);
    v(a.x, a.y, uv0.x, uv1.y, 0, 0);
    v(b.x, b.y, uv1.x, uv0.y, 1, 1);
    v(a.x, b.y, uv0.x, uv0.y, 0, 1);
}

void Batch2d::quadUv(glm::vec2 a, glm::vec2 b, glm::vec4 color, GLuint texture, const glm::vec2 uv[4])
{
    a += offset_;
    b += offset_;
    if (color.a <= 0.0f || b.x <= a.x || b.y <= a.y) return;
    // A local copy, since the corners may be replaced by the white texel and the caller's array is
    // const.
    glm::vec2 corners[4] = {uv[0], uv[1], uv[2], uv[3]};
    const glm::vec2* white = nullptr;
    auto& out = use(texture, false, {a.x, a.y, b.x, b.y}, white).vertices;
    if (white) corners[0] = corners[1] = corners[2] = corners[3] = *white;
    auto v = [&](float x, float y, glm::vec2 t, float lx, float ly) {
        out.push_back({x, y, t.x, t.y, color.r, color.g, color.b, color.a, lx, ly, 0, 0, 0, 0, 0, 0});
    };
    v(a.x, a.y, corners[0], 0, 0);
    v(b.x, a.y, corners[1], 1, 0);
    v(b.x, b.y, corners[2], 1, 1);
    v(a.x, a.y, corners[0], 0, 0);
    v(b.x, b.y, corners[2], 1, 1);
    v(a.x, b.y, corners[3], 0, 1);
}

void Batch2d::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color)
{
    if (color.a <= 0.0f) return;
    a += offset_;
    b += offset_;
    c += offset_;
    // The overlap test sees this bounding box, so a triangle may close runs that it doesn't
    // actually touch.
    const glm::vec2 lo = glm::min(a, glm::min(b, c)), hi = glm::max(a, glm::max(b, c));
    const glm::vec2* white = nullptr;
    auto& out = use(0, false, {lo.x, lo.y, hi.x, hi.y}, white).vertices;
    const glm::vec2 t = white ? *white : glm::vec2(0.0f);
    for (auto p : {a, b, c})
        out.push_back({p.x, p.y, t.x, t.y, color.r, color.g, color.b, color.a, 0, 0, 0, 0, 0, 0, 0, 0});
}

void Batch2d::closeRuns()
{
    // The runs go, in their order, into the list of draws; what comes next
    // is drawn after them.
    for (std::size_t i = 0; i < open_; ++i) {
        Queue& q = queues_[i];
        if (!q.vertices.empty()) {
            // The start must be read before the vertices are appended: runs of 6 and 12 vertices
            // become (0, 6) and (6, 12).
            draws_.push_back({q.texture, q.shaped, frameVertices_.size(), q.vertices.size()});
            frameVertices_.insert(frameVertices_.end(), q.vertices.begin(), q.vertices.end());
        }
        q.vertices.clear();
        q.boxes.clear();
    }
    open_ = 0;
}

// May be called several times a frame. With nothing queued it returns before touching GL state.
void Batch2d::flush()
{
    closeRuns();
    if (draws_.empty()) return;
    glViewport(0, 0, drawable_.x, drawable_.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own source factor so that coverage adds up: 0.5 over an opaque target gives
    // 0.5 + 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Everything in one buffer, one draw call a run.
    const std::size_t bytes = frameVertices_.size() * sizeof(Vertex);
    // Doubling leaves room to grow: a need of 6400 bytes reserves 12800, and the size is kept
    // until a larger batch comes.
    if (bytes > capacity_) capacity_ = bytes * 2;
    // Fresh storage on each flush lets the driver leave the old data to draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), frameVertices_.data());
    GLuint program = 0, texture = 0;
    for (const Draw& d : draws_) {
        const GLuint want = d.shaped ? program_ : plainProgram_;
        // uScreen belongs to the program, so it is set again at each switch; the texture binding
        // survives one.
        if (want != program) {
            program = want;
            glUseProgram(program);
            glUniform2f(d.shaped ? screenLoc_ : plainScreenLoc_, static_cast<float>(drawable_.x),
                static_cast<float>(drawable_.y));
        }
        if (d.texture != texture) {
            texture = d.texture;
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(d.first), static_cast<GLsizei>(d.count));
        ++drawCalls_;
        verticesDrawn_ += static_cast<int>(d.count);
    }
    // Depth test and face culling stay off and the last texture stays bound, so later drawing must
    // set what it needs.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glUseProgram(0);
    draws_.clear();
    frameVertices_.clear();
}

} // namespace kb::window
