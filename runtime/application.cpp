// The runtime's application start: the program's entry between the runtime's
// start-up and its shut-down.
#include <windows.h>

#include "runtime/runtime_state.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    kr::ProgramEntry();
    kr::RuntimeShutdown();
    return kr::Runtime().quitCode;  // what the quit message carried
}
