// Hide and Restore driven on the real start window as a click would, with
// real folders renamed on disk and the completion box answered as a user
// would: what is renamed, what the window shows, and what is left alone.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

namespace ks = conceal_window;
using namespace kt::verdicts;

using Tree = std::map<std::string, std::string>;

// This program starts in the temporary folder, not its own: start-up must
// make the exe's folder the current directory for relative paths to work.
std::string StartFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    SetCurrentDirectoryA(temp);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    return current;
}
const std::string g_startFolder = StartFolder();

bool EndsWithSuffix(const std::string& path) {
    return path.size() >= kSuffix.size() &&
           path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// What the window showed at one moment.
struct WindowState {
    std::string path;
    std::string status;
    bool hide = false;
    bool restore = false;
};
WindowState ReadWindow() {
    return {kt::UnitText(ks::kPathBox), kt::UnitText(ks::kStatusBox),
            kt::UnitVisible(ks::kHideButton), kt::UnitVisible(ks::kRestoreButton)};
}

// A folder with files, a nested folder with a Chinese name and binary bytes,
// and an empty folder: what a rename must carry along unchanged.
void MakeItem(const std::string& path, bool isFile) {
    if (isFile) {
        ASSERT_TRUE(kt::WriteFile(path, std::string("file\0bytes\xFF", 11))) << path;
        return;
    }
    ASSERT_TRUE(kt::MakeFolder(path)) << path << " (a Chinese name needs a UTF-8 Unix locale)";
    ASSERT_TRUE(kt::WriteFile(path + "\\a.txt", "alpha"));
    ASSERT_TRUE(kt::MakeFolder(path + "\\子目录"));
    ASSERT_TRUE(kt::WriteFile(path + "\\子目录\\b.bin", std::string("\0\x01\x80\xFE", 4)));
    ASSERT_TRUE(kt::MakeFolder(path + "\\empty"));
}

class HideRestoreTest : public kt::StartWindowTest {};

TEST_F(HideRestoreTest, RenamesTheItemAndAnnouncesIt) {
    struct Case {
        const char* label;
        const Click& click;
        std::vector<std::string> folders;  // made empty first
        std::string item;                  // relative to the scratch folder
        bool isFile;
        std::string renamed;
        int press;  // how the user closes the completion box
    };
    // clang-format off
    const Case cases[] = {
        {"folder", kHide, {}, "plain", false, "plain" + kSuffix, IDOK},
        {"hidden folder", kRestore, {}, "plain" + kSuffix, false, "plain", IDOK},
        {"Chinese name", kHide, {}, "中文文件夹", false, "中文文件夹" + kSuffix, IDOK},
        {"Chinese name before the suffix", kRestore, {}, "中文文件夹" + kSuffix, false, "中文文件夹",
         IDOK},
        // The euro sign is one byte in code page 936, 0x80, and no lead byte.
        {"euro sign last", kHide, {}, "价格€", false, "价格€" + kSuffix, IDOK},
        {"euro sign before the suffix", kRestore, {}, "价格€" + kSuffix, false, "价格€", IDOK},
        {"file", kHide, {}, "notes.txt", true, "notes.txt" + kSuffix, IDOK},
        {"hidden file", kRestore, {}, "notes.txt" + kSuffix, true, "notes.txt", IDOK},
        {"suffix already there gets a second", kHide, {}, "twice" + kSuffix, false,
         "twice" + kSuffix + kSuffix, IDOK},
        {"suffix twice loses the last", kRestore, {}, "twice" + kSuffix + kSuffix, false,
         "twice" + kSuffix, IDOK},
        {"suffix with letters behind it", kRestore, {}, "inside" + kSuffix + "more", false,
         "insidemore", IDOK},
        {"suffix inside the path moves the item out", kRestore, {"outer", "outer" + kSuffix},
         "outer" + kSuffix + "\\inner", false, "outer\\inner", IDOK},
        {"hidden folder inside a hidden folder", kRestore, {"outer" + kSuffix},
         "outer" + kSuffix + "\\inner" + kSuffix, false, "outer" + kSuffix + "\\inner", IDOK},
        {"box closed with Esc", kHide, {}, "escaped", false, "escaped" + kSuffix, IDCANCEL},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.click.label) + ": " + c.label);
        kt::ScratchFolder scratch;
        for (const std::string& folder : c.folders) ASSERT_TRUE(kt::MakeFolder(scratch / folder));
        MakeItem(scratch / c.item, c.isFile);
        const Tree before = kt::ReadTree(scratch.Path());

        runtime::SetUnitText(ks::kPathBox, scratch / c.item);
        ks::UpdateFolderStatus();
        const WindowState beforeClick = ReadWindow();
        WindowState whileOpen;
        kt::BoxAnswerer answerer(c.press, 10000, [&] { whileOpen = ReadWindow(); });
        c.click.handler();
        const kt::SeenBox& seen = answerer.Result();

        ASSERT_TRUE(seen.shown) << "no completion box";
        EXPECT_EQ(seen.caption, ks::kCongratulations);
        EXPECT_EQ(seen.text, c.click.message);
        EXPECT_TRUE(seen.informationIcon);
        EXPECT_TRUE(seen.mainWindowDisabled);
        // The box comes before the fresh verdict: only the path box is new.
        EXPECT_EQ(whileOpen.path, scratch / c.renamed);
        EXPECT_EQ(whileOpen.status, beforeClick.status);
        EXPECT_EQ(whileOpen.hide, beforeClick.hide);
        EXPECT_EQ(whileOpen.restore, beforeClick.restore);

        EXPECT_EQ(kt::ReadTree(scratch.Path()), kt::WithRenamed(before, c.item, c.renamed));
        EXPECT_EQ(kt::UnitText(ks::kPathBox), scratch / c.renamed);
        ExpectVerdict(EndsWithSuffix(c.renamed) ? kCanRestore : kCanHide);
        EXPECT_TRUE(IsWindowEnabled(kt::MainWindow()));
    }
}

TEST_F(HideRestoreTest, FailedOrNoRenameChangesNothingAndShowsNoBox) {
    struct Case {
        const char* label;
        const Click& click;
        std::vector<std::string> items;  // folders with contents, made in this order
        bool inScratch;                  // the path box's text is under the scratch folder
        std::string text;
        const Verdict& verdict;
    };
    const std::string longName(4000, 'x');
    // clang-format off
    const Case cases[] = {
        {"new name taken", kHide, {"taken", "taken" + kSuffix}, true, "taken", kCanHide},
        {"restored name taken", kRestore, {"taken", "taken" + kSuffix}, true, "taken" + kSuffix,
         kCanRestore},
        {"suffix in lower case", kRestore, {"lower" + kLowerCaseSuffix}, true,
         "lower" + kLowerCaseSuffix, kCanHide},
        {"suffix inside the path, no folder to move into", kRestore,
         {"outer" + kSuffix, "outer" + kSuffix + "\\inner"}, true, "outer" + kSuffix + "\\inner",
         kCanHide},
        {"nothing of that name", kHide, {}, true, "missing", kNotWorkable},
        {"thousands of bytes", kHide, {"long"}, true, "long\\" + longName, kNotWorkable},
        {"thousands of bytes with the suffix", kRestore, {"long" + kSuffix}, true,
         "long" + kSuffix + "\\" + longName, kNotWorkable},
        {"empty box", kHide, {}, false, "", kNotWorkable},
        {"empty box", kRestore, {}, false, "", kNotWorkable},
        {"suffix alone", kRestore, {}, false, kSuffix, kNotWorkable},
        {"drive root", kHide, {}, false, "C:\\", kDriveRoot},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.click.label) + ": " + c.label);
        kt::ScratchFolder scratch;
        for (const std::string& item : c.items) MakeItem(scratch / item, false);
        const Tree before = kt::ReadTree(scratch.Path());
        const std::string text = c.inScratch ? scratch / c.text : c.text;

        runtime::SetUnitText(ks::kPathBox, text);
        kt::BoxAnswerer answerer(IDOK, 1500);
        c.click.handler();
        EXPECT_FALSE(answerer.Result().shown) << "a box was shown";
        EXPECT_EQ(kt::UnitText(ks::kPathBox), text);
        EXPECT_EQ(kt::ReadTree(scratch.Path()), before);
        ExpectVerdict(c.verdict);
    }
    EXPECT_FALSE(kt::Exists("C:\\" + kSuffix));
    EXPECT_TRUE(kt::Exists("C:\\windows"));
}

// Removes the named items beside the test exe, whatever became of them.
class ItemsBesideExe {
  public:
    explicit ItemsBesideExe(std::vector<std::string> names) : names_(std::move(names)) { Remove(); }
    ~ItemsBesideExe() { Remove(); }

  private:
    void Remove() {
        for (const std::string& name : names_) kt::RemoveTree(kt::TestExeFolder() + "\\" + name);
    }
    std::vector<std::string> names_;
};

TEST_F(HideRestoreTest, RelativePathNamesAnItemBesideTheProgram) {
    const std::string exeFolder = kt::TestExeFolder();
    ASSERT_NE(g_startFolder, exeFolder) << "the test must start elsewhere to show anything";
    const std::string name = "kestrune-relative-" + std::to_string(GetCurrentProcessId());
    const ItemsBesideExe cleanup({name, name + kSuffix});
    MakeItem(exeFolder + "\\" + name, false);
    const Tree contents = kt::ReadTree(exeFolder + "\\" + name);

    struct Step {
        const Click& click;
        std::string from;
        std::string to;
    };
    const Step steps[] = {{kHide, name, name + kSuffix}, {kRestore, name + kSuffix, name}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click.label);
        runtime::SetUnitText(ks::kPathBox, step.from);
        kt::BoxAnswerer answerer;
        step.click.handler();
        EXPECT_TRUE(answerer.Result().shown);
        EXPECT_EQ(kt::UnitText(ks::kPathBox), step.to);
        EXPECT_FALSE(kt::Exists(exeFolder + "\\" + step.from));
        EXPECT_EQ(kt::ReadTree(exeFolder + "\\" + step.to), contents);
        EXPECT_FALSE(kt::Exists(g_startFolder + "\\" + step.to)) << "renamed in the start folder";
        ExpectVerdict(EndsWithSuffix(step.to) ? kCanRestore : kCanHide);
    }
}

}  // namespace
