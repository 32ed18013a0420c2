// The runtime's thin system operations against the real file system and the
// real message box: attribute words, renames that never replace, message
// boxes that are modal to the task, and comparison in the ANSI code page.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "core/text_ops.h"
#include "window_fixture.h"

namespace {

using Tree = std::map<std::string, std::string>;

// Runs with the current directory set to a folder, and puts it back.
class CurrentDirectory {
  public:
    // Saves the old directory before switching, since afterwards it could no longer be asked for.
    // A constructor returns nothing, so the outcome is kept for Entered(), which tests assert
    // before relying on relative names.
    explicit CurrentDirectory(const std::string& folder) {
        GetCurrentDirectoryA(sizeof saved_, saved_);
        entered_ = SetCurrentDirectoryA(folder.c_str()) != FALSE;
    }
    // Locals are destroyed in reverse order, so a guard declared after a ScratchFolder leaves that
    // folder before the ScratchFolder ends. The order matters because Windows refuses to remove a
    // folder that is some process's current directory.
    ~CurrentDirectory() { SetCurrentDirectoryA(saved_); }
    bool Entered() const { return entered_; }

  private:
    char saved_[MAX_PATH] = {};
    bool entered_ = false;
};

// ---- FileAttributes ----------------------------------------------------------

TEST(FileAttributes, GivesTheMaskedWordOrMinusOne) {
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "folder"));
    ASSERT_TRUE(kt::WriteFile(scratch / "file.txt", "bytes"));
    // Each "\\." adds two characters yet still names the same folder, so the path passes 270
    // characters without ceasing to exist. The -1 expected for it therefore comes from the length
    // alone, not from a missing item.
    std::string overLong = scratch / "folder";
    while (overLong.size() <= MAX_PATH + 10) overLong += "\\.";

    struct Case {
        const char* label;
        std::string path;
        int expected;
    };
    // Windows gives a newly created file the archive attribute, hence FILE_ATTRIBUTE_ARCHIVE
    // rather than 0 for the plain files. The relative row only resolves once the current directory
    // is the scratch folder, which happens after the table is built.
    const Case cases[] = {
        {"folder", scratch / "folder", FILE_ATTRIBUTE_DIRECTORY},
        {"file", scratch / "file.txt", FILE_ATTRIBUTE_ARCHIVE},
        {"relative file", "file.txt", FILE_ATTRIBUTE_ARCHIVE},
        {"nothing of that name", scratch / "missing", -1},
        {"inside a missing folder", scratch / "missing\\file.txt", -1},
        {"empty path", "", -1},
        {"over-long path to an existing folder", overLong, -1},
        {"over-long name", scratch / std::string(300, 'x'), -1},
    };
    CurrentDirectory inScratch(scratch.Path());
    ASSERT_TRUE(inScratch.Entered());
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::FileAttributes(c.path.c_str()), c.expected) << c.label;
    }
}

TEST(FileAttributes, KeepsReadOnly) {
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "folder"));
    ASSERT_TRUE(kt::WriteFile(scratch / "file.txt", "bytes"));
    // Both guards are declared after scratch and so end before it. Keep that order: Windows does
    // not delete a file while it is still read-only.
    const kt::WriteProtection folder(scratch / "folder");
    const kt::WriteProtection file(scratch / "file.txt");
    ASSERT_TRUE(folder.Active() && file.Active()) << "could not make the items read-only";
    // The read-only bit must come through beside the type bit: 0x10 | 0x01 = 0x11 for the folder,
    // 0x20 | 0x01 = 0x21 for the file.
    EXPECT_EQ(runtime::FileAttributes((scratch / "folder").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(runtime::FileAttributes((scratch / "file.txt").c_str()),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

TEST(FileAttributes, KeepsHiddenAndSystem) {
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "folder"));
    ASSERT_TRUE(kt::WriteFile(scratch / "file.txt", "bytes"));
    // The directory bit is not passed here because this call can neither set nor clear it; the
    // folder keeps it, giving 0x10 | 0x02 | 0x04 = 0x16.
    SetFileAttributesA((scratch / "folder").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((scratch / "file.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The results of the two calls above are not examined; reading the folder back through the
    // system itself decides whether the attributes were stored and the test can say anything.
    if (!(GetFileAttributesA((scratch / "folder").c_str()) & FILE_ATTRIBUTE_SYSTEM)) {
        GTEST_SKIP() << "this file system keeps no hidden or system attributes (no user xattrs)";
    }
    EXPECT_EQ(runtime::FileAttributes((scratch / "folder").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(runtime::FileAttributes((scratch / "file.txt").c_str()),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
}

TEST(FileAttributes, ClearsEveryBitOutsideTheMask) {
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "target"));
    ASSERT_TRUE(kt::WriteFile(scratch / "file.txt", "bytes"));
    // Windows keeps these two on a file; Wine drops them.
    SetFileAttributesA((scratch / "file.txt").c_str(),
                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // The file is always a candidate; the link joins it only if it could be made and has become
    // visible.
    std::vector<std::string> candidates = {scratch / "file.txt"};
    // Wine reports a Unix link to a folder as a reparse point.
    const std::string link = scratch / "link";
    // An empty result means there is no Unix path to work with, and the link is then left out.
    const std::string unixTarget = kt::UnixPath(scratch / "target");
    if (!unixTarget.empty() &&
        kt::StartUnixProgram("/bin/ln",
                             {"-s", unixTarget, kt::UnixPath(scratch.Path()) + "/link"})) {
        // The link is made by a separate process, so its appearance has to be awaited before it is
        // used.
        if (kt::WaitFor([&] { return kt::Exists(link); })) candidates.push_back(link);
    }

    // These five bits add up to 0x37. A raw word of 0x2100 (temporary, not content indexed) masks
    // to 0, which is a valid answer and distinct from -1; a folder link with 0x410 masks to 0x10.
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                            FILE_ATTRIBUTE_ARCHIVE;
    int exercised = 0;
    for (const std::string& path : candidates) {
        const DWORD raw = GetFileAttributesA(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so it would pass the filter below and turn
        // into a bogus expectation of 0x37.
        ASSERT_NE(raw, INVALID_FILE_ATTRIBUTES) << path;
        // An item without foreign bits would pass even if nothing were masked, so it does not
        // count as exercised.
        if (!(raw & ~kKept)) continue;
        ++exercised;
        EXPECT_EQ(runtime::FileAttributes(path.c_str()), static_cast<int>(raw & kKept)) << path;
    }
    // Removal comes before the skip below, because GTEST_SKIP returns from the test at once. rm
    // deletes the link itself and leaves its target alone.
    if (kt::Exists(link)) {
        kt::StartUnixProgram("/bin/rm", {kt::UnixPath(scratch.Path()) + "/link"});
        EXPECT_TRUE(kt::WaitFor([&] { return !kt::Exists(link); })) << "the link stays behind";
    }
    if (exercised == 0) GTEST_SKIP() << "no item here reports attributes outside the kept ones";
}

// ---- MoveFileOrFolder -------------------------------------------------------

TEST(MoveFileOrFolder, RenamesButNeverReplaces) {
    struct Case {
        const char* label;
        const char* from;
        const char* to;
        bool renamed;
    };
    // In the rows that fail because of the old name, the new name "renamed" is free, so nothing
    // but the source can cause the failure.
    const Case cases[] = {
        {"file to a free name", "file.txt", "renamed.txt", true},
        {"folder with contents to a free name", "folder", "renamed", true},
        {"file onto a file", "file.txt", "other.txt", false},
        {"folder onto a folder", "folder", "other folder", false},
        {"folder onto a file", "folder", "other.txt", false},
        {"file onto a folder", "file.txt", "other folder", false},
        {"nothing of the old name", "missing", "renamed", false},
        {"empty old name", "", "renamed", false},
        {"empty new name", "file.txt", "", false},
        {"into a folder that does not exist", "folder", "missing\\renamed", false},
    };
    for (const bool relative : {false, true}) {
        for (const Case& c : cases) {
            // Every case starts from a fresh tree, since a successful rename would change what the
            // next one finds.
            kt::ScratchFolder scratch;
            ASSERT_TRUE(kt::WriteFile(scratch / "file.txt", "file bytes"));
            ASSERT_TRUE(kt::MakeFolder(scratch / "folder"));
            ASSERT_TRUE(kt::WriteFile(scratch / "folder\\inner.txt", "inner bytes"));
            ASSERT_TRUE(kt::WriteFile(scratch / "other.txt", "other bytes"));
            ASSERT_TRUE(kt::MakeFolder(scratch / "other folder"));
            // With a file in the target folder, replacing or merging into that folder would show
            // up in the tree comparison.
            ASSERT_TRUE(kt::WriteFile(scratch / "other folder\\kept.txt", "kept bytes"));
            const Tree before = kt::ReadTree(scratch.Path());

            // Relative names are looked up from the current directory.
            CurrentDirectory inScratch(relative ? scratch.Path() : kt::TestExeFolder());
            ASSERT_TRUE(inScratch.Entered());
            // An empty name stays empty in the absolute round too; joined to the scratch folder it
            // would no longer test an empty argument.
            auto name = [&](const std::string& n) {
                return relative || n.empty() ? n : scratch / n;
            };
            EXPECT_EQ(runtime::MoveFileOrFolder(name(c.from).c_str(), name(c.to).c_str()),
                      c.renamed)
                << c.label << (relative ? " (relative)" : "");
            // The whole tree is compared, not just the return value, so a refused rename that
            // still moved or overwrote something is caught.
            const Tree expected = c.renamed ? kt::WithRenamed(before, c.from, c.to) : before;
            EXPECT_EQ(kt::ReadTree(scratch.Path()), expected) << c.label;
        }
    }
}

// ---- ShowMessageBox ---------------------------------------------------------

class ShowMessageBoxTest : public kt::StartWindowTest {};

TEST_F(ShowMessageBoxTest, ReturnsTheClosingButtonAsAnIndex) {
    struct Case {
        const char* label;
        unsigned flags;
        const char* caption;  // null: omitted
        int press;
        int index;
    };
    // The index is the Windows button identifier minus one: IDOK is 1 and gives 0, IDCANCEL is 2
    // and gives 1, up to IDNO, which is 7 and gives 6.
    const Case cases[] = {
        {"information, OK", MB_ICONINFORMATION, "恭喜你！", IDOK, 0},
        {"plain, OK, no caption", 0, nullptr, IDOK, 0},
        {"OK/Cancel, Cancel", MB_OKCANCEL, nullptr, IDCANCEL, 1},
        {"Abort/Retry/Ignore, Abort", MB_ABORTRETRYIGNORE, nullptr, IDABORT, 2},
        {"Abort/Retry/Ignore, Retry", MB_ABORTRETRYIGNORE, nullptr, IDRETRY, 3},
        {"Abort/Retry/Ignore, Ignore", MB_ABORTRETRYIGNORE, nullptr, IDIGNORE, 4},
        {"Yes/No, Yes", MB_YESNO, nullptr, IDYES, 5},
        {"Yes/No, No", MB_YESNO, "问题", IDNO, 6},
    };
    const char message[] = "第一行\r\n第二行";
    for (const Case& c : cases) {
        // The answerer must exist before the box opens, because ShowMessageBox does not return
        // until the box is closed.
        kt::BoxAnswerer answerer(c.press);
        const int index = runtime::ShowMessageBox(message, c.flags, c.caption);
        const kt::SeenBox& seen = answerer.Result();
        ASSERT_TRUE(seen.shown) << c.label;
        EXPECT_EQ(index, c.index) << c.label;
        // An omitted caption must show up as the default one, not as an empty title or the
        // system's own.
        EXPECT_EQ(seen.caption, c.caption ? c.caption : "信息：") << c.label;
        EXPECT_EQ(seen.text, message) << c.label;
        EXPECT_EQ(seen.informationIcon, (c.flags & MB_ICONINFORMATION) != 0) << c.label;
        // Task-modal without an owner: the program's windows take no input.
        EXPECT_TRUE(seen.mainWindowDisabled) << c.label;
        EXPECT_TRUE(IsWindowEnabled(kt::MainWindow())) << c.label << ": still disabled afterwards";
    }
}

// System-modal and task-modal are separate bits, 0x1000 and 0x2000. If the second were added as
// well, the main window would be disabled while the box is up, which is what the last check looks
// for.
TEST_F(ShowMessageBoxTest, SystemModalIsNotMadeTaskModal) {
    kt::BoxAnswerer answerer(IDOK);
    EXPECT_EQ(runtime::ShowMessageBox("系统", MB_SYSTEMMODAL | MB_ICONINFORMATION, "恭喜你！"), 0);
    const kt::SeenBox& seen = answerer.Result();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "恭喜你！");
    EXPECT_TRUE(seen.informationIcon);
    EXPECT_FALSE(seen.mainWindowDisabled);
}

TEST_F(ShowMessageBoxTest, GivesZeroWhenNoBoxCanBeShown) {
    // A destroyed window cannot own a box.
    HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A null handle would count as no owner at all, and the box would then open normally.
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    // IDCANCEL is the telling choice: a box that did open and was cancelled would give 1, whereas
    // IDOK would give the same 0 as the failure expected here.
    kt::BoxAnswerer answerer(IDCANCEL, 1500);
    const intptr_t owner = reinterpret_cast<intptr_t>(gone);
    EXPECT_EQ(runtime::ShowMessageBox("无主", MB_OKCANCEL, nullptr, owner), 0);
    EXPECT_FALSE(answerer.Result().shown);
}

// ---- CompareText in the system's code page ---------------------------------

TEST(SystemCodePage, IsCodePage936UnderAChineseSystem) {
    if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936";
    const core::CodePage& system = runtime::SystemCodePage();
    const core::CodePage& expected = core::CodePage936();
    // Both tables are compared for all 256 byte values. The counter is an int because an unsigned
    // char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(system.lead[b], expected.lead[b]) << "lead byte " << b;
        EXPECT_EQ(system.lower[b], expected.lower[b]) << "lower case of " << b;
    }
}

TEST(SystemCodePage, CompareTextCountsDoubleByteCharacters) {
    if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936";
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        int sign;
    };
    // Worked values: 0x81 0x41 is 33089 and 0x81 0x61 is 33121, so the first sorts lower; folding
    // the trail byte would make them equal. 0x81 0x40 is 33088, well above 0x7F, which is 127.
    const Case cases[] = {
        {"中文:\\", "中文:\\", true, 0},
        {"ABC", "abc", false, 0},
        {"ABC", "abc", true, -1},
        // The trail byte of a double-byte character is no letter to fold.
        {"\x81\x41", "\x81\x61", false, -1},
        // lead * 256 + trail sorts after every single byte.
        {"\x81\x40", "\x7F", true, 1},
        // A lead byte at the very end counts as the end.
        {"a\xD6", "a", true, 0},
    };
    for (const Case& c : cases) {
        const int result = runtime::CompareText(c.a, c.b, c.caseSensitive);
        // Only the sign is compared, so a result of 32 or of 1 both count as 1; the size of the
        // difference is not part of what is tested.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

}  // namespace
