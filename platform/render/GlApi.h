#pragma once
// OpenGL 3.3 core on the desktop (through libepoxy), OpenGL ES 3.0 (WebGL 2) in the browser: the
// renderer keeps to the calls both have.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
