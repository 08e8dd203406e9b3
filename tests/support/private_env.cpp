// private_env: linked into every benchmark and fuzz program, so that whether CTest, a script
// or a developer starts it, the library's write directory lies in the program's own
// temporary directory before anything starts the library.
#include "temp_dir.h"

namespace {

[[maybe_unused]] const bool private_write_dir = [] {
    testsupport::usePrivateWriteDir();
    return true;
}();

}  // namespace
