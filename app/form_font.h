#pragma once
// The window's typeface, "MS Sans Serif", at any DPI.

#include <windows.h>

namespace tolvane {

// The font of the designed height (at 96 DPI) at dpi. "MS Sans Serif" is a bitmap font of a
// few sizes; asked for another height, the system gives the nearest smaller one, or one
// multiplied by a whole number, blocky. It is taken at 96 DPI, where the window's heights
// are among its sizes; elsewhere "MS Shell Dlg", the face the system gives its own
// dialogs, which Windows draws with "Microsoft Sans Serif", the TrueType design of MS Sans
// Serif (Wine: with Tahoma). The caller owns the font.
HFONT CreateFormFont(int designedHeight, bool italic, UINT dpi);

}  // namespace tolvane
