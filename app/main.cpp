// The program's entry and its application start: the runtime gets the
// window's handler table, runs the entry, then shuts down.
#include <windows.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"

namespace {

// Prepare the runtime, load the start window, run until it is closed.
int ProgramEntry() {
    runtime::RuntimeStartup();
    runtime::LoadWindow(conceal_window::kStartWindow);
    runtime::RunMessageLoop();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return runtime::RunApplication(conceal_window::kHandlers, ProgramEntry);
}
