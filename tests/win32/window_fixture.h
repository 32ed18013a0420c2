// Fixtures for the in-process Win32 tests: the real start window loaded from
// the program's own definition, message boxes answered from a second thread
// as a user would, and scratch folders on the real file system.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kt {

// The runtime started once per process; a fresh start window for each test,
// destroyed (and its quit message drained) afterwards.
class StartWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

HWND MainWindow();
HWND UnitWindow(const char* unit);
// Dispatches what is queued, through the runtime's keyboard rules.
void PumpMessages();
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

// What a message box showed when it was answered.
struct SeenBox {
    bool shown = false;
    std::string caption;    // code page 936 bytes, read in-process
    std::string text;
    bool informationIcon = false;
    bool anyIcon = false;
    bool mainWindowDisabled = false;
};

// Waits on its own thread for a message box of this process, notes what it
// shows, then presses `button`. Result() joins the thread.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(int button = IDOK, DWORD timeoutMs = 10000);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    const SeenBox& Result();

  private:
    SeenBox seen_;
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

bool MakeFolder(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes, or nullopt-like "\x01missing" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void RemoveTree(const std::string& path);

}  // namespace kt
