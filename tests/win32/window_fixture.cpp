// Fixtures for the in-process Win32 tests.
#include "window_fixture.h"

#include "conceal_window/handlers.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "screen_capture.h"

namespace kt {

namespace {

// Process-wide and not a fixture member: gtest builds a new fixture object for each test, so a
// member would be false again in the second test and startup would run twice.
bool g_started = false;

// Carries the question in and the answer out through the single LPARAM that EnumWindows hands on;
// `found` stays null when nothing matches.
struct WindowSearch {
    DWORD process;
    const char* className;
    HWND found;
};

// The class name must match exactly, letter case included. Returning FALSE ends the enumeration,
// so the first match is kept and later ones cannot overwrite it.
BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (process == search->process && strcmp(cls, search->className) == 0 &&
        IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Filled over several ReadBoxPart calls, one for each child of the box, so no single call sees the
// whole answer.
struct BoxParts {
    std::string text;
    bool informationIcon = false;
    bool anyIcon = false;
};

// A message box holds its icon and its text in Static controls alike; STM_GETICON tells them
// apart, as it gives null for one without an icon. Other children, such as the buttons, are passed
// over.
BOOL CALLBACK ReadBoxPart(HWND child, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    const HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (icon) {
        parts->anyIcon = true;
        // Relies on system icons being shared: loading one again yields the same handle, so
        // comparing handles is enough.
        parts->informationIcon = icon == LoadIconA(nullptr, IDI_INFORMATION);
    } else {
        std::string text = WindowText(child);
        // An empty Static must not wipe out text already found.
        if (!text.empty()) parts->text = text;
    }
    return TRUE;
}

}  // namespace

HWND TopWindowOf(DWORD process, const char* className) {
    WindowSearch search = {process, className, nullptr};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Asking for the text of a window on another thread of this process sends it a message, so that
// thread must be handling messages; one that shows a message box does so in the box's own loop.
// Text beyond 4095 bytes is cut, and a failed call gives an empty string.
std::string WindowText(HWND hwnd) {
    char buffer[4096] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

void StartWindowTest::SetUp() {
    if (!g_started) {
        runtime::UseHandlers(conceal_window::kHandlers);
        runtime::RuntimeStartup();
        g_started = true;
    }
    // Outside the check above because TearDown destroys the window after each test, while the
    // started runtime stays.
    runtime::LoadWindow("启动窗口");
    PumpMessages();
}

void StartWindowTest::TearDown() {
    // A test may have closed the window itself, in which case there is nothing to destroy.
    if (HWND window = MainWindow()) DestroyWindow(window);
    // The runtime posts the quit message when its window is gone; take it.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) DispatchMessageA(&message);
    }
}

HWND MainWindow() { return runtime::Runtime().window.Get(); }

// The unit must exist in the loaded window, since the lookup result is dereferenced at once.
HWND UnitWindow(const char* unit) { return runtime::FindUnit(unit)->hwnd; }

std::string UnitText(const char* unit) { return std::string(runtime::GetUnitText(unit).view()); }

// IsWindowVisible also looks at the parents, so a unit reads as hidden while the window around it
// is hidden.
bool UnitVisible(const char* unit) { return IsWindowVisible(UnitWindow(unit)) != FALSE; }

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is dropped and the loop goes on, so its code is lost here; a test that
        // needs it calls PumpMessagesNotingQuit instead.
        if (message.message == WM_QUIT) continue;
        // Comes before TranslateMessage so that a key the runtime has consumed produces no
        // character message as well.
        if (runtime::HandleWindowKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

namespace {

// What the box shows, read in-process, with the main window's state.
SeenBox ReadBox(HWND box) {
    SeenBox seen;
    seen.shown = true;
    seen.caption = WindowText(box);
    BoxParts parts;
    EnumChildWindows(box, ReadBoxPart, reinterpret_cast<LPARAM>(&parts));
    seen.text = parts.text;
    seen.informationIcon = parts.informationIcon;
    seen.anyIcon = parts.anyIcon;
    const HWND window = MainWindow();
    // Must be read while the box is open, because a modal box disables its owner only for that
    // time. Without a main window this stays false.
    seen.mainWindowDisabled = window && !IsWindowEnabled(window);
    return seen;
}

void PressButton(HWND box, int button) {
    // Posted, not sent, so the calling thread does not wait for what the click sets off. The
    // message has the form of a real click: for IDOK, which is 1, and BN_CLICKED, which is 0,
    // wParam is 1.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

HWND FindOwnBox() { return TopWindowOf(GetCurrentProcessId()); }

}  // namespace

// Drains the whole queue even after the quit message. `quitCode` is left untouched when none
// comes, so look at it only when the result is true.
bool PumpMessagesNotingQuit(int& quitCode) {
    bool quit = false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            continue;
        }
        if (runtime::HandleWindowKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return quit;
}

// Create it before the code that shows the box, as that code blocks until the box is answered.
BoxAnswerer::BoxAnswerer(int button, DWORD timeoutMs, std::function<void()> whileOpen) {
    thread_ = std::thread([this, button, timeoutMs, whileOpen] {
        HWND found = nullptr;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from
        // 0xFFFFFFF0 to 0x10 it gives 32 ms.
        const DWORD start = GetTickCount();
        while (!(found = FindOwnBox()) && GetTickCount() - start < timeoutMs) Sleep(10);
        // On timeout `seen_` keeps its defaults, so `shown` is false and `whileOpen` never runs.
        if (!found) return;
        seen_ = ReadBox(found);
        if (whileOpen) whileOpen();
        // Last, since the box goes away once it is answered and could no longer be read or looked
        // behind.
        PressButton(found, button);
    });
}

BoxAnswerer::~BoxAnswerer() {
    // Destroying a thread that is still joinable would end the process. If no box has come, this
    // waits out the rest of the timeout.
    if (thread_.joinable()) thread_.join();
}

// Joining first puts the thread's writes to `seen_` before this read, so no lock is needed. Call
// it after the code that shows the box has returned, and not from `whileOpen`, which runs on the
// thread being joined. Later calls return the same result.
const SeenBox& BoxAnswerer::Result() {
    if (thread_.joinable()) thread_.join();
    return seen_;
}

BoxRecorder::BoxRecorder() {
    thread_ = std::thread([this] {
        while (!stop_) {
            const HWND found = FindOwnBox();
            if (!found) {
                Sleep(10);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Noted before OK is pressed, so the code that showed the box cannot go on before
                // its entry is in the list.
                boxes_.push_back(ReadBox(found));
            }
            PressButton(found, IDOK);
            // The same box is not counted twice while it goes.
            while (!stop_ && IsWindow(found) && IsWindowVisible(found)) Sleep(5);
        }
    });
}

BoxRecorder::~BoxRecorder() {
    // Ends both the search loop and the wait for an answered box to vanish; without it the join
    // would not return.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<SeenBox> BoxRecorder::Boxes() {
    // Returns a copy made under the lock, because the thread may still be adding boxes.
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

ScratchFolder::ScratchFolder() {
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof base, base);
    static unsigned counter = 0;
    for (;;) {
        // The process ID keeps test programs running side by side apart, the counter the folders
        // within one. If process 1234 finds "kestrune-test-1234-1" left over, creation fails and
        // it tries "-2". GetTempPathA already ends its result with a backslash.
        path_ = std::string(base) + "kestrune-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

ScreenGrab GrabScreen(const RECT& area) {
    ScreenGrab grab;
    grab.width = area.right - area.left;
    grab.height = area.bottom - area.top;
    // An empty or inverted area gives a grab without pixels, so At() must not be called on it.
    if (grab.width <= 0 || grab.height <= 0) return grab;
    screen_capture::Pixels shown;
    screen_capture::CaptureScreen(area, &shown);
    grab.pixels.resize(static_cast<size_t>(grab.width) * grab.height);
    // Bounded by both sizes: if the capture delivers fewer pixels, the rest stay 0, which is
    // black.
    for (size_t i = 0; i < grab.pixels.size() && i < shown.data.size(); ++i) {
        grab.pixels[i] = screen_capture::Pixels::Colour(shown.data[i]);
    }
    return grab;
}

bool ScreenGrab::SaveBmp(const std::string& path) const {
    // Four bytes a pixel make each row a multiple of four, so the format needs no padding.
    const DWORD rowBytes = static_cast<DWORD>(width) * 4;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height marks the rows as running from the top, the order `pixels` has them in.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    // The headers take 14 + 40 = 54 bytes, so a grab 2 wide and 3 high makes a file of 54 + 8 * 3
    // = 78 bytes.
    file.bfSize = file.bfOffBits + rowBytes * height;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (COLORREF c : pixels) {
        // The file wants blue first, while COLORREF keeps red in its lowest byte: RGB(1, 2, 3) is
        // written as 3, 2, 1, 0.
        const char bgrx[4] = {static_cast<char>(GetBValue(c)), static_cast<char>(GetGValue(c)),
                              static_cast<char>(GetRValue(c)), 0};
        bytes.append(bgrx, 4);
    }
    // WriteFile refuses a path that exists, so an earlier picture has to go first.
    DeleteFileA(path.c_str());
    return WriteFile(path, bytes);
}

void RepaintNow(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessages();
}

ChildProcess::~ChildProcess() {
    if (!process_) return;
    // A zero timeout only asks whether the child is still running.
    if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.Get(), 1);
        // TerminateProcess returns before the child is gone. Waiting lets go of its files and
        // current directory, which a ScratchFolder may be about to remove.
        WaitForSingleObject(process_.Get(), 5000);
    }
}

bool ChildProcess::Start(const std::string& exe, const std::string& arguments,
                         const std::string& folder) {
    // The quotes keep a path with spaces together as the child's first argument; `arguments` is
    // passed on as it stands, so the caller quotes within it.
    std::string commandLine = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        return false;
    }
    thread_.Reset(info.hThread);
    process_.Reset(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

// False when the child was never started or is still running; `exitCode` is then not written. The
// wait comes first because a running process also reports a code, STILL_ACTIVE.
bool ChildProcess::Wait(DWORD timeoutMs, DWORD& exitCode) {
    if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    return GetExitCodeProcess(process_.Get(), &exitCode) != FALSE;
}

std::string TestExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

// Makes one level only: the parent must exist, and a folder that is already there gives false.
bool MakeFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

// CREATE_NEW makes this fail on an existing file instead of overwriting it, and a partial write
// counts as failure. The leading :: picks the Win32 function, which this one hides inside the
// namespace.
bool WriteFile(const std::string& path, const std::string& bytes) {
    const UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) &&
           written == bytes.size();
}

std::string ReadFile(const std::string& path) {
    const UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The marker keeps a file that cannot be opened distinct from an empty one, also when ReadTree
    // results are compared.
    if (!file) return "\x01missing";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // At the end of the file the call succeeds with zero bytes, hence the test of `got`.
    while (::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got) {
        bytes.append(chunk, got);
    }
    return bytes;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Works from the inside out, because RemoveDirectoryA takes only empty folders. A path that does
// not exist is left at once.
void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileA refuses a file with the read-only attribute.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    {
        // Closed before the folder goes: an open search keeps it on Windows.
        WIN32_FIND_DATAA found;
        const UniqueFind search(FindFirstFileA((path + "\\*").c_str(), &found));
        if (search) {
            do {
                const std::string name = found.cFileName;
                // Following "." or ".." would lead back into this folder or up to its parent.
                if (name != "." && name != "..") RemoveTree(path + "\\" + name);
            } while (FindNextFileA(search.Get(), &found));
        }
    }
    RemoveDirectoryA(path.c_str());
}

namespace {

// The first conversion call only measures, the second fills. With an explicit size no terminator
// is counted; empty input gives an empty result.
std::wstring Wide(const std::string& bytes, UINT codePage) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide[0], length);
    return wide;
}

}  // namespace

std::string UnixPath(const std::string& path) {
    // Exported by Wine's kernel32 alone; the result is on the process heap.
    using ToUnix = char*(CDECL*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // The lookup doubles as the test for Wine, and callers take an empty result to mean plain
    // Windows.
    if (!toUnix) return std::string();
    char* unix = toUnix(Wide(path, CP_ACP).c_str());
    if (!unix) return std::string();
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

bool StartUnixProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // Probes for Wine with a path that can be expected to exist there.
    if (UnixPath("C:\\").empty()) return false;
    std::wstring commandLine = L"\"" + Wide(program, CP_UTF8) + L"\"";
    for (const std::string& argument : arguments) {
        // Quotes are added but none escaped, so an argument must not contain a double quote.
        commandLine += L" \"" + Wide(argument, CP_UTF8) + L"\"";
    }
    // Z: is the Unix root.
    std::wstring exe = L"Z:" + Wide(program, CP_UTF8);
    // "/bin/chmod" becomes "Z:\bin\chmod".
    for (wchar_t& c : exe) {
        if (c == L'/') c = L'\\';
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    // Nothing waits on the program (see the header); its handles only close.
    const UniqueHandle thread(info.hThread), process(info.hProcess);
    return true;
}

namespace {

bool ReadsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The first test matters: INVALID_FILE_ATTRIBUTES has all bits set, so a missing item would
    // otherwise read as read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

WriteProtection::WriteProtection(std::string path) : path_(std::move(path)) {
    const std::string unix = UnixPath(path_);
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (unix.empty()) {
        SetFileAttributesA(path_.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    } else {
        StartUnixProgram("/bin/chmod", {"a-w", unix});
    }
    // chmod runs on its own with no handle to wait on, so its effect is polled for. Active() stays
    // false if it does not show in time; queued messages are dispatched meanwhile.
    active_ = WaitFor([&] { return ReadsReadOnly(path_); });
}

WriteProtection::~WriteProtection() {
    const std::string unix = UnixPath(path_);
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (unix.empty()) {
        SetFileAttributesA(path_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    } else {
        StartUnixProgram("/bin/chmod", {"u+w", unix});
    }
    // Waits until the item is writable again, so that a ScratchFolder declared earlier, and thus
    // destroyed later, can remove it.
    WaitFor([&] { return !ReadsReadOnly(path_); });
}

// Recurses and puts the folder's name before each inner path: a folder "a" holding "b" gives "a"
// and "a\b". The map sorts its keys, so the order of enumeration does not affect comparisons. A
// folder that cannot be searched gives an empty tree.
std::map<std::string, std::string> ReadTree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    WIN32_FIND_DATAA found;
    const UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search) return tree;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[name] = "<folder>";
            for (const auto& [inner, bytes] : ReadTree(path)) tree[name + "\\" + inner] = bytes;
        } else {
            tree[name] = ReadFile(path);
        }
    } while (FindNextFileA(search.Get(), &found));
    return tree;
}

std::map<std::string, std::string> WithRenamed(const std::map<std::string, std::string>& tree,
                                               const std::string& from, const std::string& to) {
    std::map<std::string, std::string> renamed;
    for (const auto& [path, bytes] : tree) {
        if (path == from) {
            renamed[to] = bytes;
        } else if (path.compare(0, from.size() + 1, from + "\\") == 0) {
            // Comparing with the backslash included leaves siblings alone: renaming "a" to "x"
            // turns "a\c" into "x\c", but "ab" stays as it is.
            renamed[to + path.substr(from.size())] = bytes;
        } else {
            renamed[path] = bytes;
        }
    }
    return renamed;
}

}  // namespace kt
