// The window runtime around the loaded start window: unit properties read and
// written by name, the keyboard rules and the focus, the close and the quit
// message, and the start-up seen from a child process.
#include <windows.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/testing_hooks.h"
#include "window_fixture.h"

namespace {

// The other unit names come from conceal_window; this one is spelled out here and has to match the
// window definition byte for byte. RuntimeDefinition below compares it with the fourth unit of
// that definition.
constexpr char kSelectButton[] = "按钮1";

// The log NoteEvent fills while a RuntimeTest runs. It keeps growing across steps, so a test
// clears it just before the step whose events it wants to count.
std::vector<std::pair<std::string, core::Event>> g_events;

// The name arrives as a view and is copied into a std::string here, so an entry stays valid
// whatever happens to the caller's text.
void NoteEvent(std::string_view unit, core::Event event) { g_events.emplace_back(unit, event); }

// Each comparison adds 0 or 1. With the log {box, ContentChanged}, {button, Clicked}, {box,
// ContentChanged}, asking for the box and ContentChanged gives 2.
int CountEvents(const char* unit, core::Event event) {
    int count = 0;
    for (const auto& seen : g_events) count += seen.first == unit && seen.second == event;
    return count;
}

// Changes the key table of the calling thread only, so it must run on the thread that handles the
// messages. The table is read first so that the keys not named here keep their state.
void SetKeys(bool shift, bool ctrl) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // 0x80 is the high bit of an entry, which means the key is down. The general code and the
    // left-hand code are set together so that code asking for either gets the same answer.
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
}

// A key pressed and released on the focused window, as the message loop gets
// it, with Shift and Ctrl held as given.
void Press(WORD key, bool shift = false, bool ctrl = false) {
    SetKeys(shift, ctrl);
    // Taken once, so the release goes to the window that got the press even if handling the press
    // moves the focus, as Tab does.
    const HWND focus = GetFocus();
    const UINT scan = MapVirtualKeyA(key, 0);
    // Bits 0 to 15 hold the repeat count, bits 16 to 23 the scan code. For Tab, with scan code
    // 0x0F, this gives 0x000F0001.
    PostMessageA(focus, WM_KEYDOWN, key, 1 | (scan << 16));
    // Bits 30 and 31 say that the key was down before and is now being released; for Tab the value
    // is 0xC00F0001.
    PostMessageA(focus, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
    // Shift and Ctrl are looked up when a message is handled, not when it is posted, so the queue
    // has to be emptied before the modifiers are let go.
    kt::PumpMessages();
    SetKeys(false, false);
}

// The action button a row wants on view. None leaves the window as it is, with no folder judged.
enum class Action { None, Hide, Restore };

// Everything but Hide gives the Restore button, None included. A table row with Action::None
// therefore has to name its units and must not leave them null.
const char* ActionButton(Action action) {
    return action == Action::Hide ? conceal_window::kHideButton : conceal_window::kRestoreButton;
}

// Runs the real folder-status routine on a real folder so that the verdict
// shows the given action button.
void ShowAction(Action action, const kt::ScratchFolder& folder) {
    if (action == Action::None) return;
    std::string path = folder.Path();
    // An ordinary folder gets the Hide verdict, so the scratch folder itself serves for that.
    // Restore needs an existing folder whose name ends in the concealment suffix, so one called
    // "x" plus the suffix is made inside the scratch folder.
    if (action == Action::Restore) {
        path = folder / (std::string("x") + conceal_window::kConcealmentSuffix);
        ASSERT_TRUE(kt::MakeFolder(path));
    }
    runtime::SetUnitText(conceal_window::kPathBox, path);
    conceal_window::UpdateFolderStatus();
    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(IsWindowVisible(kt::UnitWindow(ActionButton(action))));
}

class RuntimeTest : public kt::StartWindowTest {
  protected:
    // The base class loads the window first. The log is cleared and the observer set after that,
    // so the events of loading are not counted in any test.
    void SetUp() override {
        kt::StartWindowTest::SetUp();
        g_events.clear();
        runtime::test_hooks::ObserveEvents(NoteEvent);
        // The focus may settle a little after loading, so it is waited for. The tests can then
        // count on starting from the select button.
        ASSERT_TRUE(kt::WaitFor([] { return GetFocus() == kt::UnitWindow(kSelectButton); }));
    }
    // The observer goes before the window does, so closing it adds nothing to the log. The keys
    // are released here as well, in case a test ended early with Shift or Ctrl held.
    void TearDown() override {
        runtime::test_hooks::ObserveEvents(nullptr);
        SetKeys(false, false);
        kt::StartWindowTest::TearDown();
    }
};

// ---- Texts ------------------------------------------------------------------

TEST_F(RuntimeTest, ReadsBackEveryTextWrittenIntoABox) {
    // Grows past 600 bytes, which is longer than both MAX_PATH and the reader's first buffer.
    // Among the other lengths, 511 bytes and the terminator fill 512 exactly, and 512 bytes need
    // one more. The rows ending in Chinese characters differ by one byte in their start, which
    // shifts where a cut at that edge would fall within a character.
    std::string longPath = "C:\\";
    while (longPath.size() < 600) longPath += "很长的文件夹名称\\";
    // Lengths around the reader's first buffer (512 bytes) included.
    const std::string cases[] = {"abc",
                                 "D:\\资料\\照片",
                                 " 请先选择文件夹……",
                                 longPath,
                                 "",
                                 "a b\tc",
                                 std::string(510, 'a'),
                                 std::string(511, 'b'),
                                 std::string(512, 'c'),
                                 std::string(509, 'd') + "资料",
                                 std::string(508, 'e') + "资料"};
    for (const char* box : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        for (const std::string& text : cases) {
            runtime::SetUnitText(box, text);
            EXPECT_EQ(kt::UnitText(box), text) << box;
            // The length is compared on its own so that a result that carries the terminator or
            // unused buffer space would fail.
            EXPECT_EQ(runtime::GetUnitText(box).size(), text.size());
        }
    }
}

// A write counts as a change even when the text stays the same: "abc" written twice must raise one
// event each time, and so must "" written to an empty box.
TEST_F(RuntimeTest, RaisesContentChangedOnceForEveryWrite) {
    // The first write repeats the text the box holds since loading.
    // The last write is an absent text, which empties the box.
    const char* const writes[] = {conceal_window::kPleaseChoose, "abc", "abc", "", "", nullptr};
    for (const char* text : writes) {
        g_events.clear();
        runtime::SetUnitText(conceal_window::kPathBox, text);
        EXPECT_EQ(CountEvents(conceal_window::kPathBox, core::Event::ContentChanged), 1)
            << "writing \"" << (text ? text : "(absent)") << "\"";
        // The total is checked too, so an event from another unit or of another kind fails the
        // row.
        EXPECT_EQ(g_events.size(), 1u);
        // A std::string may not be built from a null pointer, hence the replacement by "" for the
        // absent text.
        EXPECT_EQ(kt::UnitText(conceal_window::kPathBox), std::string(text ? text : ""));
    }
}

TEST_F(RuntimeTest, TypingAndDeletingInABoxChangeWhatItReads) {
    for (const char* box : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        SCOPED_TRACE(box);
        runtime::SetUnitText(box, conceal_window::kPleaseChoose);
        const HWND edit = kt::UnitWindow(box);
        SetFocus(edit);  // as a click would
        // Puts the caret before the first character, so the typed x lands in front of the text
        // whatever selection the focus change left.
        SendMessageA(edit, EM_SETSEL, 0, 0);
        g_events.clear();
        PostMessageA(edit, WM_CHAR, 'x', 1);
        kt::PumpMessages();
        EXPECT_EQ(kt::UnitText(box), std::string("x") + conceal_window::kPleaseChoose);
        EXPECT_EQ(CountEvents(box, core::Event::ContentChanged), 1);

        // 0 to -1 selects the whole text. Deleting it is one change however long the text is, so
        // the count goes from 1 to 2; the log is not cleared in between.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        Press(VK_DELETE);
        EXPECT_EQ(kt::UnitText(box), "");
        EXPECT_TRUE(runtime::GetUnitText(box).empty());
        EXPECT_EQ(CountEvents(box, core::Event::ContentChanged), 2);
    }
}

// ---- Visibility and place -----------------------------------------------------

TEST_F(RuntimeTest, ShowsAndHidesUnitsAtOnce) {
    for (const char* unit : {conceal_window::kHideButton, conceal_window::kRestoreButton,
                             kSelectButton, conceal_window::kPathBox, conceal_window::kStatusBox}) {
        const HWND hwnd = kt::UnitWindow(unit);
        // Units start out differently, so the state found is kept and put back at the end of the
        // round. IsWindowVisible also looks at the parents, so the check for true needs the main
        // window to be on view. No messages are pumped between a call and its check: the change
        // must be complete on return.
        const bool before = IsWindowVisible(hwnd) != FALSE;
        runtime::SetUnitVisible(unit, true);
        EXPECT_TRUE(IsWindowVisible(hwnd)) << unit;
        runtime::SetUnitVisible(unit, false);
        EXPECT_FALSE(IsWindowVisible(hwnd)) << unit;
        runtime::SetUnitVisible(unit, before);
    }
}

// Callback for both kinds of enumeration below; the counter travels in the LPARAM. Returning TRUE
// keeps the enumeration going to the last window.
BOOL CALLBACK CountWindow(HWND hwnd, LPARAM count) {
    *reinterpret_cast<int*>(count) += IsWindowVisible(hwnd) != FALSE;
    return TRUE;
}

// The drop target is looked for by its effect: the number of visible windows, among the children
// and among the thread's top-level windows, has to be the same before and after it is told to
// show.
TEST_F(RuntimeTest, NeverShowsTheDropTarget) {
    const HWND window = kt::MainWindow();
    int childrenBefore = 0, windowsBefore = 0;
    EnumChildWindows(window, CountWindow, reinterpret_cast<LPARAM>(&childrenBefore));
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&windowsBefore));
    runtime::SetUnitVisible(conceal_window::kDropTarget, true);
    kt::PumpMessages();
    int childrenAfter = 0, windowsAfter = 0;
    EnumChildWindows(window, CountWindow, reinterpret_cast<LPARAM>(&childrenAfter));
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&windowsAfter));
    EXPECT_EQ(childrenAfter, childrenBefore);
    EXPECT_EQ(windowsAfter, windowsBefore);
    // Its place is window background.
    const POINT inside = {runtime::GetUnitLeft(conceal_window::kDropTarget) + 5,
                          runtime::GetUnitTop(conceal_window::kDropTarget) + 5};
    // With invisible children skipped, the parent itself is returned when no child covers the
    // point. Any visible window put at the unit's place would be returned instead.
    EXPECT_EQ(ChildWindowFromPointEx(window, inside, CWP_SKIPINVISIBLE), window);
}

RECT PlaceInClient(HWND unit) {
    RECT rect;
    GetWindowRect(unit, &rect);
    // GetWindowRect answers in screen coordinates. The null source window stands for the screen,
    // and the count 2 treats the RECT as its two corner points, so the result can be compared with
    // a unit's left and top.
    MapWindowPoints(nullptr, GetParent(unit), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Positions are held to -32627 to 32627 on both axes: 32628 is placed at 32627, while 32627 and -5
// are kept as written. Each row moves one axis and checks that the other axis and the size stay
// unchanged.
TEST_F(RuntimeTest, MovesUnitsWithinTheCoordinateLimit) {
    struct Case {
        int32_t written, placed;
    };
    const Case cases[] = {{40000, 32627},   {-40000, -32627}, {32627, 32627}, {32628, 32627},
                          {-32628, -32627}, {0, 0},           {100, 100},     {-5, -5}};
    for (const char* unit :
         {conceal_window::kRestoreButton, conceal_window::kPathBox, conceal_window::kDropTarget}) {
        for (bool left : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(unit) + (left ? " left " : " top ") +
                             std::to_string(c.written));
                const int32_t oldLeft = runtime::GetUnitLeft(unit),
                              oldTop = runtime::GetUnitTop(unit);
                // Null for a unit without a window of its own. For such a unit only the stored
                // position can be checked; for the others the real window is measured too.
                const HWND hwnd = runtime::FindUnit(unit)->hwnd;
                RECT before = {};
                if (hwnd) before = PlaceInClient(hwnd);
                if (left) {
                    runtime::SetUnitLeft(unit, c.written);
                } else {
                    runtime::SetUnitTop(unit, c.written);
                }
                EXPECT_EQ(runtime::GetUnitLeft(unit), left ? c.placed : oldLeft);
                EXPECT_EQ(runtime::GetUnitTop(unit), left ? oldTop : c.placed);
                if (hwnd) {
                    const RECT after = PlaceInClient(hwnd);
                    EXPECT_EQ(after.left, left ? c.placed : before.left);
                    EXPECT_EQ(after.top, left ? before.top : c.placed);
                    EXPECT_EQ(after.right - after.left, before.right - before.left);
                    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
                }
                // Every row starts from the original place; otherwise the unmoved axis would be
                // compared with what an earlier row left behind.
                runtime::SetUnitLeft(unit, oldLeft);
                runtime::SetUnitTop(unit, oldTop);
            }
        }
    }
}

// ---- Keyboard and focus -----------------------------------------------------

TEST_F(RuntimeTest, TabAndShiftTabWalkTheTabCycle) {
    struct Case {
        Action shown;
        const char* from;  // null: the shown action button
        bool shift, ctrl;
        const char* to;  // null: the shown action button
    };
    // The cycle is the select button and, when one is shown, the action button. From an edit box,
    // Tab enters at the select button and Shift+Tab at the far end: the action button if there is
    // one, else select again. With select alone, both directions stay on it.
    const Case cases[] = {
        {Action::None, kSelectButton, false, false, kSelectButton},
        {Action::None, kSelectButton, true, false, kSelectButton},
        {Action::Hide, kSelectButton, false, false, nullptr},
        {Action::Hide, nullptr, false, false, kSelectButton},
        {Action::Hide, kSelectButton, true, false, nullptr},
        {Action::Hide, nullptr, true, false, kSelectButton},
        {Action::Restore, kSelectButton, false, false, nullptr},
        {Action::Restore, nullptr, false, false, kSelectButton},
        {Action::Restore, kSelectButton, true, false, nullptr},
        {Action::Restore, nullptr, true, false, kSelectButton},
        // The edit boxes are not in the cycle.
        {Action::None, conceal_window::kPathBox, false, false, kSelectButton},
        {Action::None, conceal_window::kPathBox, true, false, kSelectButton},
        {Action::None, conceal_window::kStatusBox, true, false, kSelectButton},
        {Action::Hide, conceal_window::kPathBox, false, false, kSelectButton},
        {Action::Hide, conceal_window::kPathBox, true, false, nullptr},
        {Action::Restore, conceal_window::kStatusBox, false, false, kSelectButton},
        {Action::Restore, conceal_window::kStatusBox, true, false, nullptr},
        // Ctrl+Tab is not the window's.
        {Action::Hide, kSelectButton, false, true, kSelectButton},
        {Action::Hide, nullptr, true, true, nullptr},
        {Action::Hide, conceal_window::kPathBox, false, true, conceal_window::kPathBox},
    };
    for (const Case& c : cases) {
        // Made anew for each row and declared before the button is shown, so the judged folder
        // lasts until the row is done.
        kt::ScratchFolder folder;
        ShowAction(c.shown, folder);
        const char* from = c.from ? c.from : ActionButton(c.shown);
        const char* to = c.to ? c.to : ActionButton(c.shown);
        SCOPED_TRACE(std::string(c.ctrl ? "Ctrl+" : "") + (c.shift ? "Shift+" : "") + "Tab from " +
                     from + " with " + std::to_string(static_cast<int>(c.shown)));
        SetFocus(kt::UnitWindow(from));
        ASSERT_EQ(GetFocus(), kt::UnitWindow(from));
        // Kept because an edit control that is handed a Tab could insert it as a character; the
        // focus alone would not show that.
        const std::string pathText = kt::UnitText(conceal_window::kPathBox);
        Press(VK_TAB, c.shift, c.ctrl);
        EXPECT_EQ(GetFocus(), kt::UnitWindow(to)) << "expected the focus on " << to;
        EXPECT_EQ(kt::UnitText(conceal_window::kPathBox), pathText) << "no tab typed into the box";
        // The window is shared by all rows. Both buttons are hidden by hand so that a following
        // row with Action::None starts with none on view.
        runtime::SetUnitText(conceal_window::kPathBox, conceal_window::kPleaseChoose);
        runtime::SetUnitVisible(conceal_window::kHideButton, false);
        runtime::SetUnitVisible(conceal_window::kRestoreButton, false);
    }
}

// Each close needs a window of its own.
enum class How { Esc, EscAfterTyping, SystemMenu };
// One way of closing, with the focus it starts from. EscAfterTyping first changes the focused box,
// to show that edited text does not hold up the close.
struct CloseCase {
    const char* name;
    How how;
    Action shown;
    const char* focus;  // null: the shown action button
};

// Found by the test library through the type's namespace; without it, a failing case would be
// reported as the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

// A parameterised test builds its fixture again for each case, which gives every close a freshly
// loaded window.
class CloseTest : public RuntimeTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, DestroysTheWindowAndPostsQuitZero) {
    const CloseCase& c = GetParam();
    kt::ScratchFolder folder;
    ShowAction(c.shown, folder);
    const char* focus = c.focus ? c.focus : ActionButton(c.shown);
    SetFocus(kt::UnitWindow(focus));
    if (c.how == How::EscAfterTyping) {
        PostMessageA(GetFocus(), WM_CHAR, 'a', 1);
        kt::PumpMessages();
        // Proves that the character arrived before Esc is posted; without this the case would be
        // the same as plain Esc.
        ASSERT_EQ(kt::UnitText(focus)[0], 'a');
    }
    // The handle is kept from before the close, since MainWindow gives null afterwards and
    // IsWindow needs something to ask about.
    const HWND window = kt::MainWindow();
    if (c.how == How::SystemMenu) {
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        // Goes to the focused unit rather than the main window, so the key has to be recognised
        // even when a button or an edit box receives it.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    }
    // Starts at a value the close does not use, so the 0 expected below can only come from the
    // quit message.
    int quitCode = -1;
    EXPECT_TRUE(kt::WaitFor([&] { return kt::PumpMessagesNotingQuit(quitCode); }));
    EXPECT_EQ(quitCode, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(kt::MainWindow(), nullptr);
}

// The first field becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
const CloseCase kCloseCases[] = {
    {"EscOnSelect", How::Esc, Action::None, kSelectButton},
    {"EscOnHide", How::Esc, Action::Hide, nullptr},
    {"EscInPathBox", How::Esc, Action::None, conceal_window::kPathBox},
    {"EscInStatusBox", How::Esc, Action::None, conceal_window::kStatusBox},
    {"EscAfterTypingInPathBox", How::EscAfterTyping, Action::None, conceal_window::kPathBox},
    {"SystemMenuClose", How::SystemMenu, Action::None, kSelectButton},
};
INSTANTIATE_TEST_SUITE_P(Closes, CloseTest, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RuntimeTest, EscWithShiftOrCtrlLeavesTheWindowOpen) {
    struct Case {
        const char* focus;
        bool shift, ctrl;
    };
    const Case cases[] = {{kSelectButton, true, false},
                          {conceal_window::kPathBox, true, false},
                          {kSelectButton, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + (c.shift ? " Shift" : " Ctrl"));
        SetFocus(kt::UnitWindow(c.focus));
        Press(VK_ESCAPE, c.shift, c.ctrl);
        int quitCode = -1;
        // Press has already handled both key messages, so a close begun by them would show here as
        // a quit message or in the missing main window. The ASSERT that follows stops the test
        // before a later row uses a window that is gone.
        EXPECT_FALSE(kt::PumpMessagesNotingQuit(quitCode));
        ASSERT_NE(kt::MainWindow(), nullptr);
        EXPECT_TRUE(IsWindowVisible(kt::MainWindow()));
    }
}

// Cancels every dialog of this process that opens while it watches, and
// counts them.
class DialogWatch {
  public:
    DialogWatch()
        : thread_([this] {
              while (!stop_) {
                  const HWND found = kt::TopWindowOf(GetCurrentProcessId());
                  // The same dialog is often seen again while it is closing; remembering the last
                  // handle keeps it from being counted and cancelled twice.
                  if (found && found != last_) {
                      last_ = found;
                      ++seen_;
                      // Posted, since the dialog belongs to another thread, which is busy in the
                      // dialog's own message loop and takes the command from there.
                      PostMessageA(found, WM_COMMAND, IDCANCEL, 0);
                  }
                  Sleep(10);
              }
          }) {}
    // A std::thread that is destroyed while still joinable ends the program, so a test that leaves
    // early has to come through Stop as well.
    ~DialogWatch() { Stop(); }
    // May be called more than once: the second call finds nothing to join and returns the same
    // count. The count is read after the join, when the watching thread can no longer change it.
    int Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    // The one member both threads use while the watch is running, hence atomic. last_ belongs to
    // the watching thread alone.
    std::atomic<bool> stop_{false};
    HWND last_ = nullptr;
    int seen_ = 0;
    // Must stay the last member. Members are initialised in the order they are declared, and the
    // thread begins to read stop_, last_ and seen_ as soon as it is created.
    std::thread thread_;
};

TEST_F(RuntimeTest, EnterDoesNothingAndSpaceClicksSelect) {
    struct Case {
        const char* focus;
        WORD key;
        int clicks;
    };
    const Case cases[] = {
        {kSelectButton, VK_RETURN, 0},
        {conceal_window::kPathBox, VK_RETURN, 0},
        {kSelectButton, VK_SPACE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " key " + std::to_string(c.key));
        SetFocus(kt::UnitWindow(c.focus));
        g_events.clear();
        // Has to be running before the key is pressed: the browse dialog opens while Press is
        // handling messages, and Press does not return until someone closes it.
        DialogWatch watch;
        Press(c.key);
        const int dialogs = watch.Stop();
        EXPECT_EQ(CountEvents(kSelectButton, core::Event::Clicked), c.clicks);
        // One click must open exactly one dialog and no click none. The dialog is cancelled, so
        // the path box keeps its text.
        EXPECT_EQ(dialogs, c.clicks) << "the folder-browse dialog";
        EXPECT_EQ(kt::UnitText(conceal_window::kPathBox), conceal_window::kPleaseChoose);
        EXPECT_EQ(GetFocus(), kt::UnitWindow(c.focus)) << "Enter moves no focus";
    }
}

TEST_F(RuntimeTest, GivesTheFocusBackAfterAnotherWindowWasActive) {
    struct Case {
        Action shown;
        const char* focus;     // null: the shown action button
        bool hideItWhileAway;  // the remembered unit is hidden meanwhile
        const char* expected;  // null: the shown action button
    };
    const Case cases[] = {
        {Action::None, conceal_window::kPathBox, false, conceal_window::kPathBox},
        {Action::None, conceal_window::kStatusBox, false, conceal_window::kStatusBox},
        {Action::None, kSelectButton, false, kSelectButton},
        {Action::Hide, nullptr, false, nullptr},
        {Action::Restore, nullptr, false, nullptr},
        {Action::Hide, nullptr, true, kSelectButton},
    };
    // A second top-level window of this same thread. GetActiveWindow reports only windows of the
    // calling thread, so activation can be followed in both directions.
    const runtime::UniqueWindow owner(CreateWindowExA(0, "STATIC", "other",
                                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                                      100, nullptr, nullptr, nullptr, nullptr));
    const HWND other = owner.Get();
    ASSERT_NE(other, nullptr);
    for (const Case& c : cases) {
        kt::ScratchFolder folder;
        ShowAction(c.shown, folder);
        const char* focus = c.focus ? c.focus : ActionButton(c.shown);
        const char* expected = c.expected ? c.expected : ActionButton(c.shown);
        SCOPED_TRACE(std::string("focus on ") + focus);
        const HWND window = kt::MainWindow();
        SetForegroundWindow(window);
        ASSERT_TRUE(kt::WaitFor([&] { return GetActiveWindow() == window; }));
        SetFocus(kt::UnitWindow(focus));
        SetForegroundWindow(other);
        ASSERT_TRUE(kt::WaitFor([&] { return GetActiveWindow() == other; }));
        // Makes sure the focus really left; if it had stayed, finding it in place later would
        // prove nothing.
        EXPECT_NE(GetFocus(), kt::UnitWindow(focus));
        // A hidden button cannot take the focus back, so the last row expects the select button in
        // its stead.
        if (c.hideItWhileAway) runtime::SetUnitVisible(focus, false);
        SetForegroundWindow(window);
        ASSERT_TRUE(kt::WaitFor([&] { return GetActiveWindow() == window; }));
        EXPECT_TRUE(kt::WaitFor([&] { return GetFocus() == kt::UnitWindow(expected); }))
            << "expected the focus on " << expected;
        runtime::SetUnitVisible(conceal_window::kHideButton, false);
        runtime::SetUnitVisible(conceal_window::kRestoreButton, false);
    }
}

TEST_F(RuntimeTest, RemembersTheFocusWhileTheProgramsMessageBoxIsOpen) {
    for (const char* focus : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        SCOPED_TRACE(focus);
        SetFocus(kt::UnitWindow(focus));
        {
            // Created before the box is opened, because ShowMessageBox blocks this thread until
            // the box has been answered.
            kt::BoxAnswerer answer(IDOK);
            runtime::ShowMessageBox("box", runtime::kBoxInformationIcon);
            ASSERT_TRUE(answer.Result().shown);
            EXPECT_TRUE(answer.Result().mainWindowDisabled);
        }
        // A disabled window takes no input, so the focus could not return to the box if the main
        // window were left disabled.
        ASSERT_TRUE(IsWindowEnabled(kt::MainWindow()));
        // An ownerless box gives the activation to no window of ours when it
        // closes (seen under Wine): the user comes back to the window.
        SetForegroundWindow(kt::MainWindow());
        ASSERT_TRUE(kt::WaitFor([] { return GetActiveWindow() == kt::MainWindow(); }));
        EXPECT_TRUE(kt::WaitFor([&] { return GetFocus() == kt::UnitWindow(focus); }));
    }
}

TEST_F(RuntimeTest, HidingTheFocusedButtonPassesTheFocusToSelect) {
    // A restore-able verdict replaces Hide by Restore under the focus.
    kt::ScratchFolder folder;
    ShowAction(Action::Hide, folder);
    SetFocus(kt::UnitWindow(conceal_window::kHideButton));
    // A second folder, this one with the suffix, so the next judgement turns the verdict round
    // while Hide has the focus. The focus is expected on select, not on the Restore button that
    // appears.
    const std::string hidden = folder / (std::string("y") + conceal_window::kConcealmentSuffix);
    ASSERT_TRUE(kt::MakeFolder(hidden));
    runtime::SetUnitText(conceal_window::kPathBox, hidden);
    conceal_window::UpdateFolderStatus();
    ASSERT_TRUE(IsWindowVisible(kt::UnitWindow(conceal_window::kRestoreButton)));
    EXPECT_EQ(GetFocus(), kt::UnitWindow(kSelectButton));
}

// ---- After the window is gone ---------------------------------------------------

// A handler whose box was open when the window was closed goes on with its
// steps once the box returns: they touch no unit, raise no event and show
// nothing, and the close ends the program as any close does.
TEST_F(RuntimeTest, OnceTheWindowIsGoneUnitsAreEmptyAndNothingShows) {
    kt::ScratchFolder folder;
    ShowAction(Action::Hide, folder);
    const HWND window = kt::MainWindow();
    DestroyWindow(window);
    // Taken first: a box would end at once at the quit message, unseen.
    int quitCode = -1;
    ASSERT_TRUE(kt::PumpMessagesNotingQuit(quitCode));
    ASSERT_EQ(quitCode, 0);
    // Drops whatever the closing itself raised, so the final check speaks only of the calls made
    // after it.
    g_events.clear();

    const char* const units[] = {conceal_window::kDropTarget, conceal_window::kRestoreButton,
                                 conceal_window::kHideButton, kSelectButton,
                                 conceal_window::kPathBox,    conceal_window::kStatusBox};
    std::vector<kt::SeenBox> boxes;
    {
        // Covers every call made after the close. The list is copied out before the recorder goes
        // at the end of the block.
        kt::BoxRecorder recorder;
        for (const char* unit : units) {
            SCOPED_TRACE(unit);
            runtime::SetUnitText(unit, "written after the close");
            runtime::SetUnitVisible(unit, true);
            runtime::SetUnitLeft(unit, 100);
            runtime::SetUnitTop(unit, 100);
            EXPECT_TRUE(runtime::GetUnitText(unit).empty());
            // 0 although 100 was written just above: the write has to be dropped, not kept for a
            // unit that no longer has a window.
            EXPECT_EQ(runtime::GetUnitLeft(unit), 0);
            EXPECT_EQ(runtime::GetUnitTop(unit), 0);
            EXPECT_EQ(runtime::UnitWindowHandle(unit), 0);
        }
        EXPECT_EQ(runtime::UnitWindowHandle(conceal_window::kStartWindow), 0);
        // The handle passed is that of the destroyed window, and registering must be refused.
        EXPECT_FALSE(runtime::RegisterDropTarget(conceal_window::kDropTarget,
                                                 reinterpret_cast<intptr_t>(window)));
        // 0 is no button's code, so the caller can tell that no answer was given.
        EXPECT_EQ(runtime::ShowMessageBox("after the close", 0x40, "caption"), 0);
        EXPECT_TRUE(runtime::BrowseForFolder("after the close").empty());
        // The step that follows every completion box.
        conceal_window::UpdateFolderStatus();
        boxes = recorder.Boxes();
    }
    // The message text is evaluated only when the check fails, that is when there is at least one
    // box, so boxes[0] exists.
    EXPECT_TRUE(boxes.empty()) << "shown: " << boxes[0].text;
    EXPECT_TRUE(g_events.empty()) << "an event was raised";
}

// ---- The message loop and start-up ----------------------------------------------

TEST_F(RuntimeTest, MessageLoopEndsWithQuitZeroWhenEscClosesTheWindow) {
    const HWND window = kt::MainWindow();
    // Posted before the loop starts; it waits in the queue and is the loop's first work.
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    // Should the loop not end, this ends it with a code of its own.
    const kt::UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Read here, because inside the guard's function the call would give the guard's own id.
    const DWORD uiThread = GetCurrentThreadId();
    std::thread guard([&] {
        // If the loop is still running after ten seconds, the guard posts a quit with 99. The test
        // then ends and fails at the comparison with 0 instead of hanging.
        if (WaitForSingleObject(done.Get(), 10000) == WAIT_TIMEOUT) {
            PostThreadMessageA(uiThread, WM_QUIT, 99, 0);
        }
    });
    runtime::RunMessageLoop();
    // Wakes the guard at once; without it the join would wait out the rest of the ten seconds.
    SetEvent(done.Get());
    guard.join();
    EXPECT_EQ(runtime::Runtime().quitCode, 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST(RuntimeDefinition, TheProgramsDefinitionReadsWithItsUnitsInOrder) {
    HRSRC found = FindResourceA(nullptr, "START_WINDOW", RT_RCDATA);
    ASSERT_NE(found, nullptr);
    // The pointer leads into the loaded module and needs no freeing. The data has no terminator to
    // rely on, so its length is passed along from SizeofResource.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    core::WindowDefinition definition;
    ASSERT_TRUE(core::ReadWindowDefinition({bytes, SizeofResource(nullptr, found)}, definition));
    EXPECT_EQ(definition.window.name, conceal_window::kStartWindow);
    EXPECT_EQ(definition.window.handlers[static_cast<int>(core::Event::Loaded)], "OnWindowLoaded");
    const char* order[] = {conceal_window::kDropTarget, conceal_window::kRestoreButton,
                           conceal_window::kHideButton, kSelectButton,
                           conceal_window::kPathBox,    conceal_window::kStatusBox};
    // An ASSERT, so that the loop does not index units that were not read.
    ASSERT_EQ(definition.unitCount, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(definition.units[i].name, order[i]);
}

std::string ProbePath() { return kt::TestExeFolder() + "\\runtime_probe.exe"; }

TEST(RuntimeStartup, EntersTheProgramFolderAndInitialisesOle) {
    struct Case {
        const char* name;
        std::string exe;       // where the probe runs from
        std::string expected;  // its current directory after start-up
    };
    // A drive root is the one folder whose path keeps its closing backslash: "C:\" is a folder,
    // while "C:" means the current directory on that drive. The copy lets the start-up be tried
    // with such a path.
    const std::string rootCopy = "C:\\kestrune_runtime_probe.exe";
    ASSERT_TRUE(CopyFileA(ProbePath().c_str(), rootCopy.c_str(), FALSE));
    const Case cases[] = {
        {"beside the tests", ProbePath(), kt::TestExeFolder()},
        {"in a drive root", rootCopy, "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting in a third folder matters: if the probe began in the expected one, the check
        // would pass without start-up having changed anything.
        kt::ScratchFolder startedFrom;  // neither the program's folder nor its root
        const std::string notes = startedFrom / "notes.txt";
        kt::ChildProcess probe;
        // The notes path is quoted so that a space in it does not split it into two arguments.
        ASSERT_TRUE(probe.Start(c.exe, "startup \"" + notes + "\"", startedFrom.Path()));
        DWORD exitCode = 1;
        ASSERT_TRUE(probe.Wait(20000, exitCode));
        EXPECT_EQ(exitCode, 0u);
        const std::string seen = kt::ReadFile(notes);
        // The probe writes its folder as the first line, so everything before the first line break
        // is the path.
        const std::string folder = seen.substr(0, seen.find('\n'));
        // Windows paths do not distinguish case, so a different spelling of the same folder
        // passes.
        EXPECT_EQ(_stricmp(folder.c_str(), c.expected.c_str()), 0) << folder;
        EXPECT_NE(seen.find("\nole initialised\n"), std::string::npos) << seen;
    }
    // Comes after the loop, once the copy has been waited for; a program that is still running
    // cannot be deleted.
    DeleteFileA(rootCopy.c_str());
}

}  // namespace
