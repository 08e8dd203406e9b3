/* gui_stub: the smallest Windows GUI program, linked with the game's resources and link
   options by windows_resources_test to show what they make of an executable: its subsystem
   and the DLLs it imports. It calls into the C++ run-time (gui_stub_runtime.cpp) as the
   game does, so a run-time linked as a DLL would show among the imports. */
#include <windows.h>

int gui_stub_runtime(void);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    (void)instance;
    (void)previous;
    (void)command_line;
    (void)show;
    return gui_stub_runtime();
}
