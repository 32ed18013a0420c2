// Fixtures for the in-process Win32 tests.
#include "window_fixture.h"

#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

namespace kt {

namespace {

bool g_started = false;

struct BoxSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char cls[16] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (process == search->process && strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::string WindowText(HWND hwnd) {
    char buffer[4096] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

struct BoxParts {
    std::string text;
    bool informationIcon = false;
    bool anyIcon = false;
};

BOOL CALLBACK ReadBoxPart(HWND child, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    const HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (icon) {
        parts->anyIcon = true;
        parts->informationIcon = icon == LoadIconA(nullptr, IDI_INFORMATION);
    } else {
        std::string text = WindowText(child);
        if (!text.empty()) parts->text = text;
    }
    return TRUE;
}

}  // namespace

void StartWindowTest::SetUp() {
    if (!g_started) {
        kr::RuntimeStartup();
        g_started = true;
    }
    kr::LoadWindow("启动窗口");
    PumpMessages();
}

void StartWindowTest::TearDown() {
    if (HWND window = MainWindow()) DestroyWindow(window);
    // The runtime posts the quit message when its window is gone; take it.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) DispatchMessageA(&message);
    }
}

HWND MainWindow() { return kr::Runtime().window; }

HWND UnitWindow(const char* unit) { return kr::FindUnit(unit).hwnd; }

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        if (kr::HandleWindowKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

BoxAnswerer::BoxAnswerer(int button, DWORD timeoutMs) {
    thread_ = std::thread([this, button, timeoutMs] {
        BoxSearch search = {GetCurrentProcessId(), nullptr};
        const DWORD start = GetTickCount();
        while (!search.found && GetTickCount() - start < timeoutMs) {
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (!search.found) Sleep(10);
        }
        if (!search.found) return;
        seen_.shown = true;
        seen_.caption = WindowText(search.found);
        BoxParts parts;
        EnumChildWindows(search.found, ReadBoxPart, reinterpret_cast<LPARAM>(&parts));
        seen_.text = parts.text;
        seen_.informationIcon = parts.informationIcon;
        seen_.anyIcon = parts.anyIcon;
        const HWND window = MainWindow();
        seen_.mainWindowDisabled = window && !IsWindowEnabled(window);
        PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(search.found, button)));
    });
}

BoxAnswerer::~BoxAnswerer() {
    if (thread_.joinable()) thread_.join();
}

const SeenBox& BoxAnswerer::Result() {
    if (thread_.joinable()) thread_.join();
    return seen_;
}

ScratchFolder::ScratchFolder() {
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof base, base);
    static unsigned counter = 0;
    for (;;) {
        path_ = std::string(base) + "kestrune-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

bool MakeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string ReadFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "\x01missing";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") RemoveTree(path + "\\" + name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace kt
