// Hooks compiled into the runtime's test build only (KESTRUNE_TESTING).
#pragma once

#include <string_view>

#include "runtime/window_definition.h"

namespace kr {
namespace testing {

// Called for every event a unit or the window raises, bound or not, before
// its handler runs.
using EventObserver = void (*)(std::string_view unit, Event event);
void ObserveEvents(EventObserver observer);

// After `count` more allocations succeed, every further one fails as if the
// heap were exhausted; -1 lifts the limit.
void FailAllocationsAfter(long count);

}  // namespace testing
}  // namespace kr
