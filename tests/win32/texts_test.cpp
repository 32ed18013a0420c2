// The program's texts are stored as code page 936 bytes, whatever the
// encoding of the sources they are written in; the concealment suffix is the
// one the shell reads.
#include <windows.h>
#include <objbase.h>
#include <shlguid.h>

#include <string>

#include <gtest/gtest.h>

#include "conceal_window/texts.h"

namespace {

TEST(Texts, AreStoredInCodePage936) {
    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {conceal_window::kPleaseChoose,
         "\x20\xC7\xEB\xCF\xC8\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xBC\xD0\xA1\xAD\xA1\xAD"},
        {conceal_window::kDriveRootVerdict,
         "\xB2\xBB\xC4\xDC\xD1\xA1\xD4\xF1\xC7\xFD\xB6\xAF\xC6\xF7\xA1\xAD\xA1\xAD"},
        {conceal_window::kOnlyFolders,
         "\xD6\xBB\xC4\xDC\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xBC\xD0\xA3\xA1"},
        {conceal_window::kPathBox, "\xB1\xE0\xBC\xAD\xBF\xF2"
                                   "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.text), std::string(c.bytes));
}

// The shell shows a folder so named as My Computer: the suffix is a dot and
// that item's class identifier, as the SDK spells it, and no more.
TEST(Texts, ConcealmentSuffixIsTheMyComputerClassId) {
    wchar_t classId[40];
    ASSERT_EQ(StringFromGUID2(CLSID_MyComputer, classId, 40), 39);
    std::string expected = ".";
    for (const wchar_t* c = classId; *c; ++c) expected += static_cast<char>(*c);  // ASCII only
    EXPECT_EQ(std::string(conceal_window::kConcealmentSuffix), expected);
    EXPECT_EQ(sizeof conceal_window::kConcealmentSuffix, expected.size() + 1);
}

}  // namespace
