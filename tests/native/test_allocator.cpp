// The native tests' allocator: malloc, ending the test at once when memory
// runs out, as the real runtime ends the program.
#include <stdio.h>
#include <stdlib.h>

#include "core/text.h"

namespace core {

void* AllocateBytes(size_t count) {
    void* block = malloc(count);
    if (!block) {
        fprintf(stderr, "allocation of %zu bytes failed\n", count);
        abort();
    }
    return block;
}

void FreeBytes(void* block) { free(block); }

}  // namespace core
