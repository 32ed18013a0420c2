// The fake drag source's data object.
#include "data_object_fixture.h"

#include <shlobj.h>
#include <string.h>

namespace kt {

namespace {

// Given with each medium as its pUnkForRelease, so ReleaseStgMedium comes
// back here: the fake counts what was never given back.
class MediumOwner final : public IUnknown {
  public:
    MediumOwner(HGLOBAL global, LONG& outstanding) : global_(global), outstanding_(outstanding) {
        ++outstanding_;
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
    IFACEMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            --outstanding_;
            GlobalFree(global_);
            delete this;
        }
        return left;
    }

  private:
    ~MediumOwner() = default;
    HGLOBAL global_;
    LONG& outstanding_;
    ULONG refs_ = 1;
};

AskedFormat Note(const FORMATETC& format) {
    return {format.cfFormat, format.ptd == nullptr, format.dwAspect, format.lindex, format.tymed};
}

std::wstring Wide(const std::string& bytes) {
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], units);
    return wide;
}

}  // namespace

CLIPFORMAT HtmlFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format")); }

CLIPFORMAT UrlFormat() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
}

FakeDataObject& FakeDataObject::Offer(CLIPFORMAT format, const std::string& bytes) {
    data_[format] = bytes;
    return *this;
}

FakeDataObject& FakeDataObject::OfferFiles(const std::vector<std::string>& names, bool wide) {
    DROPFILES header = {};
    header.pFiles = sizeof header;
    header.fWide = wide;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    // Each name NUL-terminated, the list ended by one more NUL.
    for (const std::string& name : names) {
        if (wide) {
            const std::wstring units = Wide(name) + L'\0';
            block.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
        } else {
            block += name;
            block += '\0';
        }
    }
    // An empty list gets a second NUL: the system's reader steps over one
    // name before it looks for the list's end.
    const size_t ends = names.empty() ? 2 : 1;
    block.append(ends * (wide ? sizeof(wchar_t) : 1), '\0');
    return Offer(CF_HDROP, block);
}

FakeDataObject& FakeDataObject::AnswerQuery(CLIPFORMAT format, HRESULT answer) {
    answers_[format] = answer;
    return *this;
}

FakeDataObject& FakeDataObject::RefuseAtGetData(CLIPFORMAT format) {
    refused_[format] = true;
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
    if (answer != answers_.end()) return answer->second;
    if (!data_.count(format->cfFormat)) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
}

IFACEMETHODIMP FakeDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    fetches_.push_back(Note(*format));
    const auto found = data_.find(format->cfFormat);
    if (found == data_.end() || refused_.count(format->cfFormat)) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    const std::string& bytes = found->second;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!global) return E_OUTOFMEMORY;
    if (!bytes.empty()) {
        memcpy(GlobalLock(global), bytes.data(), bytes.size());
        GlobalUnlock(global);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    medium->pUnkForRelease = new MediumOwner(global, media_);
    return S_OK;
}

IFACEMETHODIMP FakeDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

}  // namespace kt
