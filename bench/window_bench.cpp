// In-process benchmarks of the start window, loaded from the program's own
// definition as the Win32 tests load it:
//  - the folder verdict through the runtime, against the same Win32 calls
//    made directly on the same controls, whole and step by step;
//  - Hide then Restore on folders of 1, 1,000 and 100,000 files, with the
//    completion boxes answered, beside the bare pair of renames and the bare
//    pair of boxes;
//  - drops of 1,000, 10,000 and 100,000 names through the window's real
//    drop target, the names in the code page and as UTF-16.
//
//   window_bench.exe --folders=DIR [Google Benchmark flags]
//
// DIR holds the folders files-1, files-1000 and files-100000 (made once by
// scripts/bench.sh). Every benchmark runs on real time: part of each call's
// work happens in the window server, outside this process's CPU time.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "data_object_fixture.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "window_fixture.h"

namespace {

constexpr int kFolderSizes[] = {1, 1000, 100000};
constexpr int kNamesPerDrop[] = {1000, 10000, 100000};

std::string g_folders;  // Windows path, no trailing backslash

std::string FolderOf(int files) { return g_folders + "\\files-" + std::to_string(files); }

std::string PathBoxText() {
    char text[1024] = {};
    GetWindowTextA(kt::UnitWindow(conceal_window::kPathBox), text, sizeof text);
    return text;
}

// Puts `path` in the path box and checks the window took it.
bool ChoosePath(benchmark::State& state, const std::string& path) {
    runtime::SetUnitText(conceal_window::kPathBox, path);
    kt::PumpMessages();
    if (PathBoxText() == path && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    state.SkipWithError(("cannot use folder " + path).c_str());
    return false;
}

void FolderStatusThroughRuntime(benchmark::State& state) {
    if (!ChoosePath(state, FolderOf(1))) return;
    for (auto _ : state) conceal_window::UpdateFolderStatus();
    char verdict[256] = {};
    GetWindowTextA(kt::UnitWindow(conceal_window::kStatusBox), verdict, sizeof verdict);
    if (strcmp(verdict, conceal_window::kCanHideVerdict) != 0)
        state.SkipWithError("unexpected verdict");
}

bool EndsWith(const char* text, int length, const char* tail) {
    const int n = static_cast<int>(strlen(tail));
    return length >= n && memcmp(text + length - n, tail, n) == 0;
}

// What the verdict costs with no runtime in between: the box read once per
// test, as the runtime does, into a fixed buffer.
void FolderStatusDirect(benchmark::State& state) {
    if (!ChoosePath(state, FolderOf(1))) return;
    const HWND pathBox = kt::UnitWindow(conceal_window::kPathBox);
    const HWND statusBox = kt::UnitWindow(conceal_window::kStatusBox);
    const HWND hideButton = kt::UnitWindow(conceal_window::kHideButton);
    const HWND restoreButton = kt::UnitWindow(conceal_window::kRestoreButton);
    char path[1024];
    for (auto _ : state) {
        int length = GetWindowTextA(pathBox, path, sizeof path);
        if (EndsWith(path, length, conceal_window::kDriveRootTail)) state.SkipWithError("root");
        GetWindowTextA(pathBox, path, sizeof path);
        if (GetFileAttributesA(path) & FILE_ATTRIBUTE_READONLY) state.SkipWithError("read-only");
        length = GetWindowTextA(pathBox, path, sizeof path);
        const bool hidden = EndsWith(path, length, conceal_window::kConcealmentSuffix);
        ShowWindow(restoreButton, hidden ? SW_SHOWNA : SW_HIDE);
        ShowWindow(hideButton, hidden ? SW_HIDE : SW_SHOWNA);
        SetWindowTextA(statusBox, hidden ? conceal_window::kCanRestoreVerdict
                                         : conceal_window::kCanHideVerdict);
    }
}

// The verdict's steps one by one, through the runtime and directly, to show
// where a difference between the two comes from.
void ReadPathThroughRuntime(benchmark::State& state) {
    if (!ChoosePath(state, FolderOf(1))) return;
    for (auto _ : state) benchmark::DoNotOptimize(runtime::GetUnitText(conceal_window::kPathBox));
}

void ReadPathDirect(benchmark::State& state) {
    if (!ChoosePath(state, FolderOf(1))) return;
    const HWND pathBox = kt::UnitWindow(conceal_window::kPathBox);
    char path[1024];
    for (auto _ : state) benchmark::DoNotOptimize(GetWindowTextA(pathBox, path, sizeof path));
}

// What the runtime's read does in Win32 terms: the length first, then the text.
void ReadPathDirectWithLength(benchmark::State& state) {
    if (!ChoosePath(state, FolderOf(1))) return;
    const HWND pathBox = kt::UnitWindow(conceal_window::kPathBox);
    char path[1024];
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetWindowTextLengthA(pathBox));
        benchmark::DoNotOptimize(GetWindowTextA(pathBox, path, sizeof path));
    }
}

void WriteStatusThroughRuntime(benchmark::State& state) {
    for (auto _ : state)
        runtime::SetUnitText(conceal_window::kStatusBox, conceal_window::kCanHideVerdict);
}

void WriteStatusDirect(benchmark::State& state) {
    const HWND statusBox = kt::UnitWindow(conceal_window::kStatusBox);
    for (auto _ : state) SetWindowTextA(statusBox, conceal_window::kCanHideVerdict);
}

void ShowButtonsThroughRuntime(benchmark::State& state) {
    for (auto _ : state) {
        runtime::SetUnitVisible(conceal_window::kRestoreButton, false);
        runtime::SetUnitVisible(conceal_window::kHideButton, true);
    }
}

void ShowButtonsDirect(benchmark::State& state) {
    const HWND hideButton = kt::UnitWindow(conceal_window::kHideButton);
    const HWND restoreButton = kt::UnitWindow(conceal_window::kRestoreButton);
    for (auto _ : state) {
        ShowWindow(restoreButton, SW_HIDE);
        ShowWindow(hideButton, SW_SHOWNA);
    }
}

void ReadAttributesThroughRuntime(benchmark::State& state) {
    const std::string folder = FolderOf(1);
    for (auto _ : state) benchmark::DoNotOptimize(runtime::FileAttributes(folder.c_str()));
}

void ReadAttributesDirect(benchmark::State& state) {
    const std::string folder = FolderOf(1);
    for (auto _ : state) benchmark::DoNotOptimize(GetFileAttributesA(folder.c_str()));
}

// Presses OK on each message box of this thread the moment it is activated,
// so a box costs what it takes to make and take down, with no polling delay.
class HookAnswerer {
  public:
    HookAnswerer() {
        seen_ = 0;
        hook_ = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    }
    ~HookAnswerer() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    HookAnswerer(const HookAnswerer&) = delete;
    HookAnswerer& operator=(const HookAnswerer&) = delete;
    explicit operator bool() const { return hook_ != nullptr; }
    static int Seen() { return seen_; }

  private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE) {
            const HWND window = reinterpret_cast<HWND>(wParam);
            char cls[16] = {};
            GetClassNameA(window, cls, sizeof cls);
            if (strcmp(cls, "#32770") == 0) {
                ++seen_;
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static int seen_;
    HHOOK hook_ = nullptr;
};
int HookAnswerer::seen_ = 0;

// After a pair the folder has its own name again and the window says so.
bool BackWhereItStarted(benchmark::State& state, const std::string& folder) {
    if (PathBoxText() != folder || GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        state.SkipWithError("the folder did not come back");
        return false;
    }
    return true;
}

// Hide and Restore as a click runs them, each box answered from a second
// thread as the Win32 tests answer it (that thread polls every 10 ms).
void HideRestoreBoxAnswered(benchmark::State& state, int files) {
    const std::string folder = FolderOf(files);
    if (!ChoosePath(state, folder)) return;
    for (auto _ : state) {
        kt::BoxAnswerer hidden;
        conceal_window::OnHideClicked();
        const bool hideBox = hidden.Result().shown;
        kt::BoxAnswerer restored;
        conceal_window::OnRestoreClicked();
        if (!hideBox || !restored.Result().shown) {
            state.SkipWithError("a completion box did not show");
            break;
        }
    }
    BackWhereItStarted(state, folder);
}

// The same with each box closed as soon as it is up.
void HideRestoreBoxHooked(benchmark::State& state, int files) {
    const std::string folder = FolderOf(files);
    if (!ChoosePath(state, folder)) return;
    HookAnswerer answerer;
    if (!answerer) {
        state.SkipWithError("SetWindowsHookEx failed");
        return;
    }
    long pairs = 0;
    for (auto _ : state) {
        conceal_window::OnHideClicked();
        conceal_window::OnRestoreClicked();
        ++pairs;
    }
    if (HookAnswerer::Seen() != 2 * pairs) state.SkipWithError("boxes went missing");
    BackWhereItStarted(state, folder);
}

// The two completion boxes alone, straight from user32, closed as above:
// what Hide and Restore cost at least, whatever the folder.
void MessageBoxPair(benchmark::State& state) {
    HookAnswerer answerer;
    if (!answerer) {
        state.SkipWithError("SetWindowsHookEx failed");
        return;
    }
    long pairs = 0;
    for (auto _ : state) {
        MessageBoxA(nullptr, conceal_window::kHidden, conceal_window::kCongratulations,
                    MB_ICONINFORMATION | MB_TASKMODAL);
        MessageBoxA(nullptr, conceal_window::kRestored, conceal_window::kCongratulations,
                    MB_ICONINFORMATION | MB_TASKMODAL);
        ++pairs;
    }
    if (HookAnswerer::Seen() != 2 * pairs) state.SkipWithError("boxes went missing");
}

// The two renames alone: what the folder's contents could cost at most.
void MoveFilePair(benchmark::State& state, int files) {
    const std::string folder = FolderOf(files);
    const std::string hidden = folder + conceal_window::kConcealmentSuffix;
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        state.SkipWithError(("missing folder " + folder).c_str());
        return;
    }
    for (auto _ : state) {
        if (!MoveFileA(folder.c_str(), hidden.c_str()) ||
            !MoveFileA(hidden.c_str(), folder.c_str())) {
            state.SkipWithError("MoveFileA failed");
            break;
        }
    }
}

size_t g_droppedBytes = 0;

// Stands in for the program's handler, which would show its box for every
// drop of many names.
void NoteDroppedNames(const core::Text& names) { g_droppedBytes = names.size(); }

// One whole drop (enter, then drop) of `count` names; the source's GetData,
// which copies the block as a real source does, is part of it.
void NamesPerDrop(benchmark::State& state, int count, bool wide) {
    std::vector<std::string> names;
    size_t expected = 0;
    for (int i = 0; i < count; ++i) {
        names.push_back("C:\\文件夹\\item-" + std::to_string(i));
        expected += names.back().size() + 2;
    }
    kt::FakeDataObject data;
    data.OfferFiles(names, wide);
    auto* target = static_cast<IDropTarget*>(GetPropA(kt::MainWindow(), "OleDropTargetInterface"));
    if (!target) {
        state.SkipWithError("the window has no drop target");
        return;
    }
    auto& handler = runtime::FindUnit(conceal_window::kDropTarget)
                        ->handlers.dropped[static_cast<int>(core::Event::FilesDropped)];
    const auto programs = handler;
    handler = NoteDroppedNames;
    g_droppedBytes = 0;
    for (auto _ : state) {
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(&data, 0, POINTL{0, 0}, &effect);
        effect = DROPEFFECT_COPY;
        target->Drop(&data, 0, POINTL{0, 0}, &effect);
    }
    handler = programs;
    if (g_droppedBytes != expected) state.SkipWithError("the names did not all arrive");
    if (data.MediaOutstanding() != 0) state.SkipWithError("a medium was not released");
}

void Register() {
    benchmark::RegisterBenchmark("folder_status/runtime", FolderStatusThroughRuntime)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("folder_status/direct", FolderStatusDirect)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
    } parts[] = {
        {"folder_status_step/read_path/runtime", ReadPathThroughRuntime},
        {"folder_status_step/read_path/direct", ReadPathDirect},
        {"folder_status_step/read_path/direct_with_length", ReadPathDirectWithLength},
        {"folder_status_step/attributes/runtime", ReadAttributesThroughRuntime},
        {"folder_status_step/attributes/direct", ReadAttributesDirect},
        {"folder_status_step/show_buttons/runtime", ShowButtonsThroughRuntime},
        {"folder_status_step/show_buttons/direct", ShowButtonsDirect},
        {"folder_status_step/write_status/runtime", WriteStatusThroughRuntime},
        {"folder_status_step/write_status/direct", WriteStatusDirect},
    };
    for (const auto& part : parts) {
        benchmark::RegisterBenchmark(part.name, part.run)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("message_box_pair", MessageBoxPair)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (int files : kFolderSizes) {
        const std::string n = std::to_string(files);
        benchmark::RegisterBenchmark(("hide_restore_box_answered/" + n).c_str(),
                                     HideRestoreBoxAnswered, files)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("hide_restore_box_hooked/" + n).c_str(), HideRestoreBoxHooked,
                                     files)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("move_file_pair/" + n).c_str(), MoveFilePair, files)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (int count : kNamesPerDrop) {
        const std::string n = std::to_string(count);
        for (const bool wide : {false, true}) {
            benchmark::RegisterBenchmark(
                ("names_per_drop/" + std::string(wide ? "utf16/" : "code_page/") + n).c_str(),
                NamesPerDrop, count, wide)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--folders=", 10) == 0) {
            g_folders = argv[i] + 10;
        } else {
            fprintf(stderr, "window_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (g_folders.empty()) {
        fprintf(stderr, "usage: window_bench --folders=DIR [benchmark flags]\n");
        return 2;
    }
    while (!g_folders.empty() && (g_folders.back() == '\\' || g_folders.back() == '/')) {
        g_folders.pop_back();
    }

    runtime::UseHandlers(conceal_window::kHandlers);
    runtime::RuntimeStartup();
    runtime::LoadWindow(conceal_window::kStartWindow);
    kt::PumpMessages();
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (HWND window = kt::MainWindow()) DestroyWindow(window);
    kt::PumpMessages();
    runtime::RuntimeShutdown();
    return 0;
}
