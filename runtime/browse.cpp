// The shell's folder-browse dialog, with the program's windows out of reach
// while it is open and their states given back afterwards.
#include <windows.h>
#include <shlobj.h>

#include "runtime/browse.h"
#include "runtime/runtime_state.h"

namespace runtime {
namespace {

// An item list from the shell, freed through the shell's allocator.
struct ItemListTraits {
    using Type = PIDLIST_ABSOLUTE;
    static Type Invalid() { return nullptr; }
    static void Close(Type list) {
        ComPtr<IMalloc> malloc;
        if (SUCCEEDED(SHGetMalloc(malloc.PutTyped()))) malloc->Free(list);
    }
};
using ItemList = Unique<ItemListTraits>;

// Disables the program's top-level windows for its lifetime, then gives back
// their enabled states, the foreground window and the active window.
class WindowsOutOfReach {
  public:
    WindowsOutOfReach() {
        active_ = GetActiveWindow();
        if (!IsWindow(active_)) active_ = nullptr;
        foreground_ = GetForegroundWindow();
        const HWND window = Runtime().window.Get();
        if (window && IsWindow(window) && !GetParent(window)) {
            disabled_ = window;
            wasEnabled_ = IsWindowEnabled(window) != FALSE;
            EnableWindow(window, FALSE);
        }
    }
    ~WindowsOutOfReach() {
        if (disabled_) EnableWindow(disabled_, wasEnabled_);
        if (foreground_ && IsWindow(foreground_)) SetForegroundWindow(foreground_);
        if (active_ && IsWindow(active_)) SetActiveWindow(active_);
    }
    WindowsOutOfReach(const WindowsOutOfReach&) = delete;
    WindowsOutOfReach& operator=(const WindowsOutOfReach&) = delete;
    HWND Active() const { return active_; }

  private:
    HWND active_ = nullptr;
    HWND foreground_ = nullptr;
    HWND disabled_ = nullptr;  // the one window the runtime loads
    bool wasEnabled_ = false;
};

}  // namespace

void FillBrowseInfo(BROWSEINFOA& info, HWND owner, const char* title, char* buffer) {
    info = BROWSEINFOA{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;       // the desktop
    info.pszDisplayName = buffer;  // MAX_PATH bytes; later receives the path
    info.lpszTitle = title;
    // The edit box alone: without BIF_RETURNONLYFSDIRS, OK stays usable on
    // items without a file-system path.
    info.ulFlags = BIF_EDITBOX;
}

namespace {

// The dialog itself; the windows have their states back when it returns.
PIDLIST_ABSOLUTE RunDialog(const char* title, char* buffer) {
    WindowsOutOfReach outOfReach;
    BROWSEINFOA info;
    FillBrowseInfo(info, outOfReach.Active(), title, buffer);
    return SHBrowseForFolderA(&info);
}

}  // namespace

core::Text BrowseForFolder(const char* title) {
    if (Runtime().windowGone) return core::Text();  // nothing to choose for
    char buffer[MAX_PATH] = {};
    ItemList chosen(RunDialog(title, buffer));
    if (!chosen.Get()) return core::Text();
    buffer[0] = '\0';
    if (!SHGetPathFromIDListA(chosen.Get(), buffer)) return core::Text();
    return core::Text(buffer);
}

}  // namespace runtime
