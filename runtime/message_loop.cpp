// The message loop and the start window's keyboard rules: Tab and Shift+Tab
// walk the tab cycle, Esc closes the window; Enter does nothing of its own.
#include <windows.h>

#include "runtime/runtime_state.h"

namespace runtime {
namespace {

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The units of the cycle in their tab order: visible, enabled tab stops.
int TabCycle(HWND (&cycle)[core::kMaxUnits]) {
    RuntimeState& rt = Runtime();
    int count = 0;
    for (int order = 1; order <= 255 && count < core::kMaxUnits; ++order) {
        for (int i = 0; i < rt.definition.unitCount; ++i) {
            const UnitState& unit = rt.units[i];
            if (unit.definition->tabOrder == order && unit.hwnd && IsWindowVisible(unit.hwnd) &&
                IsWindowEnabled(unit.hwnd)) {
                cycle[count++] = unit.hwnd;
            }
        }
    }
    return count;
}

}  // namespace

HWND FirstInTabCycle() {
    HWND cycle[core::kMaxUnits];
    return TabCycle(cycle) ? cycle[0] : nullptr;
}

void MoveFocusInCycle(bool forward) {
    HWND cycle[core::kMaxUnits];
    const int count = TabCycle(cycle);
    if (count == 0) return;
    const HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (cycle[i] == focus) at = i;
    }
    // From outside the cycle (an edit box) Tab goes to its first unit and
    // Shift+Tab to its last.
    int next = forward ? 0 : count - 1;
    if (at >= 0) next = forward ? (at + 1) % count : (at + count - 1) % count;
    SetFocus(cycle[next]);
}

bool HandleWindowKey(const MSG& message) {
    const HWND window = Runtime().window.Get();
    if (message.message != WM_KEYDOWN || !window) return false;
    if (message.hwnd != window && !IsChild(window, message.hwnd)) return false;
    if (KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU)) return false;
    switch (message.wParam) {
        case VK_TAB: MoveFocusInCycle(!KeyHeld(VK_SHIFT)); return true;
        case VK_ESCAPE:
            if (KeyHeld(VK_SHIFT)) return false;
            SendMessageA(window, WM_CLOSE, 0, 0);
            return true;
    }
    return false;
}

void RunMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (HandleWindowKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Runtime().quitCode = message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

}  // namespace runtime
