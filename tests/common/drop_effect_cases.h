// The effect a drag must show for each key combination and allowed-effects
// word, shared by the portable rules' tests and the drop target's tests so
// that both check the one table. Portable: the words are the core's, which
// carry the system's DROPEFFECT_* and MK_* values.
#pragma once

#include <stdint.h>

#include "core/drop_rules.h"

namespace drop_effect_cases {

inline constexpr uint32_t kAllowedWords = 8;  // every mix of copy, move and link

struct KeyRow {
    const char* keysName;
    uint32_t keys;
    uint32_t expected[kAllowedWords];  // by allowed-effects word 0..7: -, C, M, CM, L, CL, ML, CML
};

inline constexpr uint32_t N = core::kEffectNone, C = core::kEffectCopy, M = core::kEffectMove,
                          L = core::kEffectLink;

inline constexpr KeyRow kKeyRows[] = {
    {"no key", 0, {N, C, M, C, L, C, M, C}},
    {"Ctrl", core::kKeyControl, {N, C, N, C, N, C, N, C}},
    {"Shift", core::kKeyShift, {N, N, M, M, N, N, M, M}},
    {"Ctrl+Shift", core::kKeyControl | core::kKeyShift, {N, N, N, N, N, N, N, N}},
};

}  // namespace drop_effect_cases
