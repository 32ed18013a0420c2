// Reading a shortcut file's target through the shell's link object. The
// shortcut is only read, never resolved or written.
#include <windows.h>
#include <shlobj.h>

#include "runtime/runtime_state.h"
#include "core/text_ops.h"

namespace runtime {
namespace {

constexpr int kNameUnits = MAX_PATH;  // UTF-16 units for the file name, NUL included
constexpr int kBufferBytes = 1024;

// The target and the arguments, each cut to the buffer and terminated here:
// a link object may leave a full buffer without its NUL.
bool ReadLink(const char* fileName, char (&target)[kBufferBytes], char (&arguments)[kBufferBytes]) {
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Put()))) {
        return false;
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Put()))) return false;
    wchar_t wideName[kNameUnits];
    if (!MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, fileName, -1, wideName, kNameUnits)) {
        return false;
    }
    if (FAILED(file->Load(wideName, STGM_READ))) return false;
    link->GetPath(target, kBufferBytes, nullptr, SLGP_UNCPRIORITY);
    target[kBufferBytes - 1] = '\0';
    link->GetArguments(arguments, kBufferBytes);
    arguments[kBufferBytes - 1] = '\0';
    return true;
}

}  // namespace

core::Text ShortcutTarget(const char* path) {
    const std::string_view given(path);
    core::Text withExtension;
    if (!core::ContainsTextIgnoreCase(given, ".lnk", SystemCodePage())) {
        withExtension = core::JoinTexts(given, ".lnk");
    }
    char target[kBufferBytes] = {};
    char arguments[kBufferBytes] = {};
    if (!ReadLink(withExtension.empty() ? path : withExtension.c_str(), target, arguments)) {
        return core::Text();
    }
    if (arguments[0] == '\0') return core::Text(target);
    const core::Text spaced = core::JoinTexts(target, " ");
    return core::JoinTexts(spaced, arguments);
}

}  // namespace runtime
