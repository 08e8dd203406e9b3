// gui_stub_runtime: what the game asks of the C++ run-time, for gui_stub.c: a thread (the
// library's audio and file layers start them; winpthreads beneath), a thrown and caught
// exception (libgcc's unwinder) and the standard library's strings.
#include <stdexcept>
#include <string>
#include <thread>

extern "C" int gui_stub_runtime(void) {
    std::string said;
    std::thread worker([&said] {
        try {
            throw std::runtime_error("caught");
        } catch (const std::exception &e) {
            said = e.what();
        }
    });
    worker.join();
    return said == "caught" ? 0 : 1;
}
