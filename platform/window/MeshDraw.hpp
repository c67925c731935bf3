#pragma once
// Draws the mesh shapes (Mesh.hpp): each mesh uploaded once, its instances
// drawn together, a few dozen to a draw call. What each instance needs (its
// matrix, its lamp's glow, its tints and a skinned one's bones) goes in a
// uniform block, a record per instance; the vertex shader finds its record
// by the instance's number, so a crowd of skinned people is a call or two.
//
// Lit as the other shapes are (the same light at the vertices, the sun's
// shadow looked up per fragment), with a gloss and a glass finish that
// reflect the sky: the view reflected off the surface looks up the sky's
// colour, more of it at a glancing angle.

#include "platform/window/Gl.hpp"
#include "platform/window/World.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kb::window {

class MeshDraw {
public:
    MeshDraw() = default;
    ~MeshDraw();
    MeshDraw(const MeshDraw&) = delete;
    MeshDraw& operator=(const MeshDraw&) = delete;

    bool init(std::string& error);

    enum class Pass { Lit, Shadowed, Depth };
    GLuint program(Pass p) const { return programs_[static_cast<int>(p)]; }

    // The instances of the next draw: cleared, then added one by one.
    void clear() { staged_.clear(); }
    // `coarse`: with the mesh's plainer stand-in, when it has one.
    void add(const ShapeInstance& s, bool coarse)
    {
        staged_.push_back({&s, coarse && s.mesh->coarse ? s.mesh->coarse.get() : s.mesh});
    }
    bool empty() const { return staged_.empty(); }
    // A new frame: the instance records start afresh.
    void beginFrame();
    // Draws what was added with the pass's program, which the caller has
    // set up (its view-projection and light); the frame holds the tints and bones.
    void draw(const WorldFrame& frame, Pass pass, GLenum frontFace, int& drawCalls, long& triangles);

private:
    struct Gpu {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        long frameUsed = 0;
    };
    const Gpu& upload(const Mesh& mesh);
    void forgetUnused();

    GLuint programs_[3] = {0, 0, 0};
    GLuint block_ = 0;                   // the records' buffer
    std::size_t capacity_ = 0, end_ = 0; // bytes
    std::size_t blockBytes_ = 0;         // of one binding
    std::size_t align_ = 256;
    std::unordered_map<std::uint64_t, Gpu> meshes_;
    struct Staged {
        const ShapeInstance* instance;
        const Mesh* mesh; // the instance's, or its stand-in
    };
    std::vector<Staged> staged_;
    std::vector<glm::vec4> records_;
    long frame_ = 0;
    bool ready_ = false;
};

} // namespace kb::window
