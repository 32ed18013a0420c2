// The drop target's pure rules: the effect a drag shows and the shape of the
// texts that a drop delivers.
#include "core/drop_rules.h"

#include <string.h>

namespace core {

uint32_t ChooseDropEffect(bool accepted, uint32_t keyState, uint32_t allowed) {
    if (!accepted) return kEffectNone;
    bool control = (keyState & kKeyControl) != 0;
    bool shift = (keyState & kKeyShift) != 0;
    // Ctrl+Shift asks for a link; links are never offered for a held key.
    if (control && shift) return kEffectNone;
    if (control) return (allowed & kEffectCopy) ? kEffectCopy : kEffectNone;
    if (shift) return (allowed & kEffectMove) ? kEffectMove : kEffectNone;
    if (allowed & kEffectCopy) return kEffectCopy;
    if (allowed & kEffectMove) return kEffectMove;
    if (allowed & kEffectLink) return kEffectLink;
    return kEffectNone;
}

std::string_view TextUpToNul(const void* data, size_t size) {
    if (!data || size == 0) return {};
    const char* bytes = static_cast<const char*>(data);
    const void* nul = memchr(bytes, '\0', size);
    return {bytes, nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size};
}

char* DroppedNames::Append(char* out, std::string_view name) const {
    if (!name.empty()) memcpy(out, name.data(), name.size());
    out += name.size();
    if (count_ > 1) {
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

}  // namespace core
