// The start window's loaded event: Restore laid over Hide, both hidden, and
// the window made a drop target, all before it is first shown.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"

namespace kestrune {

void OnWindowLoaded() {
    kr::SetUnitLeft(kRestoreButton, kr::GetUnitLeft(kHideButton));
    kr::SetUnitTop(kRestoreButton, kr::GetUnitTop(kHideButton));
    kr::SetUnitVisible(kHideButton, false);
    kr::SetUnitVisible(kRestoreButton, false);
    // Without drops the window still works through its Select button.
    kr::RegisterDropTarget(kDropTarget, kr::UnitWindowHandle(kStartWindow));
}

}  // namespace kestrune
