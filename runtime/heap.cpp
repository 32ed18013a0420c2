// The runtime's allocator: the process heap, with the fatal error when memory
// cannot be had, so no caller ever sees a null pointer. C++ allocations go
// through it as well, which keeps the C++ library's allocator out of the exe.
#include <windows.h>

#include "runtime/runtime.h"
#include "runtime/testing_hooks.h"

namespace runtime {
namespace {

constexpr char kAllocationFailed[] = "分配 %d 字节内存失败!";

#ifdef KESTRUNE_TESTING
long g_allocationsLeft = -1;  // -1: no limit
#endif

bool InjectedFailure() {
#ifdef KESTRUNE_TESTING
    if (g_allocationsLeft == 0) return true;
    if (g_allocationsLeft > 0) --g_allocationsLeft;
#endif
    return false;
}

// The error text with the byte count in place of "%d".
[[noreturn]] void AllocationFailed(size_t count) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count);
    char text[64];
    const char* mark = strstr(kAllocationFailed, "%d");
    size_t at = static_cast<size_t>(mark - kAllocationFailed);
    memcpy(text, kAllocationFailed, at);
    while (n) text[at++] = digits[--n];
    strcpy(text + at, mark + 2);
    FatalError(text);
}

}  // namespace

#ifdef KESTRUNE_TESTING
namespace test_hooks {
void FailAllocationsAfter(long count) { g_allocationsLeft = count; }
}  // namespace test_hooks
#endif

}  // namespace runtime

// The core's texts take their memory here.
namespace core {

void* AllocateBytes(size_t count) {
    void* block = runtime::InjectedFailure() ? nullptr
                                             : HeapAlloc(GetProcessHeap(), 0, count ? count : 1);
    if (!block) runtime::AllocationFailed(count);
    return block;
}

void FreeBytes(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace core

void* operator new(size_t count) { return core::AllocateBytes(count); }
void* operator new[](size_t count) { return core::AllocateBytes(count); }
void operator delete(void* block) noexcept { core::FreeBytes(block); }
void operator delete[](void* block) noexcept { core::FreeBytes(block); }
void operator delete(void* block, size_t) noexcept { core::FreeBytes(block); }
void operator delete[](void* block, size_t) noexcept { core::FreeBytes(block); }
