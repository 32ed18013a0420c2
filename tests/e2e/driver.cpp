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
//
// A unit is named as the window definition names it, in ANSI (the GBK bytes
// of 编辑框1). The driver reads the definition from the exe the process was
// started from, with the program's own reader, and finds the unit's window
// by the control id the runtime gives it: the unit's 1-based place among the
// definition's units. The
// window found must be of the unit's type (a button for 按钮, an edit
// control for 编辑框), or the command fails.
//
// Processes and the start window (driver_windows.cpp):
//   start <dir|-> <exe> [arguments]   ok <pid>; the arguments as written
//   use <pid>                         makes a started process the current one
//   wait-window <ms>                  ok <hwnd> once the start window shows
//   wait-gone <ms>                    until the start window is hidden or gone
//   wait-exit <ms>                    ok <exit code, signed>
//   alive                             ok 1|0
//   windows                           ok <hwnd>:<class>:<visible 1|0>...
//   rect | client-origin              ok <left> <top> <width> <height>
//   enabled                           ok 1|0: whether the start window takes input
//   cursor                            ok <cursor handle> <x> <y>
//   hit-row <screen-y>                ok <code>:<first x>:<last x>... (WM_NCHITTEST)
//   xwindow [hwnd]                    ok <X window> of the start window or hwnd
//   close                             posts WM_CLOSE to the start window
//   kill-all                          ok <count>: ends every started process
// Units (driver_units.cpp):
//   text <unit>                       ok <hex text>
//   visible <unit>                    ok 1|0
//   unit-rect <unit>                  ok <left> <top> <width> <height>, client coordinates
//   class <unit>                      ok <window class>
//   style | exstyle [unit]            ok 0x<bits>, of the start window without a unit
//   focus                             ok <hex unit name>|window|none|elsewhere <foreground 1|0>
// Message boxes and the browse dialog (driver_dialogs.cpp):
//   find-box <ms>                     ok <hwnd> <hex caption> <hex text> <icon> <button ids|->
//   press-box <button id>             clicks a button of the open box
//   find-browse <ms>                  ok <hwnd> <owner> <hex static texts, comma-separated|->
//   browse-walk <drive>:\[folder\...] ok <hex text of the selected item>
//   item-rect <hwnd> <control id>     ok <left> <top> <width> <height>, screen coordinates
//   wait-no-dialog <ms>               until the program shows no box or dialog
// Spoilt copies (driver_definition.cpp):
//   corrupt-resource <src> <dst> garbage|truncated|missing
//                                     ok <original size> <size now, -1: none>
//   quit                              ok, then the driver ends
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver.h"

namespace driver {

const char kBoxClass[] = "#32770";
Process* g_current = nullptr;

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

namespace {

struct TopLevelSearch {
    DWORD pid;
    const char* cls;  // nullptr: any class
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM param) {
    auto* search = reinterpret_cast<TopLevelSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != search->pid) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(h)) return TRUE;
    if (search->cls && ClassOf(h) != search->cls) return TRUE;
    search->found.push_back(h);
    return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD pid, const char* cls, bool visibleOnly) {
    TopLevelSearch search{pid, cls, visibleOnly, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Expired(DWORD startTick, long timeoutMs) {
    return static_cast<long>(GetTickCount() - startTick) >= timeoutMs;
}

unsigned long long Number(const void* handle) {
    return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle));
}

void ReplyRect(const RECT& r) {
    Reply("ok %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool NeedProcess() {
    if (g_current) return true;
    Reply("err no process started");
    return false;
}

HWND MainWindow() {
    if (!NeedProcess()) return nullptr;
    if (!g_current->window || !IsWindow(g_current->window)) {
        Reply("err no start window (wait-window first)");
        return nullptr;
    }
    return g_current->window;
}

bool NeedTimeout(const Request& r, long* timeoutMs) {
    if (r.args.size() < 2 || !ParseInt(r.args[1].text, timeoutMs)) {
        Reply("err usage: %s <timeout_ms>", r.args[0].text.c_str());
        return false;
    }
    return true;
}

namespace {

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

// Every command but "quit", by its name.
struct Command {
    const char* name;
    void (*run)(const Request&);
};

const Command kCommands[] = {
    {"start", CmdStart},
    {"use", CmdUse},
    {"wait-window", CmdWaitWindow},
    {"wait-gone", CmdWaitGone},
    {"windows", CmdWindows},
    {"rect", CmdRect},
    {"client-origin", CmdClientOrigin},
    {"text", CmdText},
    {"visible", CmdVisible},
    {"unit-rect", CmdUnitRect},
    {"class", CmdClass},
    {"style", CmdStyle},
    {"exstyle", CmdExStyle},
    {"focus", CmdFocus},
    {"cursor", CmdCursor},
    {"hit-row", CmdHitRow},
    {"wait-exit", CmdWaitExit},
    {"alive", CmdAlive},
    {"xwindow", CmdXWindow},
    {"close", CmdClose},
    {"kill-all", CmdKillAll},
    {"find-box", CmdFindBox},
    {"press-box", CmdPressBox},
    {"corrupt-resource", CmdCorruptResource},
    {"enabled", CmdEnabled},
    {"find-browse", CmdFindBrowse},
    {"browse-walk", CmdBrowseWalk},
    {"item-rect", CmdItemRect},
    {"wait-no-dialog", CmdWaitNoDialog},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

}  // namespace
}  // namespace driver

int main() {
    using namespace driver;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, stdin)) {
        Request request;
        request.line = buffer;
        std::string& line = request.line;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        request.args = Tokenize(line);
        if (request.args.empty()) continue;
        const std::string& cmd = request.args[0].text;
        if (cmd == "quit") {
            Reply("ok");
            return 0;
        }
        if (const Command* c = FindCommand(cmd)) {
            c->run(request);
        } else {
            Reply("err unknown command %s", cmd.c_str());
        }
    }
    return 0;
}
