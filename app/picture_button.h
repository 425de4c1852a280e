#pragma once
// Drawing of an owner-drawn push button with a 16 x 16 picture left of its text, the way
// a picture button looks: the glyph strip holds the normal picture and its greyed form.

#include <windows.h>

namespace tolvane {

// Draws the button described by item. glyphs is a 32 x 16 bitmap: the picture, then its
// greyed form; the colour of its bottom-left pixel is transparent.
void DrawPictureButton(const DRAWITEMSTRUCT& item, HBITMAP glyphs);

}  // namespace tolvane
