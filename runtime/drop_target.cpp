// The drop-target unit: a COM IDropTarget owned by its unit, registered on the
// start window, turning drops into the unit's text events.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <limits.h>
#include <stddef.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/drop_files.h"
#include "core/drop_rules.h"
#include "runtime/runtime_state.h"

namespace runtime {

// The core's effect and key words are passed straight through to OLE.
static_assert(core::kEffectNone == DROPEFFECT_NONE, "DROPEFFECT_NONE");
static_assert(core::kEffectCopy == DROPEFFECT_COPY, "DROPEFFECT_COPY");
static_assert(core::kEffectMove == DROPEFFECT_MOVE, "DROPEFFECT_MOVE");
static_assert(core::kEffectLink == DROPEFFECT_LINK, "DROPEFFECT_LINK");
static_assert(core::kKeyShift == MK_SHIFT, "MK_SHIFT");
static_assert(core::kKeyControl == MK_CONTROL, "MK_CONTROL");
// The file-list reader's view of the header is the SDK's.
static_assert(sizeof(DROPFILES) == core::kDropFilesHeaderSize, "DROPFILES size");
static_assert(offsetof(DROPFILES, pFiles) == core::kDropFilesOffsetField, "DROPFILES.pFiles");
static_assert(offsetof(DROPFILES, fWide) == core::kDropFilesWideField, "DROPFILES.fWide");

namespace {

// Owns what GetData handed over, and gives it back to its source at scope
// end. A failed GetData hands nothing over, even when it filled the medium.
class Medium {
  public:
    Medium() = default;
    ~Medium() {
        if (held_) ReleaseStgMedium(&medium_);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    // True when the source gave global memory; any other medium it gave is
    // still released.
    bool Fetch(IDataObject* data, CLIPFORMAT format) {
        FORMATETC wanted = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        held_ = SUCCEEDED(data->GetData(&wanted, &medium_));
        return held_ && medium_.tymed == TYMED_HGLOBAL;
    }
    HGLOBAL Global() const { return medium_.hGlobal; }

  private:
    STGMEDIUM medium_ = {};
    bool held_ = false;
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

// Bytes a name takes in the ANSI code page: converted as DragQueryFileA
// converts a wide list's names, with the default character for what the code
// page lacks.
size_t AnsiLength(const wchar_t* name, int length) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name, length, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

// The files-dropped text of a checked list, every name read once and written
// straight into the joined Text; false for a malformed list.
bool JoinFileNames(const void* block, size_t size, core::Text& out) {
    const core::FileList list(block, size);
    if (!list.ok()) return false;
    const char* bytes = static_cast<const char*>(block);
    auto wideName = [&](core::FileName name) {
        return reinterpret_cast<const wchar_t*>(bytes + name.offset);
    };
    size_t total = 0;
    bool convertible = true;
    list.ForEachName([&](core::FileName name) {
        if (!list.wide()) {
            total += name.length;
        } else if (name.length > INT_MAX) {  // beyond what WideCharToMultiByte takes
            convertible = false;
        } else {
            total += AnsiLength(wideName(name), static_cast<int>(name.length));
        }
    });
    if (!convertible) return false;
    const core::DroppedNames joiner(list.count());
    core::Text joined = core::Text::WithRoom(joiner.ResultSize(total));
    if (!joined.empty()) {  // else no names, or names that convert to nothing
        char* at = joined.data();
        const char* end = at + joined.size();
        list.ForEachName([&](core::FileName name) {
            if (!list.wide()) {
                at = joiner.Append(at, std::string_view(bytes + name.offset, name.length));
                return;
            }
            const int room = static_cast<int>(std::min<size_t>(end - at, INT_MAX));
            const int written = WideCharToMultiByte(CP_ACP, 0, wideName(name),
                                                    static_cast<int>(name.length), at, room,
                                                    nullptr, nullptr);
            // The same conversion as in the count above, so the name fits the
            // room kept for it; it is in place already: only its line break
            // is added.
            at = joiner.Append(at + (written > 0 ? written : 0), {});
        });
        joined.Truncate(static_cast<size_t>(at - joined.c_str()));
    }
    out = std::move(joined);
    return true;
}

// A file list's names; false when the source gave none or the list is malformed.
bool FetchFileNames(IDataObject* data, core::Text& out) {
    Medium medium;
    if (!medium.Fetch(data, CF_HDROP)) return false;
    GlobalLockScope lock(medium.Global());
    return JoinFileNames(lock.Bytes(), lock.Size(), out);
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
    IFACEMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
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
            if (FetchFileNames(data, names))
                RaiseEvent(unit_.handlers, core::Event::FilesDropped, &names);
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

void DropTargetTraits::Close(DropTarget* target) {
    target->Revoke();
    target->Release();
}

bool RegisterDropTarget(const char* dropTargetUnit, intptr_t window) {
    UnitState* unit = FindUnit(dropTargetUnit);
    if (!unit) return false;  // the window is gone
    if (!unit->dropTarget) FatalError(kNotLoaded, dropTargetUnit);
    return unit->dropTarget.Get()->Register(reinterpret_cast<HWND>(window));
}

}  // namespace runtime
