// What the screen shows, read back as pixels, and an icon drawn the way a
// window draws one: how the tests judge pixels, in-process or from another
// program on the same desktop.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "handle_owners.h"
#include "runtime/unique.h"

namespace screen_capture {

// Rows from the top, one 0x00RRGGBB value a pixel (a 32-bit DIB's order).
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<DWORD> data;
    DWORD At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
    COLORREF ColourAt(int x, int y) const { return Colour(At(x, y)); }
    static COLORREF Colour(DWORD p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
};

using test_owners::UniqueMemoryDc;

// A top-down 32-bit DIB selected into a memory DC, to copy into or draw on;
// Read() gives its pixels once GDI has finished with them.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        if (width <= 0 || height <= 0) return;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.Reset(CreateCompatibleDC(nullptr));
        if (!dc_) return;
        bitmap_.Reset(CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        if (bitmap_ && bits_) selection_.emplace(dc_.Get(), bitmap_.Get());
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool Usable() const { return selection_.has_value(); }
    HDC Dc() const { return dc_.Get(); }
    Pixels Read() const {
        GdiFlush();
        Pixels out;
        out.width = width_;
        out.height = height_;
        const auto* p = static_cast<const DWORD*>(bits_);
        out.data.assign(p, p + static_cast<size_t>(width_) * height_);
        return out;
    }

  private:
    int width_, height_;
    void* bits_ = nullptr;
    UniqueMemoryDc dc_;
    runtime::UniqueGdiObject bitmap_;
    std::optional<runtime::Selection>
        selection_;  // goes first: the DIB leaves the DC before it is deleted
};

// The width x height area at (x, y) of `from`; false when it could not be copied.
inline bool Capture(HDC from, int x, int y, int width, int height, Pixels* out) {
    Canvas canvas(width, height);
    if (!canvas.Usable()) return false;
    const bool copied = BitBlt(canvas.Dc(), 0, 0, width, height, from, x, y, SRCCOPY) != 0;
    *out = canvas.Read();
    return copied;
}

// A rectangle of the screen in screen coordinates.
inline bool CaptureScreen(const RECT& area, Pixels* out) {
    runtime::WindowDc screen(nullptr);
    return screen.Get() && Capture(screen.Get(), area.left, area.top, area.right - area.left,
                                   area.bottom - area.top, out);
}

// `icon` drawn at the top left of a width x height area filled with
// `background`, at iconWidth x iconHeight (0 x 0: the icon's own size).
inline bool RenderIcon(HICON icon, int width, int height, COLORREF background, Pixels* out,
                       int iconWidth = 0, int iconHeight = 0) {
    Canvas canvas(width, height);
    if (!canvas.Usable()) return false;
    const runtime::UniqueGdiObject brush(CreateSolidBrush(background));
    const RECT all = {0, 0, width, height};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(brush.Get()));
    const bool drawn = DrawIconEx(canvas.Dc(), 0, 0, icon, iconWidth, iconHeight, 0, nullptr,
                                  DI_NORMAL) != 0;
    *out = canvas.Read();
    return drawn;
}

}  // namespace screen_capture
