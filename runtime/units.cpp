// Unit properties reached by name: text, visibility, left and top. Once the
// window is gone, reads give the empty text or 0 and writes do nothing, so a
// handler that a close overtook ends without touching anything.
#include <windows.h>

#include "runtime/runtime_state.h"
#include "core/text_ops.h"

namespace runtime {
namespace {

POINT PlaceInWindow(const UnitState& unit) {
    if (!unit.hwnd) return {unit.left, unit.top};
    RECT rect;
    GetWindowRect(unit.hwnd, &rect);
    MapWindowPoints(nullptr, GetParent(unit.hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top};
}

void MoveUnit(UnitState& unit, int32_t left, int32_t top) {
    unit.left = left;
    unit.top = top;
    if (unit.hwnd) {
        SetWindowPos(unit.hwnd, nullptr, left, top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

core::Text GetUnitText(const char* name) {
    const UnitState* found = FindUnit(name);
    if (!found || !found->hwnd) return core::Text();
    const UnitState& unit = *found;
    // Most texts fit a small buffer: one read, without asking the length
    // first. Only with room left for one more double-byte character and its
    // NUL is the text known to be whole.
    char shortText[512];
    const int got = GetWindowTextA(unit.hwnd, shortText, sizeof shortText);
    if (got + 2 < static_cast<int>(sizeof shortText)) {
        return core::Text(std::string_view(shortText, got > 0 ? static_cast<size_t>(got) : 0));
    }
    // The length may overstate what a double-byte text gives back.
    const int room = GetWindowTextLengthA(unit.hwnd);
    if (room <= 0) return core::Text();  // emptied meanwhile, or no answer
    core::Text text = core::Text::WithRoom(static_cast<size_t>(room));
    const int copied = GetWindowTextA(unit.hwnd, text.data(), room + 1);
    text.Truncate(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

void SetUnitText(const char* name, const char* text) {
    UnitState* found = FindUnit(name);
    if (!found || !found->hwnd) return;
    UnitState& unit = *found;
    RuntimeState& rt = Runtime();
    rt.writingText = &unit;
    SetWindowTextA(unit.hwnd, text ? text : "");
    rt.writingText = nullptr;
    // Exactly once per write, whatever the control itself reports.
    if (unit.definition->type == core::UnitType::EditBox) {
        RaiseEvent(unit.handlers, core::Event::ContentChanged);
    }
}

void SetUnitVisible(const char* name, bool shown) {
    UnitState* unit = FindUnit(name);
    if (!unit) return;
    unit->shown = shown;
    if (unit->hwnd) ShowWindow(unit->hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

int32_t GetUnitLeft(const char* name) {
    const UnitState* unit = FindUnit(name);
    return unit ? PlaceInWindow(*unit).x : 0;
}

int32_t GetUnitTop(const char* name) {
    const UnitState* unit = FindUnit(name);
    return unit ? PlaceInWindow(*unit).y : 0;
}

void SetUnitLeft(const char* name, int32_t left) {
    UnitState* unit = FindUnit(name);
    if (unit) MoveUnit(*unit, core::ClampCoordinate(left), PlaceInWindow(*unit).y);
}

void SetUnitTop(const char* name, int32_t top) {
    UnitState* unit = FindUnit(name);
    if (unit) MoveUnit(*unit, PlaceInWindow(*unit).x, core::ClampCoordinate(top));
}

}  // namespace runtime
