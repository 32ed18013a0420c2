// A drag source for the end-to-end tests, as a file manager would be one: a
// small window of its own from which real mouse input (SendInput) drags a
// file list (CF_HDROP) and/or plain text (CF_TEXT) to a point of the screen
// and lets go there. It prints what DoDragDrop answered, so a test sees the
// drop as the source sees it. It also writes shortcut files, which needs the
// shell's link object inside Wine.
//
//   drag_source drag --to X,Y [--from X,Y] [--file PATH]... [--text TEXT]
//                    [--effects copy,move,link] [--keys ctrl,shift] [--escape]
//     One drag: the button goes down on the source window, the pointer moves
//     to X,Y in steps, and the button comes up there (or, with --escape,
//     Escape is pressed there). Prints
//       ok <hresult> <effect> <feedback> <fetches>
//     hresult and effect as DoDragDrop gave them, feedback the effect the
//     target showed just before the release, fetches how many times the
//     target took data (GetData). Errors: "err <reason>".
//   drag_source make-link LNK TARGET [ARGUMENTS]
//     Writes the shortcut file LNK pointing at TARGET. Prints "ok".
//
// The drag runs on a thread of its own: a drop waits for whatever the target
// shows (a message box), and the pointer must move meanwhile. Every mouse
// event carries its own absolute position.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "owners.h"
#include "reply.h"

namespace {

const DWORD kStepTimeoutMs = 10000;
const DWORD kDropTimeoutMs = 300000;  // the target's message boxes stay until the test closes them
const DWORD kResendMs = 300;
const int kSteps = 12;
const int kSourceSize = 64;

struct Options {
    POINT from = {60, 60};
    POINT to = {0, 0};
    bool haveTo = false;
    std::vector<std::wstring> files;
    bool haveText = false;
    std::string text;  // ANSI, as CF_TEXT carries it
    DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    bool ctrl = false;
    bool shift = false;
    bool escape = false;
};

std::string Ansi(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

HGLOBAL GlobalCopy(const void* bytes, size_t size) {
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!global) return nullptr;
    memcpy(GlobalLock(global), bytes, size);
    GlobalUnlock(global);
    return global;
}

// A file list as the shell builds one: wide names, each NUL-terminated, and
// one NUL more at the end.
HGLOBAL MakeFileList(const std::vector<std::wstring>& files) {
    std::vector<char> bytes(sizeof(DROPFILES), 0);
    auto* header = reinterpret_cast<DROPFILES*>(bytes.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    for (const std::wstring& file : files) {
        const char* p = reinterpret_cast<const char*>(file.c_str());
        bytes.insert(bytes.end(), p, p + (file.size() + 1) * sizeof(wchar_t));
    }
    bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    return GlobalCopy(bytes.data(), bytes.size());
}

class DataObject final : public IDataObject {
  public:
    explicit DataObject(const Options& options) : options_(options) {}

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    IFACEMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    IFACEMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK) return offered;
        HGLOBAL global = nullptr;
        if (format->cfFormat == CF_HDROP) {
            global = MakeFileList(options_.files);
        } else {
            global = GlobalCopy(options_.text.c_str(), options_.text.size() + 1);
        }
        if (!global) return E_OUTOFMEMORY;
        fetches_.fetch_add(1);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    IFACEMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        const bool known = (format->cfFormat == CF_HDROP && !options_.files.empty()) ||
                           (format->cfFormat == CF_TEXT && options_.haveText);
        if (!known) return DV_E_FORMATETC;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    IFACEMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    IFACEMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        if (!options_.files.empty())
            formats.push_back({CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        if (options_.haveText)
            formats.push_back({CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), out);
    }
    IFACEMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    IFACEMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    int Fetches() const { return fetches_.load(); }

  private:
    ~DataObject() = default;  // only Release deletes
    LONG refs_ = 1;
    const Options& options_;
    std::atomic<int> fetches_{0};
};

// What the drag thread has seen, for the thread that moves the pointer.
struct Progress {
    std::atomic<long> x{-100000}, y{-100000};  // where the last state check was made
    std::atomic<int> checks{0};                // QueryContinueDrag calls so far
    std::atomic<DWORD> feedback{DROPEFFECT_NONE};
};

// Ctrl and Shift as the test asks for them, in the dragging thread's key
// state, which is what Wine's DoDragDrop reads; the mouse buttons keep
// whatever the input gave them.
void ApplyKeys(const Options& options) {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = options.ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = keys[VK_LSHIFT] = options.shift ? 0x80 : 0;
    SetKeyboardState(keys);
}

class DropSource final : public IDropSource {
  public:
    DropSource(const Options& options, Progress& progress)
        : options_(options), progress_(progress) {}

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *ppv = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    IFACEMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    IFACEMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keys) override {
        // Called while the message that moved the drag is dispatched, so
        // its position is where the drag now stands.
        const DWORD at = GetMessagePos();
        progress_.x = static_cast<short>(LOWORD(at));
        progress_.y = static_cast<short>(HIWORD(at));
        progress_.checks.fetch_add(1);
        if (escapePressed) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        ApplyKeys(options_);
        return S_OK;
    }
    IFACEMETHODIMP GiveFeedback(DWORD effect) override {
        progress_.feedback = effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

  private:
    ~DropSource() = default;  // only Release deletes
    LONG refs_ = 1;
    const Options& options_;
    Progress& progress_;
};

// The source window's thread: its window, and the drag once the button goes
// down on it.
struct DragThread {
    const Options* options = nullptr;
    Progress progress;
    e2e::UniqueHandle ready{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    e2e::UniqueHandle started{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    e2e::UniqueHandle done{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<HWND> window{nullptr};
    HRESULT result = E_UNEXPECTED;
    DWORD effect = DROPEFFECT_NONE;
    int fetches = 0;
};

DragThread* g_drag = nullptr;

LRESULT CALLBACK SourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN &&
        WaitForSingleObject(g_drag->started.Get(), 0) == WAIT_TIMEOUT) {
        SetEvent(g_drag->started.Get());
        ApplyKeys(*g_drag->options);
        {
            const runtime::ComPtr<DataObject> data(new DataObject(*g_drag->options));
            const runtime::ComPtr<DropSource> source(
                new DropSource(*g_drag->options, g_drag->progress));
            DWORD effect = DROPEFFECT_NONE;
            g_drag->result = DoDragDrop(data.Get(), source.Get(), g_drag->options->effects,
                                        &effect);
            g_drag->effect = effect;
            g_drag->fetches = data->Fetches();
        }  // both released before the other thread hears that the drag is over
        SetEvent(g_drag->done.Get());
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RunDragThread(DragThread* drag) {
    const e2e::OleScope ole;
    WNDCLASSW wc{};
    wc.lpfnWndProc = SourceProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);
    wc.lpszClassName = L"KestruneTestDragSource";
    RegisterClassW(&wc);
    const POINT from = drag->options->from;
    const runtime::UniqueWindow window(CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"drag source",
        WS_POPUP | WS_VISIBLE | WS_BORDER, from.x - kSourceSize / 2, from.y - kSourceSize / 2,
        kSourceSize, kSourceSize, nullptr, nullptr, wc.hInstance, nullptr));
    const HWND hwnd = window.Get();
    // In front, as the window a user presses on is: the drag's mouse
    // capture and the Escape key go to the foreground thread.
    if (hwnd) SetForegroundWindow(hwnd);
    drag->window = hwnd;
    SetEvent(drag->ready.Get());
    MSG msg;
    while (hwnd && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// One mouse event at an absolute place of the primary screen: Wine maps
// 0..65535 onto it with (value * size) >> 16, so the value is rounded up.
void Mouse(POINT at, DWORD flags) {
    const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((static_cast<long long>(at.x) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(at.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

template <class F>
bool Poll(F condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

// Moves the pointer to the point and waits until the drag has been checked
// there and then once more, so that the target's answer to that place (its
// DragEnter or DragOver) came between. Under Wine a move that this process
// makes is at times followed by a late one back to where the pointer was
// before (the X server's answer to the earlier warp), so the move is made
// again until the drag stays at the point.
bool MoveTo(Progress& progress, POINT at) {
    const DWORD start = GetTickCount();
    DWORD sent = 0;
    int seenAt = 0;
    while (GetTickCount() - start < kStepTimeoutMs) {
        const bool there = progress.x.load() == at.x && progress.y.load() == at.y;
        const int checks = progress.checks.load();
        if (!there) {
            seenAt = 0;
            if (!sent || GetTickCount() - sent > kResendMs) {
                Mouse(at, 0);
                sent = GetTickCount();
            }
        } else if (!seenAt) {
            seenAt = checks;
        } else if (checks > seenAt) {
            return true;
        }
        Sleep(5);
    }
    return false;
}

bool ParsePoint(const wchar_t* text, POINT* out) {
    wchar_t* end = nullptr;
    long x = wcstol(text, &end, 10);
    if (*end != L',') return false;
    long y = wcstol(end + 1, &end, 10);
    if (*end) return false;
    out->x = x;
    out->y = y;
    return true;
}

bool ParseNames(const std::wstring& list, const wchar_t* const names[], const DWORD values[],
                size_t count, DWORD* out) {
    *out = 0;
    size_t from = 0;
    while (from <= list.size()) {
        size_t comma = list.find(L',', from);
        if (comma == std::wstring::npos) comma = list.size();
        const std::wstring name = list.substr(from, comma - from);
        bool known = false;
        for (size_t i = 0; i < count; ++i) {
            if (name == names[i]) {
                *out |= values[i];
                known = true;
            }
        }
        if (!known && !name.empty() && name != L"none") return false;
        from = comma + 1;
    }
    return true;
}

bool ParseDrag(int argc, wchar_t** argv, Options* options, std::string* error) {
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--escape") {
            options->escape = true;
        } else if (!hasValue) {
            return fail("missing value after " + Ansi(arg));
        } else if (arg == L"--to") {
            if (!ParsePoint(argv[++i], &options->to)) return fail("bad --to");
            options->haveTo = true;
        } else if (arg == L"--from") {
            if (!ParsePoint(argv[++i], &options->from)) return fail("bad --from");
        } else if (arg == L"--file") {
            options->files.push_back(argv[++i]);
        } else if (arg == L"--text") {
            options->haveText = true;
            options->text = Ansi(argv[++i]);
        } else if (arg == L"--effects") {
            static const wchar_t* const names[] = {L"copy", L"move", L"link"};
            static const DWORD values[] = {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK};
            if (!ParseNames(argv[++i], names, values, 3, &options->effects))
                return fail("bad --effects");
        } else if (arg == L"--keys") {
            static const wchar_t* const names[] = {L"ctrl", L"shift"};
            static const DWORD values[] = {1, 2};
            DWORD keys = 0;
            if (!ParseNames(argv[++i], names, values, 2, &keys)) return fail("bad --keys");
            options->ctrl = keys & 1;
            options->shift = keys & 2;
        } else {
            return fail("unknown option " + Ansi(arg));
        }
    }
    if (!options->haveTo) return fail("--to is needed");
    return true;
}

int Drag(const Options& options) {
    DragThread drag;
    drag.options = &options;
    g_drag = &drag;
    std::thread thread(RunDragThread, &drag);
    const POINT from = options.from;
    bool ok = WaitForSingleObject(drag.ready.Get(), kStepTimeoutMs) == WAIT_OBJECT_0 &&
              drag.window.load();
    // The press must land on the source window, so wait until it is there.
    ok = ok && Poll(
                   [&] {
                       return WindowFromPoint(from) == drag.window.load() &&
                              GetForegroundWindow() == drag.window.load();
                   },
                   kStepTimeoutMs);
    if (!ok) {
        Reply("err the source window did not show");
    } else {
        Mouse(from, 0);
        Mouse(from, MOUSEEVENTF_LEFTDOWN);
        if (WaitForSingleObject(drag.started.Get(), kStepTimeoutMs) != WAIT_OBJECT_0) {
            Mouse(from, MOUSEEVENTF_LEFTUP);
            Reply("err the press did not reach the source window");
            ok = false;
        }
    }
    POINT last = from;
    for (int step = 1; ok && step <= kSteps; ++step) {
        const POINT at = {from.x + (options.to.x - from.x) * step / kSteps,
                          from.y + (options.to.y - from.y) * step / kSteps};
        if (at.x == last.x && at.y == last.y) continue;
        last = at;
        if (!MoveTo(drag.progress, at)) {
            POINT cursor{};
            GetCursorPos(&cursor);
            Reply(
                "err the drag did not follow the pointer to %ld,%ld: it was checked %d times, last at %ld,%ld; "
                "the cursor is at %ld,%ld",
                at.x, at.y, drag.progress.checks.load(), drag.progress.x.load(),
                drag.progress.y.load(), cursor.x, cursor.y);
            ok = false;
        }
    }
    DWORD feedback = drag.progress.feedback.load();
    if (ok) {
        if (options.escape) {
            Key(VK_ESCAPE, false);
            Key(VK_ESCAPE, true);
            if (WaitForSingleObject(drag.done.Get(), kStepTimeoutMs) != WAIT_OBJECT_0) {
                Reply("err Escape did not reach the drag");
                ok = false;
            }
        }
        Mouse(options.to, MOUSEEVENTF_LEFTUP);
    } else if (WaitForSingleObject(drag.started.Get(), 0) == WAIT_OBJECT_0) {
        Mouse(last, MOUSEEVENTF_LEFTUP);
    }
    if (WaitForSingleObject(drag.started.Get(), 0) == WAIT_OBJECT_0 &&
        WaitForSingleObject(drag.done.Get(), kDropTimeoutMs) != WAIT_OBJECT_0) {
        if (ok) Reply("err DoDragDrop did not return");
        fflush(stdout);
        ExitProcess(2);  // the drag thread is stuck in the call
    }
    // Ends the source window's loop also when no drag began.
    if (drag.window.load()) PostMessageW(drag.window.load(), WM_QUIT, 0, 0);
    thread.join();
    if (!ok) return 1;
    Reply("ok 0x%08lx %lu %lu %d", static_cast<unsigned long>(drag.result), drag.effect, feedback,
          drag.fetches);
    return 0;
}

int MakeLink(int argc, wchar_t** argv) {
    if (argc < 4) {
        Reply("err usage: make-link LNK TARGET [ARGUMENTS]");
        return 1;
    }
    HRESULT hr = S_OK;
    {
        const e2e::ComScope com;
        runtime::ComPtr<IShellLinkW> link;
        runtime::ComPtr<IPersistFile> file;
        hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.Put());
        if (SUCCEEDED(hr)) hr = link->SetPath(argv[3]);
        if (SUCCEEDED(hr) && argc > 4) hr = link->SetArguments(argv[4]);
        if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, file.Put());
        if (SUCCEEDED(hr)) hr = file->Save(argv[2], TRUE);
    }  // the interfaces go before COM does
    if (FAILED(hr)) {
        Reply("err 0x%08lx", static_cast<unsigned long>(hr));
        return 1;
    }
    Reply("ok");
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    const e2e::UniqueArgv args(CommandLineToArgvW(GetCommandLineW(), &argc));
    wchar_t** argv = args.Get();
    if (!argv || argc < 2) {
        Reply("err usage: drag_source drag|make-link ...");
        return 1;
    }
    const std::wstring command = argv[1];
    int code = 1;
    if (command == L"drag") {
        Options options;
        std::string error;
        if (ParseDrag(argc, argv, &options, &error)) {
            code = Drag(options);
        } else {
            Reply("err %s", error.c_str());
        }
    } else if (command == L"make-link") {
        code = MakeLink(argc, argv);
    } else {
        Reply("err unknown command");
    }
    return code;
}
