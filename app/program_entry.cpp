// The program's entry: prepare the runtime, load the start window, run until
// it is closed.
#include "conceal_window/texts.h"
#include "runtime/runtime.h"

int kr::ProgramEntry() {
    RuntimeStartup();
    LoadWindow(kestrune::kStartWindow);
    RunMessageLoop();
    return 0;
}
