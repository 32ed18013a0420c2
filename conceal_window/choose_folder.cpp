// The two ways of choosing a folder: the browse dialog, and a drop of a
// folder or of a shortcut to one. A drop can carry anything, so it is checked
// to be a folder; the dialog offers folders only.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "core/text_ops.h"

namespace conceal_window {
namespace {

// Byte for byte and case-sensitive: a name ending in "LNK" is not read as a
// shortcut.
bool EndsWithLnk(const core::Text& path) {
    const core::Text tail = core::RightBytes(path, 3);
    return tail.view() == "lnk";
}

bool IsFolder(const core::Text& path) {
    const int attributes = runtime::FileAttributes(path.c_str());
    return attributes != -1 && (attributes & runtime::kAttributeDirectory);
}

void TakeDroppedPath(const core::Text& dropped) {
    if (dropped.empty()) return;
    core::Text path(dropped.view());
    if (EndsWithLnk(path)) path = runtime::ShortcutTarget(path.c_str());
    if (!IsFolder(path)) {
        runtime::ShowMessageBox(kOnlyFolders, runtime::kBoxPlain);
        return;
    }
    runtime::SetUnitText(kPathBox, path);
    UpdateFolderStatus();
}

}  // namespace

void OnSelectClicked() {
    const core::Text chosen = runtime::BrowseForFolder(kBrowseTitle);
    if (chosen.empty()) return;  // cancelled, or no file-system path
    runtime::SetUnitText(kPathBox, chosen);
    UpdateFolderStatus();
}

void OnTextDropped(const core::Text& dropped) { TakeDroppedPath(dropped); }

void OnFilesDropped(const core::Text& dropped) { TakeDroppedPath(dropped); }

}  // namespace conceal_window
