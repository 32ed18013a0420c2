// Edit boxes with their one text line centred vertically: the space above and
// below the line becomes non-client area, painted in the box colour.
#include <windows.h>
#include <commctrl.h>

#include "runtime/runtime_state.h"

namespace runtime {
namespace {

int FontLineHeight(HWND edit) {
    const WindowDc dc(edit);
    const Selection font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc.Get(), &metrics);
    return metrics.tmHeight;
}

void CentreLine(const UnitState& unit, RECT& client) {
    const int spare = (client.bottom - client.top) - unit.lineHeight;
    if (spare <= 1) return;
    client.top += spare / 2;
    client.bottom -= spare - spare / 2;
}

void PaintBands(HWND edit, const UnitState& unit) {
    if (!unit.background) return;
    RECT window, client;
    GetWindowRect(edit, &window);
    GetClientRect(edit, &client);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    // Inside the one-line frame, outside the client area.
    InflateRect(&window, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
    const WindowDc dc(edit, true);
    ExcludeClipRect(dc.Get(), client.left, client.top, client.right, client.bottom);
    FillRect(dc.Get(), &window, static_cast<HBRUSH>(unit.background.Get()));
}

LRESULT CALLBACK EditBoxProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
    const UnitState& unit = *reinterpret_cast<const UnitState*>(data);
    switch (message) {
        case WM_NCCALCSIZE: {
            LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
            RECT& client = wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                  : *reinterpret_cast<RECT*>(lParam);
            CentreLine(unit, client);
            return result;
        }
        case WM_NCPAINT: {
            LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
            PaintBands(edit, unit);
            return result;
        }
        case WM_NCHITTEST: {
            // The bands belong to the box: a click there is a click in it.
            LRESULT hit = DefSubclassProc(edit, message, wParam, lParam);
            return hit == HTNOWHERE || hit == HTBORDER ? HTCLIENT : hit;
        }
        case WM_NCDESTROY: RemoveWindowSubclass(edit, EditBoxProc, 0); break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void PrepareEditBox(UnitState& unit) {
    const HWND edit = unit.hwnd;
    unit.lineHeight = FontLineHeight(edit);
    SetWindowSubclass(edit, EditBoxProc, 0, reinterpret_cast<DWORD_PTR>(&unit));
    // The one-line border is added only now, so the window manager draws it
    // outside the centred line. An edit control created with WS_BORDER may
    // draw its frame inside its client area instead (Wine's does).
    SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | WS_BORDER);
    SetWindowPos(edit, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace runtime
