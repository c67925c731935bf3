#pragma once
// The 2D layer: coloured and textured quads, discs, rings and triangles in
// screen pixels (y up), batched by texture and drawn with straight alpha
// (what does not overlap may be drawn out of turn, to keep the draw calls few);
// the plain ones and the shaped ones (discs, rings, radial fills) by
// programs of their own.

#include "platform/window/Gl.hpp"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kb::window {

struct Radial {
    glm::vec2 center{0.5f}; // in the quad's own 0..1 square
    float start = 0.0f;     // radians
    float limit = 0.0f;     // radians swept from start
    float direction = 0.0f; // 1 clockwise, -1 counter-clockwise, 0 none
};

class Batch2d {
public:
    enum class Look { Plain, Disc, Ring };

    ~Batch2d();
    bool init(std::string& error);
    void begin(glm::ivec2 drawable);
    // A quad from min to max (pixels), with texture coordinates.
    void quad(glm::vec2 min, glm::vec2 max, glm::vec4 color, GLuint texture = 0, glm::vec2 uv0 = {0, 0},
        glm::vec2 uv1 = {1, 1}, Look look = Look::Plain, const Radial* radial = nullptr);
    // A quad with the texture's own coordinates at each corner (bottom-left,
    // bottom-right, top-right, top-left): a turned or shifted part of it.
    void quadUv(glm::vec2 min, glm::vec2 max, glm::vec4 color, GLuint texture, const glm::vec2 uv[4]);
    void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color);
    // Moves what is queued from now on by this many pixels (a canvas laid
    // out in a part of the screen).
    void setOffset(glm::vec2 offset) { offset_ = offset; }
    glm::vec2 offset() const { return offset_; }
    // Draws what is queued (before something else draws in between); the
    // batch itself keeps it until then, in the order it must be drawn.
    void flush();
    GLuint white() const { return white_; }
    // A texture with a white texel at `uv` (the text atlas' pages): plain
    // shapes come from it while it is the texture in use, so that they don't
    // break a run of texts into more draw calls.
    void addWhite(GLuint texture, glm::vec2 uv);
    // Since begin(): the draw calls made and the vertices drawn.
    int drawCalls() const { return drawCalls_; }
    int verticesDrawn() const { return verticesDrawn_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly;
        float cx, cy, start, limit;
        float look, dir;
    };
    // What is queued to be drawn one way (a program and a texture), in
    // one draw call; the runs are drawn in the order they were opened.
    struct Queue {
        GLuint texture = 0;
        bool shaped = false; // a disc, a ring or a radial fill: the program with their arithmetic
        std::vector<Vertex> vertices;
        std::vector<glm::vec4> boxes; // of what is in it (min x, min y, max x, max y)
    };
    // The run for something drawn over `box` from `texture` (0: plain),
    // after drawing what is queued when the box overlaps something queued
    // in another run; `white` is the texel plain shapes use in it, if not
    // the white texture's.
    Queue& use(GLuint texture, bool shaped, glm::vec4 box, const glm::vec2*& white);
    const glm::vec2* whiteIn(GLuint texture) const;
    std::vector<Queue> queues_;
    std::size_t open_ = 0;
    // Closed runs, drawn in this order by flush() from one buffer.
    struct Draw {
        GLuint texture;
        bool shaped;
        std::size_t first, count;
    };
    void closeRuns();
    std::vector<Draw> draws_;
    std::vector<Vertex> frameVertices_;
    GLuint plainProgram_ = 0;
    GLint plainScreenLoc_ = -1;
    std::vector<std::pair<GLuint, glm::vec2>> whites_;

    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    GLint screenLoc_ = -1;
    std::size_t capacity_ = 0;
    glm::ivec2 drawable_{1, 1};
    glm::vec2 offset_{0.0f};
    int drawCalls_ = 0;
    int verticesDrawn_ = 0;
};

// A texture made from pixels: RGBA, or one channel shown as white with that alpha.
GLuint uploadTexture(const unsigned char* pixels, int w, int h, bool alphaOnly, bool smooth = true);

} // namespace kb::window
