// The window runtime as the program sees it: start-up, the start window, unit
// properties reached by name, and the operations the handlers call. Every
// call runs on the one user-interface thread.
#pragma once

#include <stdint.h>

#include <string_view>

#include "core/text.h"

namespace runtime {

// ---- Program life ----------------------------------------------------------

// Heap, OLE, current directory = the program's folder, window definition.
// Does not return when the definition cannot be read.
void RuntimeStartup();
// Creates the named window and its units, raises its loaded event, shows it.
void LoadWindow(const char* windowName);
// Dispatches messages until the quit message.
void RunMessageLoop();
// Releases what the runtime holds and uninitialises OLE.
void RuntimeShutdown();

// Ends the program after the error box; the caller never regains control.
[[noreturn]] void FatalError(const char* errorText, std::string_view unitName = {});

// ---- Handlers bound by the window definition --------------------------------

struct HandlerEntry {
    const char* name;
    void (*plain)();                     // loaded, destroyed, clicked, content changed
    void (*dropped)(const core::Text&);  // the drop target's events
};

// The application start: takes the program's handler table (it must outlive
// the program), calls the program's entry, then shuts the runtime down.
// Returns the code the quit message carried.
int RunApplication(const HandlerEntry* handlers, int count, int (*programEntry)());
template <int N>
int RunApplication(const HandlerEntry (&handlers)[N], int (*programEntry)()) {
    return RunApplication(handlers, N, programEntry);
}

// The table RuntimeStartup binds the definition's handler names against;
// for callers that start the runtime themselves (tests, benchmarks).
void UseHandlers(const HandlerEntry* handlers, int count);
template <int N>
void UseHandlers(const HandlerEntry (&handlers)[N]) {
    UseHandlers(handlers, N);
}

// ---- Unit properties --------------------------------------------------------

core::Text GetUnitText(const char* unit);
// Replaces the unit's text and raises its content-changed event once.
void SetUnitText(const char* unit, const char* text);
inline void SetUnitText(const char* unit, const core::Text& text) {
    SetUnitText(unit, text.c_str());
}
void SetUnitVisible(const char* unit, bool shown);
int32_t GetUnitLeft(const char* unit);
int32_t GetUnitTop(const char* unit);
void SetUnitLeft(const char* unit, int32_t left);
void SetUnitTop(const char* unit, int32_t top);
// The native handle of the named window or unit.
intptr_t UnitWindowHandle(const char* unit);

// ---- Operations -------------------------------------------------------------

// Registers the drop target on the window; false when the unit was registered
// before (nothing changes then) or the system refuses.
bool RegisterDropTarget(const char* dropTargetUnit, intptr_t window);

// File attribute bits, with the values of FILE_ATTRIBUTE_*. FileAttributes
// keeps read-only, hidden, system, directory and archive.
inline constexpr int kAttributeReadOnly = 0x01;
inline constexpr int kAttributeDirectory = 0x10;
inline constexpr int kAttributesKept = 0x37;

// The item's attribute word ANDed with kAttributesKept, or -1 when there is none.
int FileAttributes(const char* path);

// Message-box flags for ShowMessageBox, with the values of MB_*.
inline constexpr unsigned kBoxPlain = 0x0000;            // one OK button, no icon
inline constexpr unsigned kBoxInformationIcon = 0x0040;  // one OK button
inline constexpr unsigned kBoxSystemModal = 0x1000;
inline constexpr unsigned kBoxTaskModal = 0x2000;

// MessageBoxA, made task-modal unless kBoxSystemModal is given; "信息：" when
// caption is null.
// Returns the closing button as an index (OK 0, Cancel 1, ... No 6).
int ShowMessageBox(const char* message, unsigned flags, const char* caption = nullptr,
                   intptr_t owner = 0);
// MoveFileA: true when the item now bears the new name; never replaces.
bool MoveFileOrFolder(const char* oldName, const char* newName);
// The shell's folder-browse dialog; absent for a cancel or an item with no
// file-system path.
core::Text BrowseForFolder(const char* title);
// A shortcut's target, a blank and its arguments; absent when unreadable.
core::Text ShortcutTarget(const char* path);
// CompareText in the system's ANSI code page.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive);
// FindLastText in the system's ANSI code page.
int32_t FindLastText(std::string_view text, std::string_view sought, int32_t start = 0,
                     bool ignoreCase = false);

}  // namespace runtime
