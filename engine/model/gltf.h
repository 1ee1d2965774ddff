#pragma once

// The glTF reader's declarations. The native build links the system's prebuilt library; the
// web build compiles the reader itself (gltf_reader.cpp) without image decoding.

#if defined(__EMSCRIPTEN__)
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#endif
#include <tiny_gltf.h>
