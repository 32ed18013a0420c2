// Hide and Restore: one rename each, announced only when it succeeded, and
// always followed by a fresh verdict. Each step reads the path box afresh.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/text_ops.h"

namespace kestrune {
namespace {

constexpr long kSuffixBytes = sizeof kConcealmentSuffix - 1;

kr::Text WithSuffix() { return kr::JoinTexts(kr::GetUnitText(kPathBox), kConcealmentSuffix); }

// The path box's text without the last occurrence of the suffix.
kr::Text WithoutLastSuffix() {
    const long at = kr::FindLastText(kr::GetUnitText(kPathBox), kConcealmentSuffix);
    return kr::ReplaceBytes(kr::GetUnitText(kPathBox), at, kSuffixBytes);
}

bool RenamePathBoxItemTo(const kr::Text& newName) {
    return kr::MoveFileOrFolder(kr::GetUnitText(kPathBox).c_str(), newName.c_str());
}

}  // namespace

void OnHideClicked() {
    if (RenamePathBoxItemTo(WithSuffix())) {
        kr::SetUnitText(kPathBox, WithSuffix());
        kr::ShowMessageBox(kHidden, kInformationIcon, kCongratulations);
    }
    UpdateFolderStatus();
}

void OnRestoreClicked() {
    const bool holdsSuffix = kr::FindLastText(kr::GetUnitText(kPathBox), kConcealmentSuffix) != -1;
    if (holdsSuffix && RenamePathBoxItemTo(WithoutLastSuffix())) {
        kr::SetUnitText(kPathBox, WithoutLastSuffix());
        kr::ShowMessageBox(kRestored, kInformationIcon, kCongratulations);
    }
    UpdateFolderStatus();
}

}  // namespace kestrune
