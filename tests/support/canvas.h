/*
 * Gives a test a bitmap to paint on through dc() and reads the result straight from the bitmap's
 * memory. The constructor fills it with one colour, and At, Row and Pixels read the pixels back,
 * flushing GDI first.
 */
#pragma once
// A 32-bit top-down DIB section selected into a memory DC, for looking at painted pixels.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/handles.h"

namespace tolvane::testing {

class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : width_(width), height_(height), dc_(::CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts row 0 at the top, so y * width_ + x finds a pixel directly; rows
        // of 32-bit pixels have no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<std::uint32_t*>(bits);
        previous_ = ::SelectObject(dc_.get(), bitmap_.get());
        for (int i = 0; i < width * height; ++i) bits_[i] = ToPixel(fill);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // Runs before the members are destroyed: GDI does not delete a bitmap that is still selected
    // into a DC.
    ~Canvas() { ::SelectObject(dc_.get(), previous_); }

    bool ok() const { return dc_ && bits_; }
    HDC dc() const { return dc_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    // GDI may batch drawing calls, so without the flush the memory could lack the latest painting.
    // The coordinates are not range-checked.
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        const std::uint32_t p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    std::vector<COLORREF> Row(int y) const {
        std::vector<COLORREF> row;
        for (int x = 0; x < width_; ++x) row.push_back(At(x, y));
        return row;
    }
    // Every pixel, without the unused top byte.
    std::vector<std::uint32_t> Pixels() const {
        ::GdiFlush();
        std::vector<std::uint32_t> pixels(bits_, bits_ + width_ * height_);
        for (auto& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }

private:
    // COLORREF keeps red in the low byte, the bitmap keeps blue there: RGB(255, 128, 0) is
    // 0x0080FF as a COLORREF and 0xFF8000 as a pixel.
    static std::uint32_t ToPixel(COLORREF c) {
        return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }

    int width_;
    int height_;
    MemoryDc dc_;
    GdiObject bitmap_;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// How many pixels differ between two canvases of the same size.
inline int DifferingPixels(const Canvas& a, const Canvas& b) {
    const auto pa = a.Pixels();
    const auto pb = b.Pixels();
    int differing = 0;
    // Compares by index and stops at the shorter canvas, so surplus pixels are not counted.
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) differing += pa[i] != pb[i];
    return differing;
}

}  // namespace tolvane::testing
