// The start window's loaded event: Restore laid over Hide, both hidden, and
// the window made a drop target, all before it is first shown.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"

namespace conceal_window {

void OnWindowLoaded() {
    runtime::SetUnitLeft(kRestoreButton, runtime::GetUnitLeft(kHideButton));
    runtime::SetUnitTop(kRestoreButton, runtime::GetUnitTop(kHideButton));
    runtime::SetUnitVisible(kHideButton, false);
    runtime::SetUnitVisible(kRestoreButton, false);
    // Without drops the window still works through its Select button.
    runtime::RegisterDropTarget(kDropTarget, runtime::UnitWindowHandle(kStartWindow));
}

}  // namespace conceal_window
