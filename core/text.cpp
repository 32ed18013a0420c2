// Text storage: the one place that allocates and frees Text bytes.
#include "core/text.h"

namespace core {

Text::Text(std::string_view bytes) {
    if (bytes.empty()) return;
    Text room = WithRoom(bytes.size());
    memcpy(room.bytes_, bytes.data(), bytes.size());
    *this = static_cast<Text&&>(room);
}

Text& Text::operator=(Text&& other) noexcept {
    if (this != &other) {
        FreeBytes(bytes_);
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.bytes_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

Text Text::WithRoom(size_t size) {
    Text text;
    if (size == 0) return text;
    // SIZE_MAX cannot have room for its NUL; asking for it fails as it should.
    text.bytes_ = static_cast<char*>(AllocateBytes(size + 1 != 0 ? size + 1 : size));
    memset(text.bytes_, 0, size + 1);
    text.size_ = size;
    return text;
}

void Text::Truncate(size_t size) {
    if (size >= size_) return;
    if (size == 0) {
        *this = Text();
        return;
    }
    bytes_[size] = '\0';
    size_ = size;
}

}  // namespace core
