// Owners for the handles the test programs open themselves, on the runtime's
// owner type, so that an early return (a failed assertion) leaks nothing.
#pragma once

#include <windows.h>

#include "runtime/unique.h"

namespace test_owners {

// Events, processes and threads: null when there is none.
struct HandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
using UniqueHandle = runtime::Unique<HandleTraits>;

// Files: CreateFile's failure is INVALID_HANDLE_VALUE, not null.
struct FileTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
using UniqueFile = runtime::Unique<FileTraits>;

struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
using UniqueFind = runtime::Unique<FindTraits>;

// A memory device context of CreateCompatibleDC.
struct MemoryDcTraits {
    using Type = HDC;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DeleteDC(h); }
};
using UniqueMemoryDc = runtime::Unique<MemoryDcTraits>;

struct GlobalTraits {
    using Type = HGLOBAL;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { GlobalFree(h); }
};
using UniqueGlobal = runtime::Unique<GlobalTraits>;

struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { FreeLibrary(h); }
};
using UniqueModule = runtime::Unique<ModuleTraits>;

// CommandLineToArgvW's array.
struct ArgvTraits {
    using Type = LPWSTR*;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { LocalFree(h); }
};
using UniqueArgv = runtime::Unique<ArgvTraits>;

}  // namespace test_owners
