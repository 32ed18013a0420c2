// The stored window definition and its reader. Portable: the reader only
// parses and validates bytes; creating windows from the result is the Win32
// runtime's work. Every string_view points into the definition's bytes, which
// must outlive the result (the exe's resource does).
//
// The format is text in code page 936. Every line ends in "\n" or "\r\n", the
// last one too, so a cut-off definition never reads as complete. Lines that
// begin with '#', and lines of nothing but blanks (space, tab), are skipped.
// The first other line is exactly "KESTRUNE-WINDOW 1"; then comes the window's
// line, then up to kMaxUnits unit lines, then exactly "end"; after it only
// skipped lines. A NUL byte anywhere spoils the whole definition.
//
// A window or unit line is: type, name, then key=value pairs, all separated
// by blanks. The types are the GBK bytes of 窗口, 拖放对象, 按钮 and 编辑框. A
// name holds no '=' or '"' and is unique among the window and its units. A
// value is either bare (no blank, no '"', not empty) or in double quotes
// (anything but '"', CR and LF; may be empty). No key appears twice on a line,
// and a key the type does not know is an error.
//
//   left, top, width, height  every type, required; decimal int32, width and
//                             height not negative
//   text=...                  window, button, edit box
//   shown=0|1                 units; 1 when absent
//   tab=1..255                buttons; the place in the tab cycle, unique
//   font=H,W,WEIGHT           buttons, edit boxes; int32 height, width >= 0,
//                             weight 0..1000; absent: the default GUI font
//   colours=RRGGBB,RRGGBB     edit boxes; text, then background, in hex
//   accept=text,html,url,files  drop targets; any of them, each once
//   icon=NAME                 window; its icon resource
//   loaded=, destroyed=       window   } the value names the handler:
//   clicked=                  button   } [A-Za-z_][A-Za-z0-9_]*
//   changed=                  edit box }
//   text_dropped=, html_dropped=, url_dropped=, files_dropped=  drop targets
#pragma once

#include <stdint.h>

#include <string_view>

namespace core {

enum class UnitType : uint8_t { Window, DropTarget, Button, EditBox };

// Numbered window events; the definition binds a handler name to each.
enum class Event : uint8_t {
    Loaded,          // window
    Destroyed,       // window
    Clicked,         // button
    ContentChanged,  // edit box
    TextDropped,     // drop target
    HtmlDropped,     // drop target
    UrlDropped,      // drop target
    FilesDropped,    // drop target
    Count
};

// Accept switches of a drop target.
enum AcceptFlags : uint8_t {
    kAcceptText = 1,
    kAcceptHtml = 2,
    kAcceptUrl = 4,
    kAcceptFiles = 8,
};

struct FontDefinition {
    bool own = false;  // false: the system's default GUI font
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 0;
};

struct UnitDefinition {
    UnitType type = UnitType::Window;
    std::string_view name;  // e.g. the GBK bytes of "按钮1"
    std::string_view text;  // window title, caption or initial text
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool shown = true;
    uint8_t tabOrder = 0;           // 0: no tab stop; otherwise the place in the cycle
    uint8_t accept = 0;             // AcceptFlags, drop targets only
    FontDefinition font;            // buttons and edit boxes
    uint32_t textColour = 0;        // 0x00BBGGRR, edit boxes
    uint32_t backgroundColour = 0;  // 0x00BBGGRR, edit boxes
    bool hasColours = false;
    std::string_view icon;  // window: name of its icon resource; empty for none
    std::string_view handlers[static_cast<int>(Event::Count)];  // empty: unbound
};

constexpr int kMaxUnits = 32;

struct WindowDefinition {
    UnitDefinition window;
    UnitDefinition units[kMaxUnits];
    int unitCount = 0;
};

// Parses `bytes`; false when they are not a complete, well-formed definition
// (the caller then raises its fatal error). `out` is meaningful only on true.
bool ReadWindowDefinition(std::string_view bytes, WindowDefinition& out);

}  // namespace core
