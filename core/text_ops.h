// Byte-wise text operations. Portable: no system headers, so they build
// natively for sanitizers and fuzzers. Positions are 1-based byte positions,
// lengths and tails are counted in bytes. Positions, counts and coordinates
// are 32-bit on every build, as the program has them.
#pragma once

#include <stdint.h>

#include <string_view>

#include "core/text.h"

namespace core {

// What the code-page-aware operations need to know of the ANSI code page.
// The Win32 runtime fills it from the system (runtime::SystemCodePage());
// tests build their own.
struct CodePage {
    bool lead[256];            // true for the lead bytes of double-byte characters
    unsigned char lower[256];  // lower-case form of each single-byte character
};

// Code page 936's table (lead bytes 0x81-0xFE, ASCII case folding) and a
// single-byte one (no lead bytes, ASCII case folding); for tests and fuzzers.
const CodePage& CodePage936();
const CodePage& SingleByteCodePage();

// The last `count` bytes of `text`; the whole text when count exceeds its
// length; the empty Text when count <= 0 or the text is empty.
Text RightBytes(std::string_view text, int32_t count);

// 0 when equal, negative when `a` sorts first, positive when after, comparing
// character by character: a lead byte with the byte after it is one character
// valued lead * 256 + trail; a lead byte at the very end counts as the end.
// caseSensitive false compares the code page's lower-case forms.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive,
                const CodePage& codePage);

// `first` followed by `second`.
Text JoinTexts(std::string_view first, std::string_view second);

// The greatest 1-based position at which `sought` occurs in `text`, or -1.
// Candidates are the starts of the code page's characters, walked from the
// first byte (a lead byte and the byte after it are one character), so a
// match never begins on a trail byte; the bytes a match covers are compared
// without regard to characters. `start` > 0 keeps only candidates at or
// before it; ignoreCase folds ASCII letters. An empty text or an empty
// sought text gives -1.
int32_t FindLastText(std::string_view text, std::string_view sought, const CodePage& codePage,
                     int32_t start = 0, bool ignoreCase = false);

// `text` without `count` bytes from 1-based `position`, with `replacement`
// inserted there. position < 1 counts as 1, beyond the end as just behind
// the last byte; no more bytes go than remain, none for count <= 0.
Text ReplaceBytes(std::string_view text, int32_t position, int32_t count,
                  std::string_view replacement = {});

// Whether `sought` occurs in `text` ignoring letter case, trying only the
// starts of characters of the code page (a double-byte character is stepped
// over whole). Letters are folded by the code page's lower[] table, bytes of
// double-byte characters not at all. Every text contains the empty text.
bool ContainsTextIgnoreCase(std::string_view text, std::string_view sought,
                            const CodePage& codePage);

// A unit's left or top as the runtime accepts it: limited to -32627..32627.
int32_t ClampCoordinate(int32_t value);

}  // namespace core
