// The start window as the runtime loads it from the program's own
// definition: frame, place, units, fonts, colours, icons, the loaded event's
// moment and the initial focus, checked in the window as created and, for the
// colours, in the pixels on screen.
#include <windows.h>

#include <string>
#include <vector>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/testing_hooks.h"
#include "window_fixture.h"

namespace {

// Runs each test against a start window built in the fixture's set-up, while a patched import, a
// message hook and an event observer watch it being made. The system and the runtime call these
// watchers as plain functions, so they leave their findings in file-wide globals. Set-up must
// clear the globals first, put the watchers in place, let the base fixture make the window, and
// take the watchers off again. The tests then compare the noted values with the live window, and
// the last one compares pixels grabbed from the screen.
constexpr char kSelectButton[] = "按钮1";
constexpr COLORREF kBoxColour = RGB(239, 244, 229);

// What the runtime asked for when it created each window, before the system
// added bits of its own.
struct Creation {
    HWND hwnd;
    // Empty when the class was given as an atom instead of a string.
    std::string className;
    DWORD style;
    DWORD exStyle;
};

// What held when the loaded event was raised.
struct LoadedMoment {
    int raised = 0;
    // Starts as true, the opposite of what the test expects, so a loaded event that never came
    // cannot pass for one raised while the window was hidden. The two style flags below start as
    // false for the same reason.
    bool windowVisible = true;
    int children = 0;
    bool hideStyleVisible = false;
    bool restoreStyleVisible = false;
};

// Every place the Restore button stood while it could be seen.
struct SeenPlace {
    // In client coordinates of the main window, so it compares directly with the 48 of the unit's
    // definition.
    long top;
};

std::vector<Creation> g_creations;
LoadedMoment g_loaded;
std::vector<SeenPlace> g_restoreSeenAt;
HHOOK g_callHook = nullptr;

using CreateWindowFunction = HWND(WINAPI*)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND,
                                           HMENU, HINSTANCE, LPVOID);
// The import's previous target. NoteCreation forwards every call through it, and SetUp writes it
// back into the import slot once the window is made.
CreateWindowFunction g_createWindow = nullptr;

// Stands in for the system's CreateWindowExA: the system itself adds style
// bits before any hook sees them (WS_EX_WINDOWEDGE, for one).
HWND WINAPI NoteCreation(DWORD exStyle, LPCSTR cls, LPCSTR title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID param) {
    // The real call comes first because the handle exists only afterwards. Messages sent during
    // creation are therefore handled before this window has its entry in g_creations.
    const HWND hwnd = g_createWindow(exStyle, cls, title, style, x, y, width, height, parent, menu,
                                     instance, param);
    // An atom is a small number in a pointer's place; building a string from it would read an
    // invalid address.
    g_creations.push_back({hwnd, IS_INTRESOURCE(cls) ? std::string() : cls, style, exStyle});
    return hwnd;
}

// Points this exe's import of `function` from `dll` at `replacement`; the
// previous target, or null when the exe does not import it.
void* PatchImport(const char* dll, const char* function, void* replacement) {
    // The base of the exe itself. Only calls made through the exe's own import table are
    // redirected; those that system libraries make among themselves are not noted.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Addresses in the import table are offsets from the module's base, and a descriptor whose
    // Name is zero ends the list.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry) {
        // The case of the stored library name depends on the import library, so "USER32.dll" has
        // to match "user32.dll".
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // Two parallel arrays: this one keeps the imported names, while the loader has overwritten
        // the one at FirstThunk with the functions' addresses. The name found at an index tells
        // which slot to change.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name record; its value taken as an offset would lead to
            // unrelated memory.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            // The loader can leave the import table read-only, and writing to the slot would then
            // fault.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // Puts the old protection back. The last argument must point to a variable or the call
            // fails, so `protection` also receives the value being replaced.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// Adds to the caller's counter, which must start at zero. TRUE keeps the enumeration going, and
// EnumChildWindows also visits children of children.
BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Reads the window's own style bit. IsWindowVisible also asks whether the parents are visible, so
// it would answer false for every unit while the main window is still hidden.
bool HasVisibleStyle(const char* unit) {
    return (GetWindowLongPtrA(kt::UnitWindow(unit), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Runs inside the raising of the event, so it sees the window as it stands at that moment. A
// second raise would overwrite the other fields, but `raised` would show it.
void NoteLoaded(std::string_view unit, core::Event event) {
    if (event != core::Event::Loaded || unit != conceal_window::kStartWindow) return;
    ++g_loaded.raised;
    g_loaded.windowVisible = IsWindowVisible(kt::MainWindow()) != FALSE;
    g_loaded.children = 0;
    EnumChildWindows(kt::MainWindow(), CountChild, reinterpret_cast<LPARAM>(&g_loaded.children));
    g_loaded.hideStyleVisible = HasVisibleStyle(conceal_window::kHideButton);
    g_loaded.restoreStyleVisible = HasVisibleStyle(conceal_window::kRestoreButton);
}

// A WH_CALLWNDPROCRET hook runs after the window procedure has dealt with the message, so the
// rectangle read here is already the new one.
LRESULT CALLBACK NoteRestorePlace(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<CWPRETSTRUCT*>(lParam);
    // IsWindowVisible needs the parents visible too, so moves made while the main window is hidden
    // are not noted. The message test also skips the WM_GETTEXT that GetWindowTextA sends from
    // within this hook.
    if (code == HC_ACTION && kt::MainWindow() && IsWindowVisible(call->hwnd) &&
        (call->message == WM_WINDOWPOSCHANGED || call->message == WM_SHOWWINDOW)) {
        char text[16] = {};
        GetWindowTextA(call->hwnd, text, sizeof text);
        if (GetParent(call->hwnd) == kt::MainWindow() && std::string(text) == "恢复") {
            RECT rect;
            GetWindowRect(call->hwnd, &rect);
            // A RECT is passed as two points, so both corners are converted from screen to client
            // coordinates in one call.
            MapWindowPoints(nullptr, kt::MainWindow(), reinterpret_cast<POINT*>(&rect), 2);
            g_restoreSeenAt.push_back({rect.top});
        }
    }
    // Passed on in every case, whatever the code, so that other hooks in the chain still get the
    // message.
    return CallNextHookEx(g_callHook, code, wParam, lParam);
}

// The window loaded while hooks note its creation and its loaded event.
class LoadedWindowTest : public kt::StartWindowTest {
  protected:
    // The order matters: the globals are cleared and the watchers set before the base SetUp makes
    // the window, and they are removed right after it. What a test does later to the window adds
    // nothing to the records.
    void SetUp() override {
        g_creations.clear();
        g_loaded = LoadedMoment();
        g_restoreSeenAt.clear();
        g_createWindow = reinterpret_cast<CreateWindowFunction>(
            PatchImport("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(NoteCreation)));
        // Stops before the base SetUp when the exe has no such import: NoteCreation would then
        // never run and no creation would be recorded.
        ASSERT_NE(g_createWindow, nullptr);
        // Limited to the current thread, with a procedure in this process, which is why no module
        // handle is needed.
        g_callHook = SetWindowsHookExA(WH_CALLWNDPROCRET, NoteRestorePlace, nullptr,
                                       GetCurrentThreadId());
        runtime::test_hooks::ObserveEvents(NoteLoaded);
        // A failed ASSERT in the base SetUp returns only from that function, so the lines below
        // still remove the watchers.
        kt::StartWindowTest::SetUp();
        runtime::test_hooks::ObserveEvents(nullptr);
        PatchImport("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(g_createWindow));
        UnhookWindowsHookEx(g_callHook);
    }

    // The pointer leads into g_creations and stays valid until that vector grows or is cleared.
    // Null means that the window was not created through the exe's patched import.
    static const Creation* CreationOf(HWND hwnd) {
        for (const Creation& c : g_creations) {
            if (c.hwnd == hwnd) return &c;
        }
        return nullptr;
    }
};

// Gives the unit's outer rectangle, borders included, relative to its parent's client area.
RECT PlaceInClient(HWND unit) {
    RECT rect;
    GetWindowRect(unit, &rect);
    MapWindowPoints(nullptr, GetParent(unit), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string ClassOf(HWND hwnd) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return cls;
}

TEST_F(LoadedWindowTest, HasAFixedFrameCentredOnTheScreen) {
    // The expected place is worked out for a 1024 by 768 screen, so any other size ends the test
    // here instead of giving misleading differences below.
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    const HWND window = kt::MainWindow();
    RECT rect;
    GetWindowRect(window, &rect);
    // Integer division drops the half pixel: 1024 - 271 = 753 gives 376, and 768 - 130 = 638 gives
    // 319.
    EXPECT_EQ(rect.left, (1024 - 271) / 2);
    EXPECT_EQ(rect.top, (768 - 130) / 2);
    EXPECT_EQ(rect.right - rect.left, 271);
    EXPECT_EQ(rect.bottom - rect.top, 130);
    EXPECT_EQ(kt::WindowText(window), "Kestrune");

    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    // WS_CAPTION is made of two bits, one of them WS_BORDER. A test for non-zero would also pass
    // for a window with only a thin border.
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & (WS_CHILD | WS_POPUP | WS_DISABLED));

    const Creation* created = CreationOf(window);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->className, "KestruneWindow");
    EXPECT_EQ(created->style, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN))
        << "created hidden, shown after loading";
    EXPECT_EQ(created->exStyle, 0u);
    // The system adds WS_EX_WINDOWEDGE to a captioned window; nothing else.
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE), 0);

    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    // A class background can be a system colour's index plus one instead of a brush handle, and
    // this is the form expected here.
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
}

TEST_F(LoadedWindowTest, HoldsItsUnitsAtTheirPlacesWithTheirTexts) {
    struct Case {
        const char* unit;
        const char* className;
        long left, top, width, height;
        const char* text;
        bool visible;
    };
    const Case cases[] = {
        // Restore lies over Hide, both hidden until a verdict shows one.
        {conceal_window::kRestoreButton, "Button", 158, 48, 60, 25, "恢复", false},
        {conceal_window::kHideButton, "Button", 158, 48, 60, 25, "加密", false},
        {kSelectButton, "Button", 158, 13, 60, 25, "选择", true},
        {conceal_window::kPathBox, "Edit", 12, 13, 120, 25, " 请先选择文件夹……", true},
        {conceal_window::kStatusBox, "Edit", 12, 48, 120, 25, " 请先选择文件夹……", true},
    };
    // CountChild only adds, so the count has to start at zero.
    int children = 0;
    EnumChildWindows(kt::MainWindow(), CountChild, reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children, 5) << "the drop target has no window";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HWND unit = kt::UnitWindow(c.unit);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(GetParent(unit), kt::MainWindow());
        // Window class names do not depend on case, so the comparison ignores it.
        EXPECT_EQ(_stricmp(ClassOf(unit).c_str(), c.className), 0) << ClassOf(unit);
        const RECT rect = PlaceInClient(unit);
        EXPECT_EQ(rect.left, c.left);
        EXPECT_EQ(rect.top, c.top);
        EXPECT_EQ(rect.right - rect.left, c.width);
        EXPECT_EQ(rect.bottom - rect.top, c.height);
        EXPECT_EQ(kt::WindowText(unit), c.text);
        EXPECT_EQ(IsWindowVisible(unit) != FALSE, c.visible);
        EXPECT_TRUE(IsWindowEnabled(unit));
        // The runtime's own getters must agree with the place measured from the system, both in
        // the parent's client coordinates.
        EXPECT_EQ(runtime::GetUnitLeft(c.unit), c.left);
        EXPECT_EQ(runtime::GetUnitTop(c.unit), c.top);
    }
    // Spelled out as code page 936 bytes, so the check does not depend on how the compiler encodes
    // the literals: one space, then nine characters of two bytes each, 19 bytes in all.
    EXPECT_EQ(std::string(runtime::GetUnitText(conceal_window::kPathBox).c_str()),
              "\x20\xC7\xEB\xCF\xC8\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xBC\xD0\xA1\xAD\xA1\xAD");
}

TEST_F(LoadedWindowTest, RaisesLoadedOnceWithEveryUnitMadeAndTheWindowHidden) {
    EXPECT_EQ(g_loaded.raised, 1);
    EXPECT_FALSE(g_loaded.windowVisible);
    EXPECT_EQ(g_loaded.children, 5);
    // Each unit was shown by its setting before the handler hid the two.
    EXPECT_TRUE(g_loaded.hideStyleVisible);
    EXPECT_TRUE(g_loaded.restoreStyleVisible);
    // If Restore was never seen while the window loaded, the list is empty and there is nothing to
    // compare.
    for (const SeenPlace& seen : g_restoreSeenAt) EXPECT_EQ(seen.top, 48);
    EXPECT_TRUE(IsWindowVisible(kt::MainWindow()));
}

TEST_F(LoadedWindowTest, GivesTheFocusToSelectWhenActivated) {
    const HWND select = kt::UnitWindow(kSelectButton);
    EXPECT_TRUE(kt::WaitFor([] { return GetActiveWindow() == kt::MainWindow(); }));
    EXPECT_TRUE(kt::WaitFor([&] { return GetFocus() == select; }));
    for (const char* box : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        // Both start at 1, so a message that goes unanswered does not look like a caret at
        // position 0.
        DWORD start = 1, end = 1;
        SendMessageA(kt::UnitWindow(box), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u) << "caret at the start";
        EXPECT_EQ(end, 0u) << "nothing selected";
    }
}

// One icon group's images as its directory lists them.
struct IconImage {
    int width, height, bitCount;
};

#pragma pack(push, 2)
// Must match the resource's layout of 14 bytes for each entry. With default packing the DWORD
// member would round the size up to 16, and every entry after the first would be read from the
// wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// Looks in the exe's own resources. A missing group gives an empty list, which the callers catch
// by asserting the size. The entries follow the header directly.
std::vector<IconImage> IconGroup(const char* name) {
    std::vector<IconImage> images;
    HRSRC found = FindResourceA(nullptr, name, RT_GROUP_ICON);
    if (!found) return images;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(bytes);
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(bytes + sizeof *header);
    for (int i = 0; i < header->count; ++i) {
        // 0 in the directory means 256.
        images.push_back({entries[i].width ? entries[i].width : 256,
                          entries[i].height ? entries[i].height : 256, entries[i].bitCount});
    }
    return images;
}

// Returning FALSE ends the enumeration after one name. A group with a number for its name leaves
// the string empty, so the comparison in the test fails.
BOOL CALLBACK TakeFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
    if (!IS_INTRESOURCE(name)) *reinterpret_cast<std::string*>(out) = name;
    return FALSE;
}

TEST_F(LoadedWindowTest, ShowsItsOwnIconLargeAndSmall) {
    const HWND window = kt::MainWindow();
    const auto big = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
    const auto small = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    // The same handle serves for both sizes; there is no separate small icon.
    EXPECT_EQ(small, big);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(big, &info));
    // GetIconInfo hands over copies of the icon's bitmaps.
    const runtime::UniqueGdiObject colourBitmap(info.hbmColor), maskBitmap(info.hbmMask);
    BITMAP colour = {}, mask = {};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_NE(info.hbmMask, nullptr);
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(colour.bmWidth, 48);
    EXPECT_EQ(colour.bmHeight, 48);
    EXPECT_EQ(mask.bmWidth, 48);

    const std::vector<IconImage> own = IconGroup("WINDOW_ICON");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].width, 48);
    EXPECT_EQ(own[0].height, 48);
    EXPECT_EQ(own[0].bitCount, 24);
    const std::vector<IconImage> program = IconGroup("DEFAULT_ICON");
    ASSERT_EQ(program.size(), 1u);
    // A directory entry stores the width in one byte, which cannot hold 256; IconGroup has turned
    // the stored 0 into this number.
    EXPECT_EQ(program[0].width, 256);
    EXPECT_EQ(program[0].height, 256);
    EXPECT_EQ(program[0].bitCount, 32);
    // The shell shows the first icon group for the program file.
    std::string first;
    EnumResourceNamesA(nullptr, RT_GROUP_ICON, TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
    EXPECT_EQ(first, "DEFAULT_ICON");
}

TEST_F(LoadedWindowTest, GivesSelectAFontOfItsOwnAndTheOthersTheGuiFont) {
    const auto own = reinterpret_cast<HFONT>(
        SendMessageA(kt::UnitWindow(kSelectButton), WM_GETFONT, 0, 0));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA font = {};
    ASSERT_EQ(GetObjectA(own, sizeof font, &font), static_cast<int>(sizeof font));
    // A negative height asks for the height of the characters, not of the whole cell: 12 pixels,
    // which is 9 points at 96 dots per inch.
    EXPECT_EQ(font.lfHeight, -12);
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_FALSE(font.lfItalic);
    EXPECT_FALSE(font.lfUnderline);
    EXPECT_FALSE(font.lfStrikeOut);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(font.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_EQ(font.lfClipPrecision, CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(font.lfPitchAndFamily, DEFAULT_PITCH | FF_DONTCARE);
    EXPECT_EQ(font.lfFaceName[0], '\0');
    for (const char* unit : {conceal_window::kHideButton, conceal_window::kRestoreButton,
                             conceal_window::kPathBox, conceal_window::kStatusBox}) {
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(kt::UnitWindow(unit), WM_GETFONT, 0, 0)),
                  GetStockObject(DEFAULT_GUI_FONT))
            << unit;
    }
}

TEST_F(LoadedWindowTest, MakesPlainPushButtonsWithCentredCaptions) {
    // Moving the focus between buttons makes none of them the default one.
    kt::ScratchFolder folder;
    runtime::SetUnitText(conceal_window::kPathBox, folder.Path());
    // With an existing folder in the path box, this makes Hide visible, so that the focus has a
    // second button to move to and come back from.
    conceal_window::UpdateFolderStatus();
    ASSERT_TRUE(IsWindowVisible(kt::UnitWindow(conceal_window::kHideButton)));
    SetFocus(kt::UnitWindow(conceal_window::kHideButton));
    SetFocus(kt::UnitWindow(kSelectButton));
    for (const char* unit :
         {kSelectButton, conceal_window::kHideButton, conceal_window::kRestoreButton}) {
        SCOPED_TRACE(unit);
        const HWND button = kt::UnitWindow(unit);
        const Creation* created = CreationOf(button);
        ASSERT_NE(created, nullptr);
        // Checks the style asked for at creation and the style now. Dialog handling can turn a
        // push button into a default one later, which only the second would show.
        for (DWORD style :
             {created->style, static_cast<DWORD>(GetWindowLongPtrA(button, GWL_STYLE))}) {
            // The button type is a number in the low bits, not a set of flags, so it is masked out
            // and compared as a whole.
            EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
            // BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER is likewise BS_TOP and
            // BS_BOTTOM. Comparing the full mask tells centred from aligned to one side.
            EXPECT_EQ(style & BS_CENTER, static_cast<DWORD>(BS_CENTER));
            EXPECT_EQ(style & BS_VCENTER, static_cast<DWORD>(BS_VCENTER));
            EXPECT_FALSE(style & (BS_BITMAP | BS_ICON | BS_MULTILINE));
            EXPECT_TRUE(style & WS_TABSTOP);
        }
        EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    }
}

TEST_F(LoadedWindowTest, MakesSingleLineEditBoxesWithTheIBeam) {
    for (const char* unit : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        SCOPED_TRACE(unit);
        const HWND box = kt::UnitWindow(unit);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(box, GWL_STYLE));
        EXPECT_TRUE(style & ES_AUTOHSCROLL);
        // Left alignment has no bit of its own; it follows from ES_CENTER and ES_RIGHT both being
        // absent.
        EXPECT_FALSE(style & (ES_MULTILINE | ES_CENTER | ES_RIGHT | ES_READONLY | ES_PASSWORD |
                              ES_UPPERCASE | ES_LOWERCASE | ES_NUMBER | ES_NOHIDESEL));
        EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL | WS_TABSTOP));
        // The system's standard cursors are shared, so loading one again gives the same handle and
        // comparing handles is enough.
        EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(box, GCLP_HCURSOR)),
                  LoadCursorA(nullptr, IDC_IBEAM));
    }
}

TEST_F(LoadedWindowTest, AnswersEditColoursWithBlackOnTheBoxColour) {
    const kt::UniqueMemoryDc memory(CreateCompatibleDC(nullptr));
    const HDC dc = memory.Get();
    for (const char* unit : {conceal_window::kPathBox, conceal_window::kStatusBox}) {
        SCOPED_TRACE(unit);
        // Sets colours that differ from the expected ones. A new device context already has black
        // text, so without this the check below would pass even if the window never set the text
        // colour.
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        const auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(kt::MainWindow(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(kt::UnitWindow(unit))));
        ASSERT_NE(brush, nullptr);
        LOGBRUSH colour = {};
        ASSERT_TRUE(GetObjectA(brush, sizeof colour, &colour));
        EXPECT_EQ(colour.lbStyle, static_cast<UINT>(BS_SOLID));
        EXPECT_EQ(colour.lbColor, kBoxColour);
        EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
        EXPECT_EQ(GetBkColor(dc), kBoxColour);
    }
}

int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }
// Brightness runs from 0 to 765. The box colour adds up to 239 + 244 + 229 = 712, so a colour
// counts as darker than the box only at 562 or less.
bool IsDarker(COLORREF c, COLORREF than) { return Brightness(c) + 150 <= Brightness(than); }

// The box on screen: a one-pixel dark line at its outer edge, the bands
// above and below the text line and the line's own background in the box
// colour, black text on it.
void ExpectBoxPixels(HWND box) {
    RECT outer, client;
    GetWindowRect(box, &outer);
    GetClientRect(box, &client);
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // The client rectangle is in screen coordinates by now. Subtracting the box's corner turns it
    // into positions within the grab, whose pixel (0, 0) is that corner.
    OffsetRect(&client, -outer.left, -outer.top);
    const kt::ScreenGrab grab = kt::GrabScreen(outer);
    const int w = grab.width, h = grab.height;
    ASSERT_EQ(w, 120);
    ASSERT_EQ(h, 25);
    // One line of one colour all round, well darker than the box and the
    // window behind it.
    const COLORREF line = grab.At(0, 0);
    EXPECT_TRUE(IsDarker(line, kBoxColour)) << std::hex << line;
    EXPECT_TRUE(IsDarker(line, GetSysColor(COLOR_BTNFACE))) << std::hex << line;
    int offLine = 0;
    // Each comparison adds 0 or 1. The corners are counted by both loops, which does no harm
    // because only a total of zero passes.
    for (int x = 0; x < w; ++x) offLine += (grab.At(x, 0) != line) + (grab.At(x, h - 1) != line);
    for (int y = 0; y < h; ++y) offLine += (grab.At(0, y) != line) + (grab.At(w - 1, y) != line);
    EXPECT_EQ(offLine, 0) << "edge pixels off the line colour";
    // Centred: the bands differ by a pixel at most.
    const int topBand = client.top - 1, bottomBand = (h - 1) - client.bottom;
    // The bands leave out the edge line. In a box 25 high with its client area from row 5 to 20,
    // rows 1 to 4 lie above and 20 to 23 below, four each. A sum of zero would mean that no band
    // exists.
    EXPECT_GT(topBand + bottomBand, 0);
    EXPECT_LE(abs(topBand - bottomBand), 1) << topBand << " above, " << bottomBand << " below";
    int wrongBand = 0, boxColour = 0, black = 0, textLine = 0;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const COLORREF c = grab.At(x, y);
            const bool inLine = y >= client.top && y < client.bottom && x >= client.left &&
                                x < client.right;
            // Outside the text line only the box colour is allowed; inside it the pixels are
            // counted, since the glyphs and their smoothed edges bring in other colours.
            if (!inLine) {
                wrongBand += c != kBoxColour;
                continue;
            }
            ++textLine;
            boxColour += c == kBoxColour;
            black += c == RGB(0, 0, 0);
        }
    }
    EXPECT_EQ(wrongBand, 0) << "band pixels not in the box colour";
    // More than half is enough for the background, because the text covers some of the line's
    // pixels.
    EXPECT_GT(boxColour, textLine / 2) << "the line's background";
    EXPECT_GT(black, 0) << "the text";
}

TEST_F(LoadedWindowTest, PaintsTheBoxesAndTheBackgroundOnScreen) {
    const HWND window = kt::MainWindow();
    kt::RepaintNow(window);
    // The screen shows the window once the system has drawn it there.
    const HWND path = kt::UnitWindow(conceal_window::kPathBox);
    RECT box;
    GetWindowRect(path, &box);
    ASSERT_TRUE(kt::WaitFor([&] {
        // A single pixel in the lower right of the box. The right and bottom of a RECT lie just
        // outside it, so an offset of 3 falls two pixels in from the edge line, clear of the text.
        const RECT spot = {box.right - 3, box.bottom - 3, box.right - 2, box.bottom - 2};
        return kt::GrabScreen(spot).At(0, 0) == kBoxColour;
    }));
    ExpectBoxPixels(path);
    ExpectBoxPixels(kt::UnitWindow(conceal_window::kStatusBox));

    // The background, also where the hidden action buttons lie.
    POINT spots[] = {{4, 4}, {140, 60}, {188, 60}, {250, 90}};
    for (POINT spot : spots) {
        // Converted in a copy, so that a failure message still names the spot in client
        // coordinates.
        POINT at = spot;
        ClientToScreen(window, &at);
        // A rectangle of one pixel. Of the four spots, (140, 60) lies between the boxes, which end
        // at 132, and the buttons, which start at 158; (188, 60) is the middle of the place shared
        // by Hide and Restore.
        const RECT one = {at.x, at.y, at.x + 1, at.y + 1};
        EXPECT_EQ(kt::GrabScreen(one).At(0, 0), GetSysColor(COLOR_BTNFACE))
            << spot.x << "," << spot.y;
    }

    RECT outer;
    GetWindowRect(window, &outer);
    const std::string artifacts = kt::TestExeFolder() + "\\artifacts";
    // Fails when the folder is already there from an earlier run, which is fine; the check on
    // SaveBmp reports a picture that could not be written.
    CreateDirectoryA(artifacts.c_str(), nullptr);
    EXPECT_TRUE(kt::GrabScreen(outer).SaveBmp(artifacts + "\\start_window.bmp"));
}

}  // namespace
