#pragma once
// OpenGL 3.3 core, with the functions straight from the system's GL library,
// and small helpers for shaders and buffers.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

namespace kb::window {

// A linked program from vertex and fragment source; 0 with `error` set on failure.
GLuint buildProgram(const char* vertex, const char* fragment, std::string& error);

// Whether the context is alive, for GL objects that may outlive it.
struct GlLife {
    bool alive = true;
};

} // namespace kb::window
