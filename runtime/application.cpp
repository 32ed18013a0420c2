// The runtime's application start: the program's handler table, then its
// entry between the runtime's start-up and its shut-down.
#include "runtime/runtime_state.h"

namespace runtime {

void UseHandlers(const HandlerEntry* handlers, int count) {
    RuntimeState& rt = Runtime();
    rt.handlerTable = handlers;
    rt.handlerCount = count;
}

int RunApplication(const HandlerEntry* handlers, int count, int (*programEntry)()) {
    UseHandlers(handlers, count);
    programEntry();
    RuntimeShutdown();
    return Runtime().quitCode;  // what the quit message carried
}

}  // namespace runtime
