// The drop-target unit: a COM IDropTarget owned by its unit, registered on the
// start window, turning drops into the unit's text events.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include "core/drop_rules.h"
#include "runtime/runtime_state.h"

namespace runtime {

namespace {

// Holds fetched data until scope end, then gives it back to its source.
class Medium {
  public:
    Medium() = default;
    ~Medium() {
        if (ok_) ReleaseStgMedium(&medium_);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    bool Fetch(IDataObject* data, CLIPFORMAT format) {
        FORMATETC wanted = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        ok_ = SUCCEEDED(data->GetData(&wanted, &medium_)) && medium_.tymed == TYMED_HGLOBAL;
        if (!ok_ && medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
        return ok_;
    }
    HGLOBAL Global() const { return medium_.hGlobal; }

  private:
    STGMEDIUM medium_ = {};
    bool ok_ = false;
};

// A lock on global memory for the scope.
class GlobalLockScope {
  public:
    explicit GlobalLockScope(HGLOBAL global) : global_(global), bytes_(GlobalLock(global)) {}
    ~GlobalLockScope() {
        if (bytes_) GlobalUnlock(global_);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    const void* Bytes() const { return bytes_; }
    size_t Size() const { return bytes_ ? GlobalSize(global_) : 0; }

  private:
    HGLOBAL global_;
    void* bytes_;
};

bool Offers(IDataObject* data, CLIPFORMAT format) {
    FORMATETC wanted = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&wanted) == S_OK;
}

// Whether the source gives data of the format; the data goes straight back.
bool Gives(IDataObject* data, CLIPFORMAT format) {
    Medium medium;
    return medium.Fetch(data, format);
}

// A text format's data up to its first NUL, copied.
bool FetchText(IDataObject* data, CLIPFORMAT format, core::Text& out) {
    Medium medium;
    if (!medium.Fetch(data, format)) return false;
    GlobalLockScope lock(medium.Global());
    out = core::Text(core::TextUpToNul(lock.Bytes(), lock.Size()));
    return true;
}

// The names of a file list, each read once at its full length (its length is
// asked for first, so no name is cut).
class DroppedNameList {
  public:
    explicit DroppedNameList(HDROP drop)
        : count_(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0)), names_(new core::Text[count_]) {
        for (UINT i = 0; i < count_; ++i) {
            const UINT length = DragQueryFileA(drop, i, nullptr, 0);
            names_[i] = core::Text::WithRoom(length);
            if (length) names_[i].Truncate(DragQueryFileA(drop, i, names_[i].data(), length + 1));
            bytes_ += names_[i].size();
        }
    }
    ~DroppedNameList() { delete[] names_; }
    DroppedNameList(const DroppedNameList&) = delete;
    DroppedNameList& operator=(const DroppedNameList&) = delete;

    core::Text Joined() const {
        const core::DroppedNames joiner(count_);
        core::Text joined = core::Text::WithRoom(joiner.ResultSize(bytes_));
        if (joined.empty()) return joined;  // no names, or one empty name
        char* at = joined.data();
        for (UINT i = 0; i < count_; ++i) at = joiner.Append(at, names_[i]);
        joined.Truncate(static_cast<size_t>(at - joined.c_str()));
        return joined;
    }

  private:
    UINT count_;
    core::Text* names_;
    size_t bytes_ = 0;
};

bool FetchFileNames(IDataObject* data, core::Text& out) {
    Medium medium;
    if (!medium.Fetch(data, CF_HDROP)) return false;
    out = DroppedNameList(static_cast<HDROP>(medium.Global())).Joined();
    return true;
}

}  // namespace

class DropTarget final : public IDropTarget {
  public:
    explicit DropTarget(UnitState& unit)
        : unit_(unit),
          html_(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"))),
          url_(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"))) {}

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    IFACEMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    IFACEMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
        accepted_ = data && Accepts(data);
        return ChooseEffect(keys, effect);
    }
    IFACEMETHODIMP DragOver(DWORD keys, POINTL, DWORD* effect) override {
        return ChooseEffect(keys, effect);
    }
    IFACEMETHODIMP DragLeave() override {
        accepted_ = false;
        return S_OK;
    }
    IFACEMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
        ChooseEffect(keys, effect);
        if (data && effect && *effect != core::kEffectNone && EventsReachHandlers()) Deliver(data);
        accepted_ = false;
        return E_FAIL;  // the source is never told that anything was taken
    }

    // Records the window first, so a failed registration still counts as one.
    bool Register(HWND window) {
        if (window_) return false;
        window_ = window;
        registered_ = RegisterDragDrop(window, this) == S_OK;
        return registered_;
    }
    void Revoke() {
        if (registered_) RevokeDragDrop(window_);
        registered_ = false;
    }

  private:
    ~DropTarget() = default;  // only Release deletes

    bool Accepts(IDataObject* data) const {
        const uint8_t accept = unit_.definition->accept;
        return ((accept & core::kAcceptText) && Offers(data, CF_TEXT)) ||
               ((accept & core::kAcceptFiles) && Offers(data, CF_HDROP)) ||
               ((accept & core::kAcceptUrl) && Offers(data, url_)) ||
               ((accept & core::kAcceptHtml) && Offers(data, html_));
    }

    HRESULT ChooseEffect(DWORD keys, DWORD* effect) const {
        if (!effect) return E_INVALIDARG;
        *effect = core::ChooseDropEffect(accepted_, keys, *effect);
        return S_OK;
    }

    // Each kind of data in turn; each event's handler ends, and its Text is
    // released, before the next kind is fetched.
    void Deliver(IDataObject* data) {
        const uint8_t accept = unit_.definition->accept;
        // Text that comes with HTML is part of a richer drag: no text event.
        if ((accept & core::kAcceptText) && !Gives(data, html_)) {
            DeliverText(data, CF_TEXT, core::Event::TextDropped);
        }
        if (accept & core::kAcceptHtml) DeliverText(data, html_, core::Event::HtmlDropped);
        if (accept & core::kAcceptUrl) DeliverText(data, url_, core::Event::UrlDropped);
        if (accept & core::kAcceptFiles) {
            core::Text names;
            if (FetchFileNames(data, names)) RaiseEvent(unit_.handlers, core::Event::FilesDropped, &names);
        }
    }

    void DeliverText(IDataObject* data, CLIPFORMAT format, core::Event event) {
        core::Text text;
        if (FetchText(data, format, text)) RaiseEvent(unit_.handlers, event, &text);
    }

    LONG refs_ = 1;
    UnitState& unit_;
    const CLIPFORMAT html_;
    const CLIPFORMAT url_;
    bool accepted_ = false;
    HWND window_ = nullptr;
    bool registered_ = false;
};

DropTarget* CreateDropTarget(UnitState& unit) { return new DropTarget(unit); }

void ReleaseDropTarget(UnitState& unit) {
    unit.dropTarget->Revoke();
    unit.dropTarget->Release();
    unit.dropTarget = nullptr;
}

bool RegisterDropTarget(const char* dropTargetUnit, intptr_t window) {
    UnitState* unit = FindUnit(dropTargetUnit);
    if (!unit) return false;  // the window is gone
    if (!unit->dropTarget) FatalError("指定窗口或窗口组件不存在或尚未载入", dropTargetUnit);
    return unit->dropTarget->Register(reinterpret_cast<HWND>(window));
}

}  // namespace runtime
