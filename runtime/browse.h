// How the runtime fills the folder-browse dialog's request; its own header so
// tests can check the request without opening the dialog.
#pragma once

#include <windows.h>
#include <shlobj.h>

namespace runtime {

void FillBrowseInfo(BROWSEINFOA& info, HWND owner, const char* title, char* buffer);

}  // namespace runtime
