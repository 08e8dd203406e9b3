// render_gl.h: the library's one way in to OpenGL, for the render modules and the programs
// that read its pictures back. It owns nothing; it names the GL 1.1 calls and the later
// constants (line and point size ranges) the renderer asks the driver for.
#pragma once

// Windows' <GL/gl.h> includes <windows.h> unless the linkage and calling convention of
// opengl32's functions are already named, and <windows.h> brings the near/far macros and a
// POINT type into every render file. A Windows build names them (RIDIDODA_GL_WINGDIAPI,
// RIDIDODA_GL_APIENTRY) for this header alone, which takes them back afterwards so that a
// later <windows.h> defines its own.
#if defined(RIDIDODA_GL_APIENTRY) && !defined(APIENTRY)
#define APIENTRY RIDIDODA_GL_APIENTRY
#define WINGDIAPI RIDIDODA_GL_WINGDIAPI
#define RIDIDODA_GL_NAMED_ENTRY
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#ifdef RIDIDODA_GL_NAMED_ENTRY
#undef APIENTRY
#undef WINGDIAPI
#undef RIDIDODA_GL_NAMED_ENTRY
#endif
