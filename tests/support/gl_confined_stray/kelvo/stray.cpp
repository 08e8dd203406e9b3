// A render file that reaches OpenGL past the library's GL header, for the check that refuses
// one.
#include <GL/gl.h>
