// File attributes, renaming and message boxes: thin layers over kernel32 and
// user32 with the runtime's conventions.
#include <windows.h>

#include "runtime/runtime_state.h"

namespace runtime {

int FileAttributes(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int>(attributes & 0x37);
}

int ShowMessageBox(const char* message, unsigned flags, const char* caption, intptr_t owner) {
    // A box after the window was closed would speak for a program that has
    // already ended for its user.
    if (Runtime().windowGone) return 0;
    if (!(flags & MB_SYSTEMMODAL)) flags |= MB_TASKMODAL;
    const int button = MessageBoxA(reinterpret_cast<HWND>(owner), message,
                                   caption ? caption : "信息：", flags);
    // IDOK..IDNO (1..7) become 0..6; a box that could not be shown gives 0.
    return button >= IDOK && button <= IDNO ? button - IDOK : 0;
}

bool MoveFileOrFolder(const char* oldName, const char* newName) {
    return MoveFileA(oldName, newName) != FALSE;
}

}  // namespace runtime
