#pragma once
// A cheap anti-aliasing pass over a finished picture (FXAA): where the
// brightness changes sharply across a pixel, the pixel is blended along the
// edge rather than across it, so stair-stepped edges read as lines. One
// full-screen pass of nine texture reads a pixel; the main view is drawn into
// a picture of its own first, and this pass puts it on the screen (stretched
// too, when the view is drawn smaller than the window).

#include "platform/window/Gl.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace kb::window {

class EdgeSmoothing {
public:
    EdgeSmoothing() = default;
    ~EdgeSmoothing();
    EdgeSmoothing(const EdgeSmoothing&) = delete;
    EdgeSmoothing& operator=(const EdgeSmoothing&) = delete;

    bool init(std::string& error);
    bool ready() const { return program_ != 0; }
    // Draws `picture` (`size` texels, linear filtering) smoothed over the
    // bound framebuffer's viewport.
    void draw(GLuint picture, glm::ivec2 size) const;

private:
    GLuint program_ = 0, vao_ = 0;
    GLint texelLoc_ = -1, pictureLoc_ = -1;
};

} // namespace kb::window
