#pragma once
// The lamps a frame lights its shapes with, per pixel: the few nearest the
// eye of the frame's points and spots, handed to the lit programs as
// uniforms, and the GLSL that adds their light (and rolls the brightest
// colours off before they clip).

#include "platform/window/Gl.hpp"
#include "platform/window/World.hpp"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace kb::window {

struct LampSet {
    static constexpr int kMax = 8;
    glm::vec4 pos[kMax];   // where, and how far it reaches
    glm::vec3 color[kMax]; // at full strength
    glm::vec4 dir[kMax];   // a spot's axis, and the cosine of half its cone (-2 all round)
    int count = 0;

    // The `most` lamps (at most kMax) whose reach comes nearest the eye.
    static LampSet nearest(const std::vector<PointLight>& points, glm::vec3 eye, int most = kMax);
    // Those of them that reach into the box; `mask` has a bit for each.
    LampSet reaching(glm::vec3 lo, glm::vec3 hi, unsigned& mask) const;
    // Into a lit program's uLamps, uLampPos, uLampColor and uLampDir.
    void upload(GLuint program) const;
};

// Declares the uniforms and `vec3 lampLight(vec3 world, vec3 normal)`, the
// lamps' light at a point, and `vec3 rollOff(vec3 c)`, which keeps colours
// below the knee and eases the rest under white.
extern const char* const kLampGlsl;

} // namespace kb::window
