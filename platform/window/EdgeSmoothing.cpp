/*
 * Compiles a two-stage shader program and uses it to draw a picture over the whole viewport with
 * its edges softened. init() must succeed, with a GL context current, before draw() is called. The
 * vertex shader makes its own corners, so no vertex buffer is involved, and the fragment shader
 * does the smoothing from the picture and the size of one texel.
 */
#include "platform/window/EdgeSmoothing.hpp"

namespace kb::window {

namespace {

// One triangle larger than the screen covers it without a diagonal seam: vertices 0, 1 and 2 give
// p = (0,0), (2,0), (0,2), so the corners land at (-1,-1), (3,-1), (-1,3) and vUv runs 0 to 1 over
// the visible part.
const char* kVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The edge's direction comes from the brightness of the four diagonal
// neighbours; two reads along it (and two more further out) are blended,
// the wider blend kept unless it strays outside the neighbours' range.
// Flat areas (a small contrast) are left as they are.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uPicture;
uniform vec2 uTexel;
out vec4 fragColor;
float brightness(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 m = texture(uPicture, vUv).rgb;
    float lm = brightness(m);
    float nw = brightness(texture(uPicture, vUv + vec2(-1.0, 1.0) * uTexel).rgb);
    float ne = brightness(texture(uPicture, vUv + vec2(1.0, 1.0) * uTexel).rgb);
    float sw = brightness(texture(uPicture, vUv + vec2(-1.0, -1.0) * uTexel).rgb);
    float se = brightness(texture(uPicture, vUv + vec2(1.0, -1.0) * uTexel).rgb);
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    if (hi - lo < max(0.04, hi * 0.15)) {
        fragColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float soften = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + soften);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 near = 0.5 * (texture(uPicture, vUv - dir / 6.0).rgb + texture(uPicture, vUv + dir / 6.0).rgb);
    vec3 wide = 0.5 * near + 0.25 * (texture(uPicture, vUv - dir * 0.5).rgb + texture(uPicture, vUv + dir * 0.5).rgb);
    float lw = brightness(wide);
    fragColor = vec4(lw < lo || lw > hi ? near : wide, 1.0);
}
)";

} // namespace

// Needs the context that made the objects to be current. Zero handles, left when init() didn't run
// or failed, are skipped.
EdgeSmoothing::~EdgeSmoothing()
{
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool EdgeSmoothing::init(std::string& error)
{
    program_ = buildProgram(kVertex, kFragment, error);
    if (!program_) return false;
    texelLoc_ = glGetUniformLocation(program_, "uTexel");
    pictureLoc_ = glGetUniformLocation(program_, "uPicture");
    // It holds no attributes, but a core profile context draws nothing without a vertex array
    // bound.
    glGenVertexArrays(1, &vao_);
    return true;
}

// The caller chooses the target framebuffer, the viewport and the blend state; only the program,
// the vertex array and the texture of unit 0 are reset at the end.
void EdgeSmoothing::draw(GLuint picture, glm::ivec2 size) const
{
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture);
    glUniform1i(pictureLoc_, 0);
    // A texel is measured in the picture, not the window, so neighbours are found correctly when
    // the picture is stretched.
    glUniform2f(texelLoc_, 1.0f / static_cast<float>(size.x), 1.0f / static_cast<float>(size.y));
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

} // namespace kb::window
