/* stb_vorbis_impl: stb_vorbis compiled into the programs that want the decoder instrumented
   (the Vorbis fuzz target, the audio unit test), so that the sanitizers check its reads and
   its arithmetic; the program's definitions take the place of the system libstb's. It is
   compiled as C, as libstb is, so C's rules on shifts and overflow are the ones checked, and
   with its assertions on, as in libstb. */
#ifdef NDEBUG
#undef NDEBUG
#endif
#include <stb_vorbis.h>
