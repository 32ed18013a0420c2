// Choosing a folder with the Select button: the request the runtime makes of
// the shell's folder-browse dialog, and the dialog answered from a second
// thread by walking its folder tree, as a user would.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/browse.h"
#include "runtime/runtime.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

using conceal_window::kHideButton;
using conceal_window::kPathBox;
using conceal_window::kRestoreButton;
using conceal_window::kStatusBox;

TEST(BrowseInfo, AsksForAnEditBoxAndNothingElse) {
    BROWSEINFOA info;
    // Fills the struct with junk first, so a field that FillBrowseInfo leaves unset fails its
    // check below instead of happening to be zero.
    memset(&info, 0xCD, sizeof info);
    char buffer[MAX_PATH];
    // Not a real window. The value is only stored and compared, so any number other than null
    // would do.
    const HWND owner = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
    runtime::FillBrowseInfo(info, owner, conceal_window::kBrowseTitle, buffer);
    EXPECT_EQ(info.hwndOwner, owner);
    EXPECT_EQ(info.pidlRoot, nullptr);
    EXPECT_EQ(info.pszDisplayName, buffer);
    EXPECT_STREQ(info.lpszTitle, "文件夹浏览");
    EXPECT_EQ(info.ulFlags, static_cast<UINT>(BIF_EDITBOX));
    EXPECT_EQ(info.lpfn, nullptr);
    EXPECT_EQ(info.lParam, 0);
    EXPECT_EQ(info.iImage, 0);

    // Fills the same struct again without clearing it, so the owner of the first call has to be
    // overwritten with null and not merely left alone.
    runtime::FillBrowseInfo(info, nullptr, conceal_window::kBrowseTitle, buffer);
    EXPECT_EQ(info.hwndOwner, nullptr);
}

// The message carries a pointer to this function's stack, which works because the tree belongs to
// the same process, though to another thread. If the call fails the buffer stays zeroed and the
// result is an empty string.
std::string ItemText(HWND tree, HTREEITEM item) {
    char text[MAX_PATH] = {};
    TVITEMA query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
    return text;
}

// Null when there is no such item, which is what ends the loops over siblings. The root is asked
// for with a null item.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The children of an item, filled in by the dialog as the item expands.
std::vector<HTREEITEM> Children(HWND tree, HTREEITEM item) {
    // Has to come before the children are listed, since an item that was not yet opened may have
    // none in the tree. SendMessage waits until the dialog's thread has handled the expansion.
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = Next(tree, item, TVGN_CHILD); child;
         child = Next(tree, child, TVGN_NEXT)) {
        children.push_back(child);
    }
    return children;
}

// The length check must come first: the sizes are unsigned, so with a longer tail the subtraction
// would wrap to a huge position.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Walks from the desktop to the item of `path` ("C:\" or "C:\a\b"): the
// drive is found under whichever top item lists "(C:)", then each folder
// by its name. Null when the tree does not lead there.
HTREEITEM WalkTo(HWND tree, const std::string& path) {
    const HTREEITEM desktop = Next(tree, nullptr, TVGN_ROOT);
    if (!desktop || path.size() < 3) return nullptr;
    // For "C:\a\b" this is "(C:)". Only the end of an item's text is compared, because the drive's
    // label stands in front of it.
    const std::string drive = "(" + path.substr(0, 2) + ")";
    HTREEITEM at = nullptr;
    for (HTREEITEM top : Children(tree, desktop)) {
        for (HTREEITEM child : Children(tree, top)) {
            if (EndsWith(ItemText(tree, child), drive)) at = child;
        }
        if (at) break;
    }
    // Skips "C:\". For a bare drive root the path is used up already, so the loop doesn't run and
    // the drive's own item is returned.
    size_t from = 3;
    while (at && from < path.size()) {
        const size_t end = path.find('\\', from);
        const std::string name = path.substr(
            from, end == std::string::npos ? std::string::npos : end - from);
        // For "C:\a\b" the first round takes "a" and moves on to position 5; the second finds no
        // further backslash, takes "b" and sets the position to the path's length, which ends the
        // loop.
        from = end == std::string::npos ? path.size() : end + 1;
        HTREEITEM found = nullptr;
        for (HTREEITEM child : Children(tree, at)) {
            // Ignores letter case, as Windows does for folder names. A name that isn't found
            // leaves null, which ends the walk.
            if (_stricmp(ItemText(tree, child).c_str(), name.c_str()) == 0) found = child;
        }
        at = found;
    }
    return at;
}

BOOL CALLBACK FindTitle(HWND child, LPARAM param) {
    char text[MAX_PATH] = {};
    GetWindowTextA(child, text, sizeof text);
    // Sets the flag but never clears it, and the enumeration goes on in any case, so the controls
    // visited later can't undo a match.
    if (strcmp(text, conceal_window::kBrowseTitle) == 0) *reinterpret_cast<bool*>(param) = true;
    return TRUE;
}

// What the dialog showed and what became of the walk.
struct SeenDialog {
    // Written by the answering thread and read by the test after that thread is joined, so the
    // fields need no lock.
    bool shown = false;
    bool mainWindowDisabled = false;
    HWND owner = nullptr;
    bool titleShown = false;
    bool walked = false;  // the item of the path was found and selected
};

// Waits for the dialog on its own thread; with an empty path cancels it,
// otherwise walks its tree to the path, selects it and presses OK (or
// cancels, noting that the walk failed).
class DialogAnswerer {
  public:
    // Must be created before the click: OnSelectClicked stays in the dialog until somebody answers
    // it, so the thread has to be waiting by then. The path is copied into the thread.
    explicit DialogAnswerer(std::string path) {
        const HWND mainWindow = kt::MainWindow();
        thread_ = std::thread([this, path, mainWindow] {
            HWND dialog = nullptr;
            // Looks every 10 ms for up to 20 seconds. The unsigned subtraction stays right even if
            // the tick count wraps to 0 meanwhile. If no dialog appears, the thread ends with
            // shown still false, and the test reports that.
            const DWORD start = GetTickCount();
            while (!(dialog = FindDialog()) && GetTickCount() - start < 20000) Sleep(10);
            if (!dialog) return;
            seen_.shown = true;
            // These are read before the dialog is answered, because the window's state is restored
            // once it closes.
            seen_.mainWindowDisabled = !IsWindowEnabled(mainWindow);
            seen_.owner = GetWindow(dialog, GW_OWNER);
            EnumChildWindows(dialog, FindTitle, reinterpret_cast<LPARAM>(&seen_.titleShown));
            // Cancel is the default so that the dialog closes even when the tree or the item is
            // not found; otherwise the click would never return and the test would hang.
            int button = IDCANCEL;
            if (!path.empty()) {
                const HWND tree = FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr);
                const HTREEITEM item = tree ? WalkTo(tree, path) : nullptr;
                if (item && SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET,
                                         reinterpret_cast<LPARAM>(item))) {
                    seen_.walked = true;
                    button = IDOK;
                }
            }
            // The same message that a real press of the button sends. It is posted, so this thread
            // doesn't have to wait while the dialog closes.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
        });
    }
    // Needed for a test that leaves early without calling Result: destroying a std::thread that is
    // still joinable ends the process.
    ~DialogAnswerer() {
        if (thread_.joinable()) thread_.join();
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    // Waits for the thread, so call it after the click has returned, or nothing would be there to
    // show the dialog. A second call returns the same result without waiting.
    const SeenDialog& Result() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    // Accepts a visible window of this process that has the standard dialog class and a tree as a
    // direct child. The process check keeps out a similar dialog of another program, and the tree
    // check keeps out other message boxes of the test itself.
    static BOOL CALLBACK Match(HWND hwnd, LPARAM param) {
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        char cls[16] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (process == GetCurrentProcessId() && strcmp(cls, "#32770") == 0 &&
            IsWindowVisible(hwnd) && FindWindowExA(hwnd, nullptr, "SysTreeView32", nullptr)) {
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
        }
        return TRUE;
    }
    static HWND FindDialog() {
        HWND found = nullptr;
        // The return value is ignored because stopping at a match makes EnumWindows return FALSE
        // as well.
        EnumWindows(Match, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    SeenDialog seen_;
    std::thread thread_;
};

class SelectClickedTest : public kt::StartWindowTest {
  protected:
    void SetUp() override {
        StartWindowTest::SetUp();
        // The dialog is owned by whichever window is active at the click, so the start window must
        // be in front before a test begins. If it doesn't get there, the fatal assertion in SetUp
        // keeps the test body from running.
        SetForegroundWindow(kt::MainWindow());
        ASSERT_TRUE(kt::WaitFor([] { return GetForegroundWindow() == kt::MainWindow(); }));
    }
    void ExpectWindowBack() {
        const HWND window = kt::MainWindow();
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_EQ(GetForegroundWindow(), window);
        EXPECT_EQ(GetActiveWindow(), window);
    }
    // Owned by the window that was active at the click.
    void ExpectDialogAsAsked(const SeenDialog& seen, HWND owner = kt::MainWindow()) {
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.mainWindowDisabled)
            << "the window stays out of reach while the dialog is open";
        EXPECT_EQ(seen.owner, owner);
        EXPECT_TRUE(seen.titleShown) << "the line above the tree reads the title";
    }

    kt::ScratchFolder scratch_;
};

TEST_F(SelectClickedTest, CancelChangesNothing) {
    const std::string folder = scratch_ / "chosen before";
    ASSERT_TRUE(kt::MakeFolder(folder));
    struct Case {
        const char* name;
        void (*prepare)(const std::string& folder);
    };
    const Case cases[] = {
        {"before any choice", [](const std::string&) {}},
        {"after a choice and typing",
         [](const std::string& f) {
             conceal_window::OnFilesDropped(core::Text(f));
             // Makes the box differ from the folder chosen before, so a cancel that wrote the
             // earlier choice back into it would be noticed.
             SetWindowTextA(kt::UnitWindow(kPathBox), "typed by the user");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(folder);
        // The state is recorded after the preparation and compared after the cancel, so the cases
        // need no expected values of their own.
        const std::string path = kt::UnitText(kPathBox), status = kt::UnitText(kStatusBox);
        const bool hide = kt::UnitVisible(kHideButton), restore = kt::UnitVisible(kRestoreButton);
        DialogAnswerer answerer("");
        conceal_window::OnSelectClicked();
        ExpectDialogAsAsked(answerer.Result());
        EXPECT_EQ(kt::UnitText(kPathBox), path);
        EXPECT_EQ(kt::UnitText(kStatusBox), status);
        EXPECT_EQ(kt::UnitVisible(kHideButton), hide);
        EXPECT_EQ(kt::UnitVisible(kRestoreButton), restore);
        ExpectWindowBack();
    }
}

TEST_F(SelectClickedTest, ChosenFolderIsJudged) {
    const std::string plain = scratch_ / "plain";
    const std::string chinese = scratch_ / "文件夹";
    ASSERT_TRUE(kt::MakeFolder(plain));
    ASSERT_TRUE(kt::MakeFolder(chinese));
    struct Case {
        const char* name;
        std::string path;
        const kt::verdicts::Verdict& verdict;
    };
    const Case cases[] = {
        {"a folder", plain, kt::verdicts::kCanHide},
        {"a folder in code page 936", chinese, kt::verdicts::kCanHide},
        {"the same folder again", chinese, kt::verdicts::kCanHide},
        {"a drive root", "C:\\", kt::verdicts::kDriveRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites both boxes first. Otherwise the case that picks the same folder again would
        // pass even if the click changed nothing.
        SetWindowTextA(kt::UnitWindow(kPathBox), "typed by the user");
        SetWindowTextA(kt::UnitWindow(kStatusBox), "status");
        DialogAnswerer answerer(c.path);
        conceal_window::OnSelectClicked();
        const SeenDialog& seen = answerer.Result();
        ExpectDialogAsAsked(seen);
        // Fatal, because after a failed walk the dialog was cancelled and the checks below would
        // blame the program for a folder that was never chosen.
        ASSERT_TRUE(seen.walked) << "the dialog's tree did not lead to " << c.path;
        EXPECT_EQ(kt::UnitText(kPathBox), c.path);
        kt::verdicts::ExpectVerdict(c.verdict);
        ExpectWindowBack();
    }
}

// Another window of the test is active at the click: the dialog belongs to
// it, so only the runtime keeps the start window out of reach, and gives it
// back the enabled state it had.
TEST_F(SelectClickedTest, StartWindowOutOfReachWhicheverWindowOwnsTheDialog) {
    const runtime::UniqueWindow owner(
        CreateWindowExA(0, "STATIC", "another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                        200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    const HWND other = owner.Get();
    ASSERT_NE(other, nullptr);
    // With the start window disabled beforehand, the check that it is out of reach holds anyway.
    // What counts in that round is that it is still disabled afterwards, and not enabled
    // regardless.
    for (bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore ? "start window enabled before"
                                   : "start window disabled before");
        EnableWindow(kt::MainWindow(), enabledBefore);
        SetForegroundWindow(other);
        // Waits for both states: the foreground window is seen by the whole system, while the
        // active window belongs to this thread and decides the dialog's owner.
        ASSERT_TRUE(kt::WaitFor(
            [other] { return GetForegroundWindow() == other && GetActiveWindow() == other; }));
        DialogAnswerer answerer("");
        conceal_window::OnSelectClicked();
        ExpectDialogAsAsked(answerer.Result(), other);
        EXPECT_EQ(IsWindowEnabled(kt::MainWindow()) != FALSE, enabledBefore);
        EXPECT_TRUE(IsWindowEnabled(other));
        EXPECT_EQ(GetForegroundWindow(), other);
        EXPECT_EQ(GetActiveWindow(), other);
    }
    // The last round leaves the start window disabled, so it is enabled again here.
    EnableWindow(kt::MainWindow(), TRUE);
}

}  // namespace
