// The judgement of the folder the path box names: drive root, not workable
// (read-only or unreadable), hidden, or hideable. The first test that holds
// decides, and the box is read afresh for each.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "core/text_ops.h"

namespace conceal_window {
namespace {

bool PathEndsWith(const char* tail) {
    const core::Text last = core::RightBytes(runtime::GetUnitText(kPathBox),
                                             static_cast<int32_t>(strlen(tail)));
    return runtime::CompareText(last, tail, true) == 0;
}

void ShowVerdictWithoutActions(const char* verdict) {
    runtime::SetUnitText(kStatusBox, verdict);
    runtime::SetUnitVisible(kHideButton, false);
    runtime::SetUnitVisible(kRestoreButton, false);
}

}  // namespace

void UpdateFolderStatus() {
    if (PathEndsWith(kDriveRootTail)) {
        ShowVerdictWithoutActions(kDriveRootVerdict);
        return;
    }
    // -1, attributes that cannot be read, has this bit set as well.
    if (runtime::FileAttributes(runtime::GetUnitText(kPathBox).c_str()) &
        runtime::kAttributeReadOnly) {
        ShowVerdictWithoutActions(kReadOnlyVerdict);
        return;
    }
    if (PathEndsWith(kConcealmentSuffix)) {
        runtime::SetUnitVisible(kRestoreButton, true);
        runtime::SetUnitVisible(kHideButton, false);
        runtime::SetUnitText(kStatusBox, kCanRestoreVerdict);
    } else {
        runtime::SetUnitVisible(kRestoreButton, false);
        runtime::SetUnitVisible(kHideButton, true);
        runtime::SetUnitText(kStatusBox, kCanHideVerdict);
    }
}

}  // namespace conceal_window
