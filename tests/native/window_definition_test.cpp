// Tests of the window definition reader: the stored start window reads into
// exactly its window and units, and damaged or malformed definitions are
// refused rather than half-read.
#include "core/window_definition.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace core {
namespace {

// Type and other names in code page 936. The native compiler writes UTF-8,
// so the bytes are spelled out; a literal is split where a hex escape would
// otherwise swallow a following digit.
#define GBK_WINDOW "\xB4\xB0\xBF\xDA"                // 窗口
#define GBK_DROP "\xCD\xCF\xB7\xC5\xB6\xD4\xCF\xF3"  // 拖放对象
#define GBK_BUTTON "\xB0\xB4\xC5\xA5"                // 按钮
#define GBK_EDIT "\xB1\xE0\xBC\xAD\xBF\xF2"          // 编辑框
#define GBK_PROMPT                                              \
    " \xC7\xEB\xCF\xC8\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xBC\xD0" \
    "\xA1\xAD\xA1\xAD"  // " 请先选择文件夹……"

// Binary mode keeps the bytes as stored, since text mode on Windows would turn CRLF into LF and
// the tests check exact bytes and cut positions. A file that can't be opened gives an empty string
// rather than a failure here, so a caller has to assert on the result. KESTRUNE_SOURCE_DIR must be
// a string literal, because it is joined to the path at compile time.
std::string ReadStoredDefinition() {
    std::string bytes;
    FILE* file = fopen(KESTRUNE_SOURCE_DIR "/resources/start_window.def", "rb");
    if (!file) return bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    fclose(file);
    return bytes;
}

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The input must have bare LF line ends: a
// CRLF already present would come out as CR CR LF.
std::string WithCrlf(const std::string& lf) {
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Gives the verdict alone. The definition holds views into the bytes, and it is gone before the
// caller's string can be, so a temporary string may be passed in.
bool Read(const std::string& bytes) {
    WindowDefinition def;
    return ReadWindowDefinition(bytes, def);
}

// Compares addresses, not contents: an equal text stored elsewhere fails. An empty view passes at
// once, because it may have a null data pointer or point to a literal outside the string, and
// there is nothing in it to read.
bool Inside(std::string_view part, const std::string& whole) {
    if (part.empty()) return true;
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

struct Binding {
    Event event;
    const char* handler;
};

// The tables below fill this by position, so a field added or moved here shifts every initializer.
// Colours are in 0x00BBGGRR order, and the names and texts are code page 936 bytes like those in
// the definition.
struct ExpectedUnit {
    UnitType type;
    const char* name;
    const char* text;
    int32_t left, top, width, height;
    bool shown;
    uint8_t tabOrder;
    uint8_t accept;
    FontDefinition font;
    bool hasColours;
    uint32_t textColour, backgroundColour;
    const char* icon;
    // Lists just the events that are bound. ExpectUnit expects an empty handler for the others.
    std::vector<Binding> bindings;
};

// Takes the very string object that was given to the reader, since the checks at the end test
// whether the views point into it; an equal copy would fail them. The checks don't stop at the
// first mismatch, so one run reports every differing field, with the unit's name in the trace.
void ExpectUnit(const UnitDefinition& unit, const ExpectedUnit& want, const std::string& bytes) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(unit.type, want.type);
    EXPECT_EQ(unit.name, want.name);
    EXPECT_EQ(unit.text, want.text);
    EXPECT_EQ(unit.left, want.left);
    EXPECT_EQ(unit.top, want.top);
    EXPECT_EQ(unit.width, want.width);
    EXPECT_EQ(unit.height, want.height);
    EXPECT_EQ(unit.shown, want.shown);
    EXPECT_EQ(unit.tabOrder, want.tabOrder);
    EXPECT_EQ(unit.accept, want.accept);
    EXPECT_EQ(unit.font.own, want.font.own);
    EXPECT_EQ(unit.font.height, want.font.height);
    EXPECT_EQ(unit.font.width, want.font.width);
    EXPECT_EQ(unit.font.weight, want.font.weight);
    EXPECT_EQ(unit.hasColours, want.hasColours);
    EXPECT_EQ(unit.textColour, want.textColour);
    EXPECT_EQ(unit.backgroundColour, want.backgroundColour);
    EXPECT_EQ(unit.icon, want.icon);
    // The slots start as empty views and the listed bindings are laid over them. The loop then
    // goes through all events, so a handler bound to the wrong event shows up twice: as missing
    // from its own slot and as extra in the other.
    std::string_view handlers[static_cast<int>(Event::Count)];
    for (const Binding& b : want.bindings) handlers[static_cast<int>(b.event)] = b.handler;
    for (int e = 0; e < static_cast<int>(Event::Count); ++e) {
        EXPECT_EQ(unit.handlers[e], handlers[e]) << "event " << e;
        // Handler names are views too, so they fall under the same rule as the name, text and icon
        // below.
        EXPECT_TRUE(Inside(unit.handlers[e], bytes));
    }
    // The runtime keeps the views, so they must lie in the stored bytes.
    EXPECT_TRUE(Inside(unit.name, bytes));
    EXPECT_TRUE(Inside(unit.text, bytes));
    EXPECT_TRUE(Inside(unit.icon, bytes));
}

// The default font, expected of a unit whose line has no font key.
const FontDefinition kSystemFont{};
// What font=-12,0,400 reads into: the numbers are height, width and weight in that order, and the
// leading true marks that the unit has a font of its own.
const FontDefinition kSelectFont{true, -12, 0, 400};
constexpr uint32_t kBlack = 0x000000;
// The definition writes colours as RRGGBB, so EFF4E5 is stored with its outer bytes swapped: EF,
// F4, E5 becomes E5, F4, EF.
constexpr uint32_t kPale = 0xE5F4EF;  // RGB(239, 244, 229) as 0x00BBGGRR
constexpr uint8_t kAcceptAll = kAcceptText | kAcceptHtml | kAcceptUrl | kAcceptFiles;

// clang-format off
const ExpectedUnit kStartWindow{
    UnitType::Window, "\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA", "Kestrune", 50, 50, 271, 130, true,
    0, 0, kSystemFont, false, 0, 0, "WINDOW_ICON", {{Event::Loaded, "OnWindowLoaded"}}};

// In the order of the lines in the stored file, because units are compared by index. That order is
// separate from the tab order: button 3 comes before 2 and 1 here, while their tab places are 3, 2
// and 1.
const ExpectedUnit kStartUnits[] = {
    {UnitType::DropTarget, GBK_DROP "1", "", 232, 24, 24, 40, false, 0, kAcceptAll, kSystemFont,
     false, 0, 0, "",
     {{Event::TextDropped, "OnTextDropped"}, {Event::FilesDropped, "OnFilesDropped"}}},
    {UnitType::Button, GBK_BUTTON "3", "\xBB\xD6\xB8\xB4", 158, 72, 60, 25, true, 3, 0,
     kSystemFont, false, 0, 0, "", {{Event::Clicked, "OnRestoreClicked"}}},
    {UnitType::Button, GBK_BUTTON "2", "\xBC\xD3\xC3\xDC", 158, 48, 60, 25, true, 2, 0,
     kSystemFont, false, 0, 0, "", {{Event::Clicked, "OnHideClicked"}}},
    {UnitType::Button, GBK_BUTTON "1", "\xD1\xA1\xD4\xF1", 158, 13, 60, 25, true, 1, 0,
     kSelectFont, false, 0, 0, "", {{Event::Clicked, "OnSelectClicked"}}},
    {UnitType::EditBox, GBK_EDIT "1", GBK_PROMPT, 12, 13, 120, 25, true, 0, 0, kSystemFont, true,
     kBlack, kPale, "", {}},
    {UnitType::EditBox, GBK_EDIT "2", GBK_PROMPT, 12, 48, 120, 25, true, 0, 0, kSystemFont, true,
     kBlack, kPale, "", {}},
};
// clang-format on

void ExpectStartWindow(const std::string& bytes) {
    // The assertions below leave this helper alone, not the calling test, so anything a caller
    // adds after the call would still run after a failure.
    WindowDefinition def;
    ASSERT_TRUE(ReadWindowDefinition(bytes, def));
    ExpectUnit(def.window, kStartWindow, bytes);
    // Must stay a fatal check ahead of the loop, which indexes both the units read and the six
    // expected ones.
    ASSERT_EQ(def.unitCount, 6);
    for (int i = 0; i < 6; ++i) ExpectUnit(def.units[i], kStartUnits[i], bytes);
}

TEST(StoredStartWindow, ReadsAsTheWindowAndItsSixUnits) {
    std::string bytes = ReadStoredDefinition();
    // Tells a missing or unreadable file apart from a definition that the reader refuses, which
    // would otherwise give the same failure.
    ASSERT_FALSE(bytes.empty()) << "cannot read resources/start_window.def";
    ExpectStartWindow(bytes);
}

TEST(StoredStartWindow, ReadsTheSameWithCrlfLineEnds) {
    // The expected values are the same as for LF, so a CR left on the last value of a line would
    // show as a mismatch. The converted string is a temporary, but it lives until the call
    // returns, which is as long as the views into it are used.
    ExpectStartWindow(WithCrlf(ReadStoredDefinition()));
}

// A cut-off definition must never pass for a complete one, wherever the cut.
TEST(StoredStartWindow, EveryTruncationIsRefused) {
    // Both line end forms are cut, because CRLF adds a case that LF lacks: a cut between the two
    // bytes leaves "end" with a lone CR, which has to be refused as well.
    for (const std::string& whole : {ReadStoredDefinition(), WithCrlf(ReadStoredDefinition())}) {
        // Without this check the loop would prove nothing: a definition that is refused whole is
        // refused at many cuts too, and an empty one would give the loop no turns.
        ASSERT_TRUE(Read(whole));
        // Runs from nothing at all up to one byte short of the whole, where just the last line
        // break is gone. This also means that the stored file must stop right after its end line:
        // with a comment behind it, a cut just after the end line would leave a complete
        // definition, and the test would fail.
        for (size_t size = 0; size < whole.size(); ++size) {
            EXPECT_FALSE(Read(whole.substr(0, size))) << "cut after " << size << " bytes";
        }
    }
}

// Puts the NUL at each position in turn, so it lands in the magic line, in keys, in values and on
// line breaks.
TEST(StoredStartWindow, NulAnywhereIsRefused) {
    const std::string whole = ReadStoredDefinition();
    ASSERT_TRUE(Read(whole));
    for (size_t at = 0; at < whole.size(); ++at) {
        // A fresh copy for each position, so that exactly one byte differs from the accepted
        // definition.
        std::string spoiled = whole;
        spoiled[at] = '\0';
        EXPECT_FALSE(Read(spoiled)) << "NUL at " << at;
    }
}

// Small definitions to vary one thing at a time.
const std::string kMagicLine = "KESTRUNE-WINDOW 1\n";
// Takes the name w, so a unit called w in a test clashes with it; one row of the refusal table
// relies on that.
const std::string kWindowLine = GBK_WINDOW " w left=0 top=0 width=10 height=10\n";
// Four different numbers, so that a reader mixing up left, top, width and height is caught where
// this line is read back.
const std::string kButtonLine = GBK_BUTTON " b left=1 top=2 width=3 height=4\n";

// The argument is zero or more whole lines, each with its own line break. None is added here, so a
// line without one would run into "end" and be refused for a reason the test did not mean.
std::string WithUnits(const std::string& units) {
    return kMagicLine + kWindowLine + units + "end\n";
}
// For tests that vary the window line itself. They can't use WithUnits, which already supplies a
// window line, and a second one is refused.
std::string WithWindow(const std::string& window) { return kMagicLine + window + "end\n"; }

// The names b0, b1 and so on differ because duplicate names are refused. That leaves the count as
// the one thing that can decide the verdict.
std::string ManyButtons(int count) {
    std::string units;
    for (int i = 0; i < count; ++i) {
        units += GBK_BUTTON " b" + std::to_string(i) + " left=0 top=0 width=1 height=1\n";
    }
    return WithUnits(units);
}

// The refusal table proves something only if its starting points are good, so they are checked
// here. Exactly kMaxUnits buttons must be accepted, and the table has one more refused, which
// together fix the limit from both sides.
TEST(WindowDefinition, BaseDefinitionsOfTheRefusalTableAreAccepted) {
    EXPECT_TRUE(Read(WithUnits("")));
    EXPECT_TRUE(Read(WithUnits(kButtonLine)));
    EXPECT_TRUE(Read(ManyButtons(kMaxUnits)));
}

TEST(WindowDefinition, AbsentKeysTakeTheirDefaults) {
    // Only the four position and size keys are given, as they are the required ones. A unit
    // without the others is shown, has tab place 0 and no accept flags, and has empty texts and
    // handlers. Width and height 0 are allowed. The string has a name because def keeps views into
    // it until the last check.
    const std::string bytes = WithUnits(kButtonLine +
                                        GBK_EDIT " e left=0 top=0 width=0 height=0\n" +
                                        GBK_DROP " d left=0 top=0 width=0 height=0\n");
    WindowDefinition def;
    ASSERT_TRUE(ReadWindowDefinition(bytes, def));
    ASSERT_EQ(def.unitCount, 3);
    ExpectUnit(
        def.window,
        {UnitType::Window, "w", "", 0, 0, 10, 10, true, 0, 0, kSystemFont, false, 0, 0, "", {}},
        bytes);
    ExpectUnit(
        def.units[0],
        {UnitType::Button, "b", "", 1, 2, 3, 4, true, 0, 0, kSystemFont, false, 0, 0, "", {}},
        bytes);
    ExpectUnit(
        def.units[1],
        {UnitType::EditBox, "e", "", 0, 0, 0, 0, true, 0, 0, kSystemFont, false, 0, 0, "", {}},
        bytes);
    ExpectUnit(
        def.units[2],
        {UnitType::DropTarget, "d", "", 0, 0, 0, 0, true, 0, 0, kSystemFont, false, 0, 0, "", {}},
        bytes);
}

TEST(WindowDefinition, ReadsValuesAtTheirLimits) {
    // Besides the number limits, this packs in what the line syntax allows: comments and blank
    // lines around the definition, a tab or several blanks between pairs, and a quoted text
    // holding a blank, an equals sign, a tab and a hash. The commented-out button has left=x,
    // which would be refused if the line were read. "-0" and "00" both count as 0.
    const std::string bytes = kMagicLine + "# comment before the window\n\n \t \n" +
                              GBK_WINDOW "\tw  text=\"a b=c\t#\"  left=-2147483648 top=2147483647"
                                         " width=0 height=00 \n" +
                              "#" GBK_BUTTON " commented out left=x\n" +
                              GBK_BUTTON " b text=bare left=-0 top=0 width=1 height=1 tab=255"
                                         " font=2147483647,0,1000 shown=1\n" +
                              GBK_EDIT " e text=\"\" left=0 top=0 width=1 height=1 shown=0"
                                       " font=-2147483648,2147483647,0 colours=abcdef,0A0b0C\n" +
                              "end\n\n# trailing comment\n   \n";
    WindowDefinition def;
    ASSERT_TRUE(ReadWindowDefinition(bytes, def));
    ASSERT_EQ(def.unitCount, 2);
    // clang-format off
    ExpectUnit(def.window, {UnitType::Window, "w", "a b=c\t#", INT32_MIN, INT32_MAX, 0, 0, true, 0,
                            0, kSystemFont, false, 0, 0, "", {}},
               bytes);
    // The bare value gives the same kind of text as a quoted one. Tab place 255 and font weight
    // 1000 are the highest accepted; the refusal table has 256 and 1001.
    ExpectUnit(def.units[0], {UnitType::Button, "b", "bare", 0, 0, 1, 1, true, 255, 0,
                              {true, INT32_MAX, 0, 1000}, false, 0, 0, "", {}},
               bytes);
    // Hex digits may be of either case, and each colour is turned from RRGGBB to 0x00BBGGRR:
    // abcdef becomes 0xEFCDAB and 0A0b0C becomes 0x0C0B0A. A quoted empty text is accepted, unlike
    // an empty icon or handler.
    ExpectUnit(def.units[1], {UnitType::EditBox, "e", "", 0, 0, 1, 1, false, 0, 0,
                              {true, INT32_MIN, INT32_MAX, 0}, true, 0xEFCDAB, 0x0C0B0A, "", {}},
               bytes);
    // clang-format on
}

// Each event key fills its own slot and no other.
TEST(WindowDefinition, EventKeysBindTheirEvents) {
    struct Case {
        // Without its line break, because the line also serves as the trace text; the loop adds
        // the break.
        const char* line;
        UnitType type;
        Event event;
    };
    // clang-format off
    const Case cases[] = {
        {GBK_WINDOW " w left=0 top=0 width=1 height=1 loaded=H", UnitType::Window, Event::Loaded},
        {GBK_WINDOW " w left=0 top=0 width=1 height=1 destroyed=H", UnitType::Window,
         Event::Destroyed},
        {GBK_BUTTON " u left=0 top=0 width=1 height=1 clicked=H", UnitType::Button, Event::Clicked},
        {GBK_EDIT " u left=0 top=0 width=1 height=1 changed=H", UnitType::EditBox,
         Event::ContentChanged},
        {GBK_DROP " u left=0 top=0 width=1 height=1 text_dropped=H", UnitType::DropTarget,
         Event::TextDropped},
        {GBK_DROP " u left=0 top=0 width=1 height=1 html_dropped=H", UnitType::DropTarget,
         Event::HtmlDropped},
        {GBK_DROP " u left=0 top=0 width=1 height=1 url_dropped=H", UnitType::DropTarget,
         Event::UrlDropped},
        {GBK_DROP " u left=0 top=0 width=1 height=1 files_dropped=H", UnitType::DropTarget,
         Event::FilesDropped},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const bool onWindow = c.type == UnitType::Window;
        // A window case takes the place of the standard window line, and any other case follows
        // that line as the only unit, so it is found at index 0.
        const std::string bytes = onWindow ? WithWindow(std::string(c.line) + "\n")
                                           : WithUnits(std::string(c.line) + "\n");
        WindowDefinition def;
        ASSERT_TRUE(ReadWindowDefinition(bytes, def));
        const UnitDefinition& unit = onWindow ? def.window : def.units[0];
        EXPECT_EQ(unit.type, c.type);
        for (int e = 0; e < static_cast<int>(Event::Count); ++e) {
            // Checking all slots, not just the expected one, is what catches a key that fills two
            // events.
            EXPECT_EQ(unit.handlers[e], e == static_cast<int>(c.event) ? "H" : "") << "event " << e;
        }
    }
}

// The switches may come in any order, and a quoted list counts the same as a bare one: "files,url"
// gives the two flags together, whichever is written first.
TEST(WindowDefinition, AcceptListSetsItsFlags) {
    // clang-format off
    const std::pair<const char*, uint8_t> cases[] = {
        {"text", kAcceptText},
        {"files,url", kAcceptFiles | kAcceptUrl},
        {"\"html\"", kAcceptHtml},
        {"url,html,files,text", kAcceptAll},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        WindowDefinition def;
        ASSERT_TRUE(ReadWindowDefinition(
            WithUnits(std::string(GBK_DROP " d left=0 top=0 width=1 height=1 accept=") + c.first +
                      "\n"),
            def));
        // Reads nothing but the flags, which are a plain number. The definition's text was a
        // temporary that ended with the statement above, so the unit's name and other views must
        // not be used here.
        EXPECT_EQ(def.units[0].accept, c.second);
    }
}

// The bytes are a std::string and not a C string because some rows contain a NUL. The reason is
// printed when the row is wrongly accepted.
struct Refusal {
    const char* why;
    std::string bytes;
};

// Puts a blank after the name, so the pairs may start directly with a key. A row that starts with
// kSize just gets two blanks, which the reader allows.
std::string WithButton(const std::string& pairs) {
    return WithUnits(GBK_BUTTON " b " + pairs + "\n");
}

// A NUL in the literal would end it early when it is turned into a std::string, so a question mark
// holds the place and is replaced afterwards. The search finds the right one because the lines
// before it contain no question mark.
std::string WithNul() {
    std::string bytes = WithUnits(GBK_BUTTON " b text=\"a?b\" left=0 top=0 width=1 height=1\n");
    bytes[bytes.find('?')] = '\0';
    return bytes;
}

// The four required keys, with a leading blank so that it can be added straight after a name or a
// pair. Rows that use it can't be refused for a missing key, which would hide the fault they are
// about.
const std::string kSize = " left=0 top=0 width=1 height=1";

// Each row should break one rule only, or it could pass for the wrong reason. Numbers sit just
// past a limit accepted above: 2147483648 against 2147483647. The row with 18446744073709551621 is
// 2^64 + 5, which a 64-bit sum without an overflow check would turn into 5. The NUL in a comment
// is built with an explicit length of 3, as otherwise the string would end after the hash.
TEST(WindowDefinition, RefusesMalformedDefinitions) {
    // clang-format off
    const Refusal refusals[] = {
        // The whole: magic, order, end.
        {"empty input", ""},
        {"only comments", "# nothing\n\n"},
        {"missing magic", kWindowLine + "end\n"},
        {"wrong version", "KESTRUNE-WINDOW 2\n" + kWindowLine + "end\n"},
        {"magic with a trailing blank", "KESTRUNE-WINDOW 1 \n" + kWindowLine + "end\n"},
        {"magic twice", kMagicLine + kMagicLine + kWindowLine + "end\n"},
        {"no window line", kMagicLine + "end\n"},
        {"unit before the window", kMagicLine + kButtonLine + kWindowLine + "end\n"},
        {"second window line", WithUnits(GBK_WINDOW " w2" + kSize + "\n")},
        {"missing end", kMagicLine + kWindowLine + kButtonLine},
        {"end without its line break", kMagicLine + kWindowLine + "end"},
        {"comment after end without its line break", WithUnits("") + "# x"},
        {"end with a trailing blank", kMagicLine + kWindowLine + "end \n"},
        {"end twice", WithUnits("") + "end\n"},
        {"unit after end", WithUnits("") + kButtonLine},
        {"text after end", WithUnits("") + "more\n"},
        {"lone CR as a line end", kMagicLine + GBK_WINDOW " w" + kSize + "\r" + "end\n"},
        {"CR inside a line", WithUnits(GBK_BUTTON " b text=\"a\rb\"" + kSize + "\n")},
        {"NUL byte in a text", WithNul()},
        {"NUL byte in a comment", WithUnits("") + std::string("#\0\n", 3)},
        {"too many units", ManyButtons(kMaxUnits + 1)},
        // Type and name.
        {"unknown type", WithUnits("Button b" + kSize + "\n")},
        {"indented comment", WithUnits("  # comment\n")},
        {"type alone", WithUnits(GBK_BUTTON "\n")},
        {"missing name", WithUnits(GBK_BUTTON + kSize + "\n")},
        {"name with a quote", WithUnits(GBK_BUTTON " b\"" + kSize + "\n")},
        {"duplicate unit names", WithUnits(kButtonLine + kButtonLine)},
        {"duplicate names across types", WithUnits(kButtonLine + GBK_EDIT " b" + kSize + "\n")},
        {"unit named like the window", WithUnits(GBK_BUTTON " w" + kSize + "\n")},
        // Pairs.
        {"duplicate key", WithButton("left=0 left=0 top=0 width=1 height=1")},
        {"duplicate event key", WithButton("clicked=A clicked=B" + kSize)},
        {"unknown key", WithButton("colour=1" + kSize)},
        {"key of another letter case", WithButton("Left=0 top=0 width=1 height=1")},
        {"missing left", WithButton("top=0 width=1 height=1")},
        {"missing top", WithButton("left=0 width=1 height=1")},
        {"missing width", WithButton("left=0 top=0 height=1")},
        {"missing height", WithWindow(GBK_WINDOW " w left=0 top=0 width=1\n")},
        {"key without value", WithButton("text" + kSize)},
        {"empty key", WithButton("=x" + kSize)},
        {"empty bare value", WithButton("text=" + kSize)},
        {"unterminated quote", WithButton("text=\"abc" + kSize)},
        {"unterminated quote at line end", WithButton(kSize + " text=\"")},
        {"quote inside a bare value", WithButton("text=a\"b\"" + kSize)},
        {"pair glued to a closing quote", WithButton("text=\"a\"left=0 top=0 width=1 height=1")},
        {"blank around the equals sign", WithButton("text = x" + kSize)},
        // Keys that the type does not know.
        {"shown on the window", WithWindow(GBK_WINDOW " w shown=1" + kSize + "\n")},
        {"tab on the window", WithWindow(GBK_WINDOW " w tab=1" + kSize + "\n")},
        {"clicked on the window", WithWindow(GBK_WINDOW " w clicked=H" + kSize + "\n")},
        {"tab on an edit box", WithUnits(GBK_EDIT " e tab=1" + kSize + "\n")},
        {"text on a drop target", WithUnits(GBK_DROP " d text=x" + kSize + "\n")},
        {"font on a drop target", WithUnits(GBK_DROP " d font=1,0,400" + kSize + "\n")},
        {"colours on a button", WithButton("colours=000000,FFFFFF" + kSize)},
        {"accept on a button", WithButton("accept=text" + kSize)},
        {"icon on a button", WithButton("icon=I" + kSize)},
        {"loaded on a button", WithButton("loaded=H" + kSize)},
        {"changed on a button", WithButton("changed=H" + kSize)},
        {"clicked on an edit box", WithUnits(GBK_EDIT " e clicked=H" + kSize + "\n")},
        {"files_dropped on an edit box", WithUnits(GBK_EDIT " e files_dropped=H" + kSize + "\n")},
        // Numbers.
        {"letters after digits", WithButton("left=1x top=0 width=1 height=1")},
        {"plus sign", WithButton("left=+1 top=0 width=1 height=1")},
        {"minus alone", WithButton("left=- top=0 width=1 height=1")},
        {"hex number", WithButton("left=0x10 top=0 width=1 height=1")},
        {"empty quoted number", WithButton("left=\"\" top=0 width=1 height=1")},
        {"overflow by one", WithButton("left=2147483648 top=0 width=1 height=1")},
        {"negative overflow by one", WithButton("left=-2147483649 top=0 width=1 height=1")},
        {"long overflow", WithButton("left=99999999999999999999999 top=0 width=1 height=1")},
        {"overflow that wraps to 5", WithButton("left=18446744073709551621 top=0 width=1 height=1")},
        {"negative width", WithButton("left=0 top=0 width=-1 height=1")},
        {"negative height", WithButton("left=0 top=0 width=1 height=-1")},
        {"shown 2", WithButton("shown=2" + kSize)},
        {"shown yes", WithButton("shown=yes" + kSize)},
        {"tab 0", WithButton("tab=0" + kSize)},
        {"tab 256", WithButton("tab=256" + kSize)},
        {"two buttons in one tab place",
         WithUnits(GBK_BUTTON " a tab=1" + kSize + "\n" + GBK_BUTTON " b tab=1" + kSize + "\n")},
        // Font, colours, accept, icon, handler names.
        {"font of two numbers", WithButton("font=-12,0" + kSize)},
        {"font of four numbers", WithButton("font=-12,0,400,1" + kSize)},
        {"font with an empty part", WithButton("font=-12,,400" + kSize)},
        {"font with a trailing comma", WithButton("font=-12,0,400," + kSize)},
        {"font weight 1001", WithButton("font=-12,0,1001" + kSize)},
        {"font with negative width", WithButton("font=-12,-1,400" + kSize)},
        {"colours of five digits", WithUnits(GBK_EDIT " e colours=00000,EFF4E5" + kSize + "\n")},
        {"colours of seven digits", WithUnits(GBK_EDIT " e colours=000000,EFF4E50" + kSize + "\n")},
        {"colours not hex", WithUnits(GBK_EDIT " e colours=00000G,EFF4E5" + kSize + "\n")},
        {"colours without comma", WithUnits(GBK_EDIT " e colours=000000;EFF4E5" + kSize + "\n")},
        {"one colour only", WithUnits(GBK_EDIT " e colours=000000" + kSize + "\n")},
        {"colour with hash", WithUnits(GBK_EDIT " e colours=#00000,EFF4E5" + kSize + "\n")},
        {"unknown accept switch", WithUnits(GBK_DROP " d accept=text,image" + kSize + "\n")},
        {"accept switch twice", WithUnits(GBK_DROP " d accept=text,text" + kSize + "\n")},
        {"accept with an empty item", WithUnits(GBK_DROP " d accept=text," + kSize + "\n")},
        {"empty accept list", WithUnits(GBK_DROP " d accept=\"\"" + kSize + "\n")},
        {"empty icon", WithWindow(GBK_WINDOW " w icon=\"\"" + kSize + "\n")},
        {"handler starting with a digit", WithButton("clicked=1On" + kSize)},
        {"handler with a dash", WithButton("clicked=On-Click" + kSize)},
        {"empty handler", WithButton("clicked=\"\"" + kSize)},
        {"handler with a blank", WithButton("clicked=\"On Click\"" + kSize)},
        {"handler in GBK", WithButton("clicked=" GBK_BUTTON + kSize)},
    };
    // clang-format on
    for (const Refusal& r : refusals) {
        // A new definition for each row, so that nothing left over from one refusal can influence
        // the next.
        WindowDefinition def;
        // Only the verdict is checked. What a refused read leaves in def is not fixed by this
        // table, so callers shouldn't rely on it.
        EXPECT_FALSE(ReadWindowDefinition(r.bytes, def)) << r.why;
    }
}

}  // namespace
}  // namespace core
