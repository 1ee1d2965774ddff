// The desktop links Debian's prebuilt stb; the browser build compiles the ones it uses here.

#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_truetype.h>

// The Ogg Vorbis decoder is old C: its own warnings are not ours to fix.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#include <stb_vorbis.h>
#pragma clang diagnostic pop
