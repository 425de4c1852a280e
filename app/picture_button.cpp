#include "app/picture_button.h"

#include <string>

#include "common/dpi.h"
#include "common/window_text.h"

namespace tolvane {
namespace {

// At 96 DPI, in pixels.
constexpr int kSpacing = 4;       // between picture and text
constexpr int kFocusInset = 4;    // of the focus rectangle within the face
constexpr int kPushedOffset = 1;  // of picture and text while the button is held down

// The side of the square pictures in the strip: its height.
int GlyphSize(HBITMAP glyphs) {
    BITMAP bitmap{};
    return ::GetObjectW(glyphs, sizeof bitmap, &bitmap) ? bitmap.bmHeight : 0;
}

void DrawGlyph(HDC dc, HBITMAP glyphs, int size, int x, int y, bool disabled) {
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, glyphs);
    const COLORREF transparent = ::GetPixel(source, 0, size - 1);
    ::TransparentBlt(dc, x, y, size, size, source, disabled ? size : 0, 0, size, size, transparent);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

}  // namespace

void DrawPictureButton(const DRAWITEMSTRUCT& item, HBITMAP glyphs, UINT dpi) {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pushed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool focused = item.itemState & ODS_FOCUS;

    UINT frame = DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0);
    if (focused) {
        // The default-button look: a dark outline around the pushed or raised face.
        ::FrameRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&rect, -1, -1);
        if (pushed) frame = DFCS_BUTTONPUSH | DFCS_FLAT;
    }
    ::DrawFrameControl(dc, &rect, DFC_BUTTON, frame);

    const std::wstring text = WindowText(item.hwndItem);
    RECT textSize{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), -1, &textSize, DT_SINGLELINE | DT_CALCRECT);
    const int glyphSize = GlyphSize(glyphs);
    const int spacing = ScaleToDpi(kSpacing, dpi);
    const int contentWidth = glyphSize + spacing + textSize.right;
    const int offset = pushed ? ScaleToDpi(kPushedOffset, dpi) : 0;
    const int left = (rect.left + rect.right - contentWidth) / 2 + offset;
    const int middle = (rect.top + rect.bottom) / 2 + offset;

    DrawGlyph(dc, glyphs, glyphSize, left, middle - glyphSize / 2, disabled);

    RECT textRect{left + glyphSize + spacing, rect.top + offset, rect.right, rect.bottom + offset};
    ::SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_SINGLELINE | DT_VCENTER | ((item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    if (disabled) {
        // The engraved look of greyed text: a highlight copy below right, the shadow on top.
        OffsetRect(&textRect, 1, 1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::DrawTextW(dc, text.c_str(), -1, &textRect, format);
        OffsetRect(&textRect, -1, -1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    } else {
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    }
    ::DrawTextW(dc, text.c_str(), -1, &textRect, format);

    if (focused) {
        RECT focus = rect;
        ::InflateRect(&focus, -ScaleToDpi(kFocusInset, dpi), -ScaleToDpi(kFocusInset, dpi));
        ::DrawFocusRect(dc, &focus);
    }
}

}  // namespace tolvane
