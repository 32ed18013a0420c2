// Byte-wise text operations, above all where a double-byte character of code
// page 936 (or a high byte under a single-byte code page) meets the tails and
// searches that the folder routines rely on.
#include "core/text_ops.h"

#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "conceal_window/texts.h"

namespace core {
namespace {

// The program's own suffix, so the rows test what Hide and Restore use.
const std::string kSuffix = conceal_window::kConcealmentSuffix;
// Hex escapes run on over hex digits, so multi-byte characters are spelled
// as separate literals wherever letters follow them.
const std::string kFolder = "\xCE\xC4\xBC\xFE\xBC\xD0";  // three GBK characters
// Followed by "nk" this gives the bytes B0 6C 6E 6B: the last three equal "lnk", although the l is
// half of a character.
const std::string kTrailL = "\xB0"
                            "l";  // a GBK character ending in 0x6C

// Copies the bytes out, so the result does not depend on the Text, which is often a temporary
// here.
std::string Str(const Text& text) { return std::string(text.view()); }

// Reduces a result to -1, 0 or 1, so the tests hold CompareText to its sign and not to a size.
int Sign(int value) { return (value > 0) - (value < 0); }

// Restore removes sizeof - 1 bytes; the searches see the text up to its NUL.
TEST(TextOps, SuffixIsThirtyNineBytes) {
    // sizeof gives 40 with the closing NUL. The std::string stops at the first NUL, so 39 in both
    // places also shows that the constant has no NUL inside.
    EXPECT_EQ(sizeof conceal_window::kConcealmentSuffix - 1, 39u);
    EXPECT_EQ(kSuffix.size(), 39u);
}

struct RightCase {
    const char* name;
    std::string text;
    int32_t count;
    std::string expected;
};

// The count is in bytes and is held to the range from 0 to the text's length. RightBytes knows no
// code page, so it may cut a character: the last 3 of the 6 bytes CE C4 BC FE BC D0 are FE BC D0,
// which begin with a trail byte.
TEST(TextOps, RightBytes) {
    // clang-format off
    const RightCase cases[] = {
        {"tail", "abc", 2, "bc"},
        {"whole length", "abc", 3, "abc"},
        {"count beyond length", "abc", 10, "abc"},
        {"largest count", "abc", INT32_MAX, "abc"},
        {"zero", "abc", 0, ""},
        {"negative", "abc", -1, ""},
        {"most negative", "abc", INT32_MIN, ""},
        {"empty text", "", 5, ""},
        {"cut inside a double-byte character", kFolder, 3, "\xFE\xBC\xD0"},
    };
    // clang-format on
    for (const RightCase& c : cases) {
        Text tail = RightBytes(c.text, c.count);
        EXPECT_EQ(Str(tail), c.expected) << c.name;
        EXPECT_EQ(tail.size(), c.expected.size()) << c.name;
    }
}

struct CompareCase {
    const char* name;
    std::string a;
    std::string b;
    bool caseSensitive;
    bool gbk;  // code page 936, else single-byte
    int sign;
};

// Under 936 a lead byte with nothing after it counts as the end of the text, so "ab\x81" equals
// "ab"; with single bytes it is one byte more and sorts after. A trail byte keeps its case: 81 41
// against 81 61 gives -1 in 936 even when case is ignored, and 0 with single bytes, where A folds
// to a. Bytes must compare unsigned: E9 is 233 and above "e" (101), but would be negative as a
// signed char.
TEST(TextOps, CompareText) {
    // clang-format off
    const CompareCase cases[] = {
        {"equal", ":\\", ":\\", true, true, 0},
        {"both empty", "", "", true, true, 0},
        {"empty first", "", "a", true, true, -1},
        {"prefix sorts first", "ab", "abc", true, true, -1},
        {"greater byte", "abd", "abc", true, true, 1},
        {"case counts when sensitive", "ABC", "abc", true, true, -1},
        {"case ignored when not", "ABC", "abc", false, true, 0},
        {"case ignored, single-byte", "ABC", "abc", false, false, 0},
        {"lead byte at the end is the end", "ab\x81", "ab", true, true, 0},
        {"lone lead byte is a byte in single-byte", "ab\x81", "ab", true, false, 1},
        {"end before a whole character", "ab\x81", "ab\x81\x40", true, true, -1},
        {"character after lone lead", "\x81\x81", "\x81", true, true, 1},
        {"double-byte above single-byte", "\x81\x40", "z", true, true, 1},
        {"trail byte never folded", "\x81" "A", "\x81" "a", false, true, -1},
        {"folded when a single byte", "\x81" "A", "\x81" "a", false, false, 0},
        {"high bytes compare unsigned", "\xE9", "e", true, false, 1},
    };
    // clang-format on
    for (const CompareCase& c : cases) {
        const CodePage& page = c.gbk ? CodePage936() : SingleByteCodePage();
        EXPECT_EQ(Sign(CompareText(c.a, c.b, c.caseSensitive, page)), c.sign) << c.name;
        // With the arguments swapped the sign must turn round, which catches a rule for the end or
        // a lead byte that is applied to one side only.
        EXPECT_EQ(Sign(CompareText(c.b, c.a, c.caseSensitive, page)), -c.sign) << c.name;
    }
}

// The folder routines take a fixed-length tail and compare it case-sensitively
// with a constant; a double-byte character just in front must not disturb it.
struct TailCase {
    const char* name;
    std::string path;
    std::string constant;
    bool matches;
};

// The tail is cut by bytes, so "lnk" also matches where its l is the trail byte of a double-byte
// character. Callers that need whole characters must search with a code page instead, as
// FindLastText and ContainsTextIgnoreCase do.
TEST(TextOps, TailComparedWithConstant) {
    // clang-format off
    const TailCase cases[] = {
        {"drive root", "C:\\", ":\\", true},
        {"GBK before drive-root tail", "\xB5\xE7:\\", ":\\", true},
        {"no backslash", "C:", ":\\", false},
        {"forward slash", "C:/", ":\\", false},
        {"suffix", "C:\\a" + kSuffix, kSuffix, true},
        {"GBK before suffix", "C:\\" + kFolder + kSuffix, kSuffix, true},
        {"suffix in lower case", "C:\\a.{20d04fe0-3aea-1069-a2d8-08002b30309d}", kSuffix, false},
        {"shorter than suffix", kSuffix.substr(1), kSuffix, false},
        {"trailing backslash", "C:\\a" + kSuffix + "\\", kSuffix, false},
        {"lnk", "C:\\a.lnk", "lnk", true},
        {"trail byte l before nk", "C:\\" + kTrailL + "nk", "lnk", true},
        {"capital LNK", "C:\\a.LNK", "lnk", false},
    };
    // clang-format on
    for (const TailCase& c : cases) {
        // A path shorter than the constant comes back whole and so cannot match: the suffix
        // without its first byte gives 38 bytes against 39.
        Text tail = RightBytes(c.path, static_cast<int32_t>(c.constant.size()));
        EXPECT_EQ(CompareText(tail, c.constant, true, CodePage936()) == 0, c.matches) << c.name;
    }
}

// Joining does not look for a suffix that is already there, so a second join doubles it.
TEST(TextOps, JoinTexts) {
    EXPECT_EQ(Str(JoinTexts("C:\\a", kSuffix)), "C:\\a" + kSuffix);
    EXPECT_EQ(Str(JoinTexts("C:\\a" + kSuffix, kSuffix)), "C:\\a" + kSuffix + kSuffix);
    EXPECT_EQ(Str(JoinTexts("", kSuffix)), kSuffix);
    EXPECT_EQ(Str(JoinTexts(kFolder, "")), kFolder);
    EXPECT_TRUE(JoinTexts("", "").empty());
}

struct FindCase {
    const char* name;
    std::string text;
    std::string sought;
    // The last position, counted from 1, at which a match may begin; the match may run past it. In
    // "abab" a start of 2 finds the "ab" at 1, and a start of 3 the one at 3. Zero and negative
    // values search the whole text.
    int32_t start;
    bool ignoreCase;
    // Positions count from 1, and -1 means not found.
    int32_t inGbk;         // under code page 936
    int32_t inSingleByte;  // under a code page without lead bytes
};

// Under 936 a match must begin where a character begins, though it may end inside one. In D6 61 62
// the "a" belongs to D6, so "ab" is not found, while single bytes give 2. In the same way E9 takes
// the dot that opens the suffix. A lead byte at the very end still counts as a start, unlike in
// CompareText, where it is the end.
TEST(TextOps, FindLastText) {
    const std::string hidden = "C:\\a" + kSuffix;
    const std::string lower = "C:\\a.{20d04fe0-3aea-1069-a2d8-08002b30309d}";
    // clang-format off
    const FindCase cases[] = {
        {"suffix at the end", hidden, kSuffix, 0, false, 5, 5},
        {"suffix twice: the last", hidden + kSuffix, kSuffix, 0, false, 44, 44},
        {"suffix inside", hidden + "\\b", kSuffix, 0, false, 5, 5},
        {"GBK before suffix", "C:\\" + kFolder + kSuffix, kSuffix, 0, false, 10, 10},
        // 0x80 and 0xFF are single characters in 936 (0x80 is the euro sign);
        // 0xE9 is a lead byte there, and an accented letter in 1252.
        {"0x80 before suffix", "C:\\a\x80" + kSuffix, kSuffix, 0, false, 6, 6},
        {"0xFF before suffix", "C:\\a\xFF" + kSuffix, kSuffix, 0, false, 6, 6},
        {"lead byte before suffix takes its dot", "C:\\caf\xE9" + kSuffix, kSuffix, 0, false, -1,
         8},
        {"other letter case", lower, kSuffix, 0, false, -1, -1},
        {"other letter case ignored", lower, kSuffix, 0, true, 5, 5},
        {"suffix alone", kSuffix, kSuffix, 0, false, 1, 1},
        {"empty text", "", kSuffix, 0, false, -1, -1},
        {"empty sought", "abc", "", 0, false, -1, -1},
        {"not there", "abc", "x", 0, false, -1, -1},
        {"runs past the end", "abc", "bcd", 0, false, -1, -1},
        {"never on a trail byte", "\xD6" "ab", "ab", 0, false, -1, 2},
        {"after a double-byte character", "ab\xD6" "ab", "ab", 0, false, 1, 4},
        {"lone lead byte at the end is a start", "ab\x81", "\x81", 0, false, 3, 3},
        {"match may cover a character's first byte", "a\xB0\xA1", "a\xB0", 0, false, 1, 1},
        {"match may not begin on its second", "\xB0\xA1" "b", "\xA1" "b", 0, false, -1, 2},
        {"start before the last", "abab", "ab", 2, false, 1, 1},
        {"start on a candidate", "abab", "ab", 3, false, 3, 3},
        {"start beyond the end", "abab", "ab", 100, false, 3, 3},
        {"largest start", "abab", "ab", INT32_MAX, false, 3, 3},
        {"negative start searches all", "abab", "ab", -5, false, 3, 3},
        {"most negative start searches all", "abab", "ab", INT32_MIN, false, 3, 3},
        {"start before any match", "xab", "ab", 1, false, -1, -1},
    };
    // clang-format on
    for (const FindCase& c : cases) {
        EXPECT_EQ(FindLastText(c.text, c.sought, CodePage936(), c.start, c.ignoreCase), c.inGbk)
            << c.name;
        EXPECT_EQ(FindLastText(c.text, c.sought, SingleByteCodePage(), c.start, c.ignoreCase),
                  c.inSingleByte)
            << c.name;
    }
}

struct ReplaceCase {
    const char* name;
    // Counts from 1, as FindLastText's results do. Anything below 1 counts as 1, and anything past
    // the end appends the replacement.
    int32_t position;
    int32_t count;
    std::string replacement;
    std::string expected;
};

// A count below zero removes nothing, and one that is too large stops at the end of the text.
// Position 2 with INT32_MAX would overflow if the two were added as 32-bit numbers; the row
// expects "a", the one byte in front.
TEST(TextOps, ReplaceBytes) {
    const std::string text = "abcdef";
    // clang-format off
    const ReplaceCase cases[] = {
        {"middle", 3, 2, "", "abef"},
        {"first byte", 1, 1, "", "bcdef"},
        {"position zero counts as one", 0, 2, "", "cdef"},
        {"negative position", INT32_MIN, 2, "", "cdef"},
        {"last byte", 6, 1, "", "abcde"},
        {"just behind the end", 7, 3, "", "abcdef"},
        {"far beyond the end", INT32_MAX, 3, "XY", "abcdefXY"},
        {"count past the end", 4, 100, "", "abc"},
        {"all but the last byte", 2, 4, "", "af"},
        {"largest count", 2, INT32_MAX, "", "a"},
        {"most negative count", 2, INT32_MIN, "", "abcdef"},
        {"count zero", 3, 0, "", "abcdef"},
        {"negative count", 3, -4, "", "abcdef"},
        {"replacement", 3, 2, "XYZ", "abXYZef"},
        {"insertion", 3, 0, "XY", "abXYcdef"},
        {"everything", 1, 6, "", ""},
        {"everything replaced", -3, 6, "Q", "Q"},
    };
    // clang-format on
    for (const ReplaceCase& c : cases) {
        Text result = ReplaceBytes(text, c.position, c.count, c.replacement);
        EXPECT_EQ(Str(result), c.expected) << c.name;
        EXPECT_EQ(result.size(), c.expected.size()) << c.name;
    }
}

TEST(TextOps, ReplaceBytesOnEmptyText) {
    EXPECT_TRUE(ReplaceBytes("", 1, 5).empty());
    EXPECT_EQ(Str(ReplaceBytes("", 3, 5, "x")), "x");
}

// Restore's new name: the last suffix found and its 39 bytes taken out.
Text WithoutLastSuffix(std::string_view name, const CodePage& page) {
    // The name must contain the suffix: a result of -1 would count as position 1, and the first 39
    // bytes would be taken out.
    return ReplaceBytes(name, FindLastText(name, kSuffix, page),
                        static_cast<int32_t>(kSuffix.size()));
}

TEST(TextOps, RestoreNameKeepsDoubleByteCharactersWhole) {
    // The folder part is 3 + 6 bytes, so the suffixes begin at 10 and 49. The one at 49 goes and
    // the other stays.
    const std::string hidden = "C:\\" + kFolder + kSuffix + kSuffix;
    EXPECT_EQ(Str(WithoutLastSuffix(hidden, CodePage936())), "C:\\" + kFolder + kSuffix);
    EXPECT_TRUE(WithoutLastSuffix(kSuffix, CodePage936()).empty());
}

// Hide joins the suffix, Restore finds it and takes it out again: for every
// name that ends on a whole character of the code page, the round trip gives
// the name back, whatever its last byte.
TEST(TextOps, RestoreUndoesHide) {
    // 0x80 lies just below the lead bytes of 936. Were it taken for one, it would swallow the
    // suffix's dot and the search would fail.
    const std::string euro = "\x80";                      // "€" in 936
    const std::string price = "\xBC\xDB\xB8\xF1" + euro;  // "价格€"
    const std::string cafe = "Caf\xE9";                   // "Café" in 1252
    const struct {
        const char* name;
        std::string folder;
        const CodePage& page;
        // clang-format off
    } cases[] = {
        {"euro sign last, 936", "C:\\" + price, CodePage936()},
        {"euro sign last, single-byte", "C:\\" + price, SingleByteCodePage()},
        {"0xFF last, 936", "C:\\a\xFF", CodePage936()},
        {"accented letter last, single-byte", "C:\\" + cafe, SingleByteCodePage()},
        {"every high byte, single-byte", "C:\\\x80\xA0\xC0\xE9\xFE\xFF", SingleByteCodePage()},
        {"double-byte characters last, 936", "C:\\" + kFolder, CodePage936()},
        {"a hidden folder inside", "C:\\" + price + kSuffix + "\\" + price, CodePage936()},
    };
    // clang-format on
    for (const auto& c : cases) {
        const Text hidden = JoinTexts(c.folder, kSuffix);
        // The suffix begins one past the folder's length, as positions count from 1: "C:\a\xFF"
        // has 5 bytes, so 6 is expected. With a hidden folder inside the path, this also shows
        // that the last suffix is the one found.
        EXPECT_EQ(FindLastText(hidden, kSuffix, c.page), static_cast<int32_t>(c.folder.size() + 1))
            << c.name;
        EXPECT_EQ(Str(WithoutLastSuffix(hidden, c.page)), c.folder) << c.name;
    }
}

struct ContainsCase {
    const char* name;
    std::string text;
    std::string sought;
    bool inGbk;
    bool inSingleByte;
};

// Under 936 whatever follows a lead byte belongs to it, so 81 2E hides the dot of ".lnk". Matches
// must begin on a character: 81 CE C4 BC splits into 81 CE and C4 BC, so CE C4 is not found there.
// An empty sought text is contained in "abc", whereas FindLastText gives -1 for it.
TEST(TextOps, ContainsTextIgnoreCase) {
    // clang-format off
    const ContainsCase cases[] = {
        {"at the end", "C:\\a.lnk", ".lnk", true, true},
        {"capitals", "C:\\A.LNK", ".lnk", true, true},
        {"mixed case inside", "C:\\a.LnK\\b", ".lnk", true, true},
        {"no dot", "C:\\backlnk", ".lnk", false, false},
        {"trail byte l before nk", "C:\\" + kTrailL + "nk", ".lnk", false, false},
        {"GBK before it", "C:\\" + kFolder + ".lnk", ".lnk", true, true},
        {"dot hidden as a trail byte", "x\x81.lnk", ".lnk", false, true},
        {"letter hidden as a trail byte", "x\x81LNK", "lnk", false, true},
        {"trail byte not folded", "x\x81" "Ab", "\x81" "ab", false, true},
        {"double-byte sought text", "x" + kFolder, "\xBC\xFE", true, true},
        {"double-byte sought off step", "\x81" + kFolder, "\xCE\xC4", false, true},
        {"too short", "a.ln", ".lnk", false, false},
        {"empty text", "", ".lnk", false, false},
        {"empty sought text", "abc", "", true, true},
    };
    // clang-format on
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(ContainsTextIgnoreCase(c.text, c.sought, CodePage936()), c.inGbk) << c.name;
        EXPECT_EQ(ContainsTextIgnoreCase(c.text, c.sought, SingleByteCodePage()), c.inSingleByte)
            << c.name;
    }
}

TEST(TextOps, CodePageTables) {
    const CodePage& gbk = CodePage936();
    EXPECT_FALSE(gbk.lead[0x80]);
    EXPECT_TRUE(gbk.lead[0x81]);
    EXPECT_TRUE(gbk.lead[0xFE]);
    EXPECT_FALSE(gbk.lead[0xFF]);
    EXPECT_FALSE(gbk.lead[0x41]);
    // Only A-Z fold: the neighbours '@' and '[' and the high bytes stay.
    const struct {
        unsigned char byte;
        unsigned char lower;
    } folds[] = {{0x41, 0x61}, {0x5A, 0x7A}, {0x61, 0x61},
                 {0x40, 0x40}, {0x5B, 0x5B}, {0xC0, 0xC0}};
    for (const CodePage* page : {&CodePage936(), &SingleByteCodePage()}) {
        // Both pages share one folding rule. 0xC0 is a capital letter in 1252 and still stays as
        // it is. The cast to int prints a number on failure, not a character.
        for (const auto& f : folds) EXPECT_EQ(page->lower[f.byte], f.lower) << int{f.byte};
    }
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(SingleByteCodePage().lead[b]) << b;
}

// The limits are 32627 and -32627, both included: 32628 becomes 32627. INT32_MIN has no positive
// counterpart in 32 bits, so a clamp that negated its argument first would overflow on that row.
TEST(TextOps, ClampCoordinate) {
    const struct {
        int32_t value;
        int32_t expected;
        // clang-format off
    } cases[] = {
        {40000, 32627},   {32628, 32627},     {32627, 32627},      {0, 0},     {-32627, -32627},
        {-32628, -32627}, {INT32_MAX, 32627}, {INT32_MIN, -32627}, {120, 120},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ClampCoordinate(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace core
