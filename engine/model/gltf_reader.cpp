// The web build has no prebuilt glTF reader: the header's own implementation goes here.
#if defined(__EMSCRIPTEN__)
#define TINYGLTF_IMPLEMENTATION
#include "engine/model/gltf.h"
#endif
