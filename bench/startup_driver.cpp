// Start-up and footprint, measured from outside as the system sees a program
// come up: CreateProcess, WaitForInputIdle, then polling until the process
// has a visible top-level window; the working set is read at that moment,
// then the window is closed with WM_CLOSE and the process awaited.
//
//   startup_driver.exe ROUNDS WARMUP NAME=EXE NAME=EXE ...
//
// The programs take turns within each round, the order flipping every round,
// so drift in the machine's state falls on all of them alike. Warm-up rounds
// are run and thrown away. Output is tab-separated lines, one per round and
// program ("round"), the DLLs each had loaded in the last round ("module"),
// then the medians ("median") and the median of the per-round ratios to the
// first program ("ratio").
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 20000;

struct Program {
    std::string name;
    std::string exe;
};

struct Sample {
    double startMs = 0;       // CreateProcess until idle and visible
    double closeMs = 0;       // WM_CLOSE until the process has ended
    double workingSet = 0;    // bytes, once the window is up
    double privateBytes = 0;  // private commit, bytes
};

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == search->process && IsWindowVisible(hwnd) && !GetWindow(hwnd, GW_OWNER)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

[[noreturn]] void Fail(const Program& program, const char* what) {
    fprintf(stderr, "startup_driver: %s: %s (error %lu)\n", program.name.c_str(), what,
            GetLastError());
    exit(2);
}

// The DLLs the process has loaded by the time its window is up, with the
// size of each image: where a difference in working set comes from.
void ListModules(const Program& program, HANDLE process) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &bytes)) return;
    for (DWORD i = 0; i < bytes / sizeof modules[0] && i < 512; ++i) {
        char name[MAX_PATH] = {};
        MODULEINFO module = {};
        GetModuleBaseNameA(process, modules[i], name, sizeof name);
        GetModuleInformation(process, modules[i], &module, sizeof module);
        printf("module\t%s\t%s\t%lu\n", program.name.c_str(), name, module.SizeOfImage);
    }
}

Sample RunOnce(const Program& program, bool listModules) {
    std::string commandLine = "\"" + program.exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    Sample sample;

    const double start = Now();
    if (!CreateProcessA(program.exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        Fail(program, "CreateProcess failed");
    }
    if (WaitForInputIdle(info.hProcess, kTimeoutMs) != 0) Fail(program, "never idle");
    WindowSearch search = {info.dwProcessId, nullptr};
    for (;;) {
        EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) break;
        if (Now() - start > kTimeoutMs) Fail(program, "no visible window");
        if (WaitForSingleObject(info.hProcess, 1) == WAIT_OBJECT_0) Fail(program, "ended early");
    }
    sample.startMs = Now() - start;

    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                              sizeof memory)) {
        Fail(program, "GetProcessMemoryInfo failed");
    }
    sample.workingSet = static_cast<double>(memory.WorkingSetSize);
    // Wine leaves PrivateUsage at 0; PagefileUsage carries the private commit.
    sample.privateBytes = static_cast<double>(memory.PagefileUsage);
    if (listModules) ListModules(program, info.hProcess);

    const double closing = Now();
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(info.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 1);
        Fail(program, "did not end after WM_CLOSE");
    }
    sample.closeMs = Now() - closing;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: startup_driver ROUNDS WARMUP NAME=EXE NAME=EXE ...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const int warmup = atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        const char* equals = strchr(argv[i], '=');
        if (!equals) {
            fprintf(stderr, "startup_driver: expected NAME=EXE, got %s\n", argv[i]);
            return 2;
        }
        programs.push_back(
            {std::string(argv[i], static_cast<size_t>(equals - argv[i])), equals + 1});
    }
    if (rounds < 1) return 2;

    std::vector<std::vector<Sample>> samples(programs.size());
    for (int round = -warmup; round < rounds; ++round) {
        const bool reversed = (round + warmup) % 2 == 1;
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t p = reversed ? programs.size() - 1 - k : k;
            const Sample sample = RunOnce(programs[p], round == rounds - 1);
            if (round < 0) continue;
            samples[p].push_back(sample);
            printf("round\t%d\t%s\t%.3f\t%.0f\t%.0f\t%.3f\n", round, programs[p].name.c_str(),
                   sample.startMs, sample.workingSet, sample.privateBytes, sample.closeMs);
            fflush(stdout);
        }
    }

    // name, start ms, working set, private commit, close ms
    for (size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> start, workingSet, privateBytes, close;
        for (const Sample& s : samples[p]) {
            start.push_back(s.startMs);
            workingSet.push_back(s.workingSet);
            privateBytes.push_back(s.privateBytes);
            close.push_back(s.closeMs);
        }
        printf("median\t%s\t%.3f\t%.0f\t%.0f\t%.3f\n", programs[p].name.c_str(), Median(start),
               Median(workingSet), Median(privateBytes), Median(close));
    }
    // name, start, working-set and commit ratios: medians of the rounds' ratios
    for (size_t p = 1; p < programs.size(); ++p) {
        std::vector<double> start, workingSet, privateBytes;
        for (int r = 0; r < rounds; ++r) {
            const Sample& a = samples[p][r];
            const Sample& b = samples[0][r];
            start.push_back(a.startMs / b.startMs);
            workingSet.push_back(a.workingSet / b.workingSet);
            privateBytes.push_back(a.privateBytes / b.privateBytes);
        }
        printf("ratio\t%s\t%.4f\t%.4f\t%.4f\n", programs[p].name.c_str(), Median(start),
               Median(workingSet), Median(privateBytes));
    }
    return 0;
}
