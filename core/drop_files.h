// The file list of a CF_HDROP block, checked against the block's own size
// before any name is read: a DROPFILES header (pFiles, pt.x, pt.y, fNC,
// fWide: five 32-bit words), then at pFiles the names, each closed by a NUL
// of the list's width (a byte, or a UTF-16 unit when fWide), the list closed
// by one more NUL. The block comes from another program, so nothing it says
// about itself is trusted.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr size_t kDropFilesHeaderSize = 20;
constexpr size_t kDropFilesOffsetField = 0;  // pFiles
constexpr size_t kDropFilesWideField = 16;   // fWide

// One name of the list: where its first byte lies in the block and how many
// units (bytes, or UTF-16 units in a wide list) it has, its NUL not counted.
struct FileName {
    size_t offset;
    size_t length;
};

class FileList {
  public:
    // Checks the whole list once; a malformed block gives a list that is
    // not ok() and has no names.
    FileList(const void* block, size_t size);

    bool ok() const { return ok_; }
    bool wide() const { return wide_; }
    size_t UnitSize() const { return wide_ ? 2 : 1; }
    // The names up to the first empty one, as the system's DragQueryFile
    // counts them.
    size_t count() const { return count_; }

    // Calls visit(FileName) for each name in the list's order. Every name
    // and its NUL lie inside the block: the constructor saw to that.
    template <class Visit>
    void ForEachName(Visit visit) const {
        size_t at = first_;
        for (size_t i = 0; i < count_; ++i) {
            const size_t length = LengthAt(at);
            visit(FileName{at, length});
            at += (length + 1) * UnitSize();
        }
    }

  private:
    bool NulAt(size_t offset) const;
    size_t LengthAt(size_t offset) const;

    const uint8_t* bytes_;
    size_t size_;
    size_t first_ = 0;
    size_t count_ = 0;
    bool wide_ = false;
    bool ok_ = false;
};

}  // namespace core
