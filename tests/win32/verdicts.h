// The verdicts the start window can show for a path and the two clicks that
// act on one, as tables of cases name them, and the suffix a hidden name
// ends with.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "conceal_window/handlers.h"
#include "conceal_window/texts.h"
#include "window_fixture.h"

namespace kt::verdicts {

struct Click {
    const char* label;
    void (*handler)();
    const char* message;  // what the completion box says
};
inline constexpr Click kHide = {"Hide", conceal_window::OnHideClicked, conceal_window::kHidden};
inline constexpr Click kRestore = {"Restore", conceal_window::OnRestoreClicked,
                                   conceal_window::kRestored};

// The status text and which of the two buttons show with it.
struct Verdict {
    const char* label;
    const char* status;
    bool hide;
    bool restore;
};
inline constexpr Verdict kDriveRoot = {"drive root", conceal_window::kDriveRootVerdict, false,
                                       false};
inline constexpr Verdict kNotWorkable = {"not workable", conceal_window::kReadOnlyVerdict, false,
                                         false};
inline constexpr Verdict kCanRestore = {"can be restored", conceal_window::kCanRestoreVerdict,
                                        false, true};
inline constexpr Verdict kCanHide = {"can be hidden", conceal_window::kCanHideVerdict, true, false};

inline const std::string kSuffix = conceal_window::kConcealmentSuffix;
// The same suffix in other letters: names that end with it are not hidden.
inline const std::string kLowerCaseSuffix = ".{20d04fe0-3aea-1069-a2d8-08002b30309d}";

// The status box reads the verdict and exactly its buttons show.
inline void ExpectVerdict(const Verdict& expected) {
    SCOPED_TRACE(std::string("expected verdict: ") + expected.label);
    EXPECT_EQ(UnitText(conceal_window::kStatusBox), expected.status);
    EXPECT_EQ(UnitVisible(conceal_window::kHideButton), expected.hide);
    EXPECT_EQ(UnitVisible(conceal_window::kRestoreButton), expected.restore);
}

}  // namespace kt::verdicts
