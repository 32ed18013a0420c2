// The system's ANSI code page as the portable text operations see it, read
// from the system the first time a comparison or search needs it.
#include <windows.h>

#include "runtime/runtime_state.h"

namespace runtime {

const core::CodePage& SystemCodePage() {
    static core::CodePage table;
    static bool ready = false;
    if (!ready) {
        for (int b = 0; b < 256; ++b) {
            table.lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
            char c = static_cast<char>(b);
            if (!table.lead[b] && b != 0) CharLowerBuffA(&c, 1);
            table.lower[b] = static_cast<unsigned char>(c);
        }
        ready = true;
    }
    return table;
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
    return core::CompareText(a, b, caseSensitive, SystemCodePage());
}

int32_t FindLastText(std::string_view text, std::string_view sought, int32_t start,
                     bool ignoreCase) {
    return core::FindLastText(text, sought, SystemCodePage(), start, ignoreCase);
}

}  // namespace runtime
