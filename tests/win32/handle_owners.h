// Owners for the handles the tests open themselves, on the runtime's owner
// type, so that a failed assertion's early return leaks nothing either.
#pragma once

#include <windows.h>

#include "runtime/unique.h"

namespace kt {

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

}  // namespace kt
