// The driver's commands for the start window's units, named as the window
// definition names them: their texts, places, styles and the focus.
#include "driver.h"

namespace driver {
namespace {

// The class of the window the runtime makes for a unit of the type; null
// for a type without one.
const char* ClassForType(core::UnitType type) {
    switch (type) {
        case core::UnitType::Button: return "Button";
        case core::UnitType::EditBox: return "Edit";
        default: return nullptr;
    }
}

}  // namespace

HWND Unit(const Request& r) {
    if (r.args.size() < 2) {
        Reply("err usage: %s <unit>", r.args[0].text.c_str());
        return nullptr;
    }
    HWND main = MainWindow();
    if (!main) return nullptr;
    const std::vector<DefinedUnit>* units = UnitsOf(*g_current);
    if (!units) return nullptr;
    const std::string& name = r.args[1].text;
    for (size_t i = 0; i < units->size(); ++i) {
        const DefinedUnit& unit = (*units)[i];
        if (unit.name != name) continue;
        const char* cls = ClassForType(unit.type);
        HWND h = cls ? GetDlgItem(main, static_cast<int>(i + 1)) : nullptr;
        if (!h) {
            Reply("err unit %s has no window", Hex(name).c_str());
            return nullptr;
        }
        if (lstrcmpiA(ClassOf(h).c_str(), cls) != 0) {
            Reply("err the window of unit %s is a %s, not a %s", Hex(name).c_str(),
                  ClassOf(h).c_str(), cls);
            return nullptr;
        }
        return h;
    }
    Reply("err no unit %s in the definition", Hex(name).c_str());
    return nullptr;
}

void CmdText(const Request& r) {
    HWND unit = Unit(r);
    if (!unit) return;
    std::string text;
    if (!TextOf(unit, &text)) {
        Reply("err WM_GETTEXT failed");
        return;
    }
    Reply("ok %s", Hex(text).c_str());
}

void CmdVisible(const Request& r) {
    HWND unit = Unit(r);
    if (!unit) return;
    Reply("ok %d", IsWindowVisible(unit) ? 1 : 0);
}

void CmdUnitRect(const Request& r) {
    HWND unit = Unit(r);
    if (!unit) return;
    RECT rect;
    GetWindowRect(unit, &rect);
    MapWindowPoints(nullptr, g_current->window, reinterpret_cast<POINT*>(&rect), 2);
    ReplyRect(rect);
}

void CmdClass(const Request& r) {
    HWND unit = Unit(r);
    if (!unit) return;
    Reply("ok %s", ClassOf(unit).c_str());
}

namespace {

// "style" / "exstyle": of the start window, or of a unit when one is named.
void ReplyStyle(const Request& r, int index) {
    HWND target = r.args.size() > 1 ? Unit(r) : MainWindow();
    if (!target) return;
    Reply("ok 0x%08lx", static_cast<unsigned long>(GetWindowLongA(target, index)));
}

}  // namespace

void CmdStyle(const Request& r) { ReplyStyle(r, GWL_STYLE); }
void CmdExStyle(const Request& r) { ReplyStyle(r, GWL_EXSTYLE); }

// The unit that has the focus in the program's GUI thread, by its name;
// "window" for the start window itself, "none" when nothing has the focus,
// "elsewhere" for any other window. Then whether the start window is the
// foreground window.
void CmdFocus(const Request&) {
    HWND main = MainWindow();
    if (!main) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) {
        Reply("err GetGUIThreadInfo failed: %lu", GetLastError());
        return;
    }
    const std::vector<DefinedUnit>* units = UnitsOf(*g_current);
    if (!units) return;
    std::string focus = "elsewhere";
    if (!info.hwndFocus) {
        focus = "none";
    } else if (info.hwndFocus == main) {
        focus = "window";
    } else if (GetParent(info.hwndFocus) == main) {
        const int id = GetDlgCtrlID(info.hwndFocus);
        if (id >= 1 && static_cast<size_t>(id) <= units->size()) focus = Hex((*units)[id - 1].name);
    }
    Reply("ok %s %d", focus.c_str(), GetForegroundWindow() == main ? 1 : 0);
}

}  // namespace driver
