// Where a folder could be lost or the tool could hang, on the real start
// window and real folders: the disk or the path box changing after the
// verdict, a path of tens of thousands of bytes, a drop of ten thousand
// names, a folder in use, and memory running out in the middle of Hide or
// Restore. Whatever happens, no item is replaced, lost or left twice.
#include <windows.h>
#include <ole2.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "data_object_fixture.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/testing_hooks.h"
#include "verdicts.h"
#include "window_fixture.h"

namespace {

namespace ks = conceal_window;
using namespace kt::verdicts;

using Tree = std::map<std::string, std::string>;

bool RunningOnWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// A folder whose contents say whose they are, so that an item put in the
// place of another shows in the tree, with a nested Chinese name and bytes
// that no text conversion keeps.
void MakeItem(const std::string& path) {
    ASSERT_TRUE(kt::MakeFolder(path)) << path << " (a Chinese name needs a UTF-8 Unix locale)";
    ASSERT_TRUE(kt::WriteFile(path + "\\owner.txt", path));
    ASSERT_TRUE(kt::MakeFolder(path + "\\子目录"));
    ASSERT_TRUE(kt::WriteFile(path + "\\子目录\\b.bin", std::string("\0\x01\x80\xFE", 4)));
}

// Types `text` over the path box's whole text, as a user pasting would: the
// window's own write is not used, and nothing judges the box afterwards.
void PasteIntoPathBox(const std::string& text) {
    const HWND box = kt::UnitWindow(ks::kPathBox);
    SendMessageA(box, EM_SETSEL, 0, -1);
    SendMessageA(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

// Ends the whole test program when a step overruns its time: a hang in the
// code under test would otherwise show only as the test runner's timeout.
class Deadline {
  public:
    Deadline(DWORD milliseconds, std::string what)
        : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, milliseconds, what] {
            if (WaitForSingleObject(done_.Get(), milliseconds) == WAIT_TIMEOUT) {
                fprintf(stderr, "HANG: %s did not end within %lu ms\n", what.c_str(),
                        static_cast<unsigned long>(milliseconds));
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        });
    }
    ~Deadline() {
        SetEvent(done_.Get());
        thread_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

  private:
    kt::UniqueHandle done_;
    std::thread thread_;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

class FaultTest : public kt::StartWindowTest {};

// The user clicks a button that a verdict showed, but the folder has gone or
// has another name by now: the click renames nothing, shows nothing and
// leaves the path box as it was; the fresh verdict offers nothing.
TEST_F(FaultTest, FolderGoneBetweenVerdictAndClick) {
    struct Case {
        const char* label;
        const Click& click;
        std::string judged;
        std::string movedTo;  // empty: removed
        const Verdict& before;
    };
    // clang-format off
    const Case cases[] = {
        {"removed", kHide, "judged", "", kCanHide},
        {"renamed away", kHide, "judged", "elsewhere", kCanHide},
        {"hidden meanwhile by another copy", kHide, "judged", "judged" + kSuffix, kCanHide},
        {"removed", kRestore, "judged" + kSuffix, "", kCanRestore},
        {"renamed away", kRestore, "judged" + kSuffix, "elsewhere", kCanRestore},
        {"restored meanwhile by another copy", kRestore, "judged" + kSuffix, "judged",
         kCanRestore},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.click.label) + ": " + c.label);
        kt::ScratchFolder scratch;
        MakeItem(scratch / c.judged);
        const std::string path = scratch / c.judged;
        runtime::SetUnitText(ks::kPathBox, path);
        ks::UpdateFolderStatus();
        ExpectVerdict(c.before);

        if (c.movedTo.empty()) {
            kt::RemoveTree(path);
            ASSERT_FALSE(kt::Exists(path));
        } else {
            ASSERT_TRUE(MoveFileA(path.c_str(), (scratch / c.movedTo).c_str()));
        }
        const Tree before = kt::ReadTree(scratch.Path());

        std::vector<kt::SeenBox> boxes;
        {
            kt::BoxRecorder recorder;
            c.click.handler();
            boxes = recorder.Boxes();
        }
        EXPECT_TRUE(boxes.empty()) << "a box was shown: " << boxes[0].text;
        EXPECT_EQ(kt::UnitText(ks::kPathBox), path);
        EXPECT_EQ(kt::ReadTree(scratch.Path()), before);
        ExpectVerdict(kNotWorkable);
    }
}

// The box is edited after its verdict: the click acts on the edited text.
// The folder that was judged is left alone; an item that already bears the
// new name is never replaced.
TEST_F(FaultTest, PathBoxEditedAfterTheVerdict) {
    struct Case {
        const char* label;
        const Click& click;
        std::string judged;
        const Verdict& judgedVerdict;
        std::string edited;
        std::vector<std::string> others;  // made beside them
        std::string renamedTo;            // empty: the rename must fail
        const Verdict& after;
    };
    // clang-format off
    const Case cases[] = {
        {"another folder", kHide, "judged", kCanHide, "edited", {}, "edited" + kSuffix,
         kCanRestore},
        {"a folder whose hidden name is taken", kHide, "judged", kCanHide, "edited",
         {"edited" + kSuffix}, "", kCanHide},
        {"another hidden folder", kRestore, "judged" + kSuffix, kCanRestore, "edited" + kSuffix,
         {}, "edited", kCanHide},
        {"a hidden folder whose restored name is taken", kRestore, "judged" + kSuffix,
         kCanRestore, "edited" + kSuffix, {"edited"}, "", kCanRestore},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.click.label) + ": " + c.label);
        kt::ScratchFolder scratch;
        MakeItem(scratch / c.judged);
        MakeItem(scratch / c.edited);
        for (const std::string& other : c.others) MakeItem(scratch / other);
        const Tree before = kt::ReadTree(scratch.Path());

        runtime::SetUnitText(ks::kPathBox, scratch / c.judged);
        ks::UpdateFolderStatus();
        ExpectVerdict(c.judgedVerdict);
        PasteIntoPathBox(scratch / c.edited);
        ASSERT_EQ(kt::UnitText(ks::kPathBox), scratch / c.edited);
        ExpectVerdict(c.judgedVerdict);  // editing judges nothing

        std::vector<kt::SeenBox> boxes;
        {
            kt::BoxRecorder recorder;
            c.click.handler();
            boxes = recorder.Boxes();
        }
        if (c.renamedTo.empty()) {
            EXPECT_TRUE(boxes.empty()) << "a box was shown: " << boxes[0].text;
            EXPECT_EQ(kt::UnitText(ks::kPathBox), scratch / c.edited);
            EXPECT_EQ(kt::ReadTree(scratch.Path()), before);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, ks::kCongratulations);
            EXPECT_EQ(boxes[0].text, c.click.message);
            EXPECT_EQ(kt::UnitText(ks::kPathBox), scratch / c.renamedTo);
            EXPECT_EQ(kt::ReadTree(scratch.Path()), kt::WithRenamed(before, c.edited, c.renamedTo));
        }
        ExpectVerdict(c.after);
    }
}

// What the edit control holds, read straight from it into more room than
// any text here needs, independent of how the runtime sizes its reads.
std::string HeldByPathBox() {
    std::string held(1 << 20, '\0');
    const LRESULT copied = SendMessageA(kt::UnitWindow(ks::kPathBox), WM_GETTEXT, held.size(),
                                        reinterpret_cast<LPARAM>(&held[0]));
    held.resize(static_cast<size_t>(copied));
    return held;
}

// A path of 32,000 bytes: the runtime's reads keep every byte the control
// holds, and the verdict, Hide and Restore fail at once without creating
// anything.
TEST_F(FaultTest, ThirtyTwoThousandBytePath) {
    constexpr size_t kBytes = 32000;
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "exists"));
    const Tree before = kt::ReadTree(scratch.Path());

    // Filled up to kBytes with `unit` (one or two bytes), then `tail`.
    auto padded = [&](const std::string& head, const std::string& unit, const std::string& tail) {
        std::string text = head;
        while (text.size() + unit.size() + tail.size() <= kBytes) text += unit;
        while (text.size() + tail.size() < kBytes) text += 'x';
        return text + tail;
    };
    struct Case {
        const char* label;
        std::string text;
    };
    // clang-format off
    const Case cases[] = {
        {"one long name", padded(scratch.Path() + "\\", "x", "")},
        {"one long Chinese name", padded(scratch.Path() + "\\", "中", "")},
        {"one long name with the suffix", padded(scratch.Path() + "\\", "x", kSuffix)},
        {"many short names under an existing folder", padded(scratch / "exists", "\\d", "")},
        {"many short names, hidden", padded(scratch / "exists", "\\d", kSuffix)},
    };
    // clang-format on
    struct Write {
        const char* label;
        void (*write)(const std::string&);
    };
    // clang-format off
    const Write writes[] = {
        {"written by the runtime", [](const std::string& t) { runtime::SetUnitText(ks::kPathBox, t); }},
        {"pasted", PasteIntoPathBox},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(c.text.size(), kBytes) << c.label;
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(c.label) + ", " + w.label);
            runtime::SetUnitText(ks::kPathBox, "");
            w.write(c.text);
            const std::string held = HeldByPathBox();
            // The control may cut at its own limit, never alter what it keeps.
            EXPECT_TRUE(held == c.text.substr(0, held.size())) << "the control altered the text";
            const std::string read = kt::UnitText(ks::kPathBox);
            EXPECT_EQ(read.size(), held.size());
            EXPECT_TRUE(read == held) << "the runtime's read lost bytes the control holds";
            runtime::SetUnitText(ks::kPathBox, read);
            EXPECT_TRUE(HeldByPathBox() == held) << "writing the read text back changed it";
            printf("[  NOTE    ] %s, %s: %zu bytes, the control holds %zu bytes (%d characters)\n",
                   c.label, w.label, c.text.size(), held.size(),
                   GetWindowTextLengthW(kt::UnitWindow(ks::kPathBox)));
        }

        SCOPED_TRACE(c.label);
        runtime::SetUnitText(ks::kPathBox, c.text);
        const std::string held = HeldByPathBox();
        for (const Click* click : {&kHide, &kRestore}) {
            SCOPED_TRACE(click->label);
            const Deadline deadline(60000, std::string(c.label) + ": " + click->label);
            const auto start = std::chrono::steady_clock::now();
            ks::UpdateFolderStatus();
            const double judged = MillisecondsSince(start);
            ExpectVerdict(kNotWorkable);
            std::vector<kt::SeenBox> boxes;
            const auto clicked = std::chrono::steady_clock::now();
            {
                kt::BoxRecorder recorder;
                click->handler();
                boxes = recorder.Boxes();
            }
            const double handled = MillisecondsSince(clicked);
            EXPECT_TRUE(boxes.empty()) << "a box was shown: " << boxes[0].text;
            EXPECT_TRUE(HeldByPathBox() == held) << "the path box changed";
            ExpectVerdict(kNotWorkable);
            EXPECT_EQ(kt::ReadTree(scratch.Path()), before) << "something was created";
            printf("[  NOTE    ] %s: verdict %.1f ms, %s %.1f ms\n", c.label, judged, click->label,
                   handled);
        }
    }
}

// ---- A drop of ten thousand names through the window's registration --------

std::vector<std::string> g_filesDropped;
std::chrono::steady_clock::time_point g_filesDroppedAt;
void (*g_programFilesHandler)(const core::Text&) = nullptr;

// Notes the text and when it came, then lets the program's own handler judge it.
void NoteThenHandle(const core::Text& text) {
    g_filesDroppedAt = std::chrono::steady_clock::now();
    g_filesDropped.emplace_back(text.view());
    g_programFilesHandler(text);
}

TEST_F(FaultTest, TenThousandNamesDroppedAtOnce) {
    constexpr int kNames = 10000;
    kt::ScratchFolder scratch;
    ASSERT_TRUE(kt::MakeFolder(scratch / "folder"));
    std::vector<std::string> names;
    std::string expected;
    for (int i = 0; i < kNames; ++i) {
        // A real folder first, then names of nothing, Chinese and not.
        const std::string name = i == 0 ? scratch / "folder"
                                        : scratch /
                                              ((i % 2 ? "文件夹-" : "item-") + std::to_string(i));
        names.push_back(name);
        expected += name + "\r\n";
    }
    const HWND window = kt::MainWindow();
    auto* target = static_cast<IDropTarget*>(GetPropA(window, "OleDropTargetInterface"));
    ASSERT_NE(target, nullptr);
    runtime::BoundHandlers& bound = runtime::FindUnit(ks::kDropTarget)->handlers;
    const int files = static_cast<int>(core::Event::FilesDropped);
    g_programFilesHandler = bound.dropped[files];
    ASSERT_EQ(g_programFilesHandler, ks::OnFilesDropped);

    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "names as UTF-16" : "names in the code page");
        runtime::SetUnitText(ks::kPathBox, "typed before the drop");
        runtime::SetUnitText(ks::kStatusBox, "status before the drop");
        kt::FakeDataObject data;
        data.OfferFiles(names, wide);
        g_filesDropped.clear();
        bound.dropped[files] = NoteThenHandle;

        std::vector<kt::SeenBox> boxes;
        HRESULT answer = S_OK;
        DWORD effect = DROPEFFECT_COPY;
        const auto start = std::chrono::steady_clock::now();
        {
            const Deadline deadline(120000, "the drop of ten thousand names");
            kt::BoxRecorder recorder;
            EXPECT_EQ(target->DragEnter(&data, 0, POINTL{0, 0}, &effect), S_OK);
            effect = DROPEFFECT_COPY;
            answer = target->Drop(&data, 0, POINTL{0, 0}, &effect);
            boxes = recorder.Boxes();
        }
        const double took = MillisecondsSince(start);
        const double judged = MillisecondsSince(g_filesDroppedAt);
        bound.dropped[files] = g_programFilesHandler;
        printf("[  NOTE    ] %d names%s: the drop took %.0f ms, %.0f ms of it to read the names\n",
               kNames, wide ? " as UTF-16" : "", took, took - judged);

        EXPECT_EQ(answer, E_FAIL);
        EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
        ASSERT_EQ(g_filesDropped.size(), 1u);
        EXPECT_EQ(g_filesDropped[0].size(), expected.size());
        EXPECT_TRUE(g_filesDropped[0] == expected) << "the names came cut or out of order";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, ks::kOnlyFolders);
        EXPECT_EQ(boxes[0].caption, "信息：");
        EXPECT_EQ(kt::UnitText(ks::kPathBox), "typed before the drop");
        EXPECT_EQ(kt::UnitText(ks::kStatusBox), "status before the drop");
        EXPECT_EQ(data.References(), 0);
        EXPECT_EQ(data.MediaOutstanding(), 0);
    }
}

// ---- A folder with a file held open inside -----------------------------------

// Windows refuses to rename a folder while a file in it is open; Wine renames
// it. Either way the open file keeps its bytes and stays readable.
TEST_F(FaultTest, FolderInUse) {
    const bool wine = RunningOnWine();
    struct Case {
        const Click& click;
        std::string item;
        std::string renamed;
        const Verdict& unrenamed;
        const Verdict& renamedVerdict;
    };
    // clang-format off
    const Case cases[] = {
        {kHide, "busy", "busy" + kSuffix, kCanHide, kCanRestore},
        {kRestore, "busy" + kSuffix, "busy", kCanRestore, kCanHide},
    };
    // clang-format on
    const std::string bytes("held open\0\x80\xFF", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.label);
        kt::ScratchFolder scratch;
        MakeItem(scratch / c.item);
        const std::string held = scratch / (c.item + "\\held.bin");
        // Shared with nobody, so the tree reads it as unreadable while it is held.
        kt::UniqueFile file(CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD done = 0;
        ASSERT_TRUE(::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                                nullptr));
        const Tree before = kt::ReadTree(scratch.Path());

        runtime::SetUnitText(ks::kPathBox, scratch / c.item);
        ks::UpdateFolderStatus();
        ExpectVerdict(c.unrenamed);
        std::vector<kt::SeenBox> boxes;
        {
            kt::BoxRecorder recorder;
            c.click.handler();
            boxes = recorder.Boxes();
        }

        std::string through(64, '\0');
        SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(::ReadFile(file.Get(), &through[0], static_cast<DWORD>(through.size()), &done,
                               nullptr));
        through.resize(done);
        EXPECT_TRUE(through == bytes) << "the open file lost its bytes";
        file.Reset();

        Tree after = before;
        after[c.item + "\\held.bin"] = bytes;
        if (wine) {
            ASSERT_EQ(boxes.size(), 1u) << "Wine renames a folder in use";
            EXPECT_EQ(boxes[0].text, c.click.message);
            EXPECT_EQ(kt::UnitText(ks::kPathBox), scratch / c.renamed);
            EXPECT_EQ(kt::ReadTree(scratch.Path()), kt::WithRenamed(after, c.item, c.renamed));
            ExpectVerdict(c.renamedVerdict);
        } else {
            EXPECT_TRUE(boxes.empty()) << "Windows refuses to rename a folder in use";
            EXPECT_EQ(kt::UnitText(ks::kPathBox), scratch / c.item);
            EXPECT_EQ(kt::ReadTree(scratch.Path()), after);
            ExpectVerdict(c.unrenamed);
        }
    }
}

// ---- Memory running out in the middle of Hide and Restore --------------------

struct ChildBox {
    std::string caption;
    std::string text;
};

BOOL CALLBACK ReadBoxText(HWND child, LPARAM param) {
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") == 0 && !SendMessageA(child, STM_GETICON, 0, 0)) {
        const std::string text = kt::WindowText(child);
        if (!text.empty()) *reinterpret_cast<std::string*>(param) = text;
    }
    return TRUE;
}

struct ProbeRun {
    DWORD startError = 0;  // CreateProcess's error when the probe never started
    bool ended = false;
    DWORD exitCode = 0;
    std::vector<ChildBox> boxes;  // in the order they showed
    std::string notes;
    std::string WhyNotEnded() const {
        return startError ? "the probe did not start: error " + std::to_string(startError)
                          : "the probe hangs";
    }
};

// Runs the probe to its end, pressing OK on each of its boxes as a user would.
ProbeRun RunProbe(const std::string& arguments, const std::string& notes) {
    ProbeRun run;
    kt::ChildProcess child;
    // A start refused once under a loaded machine is tried again: what is
    // under test is the probe, not the process start.
    for (int attempt = 0; !child.Start(kt::TestExeFolder() + "\\runtime_probe.exe", arguments);
         ++attempt) {
        run.startError = GetLastError();
        if (attempt == 2) return run;
        Sleep(200);
    }
    run.startError = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 30000) {
        if (child.Wait(0, run.exitCode)) {
            run.ended = true;
            break;
        }
        const HWND found = kt::TopWindowOf(child.Id());
        if (!found) {
            Sleep(10);
            continue;
        }
        ChildBox box;
        char caption[256] = {};
        GetWindowTextA(found, caption, sizeof caption);
        box.caption = caption;
        EnumChildWindows(found, ReadBoxText, reinterpret_cast<LPARAM>(&box.text));
        run.boxes.push_back(box);
        PostMessageA(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(found, IDOK)));
        // The same box is not read twice while it goes.
        kt::WaitFor([&] { return !IsWindow(found) || !IsWindowVisible(found); }, 10000);
    }
    run.notes = kt::ReadFile(notes);
    return run;
}

// The byte count in the fatal box's text for memory that could not be had,
// or -1 when the text is not that error's.
long long AllocationFailureBytes(const std::string& text) {
    const std::string head = "运行时出错!\r\n\r\n错误信息：分配 ";
    const std::string tail = " 字节内存失败!\r\n";
    if (text.compare(0, head.size(), head) != 0) return -1;
    size_t end = head.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == head.size() || text.compare(end, tail.size(), tail) != 0) return -1;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return -1;
    return std::stoll(text.substr(head.size(), end - head.size()));
}

struct MemoryCase {
    const char* name;
    const char* mode;
    const char* message;  // the completion box's text
    std::string item;
    std::string renamed;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryRunsOutTest : public ::testing::TestWithParam<MemoryCase> {};

// For every point at which the handler can ask for memory, the allocation
// there fails: the fatal box shows, the process ends with -1, and the folder
// is under its old name or wholly under its new one, never both, never gone.
TEST_P(MemoryRunsOutTest, FolderIsUnderOneNameWhereverItStops) {
    const MemoryCase& c = GetParam();
    const std::string probe = kt::TestExeFolder() + "\\runtime_probe.exe";
    ASSERT_TRUE(kt::Exists(probe)) << "build runtime_probe beside the test";
    kt::ScratchFolder notesFolder;
    const std::string notes = notesFolder / "notes.txt";

    bool renamedBefore = false;
    int firstRenamed = -1;
    int allocations = -1;
    for (int n = 0; n <= 200 && allocations < 0; ++n) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(n));
        kt::ScratchFolder scratch;
        MakeItem(scratch / c.item);
        const Tree original = kt::ReadTree(scratch.Path());
        const Tree renamedTree = kt::WithRenamed(original, c.item, c.renamed);
        DeleteFileA(notes.c_str());

        const ProbeRun run = RunProbe(std::string(c.mode) + " \"" + notes + "\" \"" +
                                          (scratch / c.item) + "\" " + std::to_string(n),
                                      notes);
        ASSERT_TRUE(run.ended) << run.WhyNotEnded();
        ASSERT_NE(run.notes.find("loaded"), std::string::npos) << run.notes;

        const Tree now = kt::ReadTree(scratch.Path());
        const bool renamed = now == renamedTree;
        ASSERT_TRUE(renamed || now == original) << "the folder is lost, doubled or changed";
        EXPECT_TRUE(renamed || !renamedBefore) << "renamed with less memory, not with more";
        renamedBefore = renamed;
        if (renamed && firstRenamed < 0) firstRenamed = n;

        const bool completed = run.notes.find("handler returned") != std::string::npos;
        if (completed) {
            // Memory enough for the whole click: the count is found.
            allocations = n;
            EXPECT_EQ(run.exitCode, 0u);
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, ks::kCongratulations);
            EXPECT_EQ(run.boxes[0].text, c.message);
            EXPECT_TRUE(renamed);
            break;
        }
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(-1));
        ASSERT_FALSE(run.boxes.empty()) << "no fatal box";
        ASSERT_LE(run.boxes.size(), 2u);
        const ChildBox& fatal = run.boxes.back();
        EXPECT_EQ(fatal.caption, "错误");
        const long long bytes = AllocationFailureBytes(fatal.text);
        // No Text of the click is longer than the longer name and its NUL.
        const size_t longer = (scratch / c.item).size() + kSuffix.size() + 1;
        EXPECT_GE(bytes, 1) << fatal.text;
        EXPECT_LE(bytes, static_cast<long long>(longer)) << fatal.text;
        if (run.boxes.size() == 2) {
            // The completion box only after the rename, the fatal box after it.
            EXPECT_EQ(run.boxes[0].caption, ks::kCongratulations);
            EXPECT_TRUE(renamed);
        }
    }
    ASSERT_GE(allocations, 1) << "the click never completed";
    printf("[  NOTE    ] %s: the click asks for memory %d times; the folder bears its new name "
           "once %d were had\n",
           c.name, allocations, firstRenamed);
}

// clang-format off
const MemoryCase kMemoryCases[] = {
    {"Hide", "hide-memory", ks::kHidden, "中文文件夹", "中文文件夹" + kSuffix},
    {"Restore", "restore-memory", ks::kRestored, "中文文件夹" + kSuffix, "中文文件夹"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Probe, MemoryRunsOutTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Input still queued when the fatal error begins --------------------------

// Space pressed and released on the visible Hide button, not yet handled when
// the fatal error begins: the error box's own message loop would dispatch
// it. No handler runs: one box, "错误", then -1, and the folder keeps its name.
TEST(FatalErrorWithInputQueued, NoHandlerRunsAndTheBoxShowsOnce) {
    const struct {
        const char* name;
        const char* mode;
        // clang-format off
    } cases[] = {
        {"an allocation no heap can give", "queued-huge"},
        {"the allocator run dry", "queued-dry"},
    };
    // clang-format on
    kt::ScratchFolder notesFolder;
    const std::string notes = notesFolder / "notes.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kt::ScratchFolder scratch;
        MakeItem(scratch / "中文文件夹");
        const Tree original = kt::ReadTree(scratch.Path());
        DeleteFileA(notes.c_str());
        const ProbeRun run = RunProbe(
            std::string(c.mode) + " \"" + notes + "\" \"" + (scratch / "中文文件夹") + "\"", notes);
        ASSERT_TRUE(run.ended) << run.WhyNotEnded();
        ASSERT_NE(run.notes.find("loaded"), std::string::npos) << run.notes;
        EXPECT_EQ(run.notes.find("fatal error returned"), std::string::npos) << run.notes;
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(-1));
        EXPECT_EQ(kt::ReadTree(scratch.Path()), original) << "the folder was renamed";
        std::string captions;
        for (const ChildBox& box : run.boxes) captions += "[" + box.caption + "]";
        EXPECT_EQ(run.boxes.size(), 1u) << captions;
        if (run.boxes.empty()) continue;
        EXPECT_EQ(run.boxes[0].caption, "错误");
        EXPECT_NE(AllocationFailureBytes(run.boxes[0].text), -1) << run.boxes[0].text;
    }
}

}  // namespace
