// The checked reader of CF_HDROP blocks: well-formed lists give their names,
// every kind of lying header or unclosed list gives "malformed", and nothing
// outside the block is ever read (each block lies in memory of exactly its
// size, so a read past it trips AddressSanitizer).
#include "core/drop_files.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace core {
namespace {

std::string Word(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A DROPFILES header: pFiles, a point, fNC, fWide.
std::string Header(uint32_t pFiles, bool wide) {
    return Word(pFiles) + Word(7) + Word(9) + Word(0) + Word(wide ? 1 : 0);
}

// ASCII as UTF-16 little-endian, enough for the table.
std::string Wide(const std::string& ascii) {
    std::string units;
    for (char c : ascii) {
        units += c;
        units += '\0';
    }
    return units;
}

// The names the reader yields, as strings of their units' bytes; "malformed"
// when it refuses the block.
std::vector<std::string> Names(const std::string& block) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[block.size() ? block.size() : 1]);
    memcpy(copy.get(), block.data(), block.size());
    const FileList list(copy.get(), block.size());
    if (!list.ok()) {
        EXPECT_EQ(list.count(), 0u);
        return {"malformed"};
    }
    std::vector<std::string> names;
    list.ForEachName([&](FileName name) {
        names.emplace_back(reinterpret_cast<const char*>(copy.get()) + name.offset,
                           name.length * list.UnitSize());
    });
    EXPECT_EQ(names.size(), list.count());
    return names;
}

const std::string N1(1, '\0');
const std::string N2(2, '\0');

TEST(DropFiles, ReadsWellFormedAndRefusesMalformedLists) {
    const std::string gbk = "C:\\\xCE\xC4\xBC\xFE\xBC\xD0";  // C:\文件夹
    const struct {
        const char* name;
        std::string block;
        std::vector<std::string> expected;
    } cases[] = {
        {"one narrow name", Header(20, false) + "C:\\a" + N1 + N1, {"C:\\a"}},
        {"names in code page 936, in order",
         Header(20, false) + gbk + N1 + "D:\\b" + N1 + N1,
         {gbk, "D:\\b"}},
        {"one wide name", Header(20, true) + Wide("C:\\a") + N2 + N2, {Wide("C:\\a")}},
        {"wide names with a non-ASCII unit",
         Header(20, true) + std::string("C\0:\0\x87\x65", 6) + N2 + Wide("x") + N2 + N2,
         {std::string("C\0:\0\x87\x65", 6), Wide("x")}},
        {"empty narrow list", Header(20, false) + N1 + N1, {}},
        {"empty list of one NUL", Header(20, false) + N1, {}},
        {"empty wide list", Header(20, true) + N2, {}},
        {"names after an empty one are not names",
         Header(20, false) + "a" + N1 + N1 + "b" + N1 + N1,
         {"a"}},
        {"names start where pFiles says",
         Header(24, false) + "junk" + "C:\\a" + N1 + N1,
         {"C:\\a"}},
        {"bytes after the list are left alone", Header(20, false) + "a" + N1 + N1 + "zzz", {"a"}},
        {"a wide list's end may be followed by an odd byte",
         Header(20, true) + Wide("a") + N2 + N2 + "z",
         {Wide("a")}},
        // fWide is a BOOL: any value but zero.
        {"fWide of 2 is wide",
         Word(20) + Word(0) + Word(0) + Word(0) + Word(2) + Wide("a") + N2 + N2,
         {Wide("a")}},

        {"no bytes at all", "", {"malformed"}},
        {"block shorter than its header", Header(20, false).substr(0, 19), {"malformed"}},
        {"header alone", Header(20, false), {"malformed"}},
        {"pFiles inside the header", Header(4, false) + "a" + N1 + N1, {"malformed"}},
        {"pFiles zero", Header(0, false) + N1 + N1, {"malformed"}},
        {"pFiles just past the end", Header(23, false) + "a" + N1 + N1, {"malformed"}},
        {"pFiles far outside", Header(0x7FFFFFF0, false) + "a" + N1 + N1, {"malformed"}},
        {"pFiles at the top of its range", Header(0xFFFFFFFF, true) + N2 + N2, {"malformed"}},
        {"name not closed", Header(20, false) + "C:\\a", {"malformed"}},
        {"no double NUL inside the block", Header(20, false) + "a" + N1 + "b" + N1, {"malformed"}},
        {"narrow NULs do not close a wide list", Header(20, true) + Wide("a") + N1, {"malformed"}},
        {"wide list of odd length", Header(20, true) + Wide("a") + N2 + N1, {"malformed"}},
        {"wide name of odd length", Header(20, true) + "a", {"malformed"}},
        {"wide list of one byte", Header(20, true) + N1, {"malformed"}},
        // A wide name's NUL is a whole unit, not two NUL bytes that straddle units.
        {"wide list with a straddling pair of NUL bytes",
         Header(20, true) + std::string("\x41\x00\x00\x42", 4) + N1,
         {"malformed"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.block), c.expected) << c.name;
}

TEST(DropFiles, NullBlockIsMalformed) {
    const FileList list(nullptr, 64);
    EXPECT_FALSE(list.ok());
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
}  // namespace core
