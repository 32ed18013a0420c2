// The start window's handlers, the folder-status routine they share, and the
// table that binds them to the names the window definition gives.
// Handlers keep no state: the path box's text is the only memory.
#pragma once

#include "core/text.h"
#include "runtime/runtime.h"

namespace conceal_window {

void OnWindowLoaded();
void UpdateFolderStatus();
void OnSelectClicked();
void OnHideClicked();
void OnRestoreClicked();
void OnTextDropped(const core::Text& dropped);
void OnFilesDropped(const core::Text& dropped);

inline constexpr runtime::HandlerEntry kHandlers[] = {
    {"OnWindowLoaded", OnWindowLoaded, nullptr}, {"OnSelectClicked", OnSelectClicked, nullptr},
    {"OnHideClicked", OnHideClicked, nullptr},   {"OnRestoreClicked", OnRestoreClicked, nullptr},
    {"OnTextDropped", nullptr, OnTextDropped},   {"OnFilesDropped", nullptr, OnFilesDropped},
};

}  // namespace conceal_window
