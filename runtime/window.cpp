// The start window: its creation from the definition, its window procedure
// and the events its units raise. Edit boxes add a subclass procedure of
// their own (edit_box.cpp), which centres their one line and paints the
// bands around it.
#include <windows.h>

#include "runtime/runtime_state.h"
#include "runtime/testing_hooks.h"

namespace runtime {
namespace {

constexpr char kWindowClass[] = "KestruneWindow";
constexpr char kLoadWindowFailed[] = "载入启动窗口失败";

// One instance serves the whole program and is reached through Runtime(). Its members are
// destroyed at program exit in reverse order of declaration, so the order of fields in
// RuntimeState is part of the shutdown logic.
RuntimeState g_runtime;

// An exact, case-sensitive comparison. The name must not be null, since building a string_view
// from it reads up to its NUL.
bool NameIs(const core::UnitDefinition& unit, const char* name) {
    return unit.name == std::string_view(name);
}

// Runs on WM_DESTROY, when the child controls still exist. The Destroyed handler goes first, while
// rt.window is still set and windowGone still false, so it can still read and write units by name.
// Once a fatal error has begun, RaiseEvent skips the handler but the drop targets are still given
// up.
void OnWindowDestroy() {
    RuntimeState& rt = Runtime();
    RaiseEvent(rt.windowHandlers, core::Event::Destroyed);
    // The units go with the window: drop targets are revoked here, before
    // the window's destruction completes and the quit message is posted.
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        rt.units[i].dropTarget.Reset();
    }
}

// Runs on WM_NCDESTROY, the last message the window receives. A control may still use its font
// until it is destroyed, which is why the GDI objects are released here and not in
// OnWindowDestroy.
void OnWindowGone() {
    RuntimeState& rt = Runtime();
    // Child controls are gone by now, so their fonts and brushes can go too.
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        UnitState& unit = rt.units[i];
        // Cleared so that UnitFromWindow cannot match a stale handle, which Windows may later give
        // to another window.
        unit.hwnd = nullptr;
        unit.font.Reset();
        unit.background.Reset();
    }
    rt.window.Release();  // already destroyed: nothing left to close
    // From here EventsReachHandlers answers false and FindUnit gives null for a known name, which
    // turns a running handler's later property calls into no-ops.
    rt.windowGone = true;
    rt.rememberedFocus = nullptr;
    rt.icon.Reset();
    // The 0 travels as the quit message's wParam, and RunMessageLoop stores it as quitCode.
    PostQuitMessage(0);  // the start window is the program's only window
}

// Turns a control's notification into its unit's event. EN_CHANGE is ignored while SetUnitText is
// writing to the same unit, because that function raises ContentChanged itself; without the test
// one write would raise the event twice. A change in another edit box during that write still
// counts.
void OnCommand(HWND control, WORD code) {
    UnitState* unit = UnitFromWindow(control);
    if (!unit) return;
    if (unit->definition->type == core::UnitType::Button && code == BN_CLICKED) {
        RaiseEvent(unit->handlers, core::Event::Clicked);
    } else if (unit->definition->type == core::UnitType::EditBox && code == EN_CHANGE &&
               Runtime().writingText != unit) {
        RaiseEvent(unit->handlers, core::Event::ContentChanged);
    }
}

// Gives 0 for a control without a brush of its own, and WindowProc then leaves the colours to
// DefWindowProcA. The returned brush still belongs to the unit, so it has to live as long as the
// control.
LRESULT OnControlColour(HDC dc, HWND control) {
    UnitState* unit = UnitFromWindow(control);
    if (!unit || !unit->background) return 0;
    SetTextColor(dc, unit->definition->textColour);
    SetBkColor(dc, unit->definition->backgroundColour);
    return reinterpret_cast<LRESULT>(unit->background.Get());
}

void PassFocusOn(HWND window) {
    RuntimeState& rt = Runtime();
    HWND target = rt.rememberedFocus;
    // Used once: the handle is forgotten before it is tested, so a later WM_SETFOCUS without a new
    // deactivation starts from the tab cycle. The tests below cover a control that was hidden,
    // disabled or destroyed in the meantime.
    rt.rememberedFocus = nullptr;
    if (!target || !IsWindow(target) || !IsChild(window, target) || !IsWindowVisible(target) ||
        !IsWindowEnabled(target)) {
        target = FirstInTabCycle();
    }
    if (target) SetFocus(target);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // A non-zero lParam is the control's handle; menu and accelerator commands carry 0 and
            // are dropped.
            if (lParam) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_CTLCOLOREDIT:
            if (LRESULT brush = OnControlColour(reinterpret_cast<HDC>(wParam),
                                                reinterpret_cast<HWND>(lParam))) {
                return brush;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // The focus is still on the child when the deactivation arrives, so this is the
                // moment to note it for PassFocusOn.
                if (focus && IsChild(hwnd, focus)) Runtime().rememberedFocus = focus;
            }
            break;  // activation sets the focus to the window: WM_SETFOCUS below
        case WM_SETFOCUS: PassFocusOn(hwnd); return 0;
        case WM_LBUTTONDOWN: {
            // A press on the background moves the window like one on its caption.
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(hwnd, &at);
            // The capture has to be free before the caption press is sent, as the system's move
            // loop takes the mouse for itself.
            ReleaseCapture();
            SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
            return 0;
        }
        case WM_DESTROY: OnWindowDestroy(); return 0;
        // Breaks rather than returns, so that DefWindowProcA still does its own clean-up for the
        // window.
        case WM_NCDESTROY: OnWindowGone(); break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass(RuntimeState& rt) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = rt.instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    // A class left from an earlier load is accepted, so loading the window again does not fail
    // here.
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window's icon from the definition, else the program file's icon.
HICON LoadWindowIcon(const RuntimeState& rt) {
    const std::string_view name = rt.definition.window.icon;
    char resource[64] = "DEFAULT_ICON";
    int size = 0;  // the program file's icon at the system's size
    // The name must leave room for its NUL: up to 63 characters fit. An empty or longer name keeps
    // DEFAULT_ICON. The icon is loaded without LR_SHARED, so the caller owns it and must destroy
    // it.
    if (!name.empty() && name.size() < sizeof resource) {
        memcpy(resource, name.data(), name.size());
        resource[name.size()] = '\0';
        size = 48;
    }
    return static_cast<HICON>(
        LoadImageA(rt.instance, resource, IMAGE_ICON, size, size, size ? 0 : LR_DEFAULTSIZE));
}

HFONT CreateUnitFont(const core::FontDefinition& font) {
    return CreateFontA(font.height, font.width, 0, 0, font.weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, nullptr);
}

// Needs rt.window and the unit's definition to be set already. Controls are created without
// WS_VISIBLE; LoadWindow shows them once all units exist. False means that the control could not
// be created.
bool CreateUnit(RuntimeState& rt, int index) {
    UnitState& unit = rt.units[index];
    const core::UnitDefinition& def = *unit.definition;
    unit.left = def.left;
    unit.top = def.top;
    if (def.type == core::UnitType::DropTarget) {
        // The unit takes over the new object's one reference. No control is made, so hwnd stays
        // null, and the place is kept in left and top.
        unit.dropTarget.Reset(CreateDropTarget(unit));
        return true;
    }
    const char* className = "BUTTON";
    DWORD style = WS_CHILD;
    if (def.type == core::UnitType::Button) {
        style |= BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
        if (def.tabOrder) style |= WS_TABSTOP;
    } else {
        className = "EDIT";
        style |= ES_LEFT | ES_AUTOHSCROLL;
    }
    core::Text caption(def.text);
    // The control's identifier is index + 1, so unit 0 gets 1 and none gets 0. unit.hwnd is set
    // after the call returns, so a notification sent during creation finds no unit and raises no
    // event.
    unit.hwnd = CreateWindowExA(0, className, caption.c_str(), style, def.left, def.top, def.width,
                                def.height, rt.window.Get(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(index + 1)),
                                rt.instance, nullptr);
    if (!unit.hwnd) return false;
    // The stock font is the fallback, also when creating the unit's own font fails. It belongs to
    // the system and is therefore never put into unit.font, which would delete it.
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    if (def.font.own) {
        unit.font.Reset(CreateUnitFont(def.font));
        if (unit.font) font = unit.font.Get();
    }
    SendMessageA(unit.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (def.type == core::UnitType::EditBox) {
        if (def.hasColours) unit.background.Reset(CreateSolidBrush(def.backgroundColour));
        PrepareEditBox(unit);
    }
    return true;
}

}  // namespace

RuntimeState& Runtime() { return g_runtime; }

// Where two units share a name, the first in definition order wins. FatalError does not return, so
// the end of the function needs no return value.
UnitState* FindUnit(const char* name) {
    RuntimeState& rt = Runtime();
    if (rt.window || rt.windowGone) {
        for (int i = 0; i < rt.definition.unitCount; ++i) {
            if (NameIs(*rt.units[i].definition, name)) return rt.window ? &rt.units[i] : nullptr;
        }
    }
    FatalError(kNotLoaded, name);
}

UnitState* UnitFromWindow(HWND hwnd) {
    RuntimeState& rt = Runtime();
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        if (rt.units[i].hwnd == hwnd) return &rt.units[i];
    }
    return nullptr;
}

#ifdef KESTRUNE_TESTING
namespace test_hooks {
namespace {
EventObserver g_observer = nullptr;
}  // namespace
void ObserveEvents(EventObserver observer) { g_observer = observer; }
}  // namespace test_hooks
#endif

bool EventsReachHandlers() {
    const RuntimeState& rt = Runtime();
    return !rt.windowGone && !rt.fatalErrorBegun;
}

void RaiseEvent(const BoundHandlers& handlers, core::Event event, const core::Text* argument) {
    if (!EventsReachHandlers()) return;
#ifdef KESTRUNE_TESTING
    if (test_hooks::g_observer) {
        RuntimeState& rt = Runtime();
        std::string_view unit = rt.definition.window.name;
        for (int i = 0; i < rt.definition.unitCount; ++i) {
            // The source is recognised by the address of its handler table, so callers must pass
            // the unit's own BoundHandlers; a copy would be reported under the window's name.
            if (&rt.units[i].handlers == &handlers) unit = rt.units[i].definition->name;
        }
        test_hooks::g_observer(unit, event);
    }
#endif
    const int e = static_cast<int>(event);
    // BindHandler fills one of the two tables for an event, depending on its kind, so at most one
    // handler runs. An event without a handler does nothing.
    if (handlers.plain[e]) {
        handlers.plain[e]();
    } else if (handlers.dropped[e]) {
        const core::Text empty;
        handlers.dropped[e](argument ? *argument : empty);
    }
}

void LoadWindow(const char* windowName) {
    RuntimeState& rt = Runtime();
    const core::UnitDefinition& def = rt.definition.window;
    // RuntimeStartup must have run, as it sets definitionRead and the instance. The class is
    // registered last, after the cheaper tests have passed.
    if (!rt.definitionRead || rt.window || !NameIs(def, windowName) || !RegisterWindowClass(rt)) {
        FatalError(kLoadWindowFailed, windowName);
    }
    // Centred on the primary screen, the task bar not taken into account.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - def.width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - def.height) / 2;
    rt.windowGone = false;
    core::Text title(def.text);
    rt.window.Reset(CreateWindowExA(0, kWindowClass, title.c_str(),
                                    WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, left, top, def.width,
                                    def.height, nullptr, nullptr, rt.instance, nullptr));
    if (!rt.window) FatalError(kLoadWindowFailed, windowName);
    rt.icon.Reset(LoadWindowIcon(rt));
    if (rt.icon) {
        // WM_SETICON does not take ownership: rt.icon keeps the handle, which serves both sizes,
        // until OnWindowGone.
        SendMessageA(rt.window.Get(), WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(rt.icon.Get()));
        SendMessageA(rt.window.Get(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(rt.icon.Get()));
    }
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        rt.units[i].definition = &rt.definition.units[i];
        if (!CreateUnit(rt, i)) FatalError(kLoadWindowFailed, rt.definition.units[i].name);
    }
    for (int i = 0; i < rt.definition.unitCount; ++i) {
        UnitState& unit = rt.units[i];
        unit.shown = unit.definition->shown;
        if (unit.hwnd && unit.shown) ShowWindow(unit.hwnd, SW_SHOWNA);
    }
    // Raised before the window is shown, so texts, places and visibility set by the handler are in
    // effect at the first paint.
    RaiseEvent(rt.windowHandlers, core::Event::Loaded);
    ShowWindow(rt.window.Get(), SW_SHOW);
    UpdateWindow(rt.window.Get());
}

// The window's own name is tried before the units'. After a close, a known name gives 0. A drop
// target has no native handle, so asking for one while the window exists is a fatal error.
intptr_t UnitWindowHandle(const char* unit) {
    RuntimeState& rt = Runtime();
    if ((rt.window || rt.windowGone) && NameIs(rt.definition.window, unit)) {
        return reinterpret_cast<intptr_t>(rt.window.Get());
    }
    const UnitState* found = FindUnit(unit);
    if (!found) return 0;
    if (!found->hwnd) FatalError(kNotLoaded, unit);
    return reinterpret_cast<intptr_t>(found->hwnd);
}

}  // namespace runtime
