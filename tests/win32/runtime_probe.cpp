// A child program for the tests: runs the test build of the runtime up to one
// chosen step and notes in a file how far it got. The fatal error ends a
// process, so its tests watch it happen here, from outside.
//
//   runtime_probe MODE NOTES_FILE
//   startup   after RuntimeStartup: the current directory and whether OLE is
//             initialised on this thread
//   huge      an allocation that no heap can give
//   handler   the folder-status routine after the allocator has run dry
//   unknown   a unit property read by a name the window does not have
//   unknown-after-close
//             the same once the window has been closed
//   before-load
//             a unit property read before the window is loaded
//   window    a window loaded by a name the definition does not have
//
//   runtime_probe queued-huge|queued-dry NOTES_FILE PATH
//             PATH judged in the path box, Space pressed and released for
//             the Hide button but not yet handled, then the fatal error: an
//             allocation no heap can give, or the allocator run dry
//
//   runtime_probe hide-memory|restore-memory NOTES_FILE PATH N
//             PATH judged in the path box, then Hide or Restore clicked with
//             only N more allocations to be had
#include <windows.h>
#include <objbase.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/testing_hooks.h"

namespace {

FILE* g_notes = nullptr;

// Each note is flushed at once: the fatal error gives no chance later.
void Note(const char* line) {
    fputs(line, g_notes);
    fputs("\n", g_notes);
    fflush(g_notes);
}

void LoadStartWindow() {
    runtime::RuntimeStartup();
    runtime::LoadWindow(conceal_window::kStartWindow);
}

// The start window with `path` in its path box, judged.
void LoadAndJudge(const char* path) {
    LoadStartWindow();
    runtime::SetUnitText(conceal_window::kPathBox, path);
    conceal_window::UpdateFolderStatus();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_notes = fopen(argv[2], "wb");
    if (!g_notes) return 3;
    runtime::UseHandlers(conceal_window::kHandlers);
    const char* mode = argv[1];
    if (strcmp(mode, "startup") == 0) {
        runtime::RuntimeStartup();
        char folder[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof folder, folder);
        Note(folder);
        // S_FALSE: the runtime has initialised this thread already.
        const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Note(again == S_FALSE ? "ole initialised" : "ole not initialised");
        if (SUCCEEDED(again)) CoUninitialize();
        runtime::RuntimeShutdown();
        return 0;
    }
    if (strcmp(mode, "huge") == 0) {
        runtime::RuntimeStartup();
        Note("started");
        core::AllocateBytes(SIZE_MAX / 2);
        Note("allocated");
        return 0;
    }
    if (strcmp(mode, "handler") == 0) {
        LoadStartWindow();
        runtime::SetUnitText(conceal_window::kPathBox, "C:\\probe");
        Note("loaded");
        runtime::test_hooks::FailAllocationsAfter(0);
        conceal_window::UpdateFolderStatus();
        Note("handler returned");
        return 0;
    }
    if (strcmp(mode, "unknown") == 0) {
        LoadStartWindow();
        Note("loaded");
        runtime::GetUnitText("无此组件");
        Note("read");
        return 0;
    }
    if (strcmp(mode, "unknown-after-close") == 0) {
        LoadStartWindow();
        DestroyWindow(
            reinterpret_cast<HWND>(runtime::UnitWindowHandle(conceal_window::kStartWindow)));
        // The quit message is taken as the message loop would take it; left
        // queued, it would end the error box before the test could read it.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        Note("loaded");
        runtime::GetUnitText("无此组件");
        Note("read");
        return 0;
    }
    if (strcmp(mode, "before-load") == 0) {
        runtime::RuntimeStartup();
        Note("started");
        runtime::GetUnitText(conceal_window::kPathBox);
        Note("read");
        return 0;
    }
    if (strcmp(mode, "window") == 0) {
        runtime::RuntimeStartup();
        Note("started");
        runtime::LoadWindow("无此窗口");
        Note("loaded");
        return 0;
    }
    const bool huge = strcmp(mode, "queued-huge") == 0;
    if (huge || strcmp(mode, "queued-dry") == 0) {
        if (argc != 4) return 2;
        LoadAndJudge(argv[3]);
        const HWND hide = reinterpret_cast<HWND>(
            runtime::UnitWindowHandle(conceal_window::kHideButton));
        if (!IsWindowVisible(hide)) return 5;
        SetFocus(hide);
        Note("loaded");
        const UINT scan = MapVirtualKeyA(VK_SPACE, 0);
        PostMessageA(hide, WM_KEYDOWN, VK_SPACE, 1 | (scan << 16));
        PostMessageA(hide, WM_KEYUP, VK_SPACE, 1 | (scan << 16) | (3u << 30));
        if (huge) {
            core::AllocateBytes(SIZE_MAX / 2);
        } else {
            runtime::test_hooks::FailAllocationsAfter(0);
            conceal_window::UpdateFolderStatus();
        }
        Note("fatal error returned");
        return 0;
    }
    const bool hide = strcmp(mode, "hide-memory") == 0;
    if (hide || strcmp(mode, "restore-memory") == 0) {
        if (argc != 5) return 2;
        LoadAndJudge(argv[3]);
        Note("loaded");
        runtime::test_hooks::FailAllocationsAfter(atol(argv[4]));
        if (hide) {
            conceal_window::OnHideClicked();
        } else {
            conceal_window::OnRestoreClicked();
        }
        runtime::test_hooks::FailAllocationsAfter(-1);
        Note("handler returned");
        return 0;
    }
    return 4;
}
