#pragma once

// The web build's stand-in for the GL loader the desktop uses: a WebGL 2 context is OpenGL ES
// 3.0, whose functions Emscripten links directly.

#include <GLES3/gl3.h>

inline int epoxy_gl_version() {
    return 30;
}
inline bool epoxy_is_desktop_gl() {
    return false;
}

// Named by the desktop path only.
#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
