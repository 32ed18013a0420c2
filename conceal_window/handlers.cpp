// The handler names the window definition binds, and their functions.
#include "conceal_window/handlers.h"

#include "runtime/runtime.h"

namespace kr {

const HandlerEntry kProgramHandlers[] = {
    {"OnWindowLoaded", kestrune::OnWindowLoaded, nullptr},
    {"OnSelectClicked", kestrune::OnSelectClicked, nullptr},
    {"OnHideClicked", kestrune::OnHideClicked, nullptr},
    {"OnRestoreClicked", kestrune::OnRestoreClicked, nullptr},
    {"OnTextDropped", nullptr, kestrune::OnTextDropped},
    {"OnFilesDropped", nullptr, kestrune::OnFilesDropped},
};
const int kProgramHandlerCount = sizeof kProgramHandlers / sizeof kProgramHandlers[0];

}  // namespace kr
