#pragma once

// The GLSL ES 3.00 sources (without their version line) of the renderer's programs and the one
// place that builds them.

#include <epoxy/gl.h>

namespace engine::gfx {

extern const char* const kLitVertexLighting;  // LightVertex(), for the lit vertex programs
extern const char* const kLitVertex;
extern const char* const kSkinnedVertex;
extern const char* const kLitFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kUiVertex;
extern const char* const kUiFlatFragment;
extern const char* const kUiRoundFragment;

// Compiles and links a vertex and fragment shader, each after the version line and `defines`
// (lines of "#define NAME"), the vertex shader also after `vertexLibrary` (functions it calls);
// throws RenderError naming the program and carrying the driver's log when either step fails.
// `retrievable`: the driver is asked to keep the program's binary for glGetProgramBinary.
GLuint LinkProgram(const char* vertex, const char* fragment, const char* name,
                   const char* defines = "", const char* vertexLibrary = "",
                   bool retrievable = false);

}  // namespace engine::gfx
