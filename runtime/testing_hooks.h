// Hooks compiled into the runtime's test build only (KESTRUNE_TESTING).
#pragma once

#include <string_view>

#include "core/window_definition.h"

namespace runtime {
namespace test_hooks {

// Called for every event a unit or the window raises, bound or not, before
// its handler runs.
using EventObserver = void (*)(std::string_view unit, core::Event event);
void ObserveEvents(EventObserver observer);

// After `count` more allocations succeed, every further one fails as if the
// heap were exhausted; -1 lifts the limit.
void FailAllocationsAfter(long count);

}  // namespace test_hooks
}  // namespace runtime
