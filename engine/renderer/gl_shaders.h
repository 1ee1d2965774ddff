#pragma once

// The GLSL ES 3.00 sources of the renderer's programs and the one place that builds them.

#include <epoxy/gl.h>

namespace engine::gfx {

extern const char* const kLitVertex;
extern const char* const kSkinnedVertex;
extern const char* const kLitFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;

// Compiles and links a vertex and fragment shader; throws RenderError naming the program and
// carrying the driver's log when either step fails.
GLuint LinkProgram(const char* vertex, const char* fragment, const char* name);

}  // namespace engine::gfx
