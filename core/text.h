// Text: a NUL-terminated byte string in the ANSI code page, owned by whoever
// received it. The memory comes from AllocateBytes below; an empty Text
// holds no memory at all, so "absent" and "empty" are one state.
#pragma once

#include <stddef.h>
#include <string.h>

#include <string_view>

namespace core {

// Provided by the platform: the Win32 runtime takes the process heap and ends
// the program with its fatal error when memory cannot be had, so neither
// returns a null pointer.
void* AllocateBytes(size_t count);
void FreeBytes(void* block);

class Text {
  public:
    Text() = default;
    // Copies `bytes` (which need hold no NUL); an empty view gives the empty Text.
    explicit Text(std::string_view bytes);
    ~Text() { FreeBytes(bytes_); }
    Text(Text&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
        other.bytes_ = nullptr;
        other.size_ = 0;
    }
    Text& operator=(Text&& other) noexcept;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Room for `size` bytes plus the NUL, filled by the caller through data();
    // the bytes start out as NULs.
    static Text WithRoom(size_t size);

    const char* c_str() const { return bytes_ ? bytes_ : ""; }
    char* data() { return bytes_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {c_str(), size_}; }
    operator std::string_view() const { return view(); }

    // Sets the length after data() was written, e.g. by an API that reports
    // fewer bytes than the room it was given. Never grows the Text.
    void Truncate(size_t size);

  private:
    char* bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace core
