/*
 * Picks the point lights that matter for a view, narrows them to those touching a box, and hands
 * them to a shader as uniform arrays. A set is first ranked from the eye, can then be cut down per
 * box, and is uploaded to a program containing the GLSL below, whose uniform names and packing
 * must match the upload.
 */
#include "platform/window/Lamps.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

namespace kb::window {

namespace {

// Per axis the inner max is positive only outside the box, so a point inside gives 0.
float distanceToBox(glm::vec3 p, glm::vec3 lo, glm::vec3 hi)
{
    return glm::length(glm::max(glm::max(lo - p, p - hi), glm::vec3(0.0f)));
}

} // namespace

LampSet LampSet::nearest(const std::vector<PointLight>& points, glm::vec3 eye, int most)
{
    std::vector<const PointLight*> order;
    order.reserve(points.size());
    for (const auto& p : points) order.push_back(&p);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::clamp(most, 0, kMax)), order.size());
    // Ranks by distance to the edge of the light's reach, negative inside it: a lamp 30 away with
    // range 25 (gap 5) beats one 10 away with range 2 (gap 8).
    auto gap = [&](const PointLight* p) { return glm::length(p->position - eye) - p->range; };
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
        [&](const PointLight* a, const PointLight* b) { return gap(a) < gap(b); });
    LampSet set;
    for (std::size_t i = 0; i < n; ++i) {
        set.pos[i] = glm::vec4(order[i]->position, order[i]->range);
        set.color[i] = order[i]->color;
        set.dir[i] = glm::vec4(order[i]->direction, order[i]->coneCos);
    }
    set.count = static_cast<int>(n);
    return set;
}

LampSet LampSet::reaching(glm::vec3 lo, glm::vec3 hi, unsigned& mask) const
{
    LampSet out;
    mask = 0;
    for (int i = 0; i < count; ++i)
        if (distanceToBox(glm::vec3(pos[i]), lo, hi) < pos[i].w) {
            // Bits number the lamps of this set, not of the result: if lamps 0 and 2 reach, the
            // mask is 5 and they fill slots 0 and 1.
            mask |= 1u << i;
            out.pos[out.count] = pos[i];
            out.color[out.count] = color[i];
            out.dir[out.count++] = dir[i];
        }
    return out;
}

// The program must already be in use, since glUniform calls write to the current one.
void LampSet::upload(GLuint program) const
{
    glUniform1i(glGetUniformLocation(program, "uLamps"), static_cast<GLint>(count));
    // With uLamps at 0 the shader's loop never reads the arrays, so old values there do no harm.
    if (!count) return;
    glUniform4fv(glGetUniformLocation(program, "uLampPos"), count, glm::value_ptr(pos[0]));
    glUniform3fv(glGetUniformLocation(program, "uLampColor"), count, glm::value_ptr(color[0]));
    glUniform4fv(glGetUniformLocation(program, "uLampDir"), count, glm::value_ptr(dir[0]));
}

// The light falls off with the square of the share of the reach left, and
// a spot's edge is soft over a few degrees.
const char* const kLampGlsl = R"(
uniform int uLamps;
uniform vec4 uLampPos[8];
uniform vec3 uLampColor[8];
uniform vec4 uLampDir[8];
vec3 lampLight(vec3 w, vec3 n) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < uLamps; ++i) {
        vec3 d = uLampPos[i].xyz - w;
        float dist = length(d);
        vec3 l = d / max(dist, 1e-4);
        float fall = clamp(1.0 - dist / uLampPos[i].w, 0.0, 1.0);
        float cone = smoothstep(uLampDir[i].w, uLampDir[i].w + 0.06, dot(-l, uLampDir[i].xyz));
        sum += uLampColor[i] * (fall * fall * cone * max(dot(n, l), 0.0));
    }
    return sum;
}
vec3 rollOff(vec3 c) {
    const float knee = 0.85;
    vec3 over = max(c - knee, 0.0);
    return min(c, vec3(knee)) + over / (1.0 + over / (1.0 - knee));
}
)";

} // namespace kb::window
