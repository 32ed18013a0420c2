// Hide and Restore: one rename each, announced only when it succeeded, and
// always followed by a fresh verdict. Each step reads the path box afresh.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "core/text_ops.h"

namespace conceal_window {
namespace {

constexpr int32_t kSuffixBytes = sizeof kConcealmentSuffix - 1;

core::Text WithSuffix() {
    return core::JoinTexts(runtime::GetUnitText(kPathBox), kConcealmentSuffix);
}

// The path box's text without the last occurrence of the suffix.
core::Text WithoutLastSuffix() {
    const int32_t at = runtime::FindLastText(runtime::GetUnitText(kPathBox), kConcealmentSuffix);
    return core::ReplaceBytes(runtime::GetUnitText(kPathBox), at, kSuffixBytes);
}

bool RenamePathBoxItemTo(const core::Text& newName) {
    return runtime::MoveFileOrFolder(runtime::GetUnitText(kPathBox).c_str(), newName.c_str());
}

}  // namespace

void OnHideClicked() {
    if (RenamePathBoxItemTo(WithSuffix())) {
        runtime::SetUnitText(kPathBox, WithSuffix());
        runtime::ShowMessageBox(kHidden, runtime::kBoxInformationIcon, kCongratulations);
    }
    UpdateFolderStatus();
}

void OnRestoreClicked() {
    const bool holdsSuffix = runtime::FindLastText(runtime::GetUnitText(kPathBox),
                                                   kConcealmentSuffix) != -1;
    if (holdsSuffix && RenamePathBoxItemTo(WithoutLastSuffix())) {
        runtime::SetUnitText(kPathBox, WithoutLastSuffix());
        runtime::ShowMessageBox(kRestored, runtime::kBoxInformationIcon, kCongratulations);
    }
    UpdateFolderStatus();
}

}  // namespace conceal_window
