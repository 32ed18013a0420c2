// Fuzzes the CF_HDROP reader with any bytes as the block: the block lies in
// memory of exactly its size (AddressSanitizer catches a read past it), and
// the answer is checked against a plain walk of the block's units.
//  - ok: the names tile the list from pFiles, each inside the block, with no
//    NUL inside and a NUL behind, and an empty name closes the list;
//  - malformed: the header does not fit, pFiles is not behind the header
//    and inside the block, or no empty name ends the list inside the block.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "core/drop_files.h"
#include "fuzz_check.h"

namespace {

uint32_t Word(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool IsNul(const uint8_t* block, size_t at, size_t unit) {
    return block[at] == 0 && (unit == 1 || block[at + 1] == 0);
}

// Where the list ends (the offset of its closing empty name), by the
// definition: names from pFiles, each ended by a NUL unit; 0 when no such
// end lies inside the block.
size_t ListEnd(const uint8_t* block, size_t size, size_t first, size_t unit) {
    size_t at = first;
    while (at + unit <= size) {
        if (IsNul(block, at, unit)) return at;
        while (at + unit <= size && !IsNul(block, at, unit)) at += unit;
        if (at + unit > size) return 0;
        at += unit;  // the name's NUL
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size) memcpy(block.get(), data, size);
    const core::FileList list(block.get(), size);

    bool wellFormed = size >= core::kDropFilesHeaderSize;
    size_t first = 0, unit = 1, end = 0;
    if (wellFormed) {
        first = Word(block.get() + core::kDropFilesOffsetField);
        unit = Word(block.get() + core::kDropFilesWideField) ? 2 : 1;
        wellFormed = first >= core::kDropFilesHeaderSize && first < size;
    }
    if (wellFormed) {
        end = ListEnd(block.get(), size, first, unit);
        wellFormed = end != 0;
    }
    CHECK(list.ok() == wellFormed);
    if (!list.ok()) {
        CHECK(list.count() == 0);
        return 0;
    }
    CHECK(list.UnitSize() == unit);

    size_t next = first, seen = 0;
    list.ForEachName([&](core::FileName name) {
        CHECK(name.offset == next);
        CHECK(name.length > 0);
        CHECK(name.offset >= core::kDropFilesHeaderSize);
        CHECK(name.offset <= size && (size - name.offset) / unit >= name.length + 1);
        for (size_t i = 0; i < name.length; ++i)
            CHECK(!IsNul(block.get(), name.offset + i * unit, unit));
        CHECK(IsNul(block.get(), name.offset + name.length * unit, unit));
        next = name.offset + (name.length + 1) * unit;
        ++seen;
    });
    CHECK(seen == list.count());
    CHECK(next == end);
    return 0;
}
