#pragma once
// How well a text colour stands out from a background, by the relative luminance and
// contrast ratio of WCAG 2, and the choice of a readable text colour.

#include <windows.h>

#include <span>

namespace tolvane {

// Contrast the caption text should reach: WCAG's minimum for text of normal size.
constexpr double kReadableContrast = 4.5;

// 0 for black to 1 for white, with the sRGB channels linearised.
double RelativeLuminance(COLORREF colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal luminance, 21 for black on white.
double ContrastRatio(COLORREF a, COLORREF b);

// Each channel turned over: white for black, and so on.
COLORREF OppositeColour(COLORREF colour);

// The preferred colour when it reaches kReadableContrast against every background colour
// given (or when none is given); otherwise whichever of it and its opposite has the better
// worst contrast, the preferred one on a tie.
COLORREF ReadableTextColour(COLORREF preferred, std::span<const COLORREF> backgrounds);

}  // namespace tolvane
