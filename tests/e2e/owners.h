// Owners of what the end-to-end programs open: the tests' handle owners, a
// resource update and COM's and OLE's init scopes, so that no path closes by
// hand or leaves one open.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "handle_owners.h"

namespace e2e {

using test_owners::UniqueArgv;
using test_owners::UniqueFile;
using test_owners::UniqueHandle;
using test_owners::UniqueModule;

// A resource update of an exe: thrown away unless Commit() wrote it.
class ResourceUpdate {
  public:
    explicit ResourceUpdate(const char* exe) : h_(BeginUpdateResourceA(exe, FALSE)) {}
    ~ResourceUpdate() {
        if (h_) EndUpdateResourceA(h_, TRUE);
    }
    ResourceUpdate(const ResourceUpdate&) = delete;
    ResourceUpdate& operator=(const ResourceUpdate&) = delete;
    HANDLE Get() const { return h_; }
    bool Commit() {
        HANDLE h = h_;
        h_ = nullptr;
        return EndUpdateResourceA(h, FALSE) != 0;
    }

  private:
    HANDLE h_;
};

// CoInitialize or OleInitialize for the scope; undone only if it succeeded
// (S_FALSE included).
template <HRESULT(WINAPI* Init)(LPVOID), void(WINAPI* Undo)()>
class InitScope {
  public:
    InitScope() : hr_(Init(nullptr)) {}
    ~InitScope() {
        if (SUCCEEDED(hr_)) Undo();
    }
    InitScope(const InitScope&) = delete;
    InitScope& operator=(const InitScope&) = delete;

  private:
    HRESULT hr_;
};
using ComScope = InitScope<CoInitialize, CoUninitialize>;
using OleScope = InitScope<OleInitialize, OleUninitialize>;

}  // namespace e2e
