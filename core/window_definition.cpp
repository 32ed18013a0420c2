// Reads the stored window definition (format in window_definition.h).
//
// The parser works byte by byte on GBK text. That is sound because every
// byte it looks for (blank, tab, '"', '=', ',', '#', CR, LF) is below 0x40,
// and a GBK trail byte never is, so none of them can sit inside a character.
#include "core/window_definition.h"

#include <string.h>

namespace core {
namespace {

using Bytes = std::string_view;

// Compared with a whole line, so a trailing blank or another digit at the end makes the definition
// unreadable.
constexpr Bytes kMagic = "KESTRUNE-WINDOW 1";
constexpr Bytes kEndLine = "end";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// --- Lines ----------------------------------------------------------------

enum class LineStep { Line, Finished, Broken };

// Takes the next line from bytes[pos..]. A line without its line break means
// the definition was cut off; a CR that does not end a line is not allowed.
LineStep NextLine(Bytes bytes, size_t& pos, Bytes& line) {
    // Only a definition that ends right behind a line break gets here cleanly. An empty one does
    // so at once, and ReadWindowDefinition then fails because it still expects the magic line.
    if (pos >= bytes.size()) return LineStep::Finished;
    const char* start = bytes.data() + pos;
    size_t rest = bytes.size() - pos;
    const void* lf = memchr(start, '\n', rest);
    if (!lf) return LineStep::Broken;
    size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
    pos += length + 1;
    // One CR is dropped, after pos has already moved by the full length. "a\r\n" gives "a", while
    // "a\r\r\n" keeps a CR and is refused by the next check.
    if (length > 0 && start[length - 1] == '\r') --length;
    if (memchr(start, '\r', length)) return LineStep::Broken;
    line = Bytes(start, length);
    return LineStep::Line;
}

// A '#' counts only in the first column. An indented one is not a comment: the line goes on to the
// parser and fails there. An empty line falls through the loop and is skipped.
bool IsSkipped(Bytes line) {
    if (!line.empty() && line[0] == '#') return true;
    for (char c : line) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// --- Values ---------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes an optional '-' and then decimal digits only, so "", "-", "+5" and " 5" all fail. Leading
// zeros pass. `out` is written only on success.
bool ParseInt32(Bytes value, int32_t low, int32_t high, int32_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && value[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == value.size()) return false;
    // Accumulate the magnitude in 64 bits; stop as soon as it leaves int32.
    int64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        if (!IsDigit(value[i])) return false;
        magnitude = magnitude * 10 + (value[i] - '0');
        // The limit is one above the greatest int32, so that -2147483648 can still be read; a
        // positive 2147483648 passes here and is refused by the range check below. Testing after
        // each digit keeps the 64-bit sum far from overflow, however long the digits run.
        if (magnitude > 2147483648LL) return false;
    }
    int64_t number = negative ? -magnitude : magnitude;
    if (number < low || number > high) return false;
    out = static_cast<int32_t>(number);
    return true;
}

// Written as a subtraction because 2147483648 does not fit an int, so negating that literal would
// not give an int.
constexpr int32_t kInt32Min = -2147483647 - 1;
constexpr int32_t kInt32Max = 2147483647;

// Splits off the part of `rest` before the next comma; false when none is left.
bool NextListItem(Bytes& rest, bool& more, Bytes& item) {
    // `more` tells "the last item was handed out" from "an empty item is left". So "a," yields "a"
    // and then an empty item, and an empty list yields one empty item, which the callers then
    // refuse as a value.
    if (!more) return false;
    size_t comma = rest.find(',');
    if (comma == Bytes::npos) {
        item = rest;
        rest = Bytes();
        more = false;
    } else {
        item = Bytes(rest.data(), comma);
        rest = Bytes(rest.data() + comma + 1, rest.size() - comma - 1);
    }
    return true;
}

// Reads "height,width,weight": "-12,0,400" gives height -12, width 0 and weight 400. A bad later
// part leaves the earlier fields written, but `own` is set only when all three are good.
bool ParseFont(Bytes value, FontDefinition& font) {
    Bytes parts[3];
    int count = 0;
    bool more = true;
    Bytes item;
    while (NextListItem(value, more, item)) {
        // Tested before the store, since a fourth item would be written behind the end of parts.
        if (count == 3) return false;
        parts[count++] = item;
    }
    if (count != 3) return false;
    if (!ParseInt32(parts[0], kInt32Min, kInt32Max, font.height)) return false;
    if (!ParseInt32(parts[1], 0, kInt32Max, font.width)) return false;
    if (!ParseInt32(parts[2], 0, 1000, font.weight)) return false;
    font.own = true;
    return true;
}

// Gives 0 to 15, or -1 for any other byte. ParseColour must test for -1 before it casts to
// unsigned.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "RRGGBB" into the system's colour word 0x00BBGGRR.
bool ParseColour(Bytes value, uint32_t& colour) {
    if (value.size() != 6) return false;
    uint32_t channels[3];
    for (size_t i = 0; i < 3; ++i) {
        int high = HexDigit(value[2 * i]);
        int low = HexDigit(value[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        channels[i] = static_cast<uint32_t>(high * 16 + low);
    }
    // "FF8000" gives channels 255, 128 and 0, hence 0x000080FF: red ends up in the lowest byte.
    colour = channels[0] | (channels[1] << 8) | (channels[2] << 16);
    return true;
}

bool ParseColours(Bytes value, UnitDefinition& unit) {
    // Six digits, a comma and six digits make 13. With the length fixed, the offsets 0 and 7 below
    // stay inside the value.
    if (value.size() != 13 || value[6] != ',') return false;
    if (!ParseColour(Bytes(value.data(), 6), unit.textColour)) return false;
    if (!ParseColour(Bytes(value.data() + 7, 6), unit.backgroundColour)) return false;
    unit.hasColours = true;
    return true;
}

bool ParseAccept(Bytes value, uint8_t& accept) {
    struct Switch {
        Bytes name;
        uint8_t flag;
    };
    static constexpr Switch kSwitches[] = {
        {"text", kAcceptText},
        {"html", kAcceptHtml},
        {"url", kAcceptUrl},
        {"files", kAcceptFiles},
    };
    uint8_t flags = 0;
    bool more = true;
    Bytes item;
    while (NextListItem(value, more, item)) {
        uint8_t flag = 0;
        for (const Switch& s : kSwitches) {
            if (item == s.name) flag = s.flag;
        }
        // A flag of 0 means no name matched, which covers unknown and empty items alike. The
        // second test refuses a repeat such as "text,text".
        if (flag == 0 || (flags & flag)) return false;
        flags = static_cast<uint8_t>(flags | flag);
    }
    accept = flags;
    return true;
}

// ASCII letters, digits and '_', with no digit in first place. Only the form is checked here, not
// whether a handler of that name exists.
bool IsIdentifier(Bytes value) {
    if (value.empty()) return false;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && IsDigit(c))) return false;
    }
    return true;
}

// --- Keys -----------------------------------------------------------------

enum class Key : uint8_t {
    Left,
    Top,
    Width,
    Height,
    Text,
    Shown,
    Tab,
    Font,
    Colours,
    Accept,
    Icon,
    // Shared by all the handler rules; the rule's event tells them apart.
    Handler
};

constexpr unsigned TypeBit(UnitType type) { return 1u << static_cast<unsigned>(type); }

constexpr unsigned kAnyType = TypeBit(UnitType::Window) | TypeBit(UnitType::DropTarget) |
                              TypeBit(UnitType::Button) | TypeBit(UnitType::EditBox);
// The window's own line may not hold a key limited to this mask, such as "shown".
constexpr unsigned kAnyUnit = kAnyType & ~TypeBit(UnitType::Window);

struct KeyRule {
    Bytes name;
    Key key;
    unsigned types;  // TypeBit of each type that knows the key
    Event event;     // Handler keys only
};

// Order matters: a rule's index is its bit in ParseUnitLine's `seen`, and the first four are the
// required keys. Event::Count fills the event of rules that bind no handler.
constexpr KeyRule kKeyRules[] = {
    {"left", Key::Left, kAnyType, Event::Count},
    {"top", Key::Top, kAnyType, Event::Count},
    {"width", Key::Width, kAnyType, Event::Count},
    {"height", Key::Height, kAnyType, Event::Count},
    {"text", Key::Text,
     TypeBit(UnitType::Window) | TypeBit(UnitType::Button) | TypeBit(UnitType::EditBox),
     Event::Count},
    {"shown", Key::Shown, kAnyUnit, Event::Count},
    {"tab", Key::Tab, TypeBit(UnitType::Button), Event::Count},
    {"font", Key::Font, TypeBit(UnitType::Button) | TypeBit(UnitType::EditBox), Event::Count},
    {"colours", Key::Colours, TypeBit(UnitType::EditBox), Event::Count},
    {"accept", Key::Accept, TypeBit(UnitType::DropTarget), Event::Count},
    {"icon", Key::Icon, TypeBit(UnitType::Window), Event::Count},
    {"loaded", Key::Handler, TypeBit(UnitType::Window), Event::Loaded},
    {"destroyed", Key::Handler, TypeBit(UnitType::Window), Event::Destroyed},
    {"clicked", Key::Handler, TypeBit(UnitType::Button), Event::Clicked},
    {"changed", Key::Handler, TypeBit(UnitType::EditBox), Event::ContentChanged},
    {"text_dropped", Key::Handler, TypeBit(UnitType::DropTarget), Event::TextDropped},
    {"html_dropped", Key::Handler, TypeBit(UnitType::DropTarget), Event::HtmlDropped},
    {"url_dropped", Key::Handler, TypeBit(UnitType::DropTarget), Event::UrlDropped},
    {"files_dropped", Key::Handler, TypeBit(UnitType::DropTarget), Event::FilesDropped},
};

constexpr int kKeyRuleCount = static_cast<int>(sizeof(kKeyRules) / sizeof(kKeyRules[0]));
static_assert(kKeyRuleCount <= 32, "one bit of a uint32_t per key");

// Bits of kKeyRules that every line must hold: left, top, width, height.
constexpr uint32_t kRequiredKeys = 0xF;
static_assert(kKeyRules[0].key == Key::Left && kKeyRules[1].key == Key::Top &&
                  kKeyRules[2].key == Key::Width && kKeyRules[3].key == Key::Height,
              "kRequiredKeys names the first four rules");

// Checks the value by its key's own rule and stores it in the unit. False makes the whole line,
// and with it the definition, fail.
bool ApplyValue(const KeyRule& rule, Bytes value, UnitDefinition& unit) {
    switch (rule.key) {
        case Key::Left: return ParseInt32(value, kInt32Min, kInt32Max, unit.left);
        case Key::Top: return ParseInt32(value, kInt32Min, kInt32Max, unit.top);
        case Key::Width: return ParseInt32(value, 0, kInt32Max, unit.width);
        case Key::Height: return ParseInt32(value, 0, kInt32Max, unit.height);
        // Any text is accepted, the empty one included, which the line must write as text="".
        case Key::Text: unit.text = value; return true;
        case Key::Shown:
            if (value != "0" && value != "1") return false;
            unit.shown = value == "1";
            return true;
        case Key::Tab: {
            int32_t place = 0;
            // The upper limit makes the cast to uint8_t lossless. Place 0 is refused because
            // FitsWithOthers takes 0 to mean that a unit has no place.
            if (!ParseInt32(value, 1, 255, place)) return false;
            unit.tabOrder = static_cast<uint8_t>(place);
            return true;
        }
        case Key::Font: return ParseFont(value, unit.font);
        case Key::Colours: return ParseColours(value, unit);
        case Key::Accept: return ParseAccept(value, unit.accept);
        case Key::Icon:
            // An unquoted empty value already fails in Pair, so this catches icon="".
            if (value.empty()) return false;
            unit.icon = value;
            return true;
        case Key::Handler:
            if (!IsIdentifier(value)) return false;
            // The table gives each handler rule a real event, so Event::Count is not used as an
            // index here.
            unit.handlers[static_cast<int>(rule.event)] = value;
            return true;
    }
    return false;
}

// --- Lines of the window and its units -------------------------------------

bool ParseType(Bytes token, UnitType& type) {
    struct TypeName {
        Bytes name;
        UnitType type;
    };
    // 窗口, 拖放对象, 按钮, 编辑框 in code page 936.
    static constexpr TypeName kTypes[] = {
        {"\xB4\xB0\xBF\xDA", UnitType::Window},
        {"\xCD\xCF\xB7\xC5\xB6\xD4\xCF\xF3", UnitType::DropTarget},
        {"\xB0\xB4\xC5\xA5", UnitType::Button},
        {"\xB1\xE0\xBC\xAD\xBF\xF2", UnitType::EditBox},
    };
    // Whole tokens are compared byte for byte. An empty token, as a line that has run out would
    // give, matches none of them.
    for (const TypeName& t : kTypes) {
        if (token == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Walks one line from left to right and hands out views into it, copying nothing. pos_ stays at or
// below the line's size. ParseUnitLine takes two words first, then pairs until AtEnd.
class LineCursor {
  public:
    explicit LineCursor(Bytes line) : line_(line) {}

    bool AtEnd() {
        // Blanks at the end of a line must go first, or the caller would ask for another pair and
        // Pair would fail on the empty key.
        SkipBlanks();
        return pos_ == line_.size();
    }

    // The bytes up to the next blank or the end of the line.
    Bytes Word() {
        SkipBlanks();
        size_t start = pos_;
        while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
        return Bytes(line_.data() + start, pos_ - start);
    }

    // One key=value pair; false when the pair is malformed.
    bool Pair(Bytes& key, Bytes& value) {
        SkipBlanks();
        size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != '=' && !IsBlank(line_[pos_])) ++pos_;
        // Fails on an empty key, on a key without '=' and on a blank before it, so "left =5" is
        // malformed.
        if (pos_ == start || pos_ == line_.size() || line_[pos_] != '=') return false;
        key = Bytes(line_.data() + start, pos_ - start);
        ++pos_;
        if (pos_ < line_.size() && line_[pos_] == '"') {
            // Inside quotes blanks and '=' are plain bytes. There is no escape, so a value cannot
            // hold a quote: the next one closes it.
            size_t open = ++pos_;
            while (pos_ < line_.size() && line_[pos_] != '"') ++pos_;
            if (pos_ == line_.size()) return false;
            value = Bytes(line_.data() + open, pos_ - open);
            ++pos_;
        } else {
            size_t open = pos_;
            while (pos_ < line_.size() && !IsBlank(line_[pos_])) {
                // A quote may only open a value; left=5"x is refused. A further '=' is allowed, so
                // a=b=c gives the value b=c.
                if (line_[pos_] == '"') return false;
                ++pos_;
            }
            if (pos_ == open) return false;
            value = Bytes(line_.data() + open, pos_ - open);
        }
        // A value must be followed by a blank or the end: no `text="a"b`.
        return pos_ == line_.size() || IsBlank(line_[pos_]);
    }

  private:
    void SkipBlanks() {
        while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    }

    Bytes line_;
    size_t pos_ = 0;
};

// Refusing '=' and '"' catches a line whose name was left out, where the first pair would
// otherwise be taken for the name.
bool IsName(Bytes name) {
    return !name.empty() && name.find('=') == Bytes::npos && name.find('"') == Bytes::npos;
}

// Reads type, name and pairs, in that order. Only the keys present are stored, so `unit` must hold
// its defaults beforehand; on false it may be partly filled.
bool ParseUnitLine(Bytes line, UnitDefinition& unit) {
    LineCursor cursor(line);
    if (!ParseType(cursor.Word(), unit.type)) return false;
    unit.name = cursor.Word();
    if (!IsName(unit.name)) return false;
    uint32_t seen = 0;
    const unsigned typeBit = TypeBit(unit.type);
    while (!cursor.AtEnd()) {
        Bytes key, value;
        if (!cursor.Pair(key, value)) return false;
        int found = -1;
        for (int i = 0; i < kKeyRuleCount; ++i) {
            // Name and type are tested together, so a key that belongs to another type is refused
            // just like an unknown one.
            if (key == kKeyRules[i].name && (kKeyRules[i].types & typeBit)) found = i;
        }
        if (found < 0) return false;
        // "height" is rule 3 and sets bit 8. Left, top, width and height together give 1 + 2 + 4 +
        // 8 = 0xF, the required mask.
        uint32_t bit = 1u << found;
        if (seen & bit) return false;
        seen |= bit;
        if (!ApplyValue(kKeyRules[found], value, unit)) return false;
    }
    return (seen & kRequiredKeys) == kRequiredKeys;
}

// False when the newest unit clashes with the window or an earlier unit.
bool FitsWithOthers(const WindowDefinition& def, const UnitDefinition& unit) {
    // The window is kept outside units[], so the loop below would not find a clash with its name.
    if (unit.name == def.window.name) return false;
    for (int i = 0; i < def.unitCount; ++i) {
        const UnitDefinition& other = def.units[i];
        if (unit.name == other.name) return false;
        if (unit.tabOrder != 0 && unit.tabOrder == other.tabOrder) return false;
    }
    return true;
}

}  // namespace

// Steps through magic line, window line, unit lines and "end", and returns true only if "end" was
// reached and nothing but skipped lines follow. On false, `out` may hold whatever was read so far
// and must not be used.
bool ReadWindowDefinition(std::string_view bytes, WindowDefinition& out) {
    // Field by field: a whole WindowDefinition is too big a temporary.
    out.window = UnitDefinition();
    // Clears what an earlier read left and gives ParseUnitLine the defaults it relies on, in all
    // slots and not just the counted ones.
    for (UnitDefinition& unit : out.units) unit = UnitDefinition();
    out.unitCount = 0;
    // Covers the whole definition, so a NUL inside a comment line is refused too. The empty test
    // keeps a null data pointer away from memchr.
    if (!bytes.empty() && memchr(bytes.data(), '\0', bytes.size())) return false;

    enum class Expect { Magic, Window, UnitOrEnd, Nothing } expect = Expect::Magic;
    size_t pos = 0;
    Bytes line;
    for (;;) {
        LineStep step = NextLine(bytes, pos, line);
        if (step == LineStep::Broken) return false;
        if (step == LineStep::Finished) break;
        // Comes before the switch, so blank and comment lines may stand anywhere, even ahead of
        // the magic line or behind "end".
        if (IsSkipped(line)) continue;
        switch (expect) {
            case Expect::Magic:
                if (line != kMagic) return false;
                expect = Expect::Window;
                break;
            case Expect::Window:
                if (!ParseUnitLine(line, out.window)) return false;
                if (out.window.type != UnitType::Window) return false;
                expect = Expect::UnitOrEnd;
                break;
            case Expect::UnitOrEnd: {
                if (line == kEndLine) {
                    expect = Expect::Nothing;
                    break;
                }
                // Must precede the indexing below: with kMaxUnits units read, unitCount is one
                // past the last slot. The "end" line is tested earlier, so a full definition can
                // still close.
                if (out.unitCount == kMaxUnits) return false;
                UnitDefinition& unit = out.units[out.unitCount];
                if (!ParseUnitLine(line, unit)) return false;
                if (unit.type == UnitType::Window) return false;
                if (!FitsWithOthers(out, unit)) return false;
                // Counted only after all checks. FitsWithOthers loops over the counted units, and
                // counting sooner would make the new unit clash with its own name.
                ++out.unitCount;
                break;
            }
            case Expect::Nothing: return false;
        }
    }
    // Running out of lines before "end" is a failure, even when each line read was good. A window
    // without units is accepted.
    return expect == Expect::Nothing;
}

}  // namespace core
