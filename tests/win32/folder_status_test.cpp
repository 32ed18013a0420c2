// The folder-status routine on the real start window and real folders: which
// verdict each kind of path gets, and the order in which it is written.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/testing_hooks.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

namespace ks = conceal_window;
using namespace kt::verdicts;

// Each test fills real controls of the start window, calls UpdateFolderStatus directly and reads
// the window back. ExpectJudged compares the end state for a path, while the last test logs the
// writes themselves, since an end state cannot show their order.
class FolderStatusTest : public kt::StartWindowTest {
  protected:
    // Judges `path` twice, once with both buttons shown before and once with
    // both hidden, so that a verdict that leaves out a write shows it.
    void ExpectJudged(const std::string& path, const Verdict& expected) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE("path \"" + path + "\", buttons " + (before ? "shown" : "hidden") +
                         " before");
            runtime::SetUnitVisible(ks::kHideButton, before);
            runtime::SetUnitVisible(ks::kRestoreButton, before);
            // A call that never writes the status leaves this "?" behind for ExpectVerdict to
            // compare.
            runtime::SetUnitText(ks::kStatusBox, "?");
            runtime::SetUnitText(ks::kPathBox, path);
            ks::UpdateFolderStatus();
            ExpectVerdict(expected);
            EXPECT_EQ(kt::UnitText(ks::kPathBox), path) << "the path box is never changed";
        }
    }

    // GoogleTest builds a new fixture object for each TEST_F, so tests do not share this folder.
    // The cases within one test do, and therefore need distinct names.
    kt::ScratchFolder scratch_;
};

TEST_F(FolderStatusTest, EachPathGetsItsVerdict) {
    for (const std::string& folder :
         {std::string("plain"), "plain" + kSuffix, "lower" + kLowerCaseSuffix,
          std::string("中文文件夹"), "中文文件夹" + kSuffix, std::string(".dotted")}) {
        ASSERT_TRUE(kt::MakeFolder(scratch_ / folder))
            << folder << " (a Chinese name needs a UTF-8 Unix locale)";
    }
    // Files are judged by the same rules as folders: the table expects "file.txt" to be hideable
    // and the suffixed one restorable.
    ASSERT_TRUE(kt::WriteFile(scratch_ / "file.txt", "bytes"));
    ASSERT_TRUE(kt::WriteFile(scratch_ / ("file.txt" + kSuffix), "bytes"));
    // Taken after the last item is made, so that any difference at the end comes from judging.
    const auto before = kt::ReadTree(scratch_.Path());

    struct Case {
        std::string path;
        const Verdict& verdict;
    };
    // The rows follow an order of precedence. A tail of colon and backslash decides first,
    // whatever stands before it; then a path that names nothing is unworkable, even with the
    // suffix; only then does the tail choose between hide and restore. That last match is exact: a
    // lower-case suffix, or a backslash after the suffix, still gives kCanHide.
    const Case cases[] = {
        {"C:\\", kDriveRoot},
        {"Z:\\", kDriveRoot},
        {":\\", kDriveRoot},
        // Names nothing: had its attributes been read, it would be unworkable.
        {"X:\\no such folder\\:\\", kDriveRoot},
        {scratch_ / "中文:\\", kDriveRoot},
        {"", kNotWorkable},
        {scratch_ / "missing", kNotWorkable},
        {scratch_ / ("missing" + kSuffix), kNotWorkable},
        {std::string(4000, 'x'), kNotWorkable},
        {scratch_ / "plain", kCanHide},
        {scratch_ / ("plain" + kSuffix), kCanRestore},
        {scratch_ / ("plain" + kSuffix + "\\"), kCanHide},
        {scratch_ / ("lower" + kLowerCaseSuffix), kCanHide},
        {scratch_ / "中文文件夹", kCanHide},
        {scratch_ / ("中文文件夹" + kSuffix), kCanRestore},
        {scratch_ / ".dotted", kCanHide},
        {scratch_ / "file.txt", kCanHide},
        {scratch_ / ("file.txt" + kSuffix), kCanRestore},
        // The current folder of drive C and a forward slash: no drive-root tail.
        {"C:", kCanHide},
        {"C:/", kCanHide},
        // Shorter than the suffix: the whole path is its tail.
        {"C:\\users", kCanHide},
        // Relative to the current directory, the test exe's folder.
        {".", kCanHide},
    };
    for (const Case& c : cases) ExpectJudged(c.path, c.verdict);
    EXPECT_EQ(kt::ReadTree(scratch_.Path()), before) << "judging changed the folders";
}

TEST_F(FolderStatusTest, ReadOnlyFolderCannotBeWorkedOnEvenWhenHidden) {
    // Both names are tried because the read-only state must outrank the suffix: "locked" would
    // otherwise be hideable and the suffixed one restorable.
    for (const std::string& folder : {std::string("locked"), "locked" + kSuffix}) {
        ASSERT_TRUE(kt::MakeFolder(scratch_ / folder));
        // Declared inside the loop, so the guard outlives the ExpectJudged call but is destroyed
        // before the next folder is made and before scratch_ goes.
        const kt::WriteProtection readOnly(scratch_ / folder);
        ASSERT_TRUE(readOnly.Active()) << "could not make " << folder << " read-only";
        ExpectJudged(scratch_ / folder, kNotWorkable);
    }
}

TEST_F(FolderStatusTest, HiddenAndSystemAttributesDecideNothing) {
    const std::string plain = scratch_ / "attributes";
    const std::string hidden = scratch_ / ("attributes" + kSuffix);
    ASSERT_TRUE(kt::MakeFolder(plain));
    ASSERT_TRUE(kt::MakeFolder(hidden));
    const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    SetFileAttributesA(plain.c_str(), flags);
    SetFileAttributesA(hidden.c_str(), flags);
    // Reading the attributes back shows whether they were really stored. Both bits must be there;
    // if either is missing, the skip returns from the test before a verdict is judged, as a pass
    // would prove nothing.
    if ((GetFileAttributesA(plain.c_str()) & flags) != flags) {
        GTEST_SKIP() << "this file system keeps no hidden or system attributes (no user xattrs)";
    }
    ExpectJudged(plain, kCanHide);
    ExpectJudged(hidden, kCanRestore);
}

// What happens to the status box and the buttons during one call, in order.
std::vector<std::string> g_writes;

// A WH_CALLWNDPROC hook runs before the window procedure receives a sent message, which is why
// "status text" is logged ahead of the "status changed" that NoteEvent adds. Messages to windows
// other than these four get no name and are not logged.
LRESULT CALLBACK NoteWrite(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION) {
        const char* name = message->hwnd == kt::UnitWindow(ks::kHideButton)      ? "hide"
                           : message->hwnd == kt::UnitWindow(ks::kRestoreButton) ? "restore"
                           : message->hwnd == kt::UnitWindow(ks::kStatusBox)     ? "status"
                           : message->hwnd == kt::UnitWindow(ks::kPathBox)       ? "path"
                                                                                 : nullptr;
        // For WM_SHOWWINDOW, wParam is nonzero when the window is being shown and zero when it is
        // being hidden.
        if (name && message->message == WM_SHOWWINDOW) {
            g_writes.push_back(std::string(name) + (message->wParam ? " shown" : " hidden"));
        }
        if (name && message->message == WM_SETTEXT) g_writes.push_back(std::string(name) + " text");
    }
    // Passes the message on to any other hook; the first argument is ignored, so null will do.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shares g_writes with NoteWrite, so messages and events land in one sequence. Path box entries
// are logged although no case expects one: a write to that box would then make the comparison
// fail.
void NoteEvent(std::string_view unit, core::Event event) {
    if (event != core::Event::ContentChanged) return;
    if (unit == ks::kStatusBox) g_writes.push_back("status changed");
    if (unit == ks::kPathBox) g_writes.push_back("path changed");
}

TEST_F(FolderStatusTest, WritesTheStatusOnceInItsPlaceAmongTheButtons) {
    ASSERT_TRUE(kt::MakeFolder(scratch_ / "plain"));
    ASSERT_TRUE(kt::MakeFolder(scratch_ / ("plain" + kSuffix)));
    // The starting states are the opposite of what the path leads to. For "plain", hide starts
    // hidden and restore shown, so the call must log "restore hidden" and "hide shown", and only
    // then the status. Where both buttons end up hidden, the status comes first instead.
    struct Case {
        std::string path;
        bool hideBefore;
        bool restoreBefore;
        std::vector<std::string> writes;
    };
    // Every button below changes its state, so each write is seen.
    const Case cases[] = {
        {"C:\\", true, true, {"status text", "status changed", "hide hidden", "restore hidden"}},
        {scratch_ / "missing",
         true,
         true,
         {"status text", "status changed", "hide hidden", "restore hidden"}},
        {scratch_ / ("plain" + kSuffix),
         true,
         false,
         {"restore shown", "hide hidden", "status text", "status changed"}},
        {scratch_ / "plain",
         false,
         true,
         {"restore hidden", "hide shown", "status text", "status changed"}},
    };
    // The module handle may be null because the hook covers only this thread and its procedure
    // lies in this process.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, NoteWrite, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    runtime::test_hooks::ObserveEvents(NoteEvent);
    for (const Case& c : cases) {
        runtime::SetUnitVisible(ks::kHideButton, c.hideBefore);
        runtime::SetUnitVisible(ks::kRestoreButton, c.restoreBefore);
        runtime::SetUnitText(ks::kPathBox, c.path);
        // The set-up calls above pass through the same hook and observer, so their entries must be
        // dropped just before the call under test.
        g_writes.clear();
        ks::UpdateFolderStatus();
        // Comparing whole lists catches a missing, repeated or misplaced write alike. EXPECT
        // rather than ASSERT lets the loop go on and reach the removal of the observer and the
        // hook below.
        EXPECT_EQ(g_writes, c.writes) << c.path;
    }
    runtime::test_hooks::ObserveEvents(nullptr);
    UnhookWindowsHookEx(hook);
}

}  // namespace
