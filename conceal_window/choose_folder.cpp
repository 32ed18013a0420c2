// The two ways of choosing a folder: the browse dialog, and a drop of a
// folder or of a shortcut to one. A drop can carry anything, so it is checked
// to be a folder; the dialog offers folders only.
#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "runtime/runtime.h"
#include "runtime/text_ops.h"

namespace kestrune {
namespace {

// Byte for byte and case-sensitive, as the shortcut test has always been.
bool EndsWithLnk(const kr::Text& path) {
    const kr::Text tail = kr::RightBytes(path, 3);
    return tail.view() == "lnk";
}

bool IsFolder(const kr::Text& path) {
    const int attributes = kr::FileAttributes(path.c_str());
    return attributes != -1 && (attributes & kDirectoryAttribute);
}

void TakeDroppedPath(const kr::Text& dropped) {
    if (dropped.empty()) return;
    kr::Text path(dropped.view());
    if (EndsWithLnk(path)) path = kr::ShortcutTarget(path.c_str());
    if (!IsFolder(path)) {
        kr::ShowMessageBox(kOnlyFolders, kPlainBox);
        return;
    }
    kr::SetUnitText(kPathBox, path);
    UpdateFolderStatus();
}

}  // namespace

void OnSelectClicked() {
    const kr::Text chosen = kr::BrowseForFolder(kBrowseTitle);
    if (chosen.empty()) return;  // cancelled, or no file-system path
    kr::SetUnitText(kPathBox, chosen);
    UpdateFolderStatus();
}

void OnTextDropped(const kr::Text& dropped) { TakeDroppedPath(dropped); }

void OnFilesDropped(const kr::Text& dropped) { TakeDroppedPath(dropped); }

}  // namespace kestrune
