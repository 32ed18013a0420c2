// A drag source's data object for driving the drop target in-process: it
// offers the formats a test chooses, notes every question and every fetch,
// and can refuse at GetData a format it offered at QueryGetData.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <string>
#include <vector>

namespace kt {

// The registered formats the drop target admits besides CF_TEXT and CF_HDROP.
CLIPFORMAT HtmlFormat();
CLIPFORMAT UrlFormat();

// One FORMATETC as the drop target passed it.
struct AskedFormat {
    CLIPFORMAT format;
    bool noTargetDevice;
    DWORD aspect;
    LONG index;
    DWORD tymed;
};

// Lives on the test's stack: Release never deletes it, and References()
// shows whether anybody still holds it.
class FakeDataObject final : public IDataObject {
  public:
    FakeDataObject() = default;
    FakeDataObject(const FakeDataObject&) = delete;
    FakeDataObject& operator=(const FakeDataObject&) = delete;

    // The format's data: exactly these bytes, no NUL added.
    FakeDataObject& Offer(CLIPFORMAT format, const std::string& bytes);
    // CF_HDROP: a DROPFILES block with these names (code page 936 bytes),
    // stored as ANSI or, with `wide`, as UTF-16.
    FakeDataObject& OfferFiles(const std::vector<std::string>& names, bool wide = false);
    // QueryGetData answers this for the format, offered or not.
    FakeDataObject& AnswerQuery(CLIPFORMAT format, HRESULT answer);
    // Still offered at QueryGetData, but GetData fails.
    FakeDataObject& RefuseAtGetData(CLIPFORMAT format);

    const std::vector<AskedFormat>& Queries() const { return queries_; }
    const std::vector<AskedFormat>& Fetches() const { return fetches_; }
    void ClearRecords();
    // References besides the one its creator holds.
    LONG References() const { return refs_ - 1; }
    // Media handed out by GetData and not yet given back with ReleaseStgMedium.
    LONG MediaOutstanding() const { return media_; }

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    IFACEMETHODIMP_(ULONG) AddRef() override;
    IFACEMETHODIMP_(ULONG) Release() override;
    IFACEMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    IFACEMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryGetData(FORMATETC* format) override;
    IFACEMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
    IFACEMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    IFACEMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    IFACEMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  private:
    std::map<CLIPFORMAT, std::string> data_;
    std::map<CLIPFORMAT, HRESULT> answers_;
    std::map<CLIPFORMAT, bool> refused_;
    std::vector<AskedFormat> queries_;
    std::vector<AskedFormat> fetches_;
    LONG refs_ = 1;
    LONG media_ = 0;
};

}  // namespace kt
