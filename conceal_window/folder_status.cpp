// The judgement of the folder the path box names: drive root, not workable
// (read-only or unreadable), hidden, or hideable. The first test that holds
// decides, and the box is read afresh for each.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/text_ops.h"

namespace kestrune {
namespace {

bool PathEndsWith(const char* tail) {
    const kr::Text last = kr::RightBytes(kr::GetUnitText(kPathBox), static_cast<long>(strlen(tail)));
    return kr::CompareText(last, tail, true) == 0;
}

void ShowVerdictWithoutActions(const char* verdict) {
    kr::SetUnitText(kStatusBox, verdict);
    kr::SetUnitVisible(kHideButton, false);
    kr::SetUnitVisible(kRestoreButton, false);
}

}  // namespace

void UpdateFolderStatus() {
    if (PathEndsWith(kDriveRootTail)) {
        ShowVerdictWithoutActions(kDriveRootVerdict);
        return;
    }
    // -1, attributes that cannot be read, has this bit set as well.
    if (kr::FileAttributes(kr::GetUnitText(kPathBox).c_str()) & kReadOnlyAttribute) {
        ShowVerdictWithoutActions(kReadOnlyVerdict);
        return;
    }
    if (PathEndsWith(kConcealmentSuffix)) {
        kr::SetUnitVisible(kRestoreButton, true);
        kr::SetUnitVisible(kHideButton, false);
        kr::SetUnitText(kStatusBox, kCanRestoreVerdict);
    } else {
        kr::SetUnitVisible(kRestoreButton, false);
        kr::SetUnitVisible(kHideButton, true);
        kr::SetUnitText(kStatusBox, kCanHideVerdict);
    }
}

}  // namespace kestrune
