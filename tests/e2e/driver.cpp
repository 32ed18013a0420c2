// The end-to-end tests' hands inside Wine: a console program that starts
// kestrune.exe and looks at and handles its windows from outside, as any other
// program on the same desktop could. Starting a Wine process is slow, so one
// driver serves a whole test run: it reads one command per line on stdin and
// answers each with one line on stdout, "ok [fields]" or "err <reason>".
//
// Texts come back as hex bytes of the driver's ANSI code page (936 under the
// tests), "-" for an empty one, so the answers stay ASCII. Arguments are
// separated by blanks; one in double quotes may hold blanks. Paths are ANSI.
// Commands act on the process that the last "start" or "use" named.
#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

namespace {

const char kWindowClass[] = "KestruneWindow";
const wchar_t kWindowTitle[] = L"Kestrune";
const char kBoxClass[] = "#32770";
const char kDefinitionName[] = "START_WINDOW";
// Long enough for a busy but working program (a dialog filling its folder
// tree can keep its thread from messages for seconds); no SMTO_ABORTIFHUNG,
// which gives up at once on a thread that has not looked for messages lately.
const UINT kSendTimeoutMs = 15000;
const DWORD kPollMs = 10;
const long kIconPaintMs = 3000;

struct Process {
    DWORD pid = 0;
    HANDLE handle = nullptr;
    HWND window = nullptr;  // its start window, once seen
};

std::deque<Process> g_processes;  // a deque: g_current stays valid as it grows
Process* g_current = nullptr;

void Reply(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    fflush(stdout);
}

std::string Hex(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Token {
    std::string text;
    size_t end;  // offset in the line just past the token
};

std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        Token t;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) close = line.size();
            t.text = line.substr(i + 1, close - i - 1);
            i = close < line.size() ? close + 1 : close;
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            t.text = line.substr(start, i - start);
        }
        t.end = i;
        tokens.push_back(t);
    }
    return tokens;
}

bool ParseInt(const std::string& s, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 0);
    if (*end) return false;
    *out = v;
    return true;
}

std::string ClassOf(HWND h) {
    char name[256] = {0};
    GetClassNameA(h, name, sizeof name);
    return name;
}

// WM_GETTEXT with a timeout, so a hung program fails the command, not the run.
bool TextOf(HWND h, std::string* out) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &length))
        return false;
    // The length may count UTF-16 units; a double-byte text needs up to twice.
    std::vector<char> buffer(length * 2 + 16, 0);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(h, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_NORMAL, kSendTimeoutMs, &copied))
        return false;
    out->assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
}

DWORD PidOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

struct TopLevelSearch {
    DWORD pid;
    const char* cls;  // nullptr: any class
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM param) {
    auto* search = reinterpret_cast<TopLevelSearch*>(param);
    if (PidOf(h) != search->pid) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(h)) return TRUE;
    if (search->cls && ClassOf(h) != search->cls) return TRUE;
    search->found.push_back(h);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(DWORD pid, const char* cls, bool visibleOnly) {
    TopLevelSearch search{pid, cls, visibleOnly, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindStartWindow(DWORD pid) {
    for (HWND h : TopLevelWindows(pid, kWindowClass, true)) {
        wchar_t title[64] = {0};
        InternalGetWindowText(h, title, 64);
        if (wcscmp(title, kWindowTitle) == 0) return h;
    }
    return nullptr;
}

HWND FindBox(DWORD pid) {
    std::vector<HWND> boxes = TopLevelWindows(pid, kBoxClass, true);
    return boxes.empty() ? nullptr : boxes.front();
}

bool Expired(DWORD startTick, long timeoutMs) {
    return static_cast<long>(GetTickCount() - startTick) >= timeoutMs;
}

// Needs a current process; replies itself when there is none.
bool NeedProcess() {
    if (g_current) return true;
    Reply("err no process started");
    return false;
}

// Needs a current process with its start window; replies itself when not.
HWND MainWindow() {
    if (!NeedProcess()) return nullptr;
    if (!g_current->window || !IsWindow(g_current->window)) {
        Reply("err no start window (wait-window first)");
        return nullptr;
    }
    return g_current->window;
}

HWND Unit(const std::vector<Token>& args) {
    long id = 0;
    if (args.size() < 2 || !ParseInt(args[1].text, &id)) {
        Reply("err usage: %s <control-id>", args[0].text.c_str());
        return nullptr;
    }
    HWND main = MainWindow();
    if (!main) return nullptr;
    HWND unit = GetDlgItem(main, static_cast<int>(id));
    if (!unit) Reply("err no unit with id %ld", id);
    return unit;
}

bool NeedTimeout(const std::vector<Token>& args, long* timeoutMs) {
    if (args.size() < 2 || !ParseInt(args[1].text, timeoutMs)) {
        Reply("err usage: %s <timeout_ms>", args[0].text.c_str());
        return false;
    }
    return true;
}

void CmdStart(const std::string& line, const std::vector<Token>& args) {
    if (args.size() < 3) {
        Reply("err usage: start <working-dir|-> <exe> [arguments]");
        return;
    }
    const std::string& dir = args[1].text;
    const std::string& exe = args[2].text;
    std::string commandLine = "\"" + exe + "\"";
    std::string tail = line.substr(args[2].end);
    if (!tail.empty()) commandLine += tail;  // keeps its leading blank
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    if (!CreateProcessA(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir == "-" ? nullptr : dir.c_str(), &si, &pi)) {
        Reply("err CreateProcess failed: %lu", GetLastError());
        return;
    }
    CloseHandle(pi.hThread);
    Process p;
    p.pid = pi.dwProcessId;
    p.handle = pi.hProcess;
    g_processes.push_back(p);
    g_current = &g_processes.back();
    Reply("ok %lu", p.pid);
}

void CmdUse(const std::vector<Token>& args) {
    long pid = 0;
    if (args.size() < 2 || !ParseInt(args[1].text, &pid)) {
        Reply("err usage: use <pid>");
        return;
    }
    for (Process& p : g_processes) {
        if (p.pid == static_cast<DWORD>(pid)) {
            g_current = &p;
            Reply("ok");
            return;
        }
    }
    Reply("err no started process %ld", pid);
}

void CmdWaitWindow(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    while (true) {
        if (HWND h = FindStartWindow(g_current->pid)) {
            g_current->window = h;
            Reply("ok %llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
            return;
        }
        if (WaitForSingleObject(g_current->handle, 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(g_current->handle, &code);
            Reply("err exited with %ld before its window showed", static_cast<long>(code));
            return;
        }
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
}

void CmdWaitGone(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    while (g_current->window && IsWindow(g_current->window) && IsWindowVisible(g_current->window)) {
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    Reply("ok");
}

void CmdWindows() {
    if (!NeedProcess()) return;
    std::string out = "ok";
    for (HWND h : TopLevelWindows(g_current->pid, nullptr, false)) {
        char entry[320];
        snprintf(entry, sizeof entry, " %llu:%s:%d",
                 static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)), ClassOf(h).c_str(),
                 IsWindowVisible(h) ? 1 : 0);
        out += entry;
    }
    Reply("%s", out.c_str());
}

void CmdRect() {
    HWND main = MainWindow();
    if (!main) return;
    RECT r;
    GetWindowRect(main, &r);
    Reply("ok %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CmdClientOrigin() {
    HWND main = MainWindow();
    if (!main) return;
    POINT p{0, 0};
    ClientToScreen(main, &p);
    RECT r;
    GetClientRect(main, &r);
    Reply("ok %ld %ld %ld %ld", p.x, p.y, r.right, r.bottom);
}

void CmdText(const std::vector<Token>& args) {
    HWND unit = Unit(args);
    if (!unit) return;
    std::string text;
    if (!TextOf(unit, &text)) {
        Reply("err WM_GETTEXT failed");
        return;
    }
    Reply("ok %s", Hex(text).c_str());
}

void CmdVisible(const std::vector<Token>& args) {
    HWND unit = Unit(args);
    if (!unit) return;
    Reply("ok %d", IsWindowVisible(unit) ? 1 : 0);
}

void CmdUnitRect(const std::vector<Token>& args) {
    HWND unit = Unit(args);
    if (!unit) return;
    RECT r;
    GetWindowRect(unit, &r);
    MapWindowPoints(nullptr, g_current->window, reinterpret_cast<POINT*>(&r), 2);
    Reply("ok %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CmdClass(const std::vector<Token>& args) {
    HWND unit = Unit(args);
    if (!unit) return;
    Reply("ok %s", ClassOf(unit).c_str());
}

// "style" / "exstyle": of the start window, or of a unit when an id is given.
void CmdStyle(const std::vector<Token>& args, int index) {
    HWND target = args.size() > 1 ? Unit(args) : MainWindow();
    if (!target) return;
    Reply("ok 0x%08lx", static_cast<unsigned long>(GetWindowLongA(target, index)));
}

// The control id of the focused window of the program's GUI thread; 0 for the
// start window itself, -1 when nothing has the focus, -2 for another window.
void CmdFocus() {
    HWND main = MainWindow();
    if (!main) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) {
        Reply("err GetGUIThreadInfo failed: %lu", GetLastError());
        return;
    }
    long id = -2;
    if (!info.hwndFocus) id = -1;
    else if (info.hwndFocus == main) id = 0;
    else if (GetParent(info.hwndFocus) == main) id = GetDlgCtrlID(info.hwndFocus);
    Reply("ok %ld %d", id, GetForegroundWindow() == main ? 1 : 0);
}

// The desktop's cursor as the foreground thread last set it: the tests move
// the pointer between units of different cursors to learn when the program
// has worked through all input before.
void CmdCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) {
        Reply("err GetCursorInfo failed: %lu", GetLastError());
        return;
    }
    Reply("ok %llu %ld %ld", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(info.hCursor)),
          info.ptScreenPos.x, info.ptScreenPos.y);
}

// The hit-test codes along one screen row of the window, as runs
// "code:first:last", so a test can find the caption and its close box.
void CmdHitRow(const std::vector<Token>& args) {
    long y = 0;
    if (args.size() < 2 || !ParseInt(args[1].text, &y)) {
        Reply("err usage: hit-row <screen-y>");
        return;
    }
    HWND main = MainWindow();
    if (!main) return;
    RECT r;
    GetWindowRect(main, &r);
    std::string out = "ok";
    long runCode = 0x7fffffff, runStart = 0;
    for (long x = r.left; x <= r.right; ++x) {
        DWORD_PTR code = 0x7fffffff;
        if (x < r.right &&
            !SendMessageTimeoutA(main, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL,
                                 kSendTimeoutMs, &code)) {
            Reply("err WM_NCHITTEST failed");
            return;
        }
        long c = x < r.right ? static_cast<long>(static_cast<LRESULT>(code)) : 0x7fffffff;
        if (x == r.left) {
            runCode = c;
            runStart = x;
        } else if (c != runCode) {
            char run[64];
            snprintf(run, sizeof run, " %ld:%ld:%ld", runCode, runStart, x - 1);
            out += run;
            runCode = c;
            runStart = x;
        }
    }
    Reply("%s", out.c_str());
}

void CmdWaitExit(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    if (WaitForSingleObject(g_current->handle, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        Reply("err timeout");
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(g_current->handle, &code);
    Reply("ok %ld", static_cast<long>(static_cast<int32_t>(code)));
}

void CmdAlive() {
    if (!NeedProcess()) return;
    Reply("ok %d", WaitForSingleObject(g_current->handle, 0) == WAIT_TIMEOUT ? 1 : 0);
}

// The X window that Wine's X11 driver made for the start window, or for the
// top-level window given: the tests type only once the X keyboard focus is
// on it, or the keys go elsewhere.
void CmdXWindow(const std::vector<Token>& args) {
    HWND target = nullptr;
    long long given = 0;
    if (args.size() > 1) {
        char* end = nullptr;
        given = strtoll(args[1].text.c_str(), &end, 0);
        target = *end ? nullptr : reinterpret_cast<HWND>(static_cast<INT_PTR>(given));
        if (!target || !IsWindow(target)) {
            Reply("err no window %s", args[1].text.c_str());
            return;
        }
    } else if (!(target = MainWindow())) {
        return;
    }
    HANDLE id = GetPropA(target, "__wine_x11_whole_window");
    if (!id) {
        Reply("err the window has no X window");
        return;
    }
    Reply("ok %llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(id)));
}

void CmdClose() {
    HWND main = MainWindow();
    if (!main) return;
    PostMessageA(main, WM_CLOSE, 0, 0);
    Reply("ok");
}

// Clean-up after a failed test: ends every started process still running.
void CmdKillAll() {
    int killed = 0;
    for (Process& p : g_processes) {
        if (WaitForSingleObject(p.handle, 0) == WAIT_TIMEOUT) {
            TerminateProcess(p.handle, 1);
            WaitForSingleObject(p.handle, 5000);
            ++killed;
        }
    }
    Reply("ok %d", killed);
}

struct BoxParts {
    HWND icon = nullptr;
    std::string text;
    std::string buttons;
};

BOOL CALLBACK CollectBoxPart(HWND h, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    std::string cls = ClassOf(h);
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        if ((GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            parts->icon = h;
        } else {
            std::string text;
            if (TextOf(h, &text) && !text.empty() && parts->text.empty()) parts->text = text;
        }
    } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        if (!parts->buttons.empty()) parts->buttons += ",";
        parts->buttons += std::to_string(GetDlgCtrlID(h));
    }
    return TRUE;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> data;
};

bool Capture(HDC from, int x, int y, int w, int h, Pixels* out) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(from);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        ok = BitBlt(mem, 0, 0, w, h, from, x, y, SRCCOPY) != 0;
        GdiFlush();
        out->width = w;
        out->height = h;
        const DWORD* p = static_cast<const DWORD*>(bits);
        out->data.assign(p, p + static_cast<size_t>(w) * h);
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    return ok;
}

bool Render(HICON icon, int w, int h, DWORD background, Pixels* out) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH brush = CreateSolidBrush(RGB((background >> 16) & 255, (background >> 8) & 255, background & 255));
    RECT r{0, 0, w, h};
    FillRect(mem, &r, brush);
    DeleteObject(brush);
    DrawIconEx(mem, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    bool ok = Capture(mem, 0, 0, w, h, out);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Another process's icon handle is of no use here, so the box's icon is told
// by its pixels: the one system icon that, drawn the same way, comes closest.
const char* ClassifyIcon(HWND iconStatic) {
    // A box without an icon has an icon control holding none.
    DWORD_PTR held = 0;
    if (!iconStatic || (SendMessageTimeoutA(iconStatic, STM_GETICON, 0, 0, SMTO_NORMAL, kSendTimeoutMs,
                                            &held) &&
                        held == 0)) {
        return "none";
    }
    RECT r;
    GetClientRect(iconStatic, &r);
    POINT p{0, 0};
    ClientToScreen(iconStatic, &p);
    int w = r.right, h = r.bottom;
    if (w <= 0 || h <= 0) return "unknown";
    Pixels shown;
    HDC screen = GetDC(nullptr);
    bool captured = Capture(screen, p.x, p.y, w, h, &shown);
    ReleaseDC(nullptr, screen);
    if (!captured) return "unknown";
    struct Candidate {
        LPCSTR id;
        const char* name;
    } candidates[] = {{IDI_HAND, "stop"},
                      {IDI_EXCLAMATION, "warning"},
                      {IDI_ASTERISK, "information"},
                      {IDI_QUESTION, "question"}};
    const char* best = "unknown";
    unsigned long long bestDistance = ~0ull, secondDistance = ~0ull;
    for (const Candidate& c : candidates) {
        Pixels drawn;
        if (!Render(LoadIconA(nullptr, c.id), w, h, shown.data[0], &drawn)) continue;
        unsigned long long distance = 0;
        for (size_t i = 0; i < drawn.data.size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                int a = (shown.data[i] >> shift) & 255, b = (drawn.data[i] >> shift) & 255;
                distance += static_cast<unsigned long long>(a > b ? a - b : b - a);
            }
        }
        if (distance < bestDistance) {
            secondDistance = bestDistance;
            bestDistance = distance;
            best = c.name;
        } else if (distance < secondDistance) {
            secondDistance = distance;
        }
    }
    // A close second means the capture told nothing apart.
    return bestDistance * 2 < secondDistance ? best : "unknown";
}

void CmdFindBox(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    HWND box = nullptr;
    while (!(box = FindBox(g_current->pid))) {
        if (WaitForSingleObject(g_current->handle, 0) == WAIT_OBJECT_0) {
            Reply("err process exited without a message box");
            return;
        }
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    // A box may be visible before its caption and text are in place.
    std::string caption;
    BoxParts parts;
    while (true) {
        caption.clear();
        parts = BoxParts();
        TextOf(box, &caption);
        EnumChildWindows(box, CollectBoxPart, reinterpret_cast<LPARAM>(&parts));
        if ((!caption.empty() && !parts.text.empty()) || Expired(start, timeoutMs) || !IsWindow(box)) break;
        Sleep(kPollMs);
    }
    // A box just shown may not have painted its icon yet.
    const char* icon = ClassifyIcon(parts.icon);
    DWORD paintStart = GetTickCount();
    while (strcmp(icon, "unknown") == 0 && !Expired(paintStart, kIconPaintMs)) {
        Sleep(kPollMs);
        icon = ClassifyIcon(parts.icon);
    }
    Reply("ok %llu %s %s %s %s", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(box)),
          Hex(caption).c_str(), Hex(parts.text).c_str(), icon,
          parts.buttons.empty() ? "-" : parts.buttons.c_str());
}

void CmdPressBox(const std::vector<Token>& args) {
    long id = 0;
    if (args.size() < 2 || !ParseInt(args[1].text, &id)) {
        Reply("err usage: press-box <button-id>");
        return;
    }
    if (!NeedProcess()) return;
    HWND box = FindBox(g_current->pid);
    if (!box) {
        Reply("err no message box");
        return;
    }
    HWND button = GetDlgItem(box, static_cast<int>(id));
    if (!button) {
        Reply("err the box has no button %ld", id);
        return;
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    Reply("ok");
}

struct LanguageSearch {
    WORD language = 0;
    int count = 0;
};

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    auto* search = reinterpret_cast<LanguageSearch*>(param);
    if (search->count++ == 0) search->language = language;
    return TRUE;
}

bool ReadDefinition(const char* exe, std::string* bytes, WORD* language) {
    HMODULE m = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return false;
    bool found = false;
    if (HRSRC r = FindResourceA(m, kDefinitionName, RT_RCDATA)) {
        DWORD size = SizeofResource(m, r);
        const char* data = static_cast<const char*>(LockResource(LoadResource(m, r)));
        if (data) {
            bytes->assign(data, size);
            LanguageSearch search;
            EnumResourceLanguagesA(m, RT_RCDATA, kDefinitionName, FirstLanguage,
                                   reinterpret_cast<LONG_PTR>(&search));
            *language = search.language;
            found = true;
        }
    }
    FreeLibrary(m);
    return found;
}

// Renames the definition in the copy's resource directory, where its name is
// stored as a counted UTF-16 string: Wine's UpdateResource does not remove.
bool RenameDefinition(const std::string& exe) {
    HANDLE file = CreateFileA(exe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    std::string bytes(size, '\0');
    DWORD done = 0;
    bool ok = ReadFile(file, &bytes[0], size, &done, nullptr) && done == size;
    std::string counted(1, static_cast<char>(sizeof kDefinitionName - 1));
    counted += '\0';
    for (const char* c = kDefinitionName; *c; ++c) {
        counted += *c;
        counted += '\0';
    }
    size_t at = ok ? bytes.find(counted) : std::string::npos;
    // Exactly one place, or the patch might hit something else.
    ok = at != std::string::npos && bytes.find(counted, at + 1) == std::string::npos;
    if (ok) {
        size_t last = at + counted.size() - 2;
        bytes[last] = bytes[last] == 'X' ? 'Y' : 'X';
        ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
             WriteFile(file, bytes.data(), size, &done, nullptr) && done == size;
    }
    CloseHandle(file);
    return ok;
}

// Copies the program and spoils its stored window definition: "garbage" puts
// bytes of the same length that are no definition in its place, "truncated"
// keeps its first half, "missing" renames it so that none is found.
void CmdCorruptResource(const std::vector<Token>& args) {
    if (args.size() < 4) {
        Reply("err usage: corrupt-resource <src-exe> <dst-exe> garbage|truncated|missing");
        return;
    }
    const std::string& src = args[1].text;
    const std::string& dst = args[2].text;
    const std::string& mode = args[3].text;
    std::string original;
    WORD language = 0;
    if (!ReadDefinition(src.c_str(), &original, &language)) {
        Reply("err %s has no RCDATA %s", src.c_str(), kDefinitionName);
        return;
    }
    std::string replacement;
    if (mode == "garbage") {
        unsigned state = 12345;
        for (size_t i = 0; i < original.size(); ++i) {
            state = state * 1103515245u + 12345u;
            replacement += static_cast<char>(state >> 16);
        }
    } else if (mode == "truncated") {
        replacement = original.substr(0, original.size() / 2);
    } else if (mode != "missing") {
        Reply("err unknown mode %s", mode.c_str());
        return;
    }
    if (!CopyFileA(src.c_str(), dst.c_str(), FALSE)) {
        Reply("err CopyFile failed: %lu", GetLastError());
        return;
    }
    if (mode == "missing") {
        if (!RenameDefinition(dst)) {
            Reply("err cannot rename the definition in %s", dst.c_str());
            return;
        }
    } else {
        HANDLE update = BeginUpdateResourceA(dst.c_str(), FALSE);
        if (!update) {
            Reply("err BeginUpdateResource failed: %lu", GetLastError());
            return;
        }
        if (!UpdateResourceA(update, RT_RCDATA, kDefinitionName, language,
                             const_cast<char*>(replacement.data()), static_cast<DWORD>(replacement.size()))) {
            EndUpdateResourceA(update, TRUE);
            Reply("err UpdateResource failed: %lu", GetLastError());
            return;
        }
        if (!EndUpdateResourceA(update, FALSE)) {
            Reply("err EndUpdateResource failed: %lu", GetLastError());
            return;
        }
    }
    // Read it back: the test is only worth something if the copy is spoilt.
    std::string now;
    WORD nowLanguage = 0;
    bool present = ReadDefinition(dst.c_str(), &now, &nowLanguage);
    if (mode == "missing" ? present : (!present || now != replacement)) {
        Reply("err the copy does not hold the spoilt definition");
        return;
    }
    Reply("ok %lu %ld", static_cast<unsigned long>(original.size()),
          present ? static_cast<long>(now.size()) : -1L);
}


// Whether the start window takes input: a modal box or dialog of the
// program disables it.
void CmdEnabled() {
    HWND main = MainWindow();
    if (!main) return;
    Reply("ok %d", IsWindowEnabled(main) ? 1 : 0);
}

// The shell's folder-browse dialog: a dialog whose folder tree is a tree view.
HWND FindBrowseDialog(DWORD pid) {
    for (HWND h : TopLevelWindows(pid, kBoxClass, true)) {
        if (FindWindowExA(h, nullptr, "SysTreeView32", nullptr)) return h;
    }
    return nullptr;
}

BOOL CALLBACK CollectStaticText(HWND h, LPARAM param) {
    auto* texts = reinterpret_cast<std::string*>(param);
    std::string text;
    if (lstrcmpiA(ClassOf(h).c_str(), "Static") == 0 && TextOf(h, &text) && !text.empty()) {
        if (!texts->empty()) *texts += ",";
        *texts += Hex(text);
    }
    return TRUE;
}

// "find-browse <timeout_ms>": waits for the browse dialog; answers its
// handle, its owner's and the texts of its static lines.
void CmdFindBrowse(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    HWND dialog = nullptr;
    while (!(dialog = FindBrowseDialog(g_current->pid))) {
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    std::string texts;
    EnumChildWindows(dialog, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    Reply("ok %llu %llu %s", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(dialog)),
          static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetWindow(dialog, GW_OWNER))),
          texts.empty() ? "-" : texts.c_str());
}

// A tree view of another process: item handles pass as they are, but an
// item's text has to be read through memory of that process.
class RemoteTree {
  public:
    RemoteTree(HANDLE process, HWND tree) : process_(process), tree_(tree) {
        remote_ = static_cast<char*>(
            VirtualAllocEx(process, nullptr, kRoom, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteTree() {
        if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    }
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;
    bool Usable() const { return remote_ != nullptr; }

    HTREEITEM Next(HTREEITEM item, UINT relation) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                            kSendTimeoutMs, &result);
        return reinterpret_cast<HTREEITEM>(result);
    }
    std::string Text(HTREEITEM item) const {
        TVITEMA query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = remote_ + sizeof query;
        query.cchTextMax = static_cast<int>(kRoom - sizeof query);
        char text[kRoom] = {0};
        DWORD_PTR result = 0;
        if (!WriteProcessMemory(process_, remote_, &query, sizeof query, nullptr) ||
            !WriteProcessMemory(process_, remote_ + sizeof query, text, 1, nullptr) ||
            !SendMessageTimeoutA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_), SMTO_NORMAL,
                                 kSendTimeoutMs, &result) ||
            !ReadProcessMemory(process_, remote_ + sizeof query, text, kRoom - sizeof query - 1, nullptr)) {
            return std::string();
        }
        return text;
    }
    // The children of an item, which the dialog fills in as it expands.
    std::vector<HTREEITEM> Children(HTREEITEM item) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                            kExpandTimeoutMs, &result);
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT)) {
            children.push_back(child);
        }
        return children;
    }
    bool Select(HTREEITEM item) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                            kSendTimeoutMs, &result);
        return SendMessageTimeoutA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item),
                                   SMTO_NORMAL, kSendTimeoutMs, &result) &&
               result && Next(nullptr, TVGN_CARET) == item;
    }

  private:
    static const size_t kRoom = 1024;
    static const UINT kExpandTimeoutMs = 30000;
    HANDLE process_;
    HWND tree_;
    char* remote_ = nullptr;
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "browse-walk <path>": walks the open browse dialog's tree from the desktop
// to a folder ("Z:\" or "Z:\a\b"), as a user opens one level after another,
// and selects it. The drive is the item "(Z:)" under one of the desktop's
// items, each folder below it the child of that name.
void CmdBrowseWalk(const std::vector<Token>& args) {
    if (args.size() < 2 || args[1].text.size() < 3 || args[1].text.compare(1, 2, ":\\") != 0) {
        Reply("err usage: browse-walk <drive>:\\[folder\\...]");
        return;
    }
    if (!NeedProcess()) return;
    const std::string& path = args[1].text;
    HWND dialog = FindBrowseDialog(g_current->pid);
    HWND treeWindow = dialog ? FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr) : nullptr;
    if (!treeWindow) {
        Reply("err no browse dialog");
        return;
    }
    RemoteTree tree(g_current->handle, treeWindow);
    if (!tree.Usable()) {
        Reply("err VirtualAllocEx failed: %lu", GetLastError());
        return;
    }
    HTREEITEM desktop = tree.Next(nullptr, TVGN_ROOT);
    if (!desktop) {
        Reply("err the tree has no root");
        return;
    }
    const std::string drive = "(" + path.substr(0, 2) + ")";
    HTREEITEM at = nullptr;
    for (HTREEITEM top : tree.Children(desktop)) {
        for (HTREEITEM child : tree.Children(top)) {
            if (EndsWith(tree.Text(child), drive)) at = child;
        }
        if (at) break;
    }
    if (!at) {
        Reply("err no item %s in the tree", drive.c_str());
        return;
    }
    size_t from = 3;
    while (from < path.size()) {
        size_t end = path.find('\\', from);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(from, end - from);
        from = end + 1;
        if (name.empty()) continue;
        HTREEITEM found = nullptr;
        for (HTREEITEM child : tree.Children(at)) {
            if (_stricmp(tree.Text(child).c_str(), name.c_str()) == 0) found = child;
        }
        if (!found) {
            Reply("err no folder %s in the tree", Hex(name).c_str());
            return;
        }
        at = found;
    }
    if (!tree.Select(at)) {
        Reply("err the item could not be selected");
        return;
    }
    Reply("ok %s", Hex(tree.Text(tree.Next(nullptr, TVGN_CARET))).c_str());
}

// "item-rect <hwnd> <id>": where a dialog's control is on the screen, for a
// real click on it.
void CmdItemRect(const std::vector<Token>& args) {
    long hwnd = 0, id = 0;
    if (args.size() < 3 || !ParseInt(args[1].text, &hwnd) || !ParseInt(args[2].text, &id)) {
        Reply("err usage: item-rect <hwnd> <control-id>");
        return;
    }
    HWND item = GetDlgItem(reinterpret_cast<HWND>(static_cast<INT_PTR>(hwnd)), static_cast<int>(id));
    if (!item) {
        Reply("err no control %ld", id);
        return;
    }
    RECT r;
    GetWindowRect(item, &r);
    Reply("ok %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// "wait-no-dialog <timeout_ms>": until the program shows no dialog or box.
void CmdWaitNoDialog(const std::vector<Token>& args) {
    long timeoutMs = 0;
    if (!NeedTimeout(args, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    while (!TopLevelWindows(g_current->pid, kBoxClass, true).empty()) {
        if (Expired(start, timeoutMs)) {
            Reply("err timeout");
            return;
        }
        Sleep(kPollMs);
    }
    Reply("ok");
}

// Every command but "quit" by its name; the handlers take what they need of
// the line.
using Handler = void (*)(const std::string& line, const std::vector<Token>& args);
struct Command {
    const char* name;
    Handler run;
};

template <void (*F)(const std::vector<Token>&)>
void WithArgs(const std::string&, const std::vector<Token>& args) {
    F(args);
}

template <void (*F)()>
void NoArgs(const std::string&, const std::vector<Token>&) {
    F();
}

template <int Index>
void StyleOf(const std::string&, const std::vector<Token>& args) {
    CmdStyle(args, Index);
}

const Command kCommands[] = {
    {"start", CmdStart},
    {"use", WithArgs<CmdUse>},
    {"wait-window", WithArgs<CmdWaitWindow>},
    {"wait-gone", WithArgs<CmdWaitGone>},
    {"windows", NoArgs<CmdWindows>},
    {"rect", NoArgs<CmdRect>},
    {"client-origin", NoArgs<CmdClientOrigin>},
    {"text", WithArgs<CmdText>},
    {"visible", WithArgs<CmdVisible>},
    {"unit-rect", WithArgs<CmdUnitRect>},
    {"class", WithArgs<CmdClass>},
    {"style", StyleOf<GWL_STYLE>},
    {"exstyle", StyleOf<GWL_EXSTYLE>},
    {"focus", NoArgs<CmdFocus>},
    {"cursor", NoArgs<CmdCursor>},
    {"hit-row", WithArgs<CmdHitRow>},
    {"wait-exit", WithArgs<CmdWaitExit>},
    {"alive", NoArgs<CmdAlive>},
    {"xwindow", WithArgs<CmdXWindow>},
    {"close", NoArgs<CmdClose>},
    {"kill-all", NoArgs<CmdKillAll>},
    {"find-box", WithArgs<CmdFindBox>},
    {"press-box", WithArgs<CmdPressBox>},
    {"corrupt-resource", WithArgs<CmdCorruptResource>},
    {"enabled", NoArgs<CmdEnabled>},
    {"find-browse", WithArgs<CmdFindBrowse>},
    {"browse-walk", WithArgs<CmdBrowseWalk>},
    {"item-rect", WithArgs<CmdItemRect>},
    {"wait-no-dialog", WithArgs<CmdWaitNoDialog>},
};

Handler FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) return c.run;
    }
    return nullptr;
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<Token> args = Tokenize(line);
        if (args.empty()) continue;
        const std::string& cmd = args[0].text;
        if (cmd == "quit") {
            Reply("ok");
            return 0;
        }
        if (Handler run = FindCommand(cmd)) {
            run(line, args);
        } else {
            Reply("err unknown command %s", cmd.c_str());
        }
    }
    return 0;
}
