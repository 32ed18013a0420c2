// File attributes, renaming and message boxes: thin layers over kernel32 and
// user32 with the runtime's conventions.
#include <windows.h>

#include "runtime/runtime_state.h"

namespace runtime {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                  FILE_ATTRIBUTE_ARCHIVE;

// The handlers see these values without <windows.h>.
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributesKept == kKeptAttributes);
static_assert(kBoxPlain == MB_OK);
static_assert(kBoxInformationIcon == (MB_ICONINFORMATION | MB_OK));
static_assert(kBoxSystemModal == MB_SYSTEMMODAL);
static_assert(kBoxTaskModal == MB_TASKMODAL);

int FileAttributes(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int>(attributes & kKeptAttributes);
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
