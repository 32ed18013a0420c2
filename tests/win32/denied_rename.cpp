// Hide and Restore where the system refuses the rename: the items live in a
// folder this process may not write. denied_rename.sh makes that folder (for
// a user without the right, or with its write bits taken away), names it in
// KESTRUNE_DENIED_PARENT and runs this program; run alone, it fails.
#include <windows.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

namespace ks = conceal_window;
using namespace kt::verdicts;

// The items denied_rename.sh puts into the folder. Their new names are free,
// so nothing but the refused write can stop either rename.
const std::string kToHide = "资料";
const std::string kToRestore = "档案" + kSuffix;

std::string DeniedParent() {
    char path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("KESTRUNE_DENIED_PARENT", path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

class DeniedRenameTest : public kt::StartWindowTest {};

TEST_F(DeniedRenameTest, RefusedRenameChangesNothingAndShowsNoBox) {
    const std::string parent = DeniedParent();
    ASSERT_FALSE(parent.empty()) << "KESTRUNE_DENIED_PARENT is not set: run denied_rename.sh";
    const std::map<std::string, std::string> before = kt::ReadTree(parent);
    for (const std::string& name : {kToHide, kToRestore}) {
        ASSERT_EQ(before.count(name), 1u) << name << " missing in " << parent;
        ASSERT_EQ(before.count(name + "\\a.txt"), 1u) << name << " has no contents to compare";
    }
    ASSERT_EQ(before.count(kToHide + kSuffix), 0u) << "Hide's new name is taken";
    ASSERT_EQ(before.count("档案"), 0u) << "Restore's new name is taken";

    struct Case {
        const Click& click;
        std::string item;
        const Verdict& verdict;  // what the unchanged text is judged
    };
    const Case cases[] = {{kHide, kToHide, kCanHide}, {kRestore, kToRestore, kCanRestore}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.label);
        const std::string text = parent + "\\" + c.item;
        runtime::SetUnitText(ks::kPathBox, text);
        // No verdict shows before the click, so the one after it can only
        // come from the handler's own closing judgement.
        runtime::SetUnitText(ks::kStatusBox, "");
        runtime::SetUnitVisible(ks::kHideButton, true);
        runtime::SetUnitVisible(ks::kRestoreButton, true);

        kt::BoxAnswerer answerer(IDOK, 2000);
        c.click.handler();
        EXPECT_FALSE(answerer.Result().shown) << "a box was shown";
        EXPECT_EQ(kt::ReadTree(parent), before);
        EXPECT_EQ(kt::UnitText(ks::kPathBox), text);
        ExpectVerdict(c.verdict);
    }
}

}  // namespace
