// The runtime's own state, shared by its Win32 parts and by nothing else.
// The program's handlers keep no state: this is the only memory besides the
// units themselves.
#pragma once

#include <windows.h>

#include "runtime/runtime.h"
#include "core/text_ops.h"
#include "runtime/unique.h"
#include "core/window_definition.h"

namespace runtime {

// The fatal error's text for a window or unit that does not exist or is not
// loaded yet.
inline constexpr char kNotLoaded[] = "指定窗口或窗口组件不存在或尚未载入";

class DropTarget;

// Owns a drop-target object: closing revokes its registration, then gives
// up the unit's reference (runtime/drop_target.cpp).
struct DropTargetTraits {
    using Type = DropTarget*;
    static Type Invalid() { return nullptr; }
    static void Close(Type target);
};
using UniqueDropTarget = Unique<DropTargetTraits>;

struct BoundHandlers {
    void (*plain[static_cast<int>(core::Event::Count)])();
    void (*dropped[static_cast<int>(core::Event::Count)])(const core::Text&);
};

struct UnitState {
    const core::UnitDefinition* definition = nullptr;
    HWND hwnd = nullptr;        // child control; none for a drop target
    int32_t left = 0, top = 0;  // a drop target's place (it has no window)
    bool shown = false;
    int lineHeight = 0;           // edit boxes: height of their one text line
    UniqueGdiObject font;         // the unit's own font, when it has one
    UniqueGdiObject background;   // edit boxes: brush of the box colour
    UniqueDropTarget dropTarget;  // revoked and released when the window goes
    BoundHandlers handlers{};
};

struct RuntimeState {
    HINSTANCE instance = nullptr;
    const HandlerEntry* handlerTable = nullptr;  // the program's, by name
    int handlerCount = 0;
    bool oleInitialised = false;
    bool definitionRead = false;
    core::WindowDefinition definition;
    BoundHandlers windowHandlers{};
    bool windowGone = false;       // destroyed since it was loaded
    bool fatalErrorBegun = false;  // its box is up or the process is ending
    UniqueIcon icon;
    UnitState units[core::kMaxUnits];
    // The start window while it exists. Declared after the units, so that a
    // window still open at exit is destroyed first: its destruction ends the
    // units' drop targets while the units are still there.
    UniqueWindow window;
    HWND rememberedFocus = nullptr;
    const UnitState* writingText = nullptr;  // its own write: no second event
    int quitCode = 0;
};

RuntimeState& Runtime();

// The named unit of the loaded window; null once the window is gone, for a
// handler still running after a close. The fatal error for a name the
// definition does not have, and for any name before the window is loaded.
UnitState* FindUnit(const char* name);
UnitState* UnitFromWindow(HWND hwnd);

// The ANSI code page's lead bytes and case table, read once.
const core::CodePage& SystemCodePage();

// False once the window is gone or the fatal error has begun: input still
// queued then starts no handler.
bool EventsReachHandlers();
void RaiseEvent(const BoundHandlers& handlers, core::Event event,
                const core::Text* argument = nullptr);

// The keyboard rules of the start window; true when the message was used.
bool HandleWindowKey(const MSG& message);
// Moves the focus along the tab cycle (forward or back).
void MoveFocusInCycle(bool forward);
HWND FirstInTabCycle();

// Edit boxes: the line centred vertically, its bands in the box colour.
void PrepareEditBox(UnitState& unit);

// Drop targets (runtime/drop_target.cpp): a new object, not registered, with
// the one reference its unit's owner takes.
DropTarget* CreateDropTarget(UnitState& unit);

}  // namespace runtime
