// The runtime's fatal error as the user meets it: a child process runs into
// it, the test reads the error box from outside, presses OK like a user and
// checks that the process ends with -1 and that the failing step went no
// further.
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen_capture.h"
#include "window_fixture.h"

namespace {

constexpr char kHeading[] = "运行时出错!\r\n\r\n错误信息：";

// The parts of a message box, read from another process.
struct BoxParts {
    std::string text;
    HWND icon = nullptr;
    std::vector<int> buttons;  // control ids of the visible buttons
};

BOOL CALLBACK ReadPart(HWND child, LPARAM param) {
    auto* parts = reinterpret_cast<BoxParts*>(param);
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Button") == 0 && IsWindowVisible(child)) {
        parts->buttons.push_back(GetDlgCtrlID(child));
    } else if (_stricmp(cls, "Static") == 0) {
        if (SendMessageA(child, STM_GETICON, 0, 0)) {
            parts->icon = child;
        } else if (!kt::WindowText(child).empty()) {
            parts->text = kt::WindowText(child);
        }
    }
    return TRUE;
}

// How many pixels of the icon shown on screen differ from `icon` drawn on the
// same background. Icon handles do not cross processes; pixels do.
int IconMismatch(const kt::ScreenGrab& shown, LPCSTR icon) {
    screen_capture::Pixels drawn;
    if (!screen_capture::RenderIcon(LoadIconA(nullptr, icon), shown.width, shown.height,
                                    shown.At(0, 0), &drawn)) {
        return shown.width * shown.height + 1;  // nothing drawn matches nothing
    }
    int mismatch = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) mismatch += drawn.ColourAt(x, y) != shown.At(x, y);
    }
    return mismatch;
}

// The system icon the box shows, judged by its pixels; null if none matches.
LPCSTR ShownIcon(HWND iconStatic) {
    const LPCSTR candidates[] = {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
    LPCSTR best = nullptr;
    kt::WaitFor([&] {
        RECT rect;
        GetWindowRect(iconStatic, &rect);
        const kt::ScreenGrab shown = kt::GrabScreen(rect);
        for (LPCSTR id : candidates) {
            // A few pixels of slack for how the box blends the icon's edge.
            if (IconMismatch(shown, id) <= shown.width * shown.height / 50) {
                best = id;
                return true;
            }
        }
        return false;
    });
    return best;
}

struct FatalCase {
    const char* mode;
    const char* reached;   // noted before the failing step
    const char* notAfter;  // would be noted after it
    bool windowLoaded;
    const char* unit;  // the unit not loaded, for that error
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.mode; }

class FatalErrorTest : public ::testing::TestWithParam<FatalCase> {};

// What the box said, with the state of the child's window while it was open.
struct Seen {
    std::string caption;
    std::string errorText;  // between the heading and the first line end
    std::string unitLine;   // the line that names the window and unit
    bool wellFormed = false;
    bool ownerless = false;
    std::vector<int> buttons;
    LPCSTR icon = nullptr;
    bool windowShown = false;
    bool windowDisabled = false;
    std::string statusBox;
};

Seen AnswerErrorBox(const kt::ChildProcess& child) {
    Seen seen;
    HWND box = nullptr;
    if (!kt::WaitFor([&] { return (box = kt::TopWindowOf(child.Id(), "#32770")) != nullptr; },
                     20000)) {
        return seen;
    }
    seen.caption = kt::WindowText(box);
    seen.ownerless = GetWindow(box, GW_OWNER) == nullptr;
    BoxParts parts;
    EnumChildWindows(box, ReadPart, reinterpret_cast<LPARAM>(&parts));
    seen.buttons = parts.buttons;
    if (parts.icon) seen.icon = ShownIcon(parts.icon);
    const std::string& text = parts.text;
    const size_t heading = sizeof kHeading - 1;
    const size_t firstEnd = text.find("\r\n", heading);
    if (text.compare(0, heading, kHeading) == 0 && firstEnd != std::string::npos &&
        text.size() >= firstEnd + 4 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        seen.errorText = text.substr(heading, firstEnd - heading);
        seen.unitLine = text.substr(firstEnd + 2, text.size() - 2 - (firstEnd + 2));
        seen.wellFormed = seen.unitLine.find("\r\n") == std::string::npos;
    } else {
        seen.errorText = text;
    }
    if (HWND window = kt::TopWindowOf(child.Id(), "KestruneWindow")) {
        seen.windowShown = true;
        seen.windowDisabled = !IsWindowEnabled(window);
        // The status box: the edit box at the top the definition gives it.
        HWND edit = nullptr;
        while ((edit = FindWindowExA(window, edit, "Edit", nullptr)) != nullptr) {
            RECT rect;
            GetWindowRect(edit, &rect);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
            if (rect.top == 48) break;
        }
        // An edit control keeps its text itself: ask it, across the processes.
        char text[256] = {};
        DWORD_PTR copied = 0;
        if (edit) {
            SendMessageTimeoutA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 5000, &copied);
        }
        seen.statusBox = text;
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    return seen;
}

TEST_P(FatalErrorTest, ShowsTheBoxThenEndsTheProcessWithMinusOne) {
    const FatalCase& c = GetParam();
    kt::ScratchFolder folder;
    const std::string notes = folder / "notes.txt";
    kt::ChildProcess child;
    ASSERT_TRUE(child.Start(kt::TestExeFolder() + "\\runtime_probe.exe",
                            std::string(c.mode) + " \"" + notes + "\""));
    const Seen seen = AnswerErrorBox(child);
    DWORD exitCode = 0;
    ASSERT_TRUE(child.Wait(20000, exitCode)) << "still running after OK";
    EXPECT_EQ(exitCode, static_cast<DWORD>(-1));

    EXPECT_EQ(seen.caption, "错误");
    EXPECT_TRUE(seen.ownerless);
    EXPECT_EQ(seen.buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(seen.icon == IDI_HAND) << "the stop icon";
    EXPECT_TRUE(seen.wellFormed) << seen.errorText;
    EXPECT_FALSE(seen.unitLine.empty());
    if (std::string(c.mode) == "huge") {
        EXPECT_EQ(seen.errorText, "分配 9223372036854775807 字节内存失败!");
    } else if (std::string(c.mode) == "handler") {
        // The path box holds 8 bytes: room for them, maybe with a NUL.
        const std::string prefix = "分配 ", suffix = " 字节内存失败!";
        ASSERT_GT(seen.errorText.size(), prefix.size() + suffix.size());
        EXPECT_EQ(seen.errorText.substr(0, prefix.size()), prefix);
        EXPECT_EQ(seen.errorText.substr(seen.errorText.size() - suffix.size()), suffix);
        const std::string count = seen.errorText.substr(
            prefix.size(), seen.errorText.size() - prefix.size() - suffix.size());
        EXPECT_TRUE(count == "8" || count == "9") << count;
        // Nothing of the routine after the failed read ran.
        EXPECT_EQ(seen.statusBox, " 请先选择文件夹……");
    } else if (std::string(c.mode) == "window") {
        EXPECT_EQ(seen.errorText, "载入启动窗口失败");
    } else {
        EXPECT_EQ(seen.errorText, "指定窗口或窗口组件不存在或尚未载入");
        EXPECT_NE(seen.unitLine.find(c.unit), std::string::npos) << seen.unitLine;
    }
    EXPECT_EQ(seen.windowShown, c.windowLoaded);
    if (c.windowLoaded) {
        EXPECT_TRUE(seen.windowDisabled) << "the window waits for the box";
    }

    const std::string noted = kt::ReadFile(notes);
    EXPECT_NE(noted.find(c.reached), std::string::npos) << noted;
    EXPECT_EQ(noted.find(c.notAfter), std::string::npos) << noted;
}

const FatalCase kCases[] = {
    {"huge", "started", "allocated", false, nullptr},
    {"handler", "loaded", "handler returned", true, nullptr},
    {"unknown", "loaded", "read", true, "无此组件"},
    // A closed window still has its units' names: only others are unknown.
    {"unknown-after-close", "loaded", "read", false, "无此组件"},
    {"before-load", "started", "read", false, "编辑框1"},
    {"window", "started", "loaded", false, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Probe, FatalErrorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FatalCase>& info) {
                             std::string name = info.param.mode;
                             for (char& c : name) c = c == '-' ? '_' : c;  // gtest's alphabet
                             return name;
                         });

}  // namespace
