// The start window's handlers and the folder-status routine they share.
// Handlers keep no state: the path box's text is the only memory.
#pragma once

#include "runtime/text.h"

namespace kestrune {

void OnWindowLoaded();
void UpdateFolderStatus();
void OnSelectClicked();
void OnHideClicked();
void OnRestoreClicked();
void OnTextDropped(const kr::Text& dropped);
void OnFilesDropped(const kr::Text& dropped);

}  // namespace kestrune
