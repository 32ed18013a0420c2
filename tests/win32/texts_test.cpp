// The program's texts are stored as code page 936 bytes, whatever the
// encoding of the sources they are written in.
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
        {conceal_window::kDriveRootVerdict, "\xB2\xBB\xC4\xDC\xD1\xA1\xD4\xF1\xC7\xFD\xB6\xAF\xC6\xF7\xA1\xAD\xA1\xAD"},
        {conceal_window::kOnlyFolders, "\xD6\xBB\xC4\xDC\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xBC\xD0\xA3\xA1"},
        {conceal_window::kPathBox, "\xB1\xE0\xBC\xAD\xBF\xF2" "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.text), std::string(c.bytes));
}

TEST(Texts, ConcealmentSuffixIsTheMyComputerClassId) {
    EXPECT_EQ(std::string(conceal_window::kConcealmentSuffix).size(), 39u);
}

}  // namespace
