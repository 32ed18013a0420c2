// Owners for Win32 resources: one small owner type, one traits struct per
// handle kind, so nothing is closed by hand and nothing is closed twice.
#pragma once

#include <windows.h>

namespace runtime {

// Owns one handle; not copyable; closes at most once.
template <class Traits>
class Unique {
    using T = typename Traits::Type;
    T h_ = Traits::Invalid();

  public:
    explicit Unique(T h = Traits::Invalid()) : h_(h) {}
    ~Unique() { Reset(); }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    T Get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    void Reset(T h = Traits::Invalid()) {
        if (*this) Traits::Close(h_);
        h_ = h;
    }
    T Release() {
        T h = h_;
        h_ = Traits::Invalid();
        return h;
    }
};

struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DeleteObject(h); }
};
using UniqueGdiObject = Unique<GdiObjectTraits>;

struct IconTraits {
    using Type = HICON;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DestroyIcon(h); }
};
using UniqueIcon = Unique<IconTraits>;

struct WindowTraits {
    using Type = HWND;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DestroyWindow(h); }
};
using UniqueWindow = Unique<WindowTraits>;

// A device context for the scope: the client area's, or the whole window's.
class WindowDc {
  public:
    explicit WindowDc(HWND hwnd, bool wholeWindow = false)
        : hwnd_(hwnd), dc_(wholeWindow ? GetWindowDC(hwnd) : GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

// An object selected into a device context for the scope; the one it
// replaced goes back afterwards.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(dc_, previous_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer. It takes over the reference it is handed (from a
// creation call or a QueryInterface, through Put() or PutTyped()); it never
// AddRefs.
template <class I>
class ComPtr {
    I* p_ = nullptr;

  public:
    ComPtr() = default;
    explicit ComPtr(I* p) : p_(p) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what it held and hands out the slot,
    // untyped for calls that take an IID, typed for those that do not.
    void** Put() { return reinterpret_cast<void**>(PutTyped()); }
    I** PutTyped() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
};

}  // namespace runtime
