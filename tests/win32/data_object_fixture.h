// A drag source's data object for driving the drop target in-process: it
// offers the formats a test chooses, notes every question and every fetch,
// and can refuse at GetData a format it offered at QueryGetData.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kt {

// The registered formats the drop target admits besides CF_TEXT and CF_HDROP.
CLIPFORMAT HtmlFormat();
CLIPFORMAT UrlFormat();

// A CF_HDROP block: a DROPFILES header, then these names (code page 936
// bytes) as ANSI or, with `wide`, as UTF-16, each closed by a NUL, the list by
// one more.
std::string FileListBlock(const std::vector<std::string>& names, bool wide = false);

class MediumOwner;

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
    FakeDataObject();
    ~FakeDataObject();
    FakeDataObject(const FakeDataObject&) = delete;
    FakeDataObject& operator=(const FakeDataObject&) = delete;

    // The format's data: exactly these bytes, no NUL added.
    FakeDataObject& Offer(CLIPFORMAT format, const std::string& bytes);
    // CF_HDROP: a DROPFILES block with these names (code page 936 bytes),
    // stored as ANSI or, with `wide`, as UTF-16.
    FakeDataObject& OfferFiles(const std::vector<std::string>& names, bool wide = false);
    // QueryGetData answers this for the format, offered or not.
    FakeDataObject& AnswerQuery(CLIPFORMAT format, HRESULT answer);
    // Still offered at QueryGetData, but GetData fails; with `leaveFilled`
    // it fails after filling the medium, which the caller must not release.
    FakeDataObject& RefuseAtGetData(CLIPFORMAT format, bool leaveFilled = false);
    // GetData succeeds with the data in a stream (TYMED_ISTREAM), whatever
    // medium was asked for.
    FakeDataObject& GiveAsStream(CLIPFORMAT format);

    const std::vector<AskedFormat>& Queries() const { return queries_; }
    const std::vector<AskedFormat>& Fetches() const { return fetches_; }
    void ClearRecords();
    // References besides the one its creator holds.
    LONG References() const { return refs_ - 1; }
    // Media handed out by successful GetData calls and not yet given back
    // with ReleaseStgMedium; below zero when one was released twice.
    LONG MediaOutstanding() const { return given_ - released_; }
    LONG MediaGiven() const { return given_; }
    // Releases of media that a failed GetData left filled: always a fault.
    LONG StrayReleases() const { return strayReleases_; }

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
    // A medium's release comes back to its owner, which this object keeps
    // alive, so even a second release is counted, not a crash.
    void Fill(STGMEDIUM* medium, const std::string& bytes, bool stream, LONG& releases);

    std::map<CLIPFORMAT, std::string> data_;
    std::map<CLIPFORMAT, HRESULT> answers_;
    std::map<CLIPFORMAT, bool> refused_;  // true: left filled
    std::map<CLIPFORMAT, bool> streamed_;
    std::vector<std::unique_ptr<MediumOwner>> owners_;
    std::vector<AskedFormat> queries_;
    std::vector<AskedFormat> fetches_;
    LONG refs_ = 1;
    LONG given_ = 0;
    LONG released_ = 0;
    LONG strayReleases_ = 0;
};

}  // namespace kt
