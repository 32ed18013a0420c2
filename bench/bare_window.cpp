// The start-up yardstick: a plain Win32 program with a window of the same
// size, style and texts as Kestrune's, two edit boxes, three buttons and a
// message loop, and nothing else. What it takes to come up is the least any
// program with such a window can take on this system.
//
// Built a second time with BARE_WITH_SYSTEM_LIBRARIES (and the program's
// manifest): it then also imports the system DLLs kestrune.exe imports and
// initialises OLE as it does, which tells the system's share of the start-up
// from the runtime's own.
#include <windows.h>
#ifdef BARE_WITH_SYSTEM_LIBRARIES
#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#endif

namespace {

constexpr char kClassName[] = "KestruneBareWindow";
constexpr int kWidth = 271;
constexpr int kHeight = 130;

struct Child {
    const char* className;
    const char* text;  // code page 936 bytes, as the start window shows them
    DWORD style;
    int left, top, width, height;
};

// The start window's units at their places and with their texts; what the
// start window shows at first is shown, so the same glyphs get drawn.
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | WS_TABSTOP;
constexpr Child kChildren[] = {
    {"BUTTON", "恢复", kButton, 158, 72, 60, 25},
    {"BUTTON", "加密", kButton, 158, 48, 60, 25},
    {"BUTTON", "选择", kButton | WS_VISIBLE, 158, 13, 60, 25},
    {"EDIT", " 请先选择文件夹……", kEdit, 12, 13, 120, 25},
    {"EDIT", " 请先选择文件夹……", kEdit, 12, 48, 120, 25},
};
constexpr int kOwnFontChild = 2;  // the Select button has a font of its own

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef BARE_WITH_SYSTEM_LIBRARIES
    // Taking the addresses is enough to import shell32 and comctl32.
    static void* volatile imported[] = {reinterpret_cast<void*>(&SHBrowseForFolderA),
                                        reinterpret_cast<void*>(&SetWindowSubclass)};
    (void)imported;
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
#endif
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) return 1;

    const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    HWND window = CreateWindowExA(0, kClassName, "Kestrune",
                                  WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, left, top, kWidth,
                                  kHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    const HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    const HFONT ownFont = CreateFontA(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                      DEFAULT_PITCH | FF_DONTCARE, nullptr);
    for (int i = 0; i < static_cast<int>(sizeof kChildren / sizeof kChildren[0]); ++i) {
        const Child& child = kChildren[i];
        HWND control = CreateWindowExA(0, child.className, child.text, WS_CHILD | child.style,
                                       child.left, child.top, child.width, child.height, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                                       instance, nullptr);
        if (!control) return 1;
        const HGDIOBJ font = i == kOwnFontChild && ownFont ? ownFont : guiFont;
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (ownFont) DeleteObject(ownFont);
#ifdef BARE_WITH_SYSTEM_LIBRARIES
    if (ole) OleUninitialize();
#endif
    return static_cast<int>(message.wParam);
}
