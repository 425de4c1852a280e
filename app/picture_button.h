#pragma once
// Drawing of an owner-drawn push button with a square picture left of its text, the way
// a picture button looks: the glyph strip holds the normal picture and its greyed form.

#include <windows.h>

namespace tolvane {

// Draws the button described by item at dpi (its spacing and offsets are given at 96).
// glyphs is a bitmap two pictures wide and one high: the picture, then its greyed form;
// the colour of its bottom-left pixel is transparent.
void DrawPictureButton(const DRAWITEMSTRUCT& item, HBITMAP glyphs, UINT dpi);

}  // namespace tolvane
