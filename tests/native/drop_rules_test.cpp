// The drop target's rules: the effect for every key combination and allowed
// effects word, and the texts built from CF_TEXT and file-list data.
#include "core/drop_rules.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drop_effect_cases.h"

namespace core {
namespace {

using drop_effect_cases::kAllowedWords;
using drop_effect_cases::KeyRow;
using drop_effect_cases::kKeyRows;

TEST(DropRules, EffectForKeysAndAllowedEffects) {
    for (const KeyRow& row : kKeyRows) {
        for (uint32_t allowed = 0; allowed < kAllowedWords; ++allowed) {
            EXPECT_EQ(ChooseDropEffect(true, row.keys, allowed), row.expected[allowed])
                << "allowed " << allowed << " keys " << row.keysName;
        }
    }
}

// Other key and button bits, and effect bits beyond copy, move and link
// (DROPEFFECT_SCROLL among them), change nothing.
TEST(DropRules, UnrelatedBitsChangeNothing) {
    const uint32_t otherKeys[] = {0x0001 /* MK_LBUTTON */, 0x0002 /* MK_RBUTTON */,
                                  0x0010 /* MK_MBUTTON */, 0x0020 /* MK_ALT */};
    const uint32_t otherEffects[] = {0x8, 0x80000000u /* DROPEFFECT_SCROLL */};
    for (const KeyRow& row : kKeyRows) {
        for (uint32_t allowed = 0; allowed < kAllowedWords; ++allowed) {
            for (uint32_t key : otherKeys) {
                EXPECT_EQ(ChooseDropEffect(true, row.keys | key, allowed), row.expected[allowed])
                    << "allowed " << allowed << " keys " << (row.keys | key);
            }
            for (uint32_t effect : otherEffects) {
                EXPECT_EQ(ChooseDropEffect(true, row.keys, allowed | effect), row.expected[allowed])
                    << "allowed " << (allowed | effect) << " keys " << row.keysName;
            }
        }
    }
}

TEST(DropRules, NotAcceptedIsAlwaysNone) {
    for (uint32_t allowed = 0; allowed < kAllowedWords; ++allowed) {
        for (const KeyRow& row : kKeyRows) {
            EXPECT_EQ(ChooseDropEffect(false, row.keys, allowed | 0x80000000u), kEffectNone)
                << "allowed " << allowed << " keys " << row.keysName;
        }
    }
}

// The data lies in a block of exactly its size, so reading past it trips
// AddressSanitizer.
std::string UpToNul(const std::string& bytes) {
    std::unique_ptr<char[]> block(new char[bytes.size()]);
    memcpy(block.get(), bytes.data(), bytes.size());
    return std::string(TextUpToNul(block.get(), bytes.size()));
}

TEST(DropRules, TextUpToNul) {
    const struct {
        const char* name;
        std::string data;
        std::string expected;
    } cases[] = {
        {"no NUL: all of it", "C:\\a", "C:\\a"},
        {"up to the first NUL", std::string("C:\\a\0C:\\b\0", 10), "C:\\a"},
        {"NUL first", std::string("\0abc", 4), ""},
        {"double-byte text", "\xCE\xC4\xBC\xFE", "\xCE\xC4\xBC\xFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpToNul(c.data), c.expected) << c.name;
    EXPECT_TRUE(TextUpToNul(nullptr, 0).empty());
    EXPECT_TRUE(TextUpToNul("abc", 0).empty());
}

// Builds the files-dropped text the way the drop target does: room for
// ResultSize, then every name appended in order.
std::string Dropped(const std::vector<std::string>& names) {
    DroppedNames builder(names.size());
    size_t namesBytes = 0;
    for (const std::string& name : names) namesBytes += name.size();
    Text text = Text::WithRoom(builder.ResultSize(namesBytes));
    char* out = text.data();
    for (const std::string& name : names) out = builder.Append(out, name);
    EXPECT_EQ(out - text.data(), static_cast<ptrdiff_t>(text.size()));
    return std::string(text.view());
}

TEST(DropRules, DroppedNames) {
    const struct {
        const char* name;
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {"no name", {}, ""},
        {"one name alone", {"C:\\a"}, "C:\\a"},
        {"two names, each with a line break", {"C:\\a", "D:\\b"}, "C:\\a\r\nD:\\b\r\n"},
        {"three in order",
         {"C:\\\xCE\xC4", "C:\\b", "C:\\c"},
         "C:\\\xCE\xC4\r\nC:\\b\r\nC:\\c\r\n"},
        {"one empty name", {""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Dropped(c.names), c.expected) << c.name;
}

}  // namespace
}  // namespace core
