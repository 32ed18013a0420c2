// Byte-wise text operations: tails, joins, searches and comparisons counted
// in bytes, with the ANSI code page consulted only where characters matter.
#include "core/text_ops.h"

namespace core {

namespace {

constexpr CodePage MakeCodePage(bool hasLeadBytes) {
    CodePage page{};
    for (int b = 0; b < 256; ++b) {
        page.lead[b] = hasLeadBytes && b >= 0x81 && b <= 0xFE;
        page.lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
    }
    return page;
}

// Built at compile time, so no initialisation order or guard is involved.
constexpr CodePage kCodePage936 = MakeCodePage(true);
constexpr CodePage kSingleByte = MakeCodePage(false);

unsigned char ByteAt(std::string_view text, size_t index) {
    return static_cast<unsigned char>(text[index]);
}

// memcpy with a null source is undefined even for zero bytes, and an empty
// Text has no storage.
char* CopyBytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// The value of the character at `index`, moving `index` behind it; -1 for the
// end, which a lone lead byte in the last place also is.
int32_t NextCharacter(std::string_view text, size_t& index, bool caseSensitive,
                      const CodePage& codePage) {
    if (index >= text.size()) return -1;
    unsigned char first = ByteAt(text, index);
    if (codePage.lead[first]) {
        if (index + 1 >= text.size()) {
            index = text.size();
            return -1;
        }
        int32_t value = first * 256 + ByteAt(text, index + 1);
        index += 2;
        return value;
    }
    ++index;
    return caseSensitive ? first : codePage.lower[first];
}

unsigned char FoldAscii(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool BytesMatchAt(std::string_view text, size_t at, std::string_view sought, bool ignoreCase) {
    for (size_t k = 0; k < sought.size(); ++k) {
        unsigned char t = ByteAt(text, at + k);
        unsigned char s = ByteAt(sought, k);
        if (ignoreCase ? FoldAscii(t) != FoldAscii(s) : t != s) return false;
    }
    return true;
}

// Folds each single-byte character by the code page; both bytes of a
// double-byte character stay as they are. `trail` carries, from byte to byte,
// whether the next byte is the second of a double-byte character.
unsigned char FoldCharacterByte(unsigned char byte, bool& trail, const CodePage& codePage) {
    if (trail) {
        trail = false;
        return byte;
    }
    if (codePage.lead[byte]) {
        trail = true;
        return byte;
    }
    return codePage.lower[byte];
}

bool FoldedMatchAt(std::string_view text, size_t at, std::string_view sought,
                   const CodePage& codePage) {
    // `at` is a character start of the text, and the sought text is walked
    // from its own start, so both walks stay in step with their characters.
    bool textTrail = false;
    bool soughtTrail = false;
    for (size_t k = 0; k < sought.size(); ++k) {
        unsigned char t = FoldCharacterByte(ByteAt(text, at + k), textTrail, codePage);
        unsigned char s = FoldCharacterByte(ByteAt(sought, k), soughtTrail, codePage);
        if (t != s) return false;
    }
    return true;
}

}  // namespace

const CodePage& CodePage936() { return kCodePage936; }

const CodePage& SingleByteCodePage() { return kSingleByte; }

Text RightBytes(std::string_view text, int32_t count) {
    if (count <= 0 || text.empty()) return Text();
    size_t size = static_cast<size_t>(count) < text.size() ? static_cast<size_t>(count)
                                                           : text.size();
    return Text(std::string_view(text.data() + (text.size() - size), size));
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive,
                const CodePage& codePage) {
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        int32_t x = NextCharacter(a, i, caseSensitive, codePage);
        int32_t y = NextCharacter(b, j, caseSensitive, codePage);
        if (x != y) return x < y ? -1 : 1;
        if (x < 0) return 0;
    }
}

Text JoinTexts(std::string_view first, std::string_view second) {
    Text joined = Text::WithRoom(first.size() + second.size());
    CopyBytes(CopyBytes(joined.data(), first), second);
    return joined;
}

int32_t FindLastText(std::string_view text, std::string_view sought, const CodePage& codePage,
                     int32_t start, bool ignoreCase) {
    if (text.empty() || sought.empty()) return -1;
    int32_t found = -1;
    // Only the code page's lead bytes begin a two-byte character: a single
    // byte 0x80-0xFF (the euro sign in 936, an accented letter in 1252) must
    // not swallow the byte after it, or Restore misses what Hide appended.
    for (size_t i = 0; i < text.size(); i += codePage.lead[ByteAt(text, i)] ? 2 : 1) {
        if (start > 0 && i >= static_cast<size_t>(start)) break;
        if (sought.size() <= text.size() - i && BytesMatchAt(text, i, sought, ignoreCase)) {
            found = static_cast<int32_t>(i + 1);
        }
    }
    return found;
}

Text ReplaceBytes(std::string_view text, int32_t position, int32_t count,
                  std::string_view replacement) {
    size_t at = 0;
    if (position > 1) {
        const size_t index = static_cast<size_t>(position - 1);
        at = index < text.size() ? index : text.size();
    }
    size_t remaining = text.size() - at;
    size_t removed = 0;
    if (count > 0) {
        removed = static_cast<size_t>(count) < remaining ? static_cast<size_t>(count) : remaining;
    }
    // Built by hand: substr's range check would pull the library's throwing
    // code into the exe, and these bounds already hold.
    std::string_view before(text.data(), at);
    std::string_view after(text.data() + at + removed, text.size() - at - removed);
    Text result = Text::WithRoom(before.size() + replacement.size() + after.size());
    CopyBytes(CopyBytes(CopyBytes(result.data(), before), replacement), after);
    return result;
}

bool ContainsTextIgnoreCase(std::string_view text, std::string_view sought,
                            const CodePage& codePage) {
    if (sought.empty()) return true;
    for (size_t i = 0; i < text.size(); i += codePage.lead[ByteAt(text, i)] ? 2 : 1) {
        if (sought.size() <= text.size() - i && FoldedMatchAt(text, i, sought, codePage)) {
            return true;
        }
    }
    return false;
}

int32_t ClampCoordinate(int32_t value) {
    constexpr int32_t kLimit = 32627;
    if (value > kLimit) return kLimit;
    if (value < -kLimit) return -kLimit;
    return value;
}

}  // namespace core
