// fuzz_stb: stb_truetype and stb_image compiled into the fuzz target itself, so that the
// decoders our loaders feed are instrumented too: a read of theirs outside the input is a
// finding, not a silent stray read inside the uninstrumented libstb. Their assertions stay on,
// as they are in the system's libstb, where a failed one ends the game. Include this first:
// the implementations need the headers' private halves, which a plain include leaves out.
#pragma once

#ifdef NDEBUG
#undef NDEBUG
#endif
#include <cassert>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#undef STB_TRUETYPE_IMPLEMENTATION  // a later include must not define it all again
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#undef STB_IMAGE_IMPLEMENTATION
