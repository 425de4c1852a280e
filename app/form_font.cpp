#include "app/form_font.h"

#include "common/dpi.h"
#include "common/handles.h"

namespace tolvane {
namespace {

HFONT CreateFace(const wchar_t* face, int height, bool italic) {
    return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// The height of the font's characters as the system draws it on the screen.
int CharacterHeight(HGDIOBJ font) {
    const WindowDc screen(nullptr, ::GetDC(nullptr));
    if (!screen || !font) return 0;
    const SelectedObject selected(screen.get(), font);
    TEXTMETRICW metrics{};
    return ::GetTextMetricsW(screen.get(), &metrics) ? metrics.tmHeight - metrics.tmInternalLeading : 0;
}

}  // namespace

HFONT CreateFormFont(int designedHeight, bool italic, UINT dpi) {
    const int height = ScaleToDpi(designedHeight, dpi);
    if (dpi == kDesignDpi) {
        // A system whose bitmap fonts are those of another DPI lacks the height.
        GdiObject bitmap(CreateFace(L"MS Sans Serif", height, italic));
        if (CharacterHeight(bitmap.get()) == -height) return static_cast<HFONT>(bitmap.release());
    }
    return CreateFace(L"MS Shell Dlg", height, italic);
}

}  // namespace tolvane
