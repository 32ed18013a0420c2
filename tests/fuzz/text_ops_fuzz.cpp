// Fuzzes the byte-wise text operations against properties that must hold for
// any bytes: tails and replacements by their arithmetic, the last match by a
// brute-force search, comparisons by order laws and simple oracles.
//
// Input: one flags byte, three 32-bit integers (one signed byte each, or four
// bytes when the flag asks for it), then three texts separated by NUL bytes;
// later NULs are dropped, since a Text never holds one.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text_ops.h"
#include "fuzz_check.h"

namespace {

using core::CodePage;
using core::Text;

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }

    int32_t Integer(bool wide) {
        if (!wide) return static_cast<int8_t>(Byte());
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return static_cast<int32_t>(value);
    }

    // The next text up to a NUL (or the end), or with `last` all that is
    // left, its NULs dropped.
    std::string Next(bool last) {
        std::string text;
        while (size_ > 0) {
            uint8_t byte = Byte();
            if (byte == 0) {
                if (!last) break;
                continue;
            }
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

int Sign(int64_t value) { return (value > 0) - (value < 0); }

std::string Str(const Text& text) {
    CHECK(text.c_str()[text.size()] == '\0');
    CHECK(text.empty() == (text.size() == 0));
    return std::string(text.view());
}

unsigned char At(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

size_t Clamp(int64_t value, size_t limit) {
    if (value <= 0) return 0;
    return static_cast<uint64_t>(value) < limit ? static_cast<size_t>(value) : limit;
}

// Character starts by the code page's walk: a lead byte takes the byte after it.
std::vector<size_t> CharacterStarts(std::string_view text, const CodePage& page) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += page.lead[At(text, i)] ? 2 : 1) starts.push_back(i);
    return starts;
}

// Whether the code page's walk ends exactly at the text's end rather than on a
// lone lead byte.
bool EndsOnCharacter(std::string_view text, const CodePage& page) {
    size_t i = 0;
    while (i < text.size()) i += page.lead[At(text, i)] ? 2 : 1;
    return i == text.size();
}

// The text without a lone lead byte at its end.
std::string Trimmed(std::string_view text, const CodePage& page) {
    std::string trimmed(text);
    if (!EndsOnCharacter(text, page)) trimmed.pop_back();
    return trimmed;
}

// Single-byte characters lowered by the table; double-byte ones kept.
std::string Folded(std::string_view text, const CodePage& page) {
    std::string folded(text);
    for (size_t i = 0; i < folded.size();) {
        if (page.lead[At(folded, i)]) {
            i += 2;
        } else {
            folded[i] = static_cast<char>(page.lower[At(folded, i)]);
            ++i;
        }
    }
    return folded;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool MatchesAt(std::string_view text, size_t at, std::string_view sought, bool ignoreCase) {
    if (sought.size() > text.size() - at) return false;
    for (size_t k = 0; k < sought.size(); ++k) {
        char t = text[at + k];
        char s = sought[k];
        if (ignoreCase ? FoldAscii(t) != FoldAscii(s) : t != s) return false;
    }
    return true;
}

// Unsigned byte-wise order, the shorter prefix first.
int ByteOrder(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (At(a, i) != At(b, i)) return At(a, i) < At(b, i) ? -1 : 1;
    }
    return Sign(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

void CheckRightBytes(const std::string& text, int32_t count) {
    size_t expected = Clamp(count, text.size());
    std::string tail = Str(core::RightBytes(text, count));
    CHECK(tail.size() == expected);
    CHECK(tail == text.substr(text.size() - expected));
}

void CheckReplaceBytes(const std::string& text, int32_t position, int32_t count,
                       const std::string& replacement) {
    size_t at = position < 1 ? 0 : Clamp(int64_t{position} - 1, text.size());
    size_t removed = Clamp(count, text.size() - at);
    std::string result = Str(core::ReplaceBytes(text, position, count, replacement));
    CHECK(result.size() == text.size() - removed + replacement.size());
    CHECK(result == text.substr(0, at) + replacement + text.substr(at + removed));

    // Inserting and then removing the same bytes at the same place restores the text.
    int32_t place = static_cast<int32_t>(at + 1);
    std::string inserted = Str(core::ReplaceBytes(text, place, 0, replacement));
    CHECK(Str(core::ReplaceBytes(inserted, place, static_cast<int32_t>(replacement.size()))) ==
          text);
}

void CheckFindLastText(const std::string& text, const std::string& sought, int32_t start,
                       bool ignoreCase, const CodePage& page) {
    int32_t found = core::FindLastText(text, sought, page, start, ignoreCase);
    int32_t expected = -1;
    if (!sought.empty()) {
        for (size_t i : CharacterStarts(text, page)) {
            if (start > 0 && i + 1 > static_cast<size_t>(start)) break;
            if (MatchesAt(text, i, sought, ignoreCase)) expected = static_cast<int32_t>(i + 1);
        }
    }
    CHECK(found == expected);
    if (found == -1) return;
    // The match stays when the search is limited to its own place, and goes
    // when limited to just before it.
    CHECK(core::FindLastText(text, sought, page, found, ignoreCase) == found);
    int32_t earlier = found > 1 ? core::FindLastText(text, sought, page, found - 1, ignoreCase)
                                : -1;
    CHECK(earlier < found);

    // Without lead bytes in the text every byte is a candidate: plain rfind.
    bool noLead = true;
    for (char c : text) noLead = noLead && !page.lead[static_cast<unsigned char>(c)];
    if (noLead && !ignoreCase && start <= 0)
        CHECK(static_cast<size_t>(found - 1) == text.rfind(sought));
}

// Hide then Restore: the sought text joined behind a text that ends on a
// whole character is found exactly there, and taking it out gives the text back.
void CheckRoundTrip(const std::string& text, const std::string& sought, const CodePage& page) {
    if (sought.empty() || !EndsOnCharacter(text, page)) return;
    const std::string joined = Str(core::JoinTexts(text, sought));
    const int32_t found = core::FindLastText(joined, sought, page);
    CHECK(found == static_cast<int32_t>(text.size() + 1));
    CHECK(Str(core::ReplaceBytes(joined, found, static_cast<int32_t>(sought.size()))) == text);
}

void CheckCompareText(const std::string& a, const std::string& b, const std::string& c) {
    for (const CodePage* page : {&core::CodePage936(), &core::SingleByteCodePage()}) {
        for (bool caseSensitive : {true, false}) {
            int ab = Sign(core::CompareText(a, b, caseSensitive, *page));
            int ba = Sign(core::CompareText(b, a, caseSensitive, *page));
            int bc = Sign(core::CompareText(b, c, caseSensitive, *page));
            int ac = Sign(core::CompareText(a, c, caseSensitive, *page));
            CHECK(core::CompareText(a, a, caseSensitive, *page) == 0);
            CHECK(ab == -ba);
            if (ab <= 0 && bc <= 0) CHECK(ac <= 0);
            if (ab >= 0 && bc >= 0) CHECK(ac >= 0);
            if (caseSensitive) {
                CHECK((ab == 0) == (Trimmed(a, *page) == Trimmed(b, *page)));
            } else {
                CHECK(ab ==
                      Sign(core::CompareText(Folded(a, *page), Folded(b, *page), true, *page)));
            }
        }
    }
    // Without lead bytes the order is plain unsigned byte order.
    CHECK(Sign(core::CompareText(a, b, true, core::SingleByteCodePage())) == ByteOrder(a, b));
}

void CheckJoinTexts(const std::string& first, const std::string& second) {
    std::string joined = Str(core::JoinTexts(first, second));
    CHECK(joined.size() == first.size() + second.size());
    CHECK(joined == first + second);
}

void CheckContains(const std::string& text, const std::string& sought) {
    const CodePage& gbk = core::CodePage936();
    const CodePage& single = core::SingleByteCodePage();
    bool inSingle = core::ContainsTextIgnoreCase(text, sought, single);
    bool inGbk = core::ContainsTextIgnoreCase(text, sought, gbk);

    // A single-byte code page tries every byte and folds every letter.
    bool expected = sought.empty();
    for (size_t i = 0; !expected && i < text.size(); ++i)
        expected = MatchesAt(text, i, sought, true);
    CHECK(inSingle == expected);

    // Under code page 936: both texts lowered character by character, then
    // compared byte for byte at the text's character starts.
    std::string foldedText = Folded(text, gbk);
    std::string foldedSought = Folded(sought, gbk);
    bool expectedGbk = sought.empty();
    for (size_t i = 0; !expectedGbk && i < text.size(); i += gbk.lead[At(text, i)] ? 2 : 1) {
        expectedGbk = MatchesAt(foldedText, i, foldedSought, false);
    }
    CHECK(inGbk == expectedGbk);

    // Double-byte characters only take candidates and folding away.
    if (inGbk) CHECK(inSingle);
    bool noLead = true;
    for (char c : text + sought) noLead = noLead && !gbk.lead[static_cast<unsigned char>(c)];
    if (noLead) CHECK(inGbk == inSingle);

    // Behind a text that ends on a character boundary, the sought text is found.
    if (EndsOnCharacter(text, gbk)) CHECK(core::ContainsTextIgnoreCase(text + sought, sought, gbk));
}

void CheckClamp(int32_t value) {
    int32_t clamped = core::ClampCoordinate(value);
    CHECK(clamped >= -32627 && clamped <= 32627);
    if (value >= -32627 && value <= 32627) CHECK(clamped == value);
    if (value > 32627) CHECK(clamped == 32627);
    if (value < -32627) CHECK(clamped == -32627);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    uint8_t flags = reader.Byte();
    int32_t first = reader.Integer(flags & 1);
    int32_t second = reader.Integer(flags & 2);
    int32_t third = reader.Integer(flags & 4);
    bool ignoreCase = (flags & 8) != 0;
    std::string text = reader.Next(false);
    std::string sought = reader.Next(false);
    std::string other = reader.Next(true);

    CheckRightBytes(text, first);
    CheckReplaceBytes(text, first, second, other);
    for (const CodePage* page : {&core::CodePage936(), &core::SingleByteCodePage()}) {
        CheckFindLastText(text, sought, third, ignoreCase, *page);
        CheckRoundTrip(text, sought, *page);
    }
    CheckCompareText(text, sought, other);
    CheckJoinTexts(text, sought);
    CheckContains(text, sought);
    CheckClamp(first);
    CheckClamp(third);
    return 0;
}
