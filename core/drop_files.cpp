// The checked reader of a CF_HDROP block's file list.
#include "core/drop_files.h"

namespace core {

namespace {

// The header's words are little-endian, whatever the host.
uint32_t WordAt(const uint8_t* bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

FileList::FileList(const void* block, size_t size)
    : bytes_(static_cast<const uint8_t*>(block)), size_(size) {
    if (!bytes_ || size_ < kDropFilesHeaderSize) return;
    const size_t first = WordAt(bytes_, kDropFilesOffsetField);
    wide_ = WordAt(bytes_, kDropFilesWideField) != 0;
    // The names start behind the header and inside the block.
    if (first < kDropFilesHeaderSize || first >= size_) return;
    const size_t unit = UnitSize();
    // Walks every unit once: a unit is read only when all of it lies inside
    // the block, so an odd byte at the end of a wide list is never read.
    size_t count = 0;
    bool inName = false;
    for (size_t at = first; size_ - at >= unit; at += unit) {
        if (!NulAt(at)) {
            inName = true;
            continue;
        }
        if (!inName) {  // an empty name: the list's end
            first_ = first;
            count_ = count;
            ok_ = true;
            return;
        }
        ++count;
        inName = false;
    }
}

bool FileList::NulAt(size_t offset) const {
    return bytes_[offset] == 0 && (!wide_ || bytes_[offset + 1] == 0);
}

size_t FileList::LengthAt(size_t offset) const {
    size_t length = 0;
    for (size_t at = offset; !NulAt(at); at += UnitSize()) ++length;
    return length;
}

}  // namespace core
