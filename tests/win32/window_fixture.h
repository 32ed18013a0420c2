// Fixtures for the in-process Win32 tests: the real start window loaded from
// the program's own definition, message boxes answered from a second thread
// as a user would, and scratch folders on the real file system.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "handle_owners.h"
#include "runtime/runtime.h"

namespace runtime {
// Tests write std::strings into units; the runtime takes terminated texts.
inline void SetUnitText(const char* unit, const std::string& text) {
    SetUnitText(unit, text.c_str());
}
}  // namespace runtime

namespace kt {

using test_owners::UniqueFile;
using test_owners::UniqueFind;
using test_owners::UniqueGlobal;
using test_owners::UniqueHandle;
using test_owners::UniqueMemoryDc;

// The runtime started once per process; a fresh start window for each test,
// destroyed (and its quit message drained) afterwards.
class StartWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

HWND MainWindow();
HWND UnitWindow(const char* unit);
// A unit's text as the runtime reads it, every byte of it.
std::string UnitText(const char* unit);
bool UnitVisible(const char* unit);
// Dispatches what is queued, through the runtime's keyboard rules.
void PumpMessages();
// Like PumpMessages, but keeps the quit message's code: true once it came.
bool PumpMessagesNotingQuit(int& quitCode);
// Polls `condition`, pumping messages, for up to `timeoutMs`.
template <class F>
bool WaitFor(F condition, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        PumpMessages();
        Sleep(5);
    }
    return true;
}

// The first visible top-level window of `process` with the class
// `className` (a message box by default), or null.
HWND TopWindowOf(DWORD process, const char* className = "#32770");
// A window's text, code page 936 bytes.
std::string WindowText(HWND hwnd);

// What a message box showed when it was answered.
struct SeenBox {
    bool shown = false;
    std::string caption;  // code page 936 bytes, read in-process
    std::string text;
    bool informationIcon = false;
    bool anyIcon = false;
    bool mainWindowDisabled = false;
};

// Waits on its own thread for a message box of this process, notes what it
// shows, then presses `button`. `whileOpen`, when given, runs on that thread
// while the box is still open, to look at the window behind it. Result()
// joins the thread.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(int button = IDOK, DWORD timeoutMs = 10000,
                         std::function<void()> whileOpen = {});
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    const SeenBox& Result();

  private:
    SeenBox seen_;
    std::thread thread_;
};

// Answers with OK every message box of this process that shows while it
// lives, noting each. A box blocks the code that shows it until it is
// answered, so once that code has returned, Boxes() holds all it showed.
class BoxRecorder {
  public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
    std::vector<SeenBox> Boxes();

  private:
    std::mutex mutex_;
    std::vector<SeenBox> boxes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A folder of its own under the system's temporary folder, removed with all
// its contents at the end. Path() has no trailing backslash.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// A rectangle of the screen as it is shown, read back pixel by pixel.
struct ScreenGrab {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // rows from the top
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool SaveBmp(const std::string& path) const;
};
ScreenGrab GrabScreen(const RECT& area);
// Repaints the window with its frame and children now.
void RepaintNow(HWND window);

// A helper program beside the test exe, run as a child process; killed at
// the end if it is still running.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // `exe` is a full path; `folder` the child's current directory (empty:
    // the caller's).
    bool Start(const std::string& exe, const std::string& arguments,
               const std::string& folder = std::string());
    DWORD Id() const { return id_; }
    // The exit code once the child has ended within `timeoutMs`.
    bool Wait(DWORD timeoutMs, DWORD& exitCode);

  private:
    UniqueHandle thread_, process_;
    DWORD id_ = 0;
};

// The folder that holds the running test exe, without a trailing backslash.
std::string TestExeFolder();

bool MakeFolder(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes, or nullopt-like "\x01missing" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void RemoveTree(const std::string& path);

// Under Wine, the Unix path of a Windows path (UTF-8); empty elsewhere.
std::string UnixPath(const std::string& path);
// Under Wine, starts a Unix program (absolute path) with UTF-8 arguments.
// Wine gives no handle to wait on: callers poll for the program's effect.
bool StartUnixProgram(const std::string& program, const std::vector<std::string>& arguments);

// Makes a folder or file read-only as the system reports it, and writable
// again at the end. Wine ignores the read-only attribute on folders and
// reports it when the Unix item has no write bit, so under Wine every write
// bit is taken away.
class WriteProtection {
  public:
    explicit WriteProtection(std::string path);
    ~WriteProtection();
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;
    // The item now reads as read-only.
    bool Active() const { return active_; }

  private:
    std::string path_;
    bool active_ = false;
};

// Every item under `folder` by its path relative to it: a file's bytes, or
// "<folder>" for a folder. Comparing two of these compares whole trees.
std::map<std::string, std::string> ReadTree(const std::string& folder);
// `tree` as it reads once the item `from` has been renamed to `to` (both
// relative to the tree's folder): it and everything under it move along.
std::map<std::string, std::string> WithRenamed(const std::map<std::string, std::string>& tree,
                                               const std::string& from, const std::string& to);

}  // namespace kt
