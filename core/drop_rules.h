// The drop target's pure rules: which effect a drag gets and how dropped data
// becomes one Text. Portable; the constants carry the values of the system's
// DROPEFFECT_* and MK_* so the COM object passes its words straight through.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "core/text.h"

namespace core {

constexpr uint32_t kEffectNone = 0;
constexpr uint32_t kEffectCopy = 1;
constexpr uint32_t kEffectMove = 2;
constexpr uint32_t kEffectLink = 4;
constexpr uint32_t kKeyShift = 0x0004;    // MK_SHIFT
constexpr uint32_t kKeyControl = 0x0008;  // MK_CONTROL

// The effect a drag shows for the keys held and the effects the source allows.
uint32_t ChooseDropEffect(bool accepted, uint32_t keyState, uint32_t allowed);

// CF_TEXT data as delivered: its bytes up to the first NUL, or all of them.
std::string_view TextUpToNul(const void* data, size_t size);

// Builds the files-dropped text: one name alone; two or more, each followed
// by "\r\n". Names are added in the list's order.
class DroppedNames {
  public:
    explicit DroppedNames(size_t count) : count_(count) {}
    // Total bytes of the result, given the sum of the names' lengths.
    size_t ResultSize(size_t namesBytes) const {
        return count_ > 1 ? namesBytes + 2 * count_ : namesBytes;
    }
    // Writes `name` (and its line break, when there are several) at `out`,
    // returning the position behind it.
    char* Append(char* out, std::string_view name) const;

  private:
    size_t count_;
};

}  // namespace core
