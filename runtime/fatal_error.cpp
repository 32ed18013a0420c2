// The runtime's fatal error: one box captioned "错误", then the process ends
// with the exit code -1. It allocates nothing, since it also reports that
// memory ran out.
#include <windows.h>

#include "runtime/runtime_state.h"

namespace runtime {
namespace {

// Appends `text` to the fixed buffer, cutting what does not fit.
class Message {
  public:
    Message& operator<<(std::string_view text) {
        const size_t room = sizeof bytes_ - 1 - size_;
        const size_t n = text.size() < room ? text.size() : room;
        memcpy(bytes_ + size_, text.data(), n);
        size_ += n;
        bytes_[size_] = '\0';
        return *this;
    }
    const char* c_str() const { return bytes_; }

  private:
    char bytes_[1024] = {};
    size_t size_ = 0;
};

BOOL CALLBACK DisableWindow(HWND hwnd, LPARAM) {
    EnableWindow(hwnd, FALSE);
    return TRUE;
}

}  // namespace

void FatalError(const char* errorText, std::string_view unitName) {
    RuntimeState& rt = Runtime();
    // One box only: a failure while it is open or while the runtime shuts
    // down ends the process at once.
    if (rt.fatalErrorBegun) ExitProcess(static_cast<UINT>(-1));
    // From here on no event reaches a handler: the box's own message loop
    // would otherwise dispatch clicks, keys and drops still queued.
    rt.fatalErrorBegun = true;
    std::string_view windowName = rt.definitionRead ? rt.definition.window.name : "无";
    Message message;
    message << "运行时出错!\r\n"
            << "\r\n错误信息：" << errorText << "\r\n"
            << "窗口：" << windowName;
    if (!unitName.empty()) message << "，组件：" << unitName;
    message << "\r\n";
    // The box has no owner: the program's windows are disabled by hand, so
    // that they take no clicks while it is open.
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, 0);
    MessageBoxA(nullptr, message.c_str(), "错误", MB_ICONHAND | MB_OK);
    RuntimeShutdown();
    ExitProcess(static_cast<UINT>(-1));
}

}  // namespace runtime
