// The fake drag source's data object.
#include "data_object_fixture.h"

#include <shlobj.h>
#include <string.h>

namespace kt {

// Given with each medium as its pUnkForRelease, so ReleaseStgMedium comes
// back here: every release is counted, the memory freed at the first.
class MediumOwner final : public IUnknown {
  public:
    // The count starts at one: that reference is the medium's, so a single Release through
    // ReleaseStgMedium brings it to zero. `releases` is a counter of the data object, kept by
    // reference.
    MediumOwner(HGLOBAL global, IStream* stream, LONG& releases)
        : global_(global), stream_(stream), releases_(releases) {}
    // What nobody released goes here.
    ~MediumOwner() {
        // Zero means the medium was released. Otherwise a stream takes its memory with it, because
        // Fill creates it to free the block at its last release; freeing `global_` as well would
        // free it twice.
        if (refs_ == 0) return;
        if (stream_) stream_->Release();
        if (global_ && !stream_) GlobalFree(global_);
    }
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // ReleaseStgMedium releases a stream itself; global memory given with an
    // owner is the owner's to free.
    IFACEMETHODIMP_(ULONG) Release() override {
        ++releases_;
        // The test for zero comes before the decrement, so a second release is counted above but
        // neither wraps the unsigned count nor frees the memory again.
        if (refs_ > 0 && --refs_ == 0 && !stream_) GlobalFree(global_);
        return refs_;
    }

  private:
    HGLOBAL global_;
    IStream* stream_;
    LONG& releases_;
    ULONG refs_ = 1;
};

namespace {

AskedFormat Note(const FORMATETC& format) {
    return {format.cfFormat, format.ptd == nullptr, format.dwAspect, format.lindex, format.tymed};
}

std::wstring Wide(const std::string& bytes) {
    // The length is passed explicitly, so the result has no terminator and the caller adds its
    // own. Empty input gives zero units and an empty string.
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], units);
    return wide;
}

}  // namespace

// Windows gives the same number for the same name throughout a session, so code that registers
// this name elsewhere gets the same format.
CLIPFORMAT HtmlFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format")); }

CLIPFORMAT UrlFormat() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
}

FakeDataObject& FakeDataObject::Offer(CLIPFORMAT format, const std::string& bytes) {
    data_[format] = bytes;
    return *this;
}

std::string FileListBlock(const std::vector<std::string>& names, bool wide) {
    DROPFILES header = {};
    // The list starts right behind the 20-byte header; `pFiles` is its offset from the start of
    // the block.
    header.pFiles = sizeof header;
    header.fWide = wide;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    // Each name NUL-terminated, the list ended by one more NUL.
    for (const std::string& name : names) {
        if (wide) {
            const std::wstring units = Wide(name) + L'\0';
            block.append(reinterpret_cast<const char*>(units.data()),
                         units.size() * sizeof(wchar_t));
        } else {
            block += name;
            block += '\0';
        }
    }
    // An empty list gets a second NUL: the system's reader steps over one
    // name before it looks for the list's end.
    const size_t ends = names.empty() ? 2 : 1;
    // Names a and b take two units each and the end one more: five bytes, or ten when wide. An
    // empty wide list gets four zero bytes.
    block.append(ends * (wide ? sizeof(wchar_t) : 1), '\0');
    return block;
}

FakeDataObject::FakeDataObject() = default;
FakeDataObject::~FakeDataObject() = default;

FakeDataObject& FakeDataObject::OfferFiles(const std::vector<std::string>& names, bool wide) {
    return Offer(CF_HDROP, FileListBlock(names, wide));
}

FakeDataObject& FakeDataObject::AnswerQuery(CLIPFORMAT format, HRESULT answer) {
    answers_[format] = answer;
    return *this;
}

FakeDataObject& FakeDataObject::RefuseAtGetData(CLIPFORMAT format, bool leaveFilled) {
    refused_[format] = leaveFilled;
    return *this;
}

FakeDataObject& FakeDataObject::GiveAsStream(CLIPFORMAT format) {
    streamed_[format] = true;
    return *this;
}

void FakeDataObject::ClearRecords() {
    queries_.clear();
    fetches_.clear();
}

IFACEMETHODIMP FakeDataObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *ppv = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

IFACEMETHODIMP_(ULONG) FakeDataObject::AddRef() { return static_cast<ULONG>(++refs_); }

IFACEMETHODIMP_(ULONG) FakeDataObject::Release() { return static_cast<ULONG>(--refs_); }

IFACEMETHODIMP FakeDataObject::QueryGetData(FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    queries_.push_back(Note(*format));
    const auto answer = answers_.find(format->cfFormat);
    // A set answer wins over the offered data, so a format without data can still be answered with
    // S_OK. Refusals and streams are not looked at here, which lets GetData go against this
    // answer.
    if (answer != answers_.end()) return answer->second;
    if (!data_.count(format->cfFormat)) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
}

void FakeDataObject::Fill(STGMEDIUM* medium, const std::string& bytes, bool stream,
                          LONG& releases) {
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // A movable block of zero bytes has no memory to lock, so empty data skips the copy and leaves
    // just the handle.
    if (global && !bytes.empty()) {
        memcpy(GlobalLock(global), bytes.data(), bytes.size());
        GlobalUnlock(global);
    }
    IStream* data = nullptr;
    // TRUE hands the block to the stream, which frees it at its last release. If no stream can be
    // made, the data goes out as global memory.
    if (stream && FAILED(CreateStreamOnHGlobal(global, TRUE, &data))) data = nullptr;
    owners_.push_back(std::make_unique<MediumOwner>(global, data, releases));
    medium->tymed = data ? TYMED_ISTREAM : TYMED_HGLOBAL;
    if (data) {
        medium->pstm = data;
    } else {
        medium->hGlobal = global;
    }
    // The pointer stays valid while `owners_` grows, since the vector moves the unique_ptrs and
    // not the owners themselves.
    medium->pUnkForRelease = owners_.back().get();
}

IFACEMETHODIMP FakeDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    // Noted before the format is looked up, so refused fetches appear in the record too.
    fetches_.push_back(Note(*format));
    const auto found = data_.find(format->cfFormat);
    if (found == data_.end()) return DV_E_FORMATETC;
    const auto refused = refused_.find(format->cfFormat);
    if (refused != refused_.end()) {
        // Releases of this medium go to `strayReleases_` and `given_` stays as it is, so a wrong
        // release cannot cancel out against a good one in MediaOutstanding.
        if (refused->second) Fill(medium, found->second, false, strayReleases_);
        return DV_E_FORMATETC;
    }
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    Fill(medium, found->second, streamed_.count(format->cfFormat) != 0, released_);
    ++given_;
    return S_OK;
}

IFACEMETHODIMP FakeDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

}  // namespace kt
