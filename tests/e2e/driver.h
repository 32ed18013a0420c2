// What the driver's command families share: the started processes, the
// parsed command line and the small helpers for looking at another
// process's windows. The protocol itself is described in driver.cpp.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/window_definition.h"
#include "owners.h"
#include "reply.h"

namespace driver {

using e2e::ResourceUpdate;
using e2e::UniqueFile;
using e2e::UniqueHandle;
using e2e::UniqueModule;

// Long enough for a busy but working program (a dialog filling its folder
// tree can keep its thread from messages for seconds); no SMTO_ABORTIFHUNG,
// which gives up at once on a thread that has not looked for messages lately.
constexpr UINT kSendTimeoutMs = 15000;
constexpr DWORD kPollMs = 10;
extern const char kBoxClass[];

// One unit line of the window definition the process was started with.
struct DefinedUnit {
    core::UnitType type;
    std::string name;  // GBK bytes, e.g. of 按钮1
};

struct Process {
    DWORD pid = 0;
    UniqueHandle handle;
    std::string exe;         // as started, to read its window definition from
    HWND window = nullptr;   // its start window, once seen
    bool unitsRead = false;  // `units` holds the definition's units in order
    std::vector<DefinedUnit> units;
};

// The process that the last "start" or "use" named; null before the first.
extern Process* g_current;

struct Token {
    std::string text;
    size_t end;  // offset in the line just past the token
};

struct Request {
    std::string line;         // as it came, without its line end
    std::vector<Token> args;  // args[0]: the command's name
};

std::string Hex(const std::string& bytes);
bool ParseInt(const std::string& s, long* out);
std::string ClassOf(HWND h);
// WM_GETTEXT with a timeout, so a hung program fails the command, not the run.
bool TextOf(HWND h, std::string* out);
std::vector<HWND> TopLevelWindows(DWORD pid, const char* cls, bool visibleOnly);
bool Expired(DWORD startTick, long timeoutMs);
unsigned long long Number(const void* handle);
// "ok <left> <top> <width> <height>"
void ReplyRect(const RECT& r);

// These reply themselves when they fail: the command then just returns.
bool NeedProcess();
HWND MainWindow();  // the current process's start window
bool NeedTimeout(const Request& r, long* timeoutMs);
// The window of the unit named by args[1] (GBK bytes).
HWND Unit(const Request& r);

// The definition's units as the runtime numbers their windows, read from
// the process's exe once; null when it has none to read (replies then).
const std::vector<DefinedUnit>* UnitsOf(Process& p);
bool ReadDefinition(const char* exe, std::string* bytes, WORD* language);

// The commands, by family.
// Processes and the start window (driver_windows.cpp).
void CmdStart(const Request& r);
void CmdUse(const Request& r);
void CmdWaitWindow(const Request& r);
void CmdWaitGone(const Request& r);
void CmdWindows(const Request& r);
void CmdRect(const Request& r);
void CmdClientOrigin(const Request& r);
void CmdCursor(const Request& r);
void CmdHitRow(const Request& r);
void CmdWaitExit(const Request& r);
void CmdAlive(const Request& r);
void CmdXWindow(const Request& r);
void CmdClose(const Request& r);
void CmdKillAll(const Request& r);
void CmdEnabled(const Request& r);
// Units, by name (driver_units.cpp).
void CmdText(const Request& r);
void CmdVisible(const Request& r);
void CmdUnitRect(const Request& r);
void CmdClass(const Request& r);
void CmdStyle(const Request& r);
void CmdExStyle(const Request& r);
void CmdFocus(const Request& r);
// Message boxes and the browse dialog (driver_dialogs.cpp).
void CmdFindBox(const Request& r);
void CmdPressBox(const Request& r);
void CmdFindBrowse(const Request& r);
void CmdBrowseWalk(const Request& r);
void CmdItemRect(const Request& r);
void CmdWaitNoDialog(const Request& r);
// Copies of the program with a spoilt definition (driver_definition.cpp).
void CmdCorruptResource(const Request& r);

}  // namespace driver
