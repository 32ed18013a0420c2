// The driver's commands for processes and the start window: starting,
// waiting, ending, and what the window looks like as a whole.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <deque>

#include "driver.h"

namespace driver {
namespace {

const char kWindowClass[] = "KestruneWindow";
const wchar_t kWindowTitle[] = L"Kestrune";

std::deque<Process> g_processes;  // a deque: g_current stays valid as it grows

HWND FindStartWindow(DWORD pid) {
    for (HWND h : TopLevelWindows(pid, kWindowClass, true)) {
        wchar_t title[64] = {0};
        InternalGetWindowText(h, title, 64);
        if (wcscmp(title, kWindowTitle) == 0) return h;
    }
    return nullptr;
}

}  // namespace

void CmdStart(const Request& r) {
    if (r.args.size() < 3) {
        Reply("err usage: start <working-dir|-> <exe> [arguments]");
        return;
    }
    const std::string& dir = r.args[1].text;
    const std::string& exe = r.args[2].text;
    std::string commandLine = "\"" + exe + "\"";
    std::string tail = r.line.substr(r.args[2].end);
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
    const UniqueHandle thread(pi.hThread);
    Process& p = g_processes.emplace_back();
    p.pid = pi.dwProcessId;
    p.handle.Reset(pi.hProcess);
    p.exe = exe;
    g_current = &p;
    Reply("ok %lu", p.pid);
}

void CmdUse(const Request& r) {
    long pid = 0;
    if (r.args.size() < 2 || !ParseInt(r.args[1].text, &pid)) {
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

void CmdWaitWindow(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
    if (!NeedProcess()) return;
    DWORD start = GetTickCount();
    while (true) {
        if (HWND h = FindStartWindow(g_current->pid)) {
            g_current->window = h;
            Reply("ok %llu", Number(h));
            return;
        }
        if (WaitForSingleObject(g_current->handle.Get(), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(g_current->handle.Get(), &code);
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

void CmdWaitGone(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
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

void CmdWindows(const Request&) {
    if (!NeedProcess()) return;
    std::string out = "ok";
    for (HWND h : TopLevelWindows(g_current->pid, nullptr, false)) {
        char entry[320];
        snprintf(entry, sizeof entry, " %llu:%s:%d", Number(h), ClassOf(h).c_str(),
                 IsWindowVisible(h) ? 1 : 0);
        out += entry;
    }
    Reply("%s", out.c_str());
}

void CmdRect(const Request&) {
    HWND main = MainWindow();
    if (!main) return;
    RECT r;
    GetWindowRect(main, &r);
    ReplyRect(r);
}

void CmdClientOrigin(const Request&) {
    HWND main = MainWindow();
    if (!main) return;
    POINT p{0, 0};
    ClientToScreen(main, &p);
    RECT r;
    GetClientRect(main, &r);
    Reply("ok %ld %ld %ld %ld", p.x, p.y, r.right, r.bottom);
}

// The desktop's cursor as the foreground thread last set it: the tests move
// the pointer between units of different cursors to learn when the program
// has worked through all input before.
void CmdCursor(const Request&) {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) {
        Reply("err GetCursorInfo failed: %lu", GetLastError());
        return;
    }
    Reply("ok %llu %ld %ld", Number(info.hCursor), info.ptScreenPos.x, info.ptScreenPos.y);
}

// The hit-test codes along one screen row of the window, as runs
// "code:first:last", so a test can find the caption and its close box.
void CmdHitRow(const Request& request) {
    long y = 0;
    if (request.args.size() < 2 || !ParseInt(request.args[1].text, &y)) {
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
        if (x < r.right && !SendMessageTimeoutA(main, WM_NCHITTEST, 0, MAKELPARAM(x, y),
                                                SMTO_NORMAL, kSendTimeoutMs, &code)) {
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

void CmdWaitExit(const Request& r) {
    long timeoutMs = 0;
    if (!NeedTimeout(r, &timeoutMs)) return;
    if (!NeedProcess()) return;
    if (WaitForSingleObject(g_current->handle.Get(), static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0) {
        Reply("err timeout");
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(g_current->handle.Get(), &code);
    Reply("ok %ld", static_cast<long>(static_cast<int32_t>(code)));
}

void CmdAlive(const Request&) {
    if (!NeedProcess()) return;
    Reply("ok %d", WaitForSingleObject(g_current->handle.Get(), 0) == WAIT_TIMEOUT ? 1 : 0);
}

// The X window that Wine's X11 driver made for the start window, or for the
// top-level window given: the tests type only once the X keyboard focus is
// on it, or the keys go elsewhere.
void CmdXWindow(const Request& r) {
    HWND target = nullptr;
    long long given = 0;
    if (r.args.size() > 1) {
        char* end = nullptr;
        given = strtoll(r.args[1].text.c_str(), &end, 0);
        target = *end ? nullptr : reinterpret_cast<HWND>(static_cast<INT_PTR>(given));
        if (!target || !IsWindow(target)) {
            Reply("err no window %s", r.args[1].text.c_str());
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
    Reply("ok %llu", Number(id));
}

void CmdClose(const Request&) {
    HWND main = MainWindow();
    if (!main) return;
    PostMessageA(main, WM_CLOSE, 0, 0);
    Reply("ok");
}

// Clean-up after a failed test: ends every started process still running.
void CmdKillAll(const Request&) {
    int killed = 0;
    for (Process& p : g_processes) {
        if (WaitForSingleObject(p.handle.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(p.handle.Get(), 1);
            WaitForSingleObject(p.handle.Get(), 5000);
            ++killed;
        }
    }
    Reply("ok %d", killed);
}

// Whether the start window takes input: a modal box or dialog of the
// program disables it.
void CmdEnabled(const Request&) {
    HWND main = MainWindow();
    if (!main) return;
    Reply("ok %d", IsWindowEnabled(main) ? 1 : 0);
}

}  // namespace driver
