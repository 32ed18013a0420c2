// libFuzzer harness for the window definition reader: any bytes are either
// refused or give a definition that keeps every promise the runtime relies
// on, the same one each time, and the same one with CRLF line ends.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "core/window_definition.h"

namespace {

using core::UnitDefinition;
using core::UnitType;
using core::WindowDefinition;

// Bounds both loops over a unit's handlers. An event added to the enum also needs a case in
// MayBind, or the first definition that binds it aborts the run.
constexpr int kEvents = static_cast<int>(core::Event::Count);

// Calls abort instead of using assert, so a build with NDEBUG keeps the checks; libFuzzer reports
// the abort as a crash and saves the input.
void Check(bool ok) {
    if (!ok) abort();
}

// An empty view passes wherever it points, since it may hold a null pointer. Otherwise the part
// may end exactly where the whole ends: 4 bytes at offset 6 of a 10-byte input pass, 5 bytes there
// do not.
bool Inside(std::string_view part, std::string_view whole) {
    if (part.empty()) return true;
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Spells out the ASCII ranges, so the locale has no say in the answer. A digit passes from the
// second byte on: "a1" is an identifier, "1a" and the empty name are not.
bool IsIdentifier(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(i > 0 && digit)) return false;
    }
    return true;
}

// The set comes with its length, not as a C string, so that callers can count the literal's
// closing NUL in and have NUL bytes refused as well.
bool HoldsAny(std::string_view text, const char* bytes, size_t count) {
    for (char c : text) {
        if (memchr(bytes, c, count)) return true;
    }
    return false;
}

// The events each type may bind.
bool MayBind(UnitType type, int event) {
    using core::Event;
    // Without a default label a compiler can warn when an event has no case here.
    switch (static_cast<Event>(event)) {
        case Event::Loaded:
        case Event::Destroyed: return type == UnitType::Window;
        case Event::Clicked: return type == UnitType::Button;
        case Event::ContentChanged: return type == UnitType::EditBox;
        case Event::TextDropped:
        case Event::HtmlDropped:
        case Event::UrlDropped:
        case Event::FilesDropped: return type == UnitType::DropTarget;
        case Event::Count: break;
    }
    return false;
}

void CheckUnit(const UnitDefinition& unit, std::string_view input) {
    Check(Inside(unit.name, input) && Inside(unit.text, input) && Inside(unit.icon, input));
    Check(!unit.name.empty() && !HoldsAny(unit.name, "=\" \t\r\n", 7));
    Check(!HoldsAny(unit.text, "\"\r\n", 4));  // the NUL in the set too
    Check(unit.width >= 0 && unit.height >= 0);
    Check(unit.type == UnitType::Button || unit.tabOrder == 0);
    Check(unit.accept <= 15 && (unit.type == UnitType::DropTarget || unit.accept == 0));
    Check(unit.type != UnitType::DropTarget || unit.text.empty());
    Check(unit.type == UnitType::Window || unit.icon.empty());
    Check(unit.type != UnitType::Window || unit.shown);
    // A unit without its own font must hold zeros. The definitions are reused from run to run, so
    // this also catches numbers left over from an earlier input.
    if (unit.font.own) {
        Check(unit.type == UnitType::Button || unit.type == UnitType::EditBox);
        Check(unit.font.width >= 0 && unit.font.weight >= 0 && unit.font.weight <= 1000);
    } else {
        Check(unit.font.height == 0 && unit.font.width == 0 && unit.font.weight == 0);
    }
    // Zero is a valid colour value here, so hasColours alone tells a chosen 0 from no colours.
    if (unit.hasColours) {
        Check(unit.type == UnitType::EditBox);
        Check(unit.textColour <= 0xFFFFFF && unit.backgroundColour <= 0xFFFFFF);
    } else {
        Check(unit.textColour == 0 && unit.backgroundColour == 0);
    }
    for (int e = 0; e < kEvents; ++e) {
        if (unit.handlers[e].empty()) continue;
        Check(Inside(unit.handlers[e], input));
        Check(IsIdentifier(unit.handlers[e]) && MayBind(unit.type, e));
    }
}

// `samePlace`: the views must point at the same bytes, not just equal ones.
bool SameView(std::string_view a, std::string_view b, bool samePlace) {
    // An empty view has no bytes to share, so its pointer does not count. For the rest a == b has
    // already matched the lengths, and equal starts settle the place.
    return a == b && (!samePlace || a.data() == b.data() || a.empty());
}

bool SameUnit(const UnitDefinition& a, const UnitDefinition& b, bool samePlace) {
    if (a.type != b.type || a.left != b.left || a.top != b.top || a.width != b.width ||
        a.height != b.height || a.shown != b.shown || a.tabOrder != b.tabOrder ||
        a.accept != b.accept || a.font.own != b.font.own || a.font.height != b.font.height ||
        a.font.width != b.font.width || a.font.weight != b.font.weight ||
        a.textColour != b.textColour || a.backgroundColour != b.backgroundColour ||
        a.hasColours != b.hasColours)
        return false;
    if (!SameView(a.name, b.name, samePlace) || !SameView(a.text, b.text, samePlace) ||
        !SameView(a.icon, b.icon, samePlace))
        return false;
    for (int e = 0; e < kEvents; ++e) {
        if (!SameView(a.handlers[e], b.handlers[e], samePlace)) return false;
    }
    return true;
}

bool SameDefinition(const WindowDefinition& a, const WindowDefinition& b, bool samePlace) {
    // The counts are compared first, so the loop's bound holds for both arrays. Units past the
    // count are not looked at and may hold anything.
    if (a.unitCount != b.unitCount || !SameUnit(a.window, b.window, samePlace)) return false;
    for (int i = 0; i < a.unitCount; ++i) {
        if (!SameUnit(a.units[i], b.units[i], samePlace)) return false;
    }
    return true;
}

// Static: each definition is several kilobytes, too big to want on the stack
// of every run.
WindowDefinition first, second, crlf;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!core::ReadWindowDefinition(input, first)) return 0;

    Check(memchr(input.data(), '\0', input.size()) == nullptr);
    Check(input.back() == '\n');
    Check(first.window.type == UnitType::Window);
    CheckUnit(first.window, input);
    Check(first.unitCount >= 0 && first.unitCount <= core::kMaxUnits);
    for (int i = 0; i < first.unitCount; ++i) {
        const UnitDefinition& unit = first.units[i];
        Check(unit.type != UnitType::Window);
        CheckUnit(unit, input);
        Check(unit.name != first.window.name);
        // Compares each pair of units once. Tab order 0 may repeat, other values may not: 0, 0, 1,
        // 2 pass, and 0, 1, 1 abort.
        for (int j = 0; j < i; ++j) {
            Check(unit.name != first.units[j].name);
            Check(unit.tabOrder == 0 || unit.tabOrder != first.units[j].tabOrder);
        }
    }

    Check(core::ReadWindowDefinition(input, second));
    Check(SameDefinition(first, second, true));

    // Line ends are not content: with every LF made CRLF the definition reads
    // the same, unless the input already had CRs to double.
    if (!memchr(input.data(), '\r', input.size())) {
        // The views in `crlf` point into this string, so the comparison has to come before the
        // block ends and frees it. They lie in another buffer than those in `first`, hence the
        // comparison by content alone.
        std::string converted;
        for (char c : input) {
            if (c == '\n') converted += '\r';
            converted += c;
        }
        Check(core::ReadWindowDefinition(converted, crlf));
        Check(SameDefinition(first, crlf, false));
    }
    return 0;
}
